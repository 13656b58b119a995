// The Draft menu's preset commands act on the attachment selected in the
// focused editor: New Preset… names one made from its settings, Apply Preset
// gives it one of its kind. Without a selected attachment both stay disabled.
#include "DraftActions.h"
#include "DraftPresets.h"
#include "DraftTesting.h"
#include "DraftWindowLayout.h"
#include "ImageAttachment.h"
#include "MovieAttachment.h"
#include "NewPresetDialog.h"
#include "PresetMenu.h"
#include "Presets.h"
#include "RVDraftWindow.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace plumet::test;

class tst_DraftPresets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void presetCommandsActOnTheSelectedAttachment();

private:
    std::unique_ptr<DraftWorld> m_world;
    QTemporaryDir m_files;
};

void tst_DraftPresets::init()
{
    m_world = std::make_unique<DraftWorld>();
}

void tst_DraftPresets::cleanup()
{
    m_world.reset();
    Presets::sharedInstance().setPresets({});
    UserDefaults::sharedInstance().remove(QString::fromLatin1(Presets::LastUsedPresetKey));
}

void tst_DraftPresets::presetCommandsActOnTheSelectedAttachment()
{
    auto big = std::make_shared<ImageAttachment>();
    big->setUniqueID(QStringLiteral("Big thumbs"));
    big->setThumbCreate(true);
    big->setThumbHeight(150);
    auto looping = std::make_shared<MovieAttachment>();
    looping->setUniqueID(QStringLiteral("Looping"));
    Presets& store = Presets::sharedInstance();
    store.setPresets({big, looping});

    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->plain);
    Draft* draft = DraftController::sharedInstance().openDraft(
        DraftWorld::addEntry(blog, "Post", "<p>Body</p>"));
    draft->window()->show();
    QVERIFY(QTest::qWaitForWindowActive(draft->window()));
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString path = m_files.filePath(QStringLiteral("garden.png"));
    QVERIFY(picture.save(path));
    auto image = std::make_shared<ImageAttachment>();
    image->initWithPath(path);
    image->setThumbHeight(100);
    draft->addAttachment(image, false);
    RVTextView* view = sourceView(draft);
    view->setString(QStringLiteral("<p>Body</p>\n%1\n").arg(image->uniqueID()));
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());

    DraftPresets* presets = draft->actions().presets();
    QVERIFY(presets);
    QAction* newPreset = presets->newPresetAction();
    QAction* applyPreset = presets->applyPresetAction();
    QMenu* menu = nullptr;
    for (QAction* item : draft->window()->menuBar()->actions()) {
        if (item->menu() && item->menu()->actions().contains(newPreset))
            menu = item->menu();
    }
    QVERIFY(menu);
    QVERIFY(menu->actions().contains(applyPreset));
    QVERIFY(applyPreset->menu());

    // The caret in the words: nothing is selected.
    QTextCursor caret(view->document());
    caret.setPosition(3);
    view->setTextCursor(caret);
    emit menu->aboutToShow();
    QVERIFY(!newPreset->isEnabled());
    QVERIFY(!applyPreset->isEnabled());

    // The caret at the attachment's run: it is the selected attachment.
    QCOMPARE(view->linkRuns().size(), 1);
    caret.setPosition(int(view->linkRuns().first().end()));
    view->setTextCursor(caret);
    emit menu->aboutToShow();
    QVERIFY(newPreset->isEnabled());
    QVERIFY(applyPreset->isEnabled());
    emit applyPreset->menu()->aboutToShow();
    QAction* bigItem = nullptr;
    QAction* loopingItem = nullptr;
    for (QAction* item : applyPreset->menu()->actions()) {
        if (PresetMenu::presetName(item) == QLatin1String("Big thumbs"))
            bigItem = item;
        if (PresetMenu::presetName(item) == QLatin1String("Looping"))
            loopingItem = item;
    }
    QVERIFY(bigItem && loopingItem);
    // A movie's preset is no picture's.
    QVERIFY(bigItem->isEnabled());
    QVERIFY(!loopingItem->isEnabled());
    bigItem->trigger();
    QCOMPARE(image->thumbHeight(), 150);
    QVERIFY(image->thumbCreate());
    QCOMPARE(UserDefaults::sharedInstance().string(QString::fromLatin1(Presets::LastUsedPresetKey)),
             QStringLiteral("Big thumbs"));

    // New Preset… names one made from this attachment's settings.
    image->setThumbHeight(120);
    newPreset->trigger();
    NewPresetDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = draft->window()->findChild<NewPresetDialog*>()) && dialog->isVisible());
    dialog->setName(QStringLiteral("From the draft"));
    saveScreenshot(dialog, QStringLiteral("draft-new-preset"));
    dialog->accept();
    QTRY_VERIFY(store.presetForKey(QStringLiteral("From the draft")));
    const auto made =
        std::dynamic_pointer_cast<ImageAttachment>(store.presetForKey("From the draft"));
    QVERIFY(made);
    QCOMPARE(made->thumbHeight(), 120);

    // Focus away from the editor: nothing selected any more.
    draft->layout().titleField()->setFocus();
    QTRY_VERIFY(draft->layout().titleField()->hasFocus());
    emit menu->aboutToShow();
    QVERIFY(!newPreset->isEnabled());
    QVERIFY(!applyPreset->isEnabled());
}

QTEST_MAIN(tst_DraftPresets)
#include "tst_draftpresets.moc"
