#include "BlogSettingsWindow.h"
#include "DefaultsBinding.h"
#include "DraftTesting.h"
#include "EntryPreview.h"
#include "EntryPreviewWindow.h"
#include "FactoryDefaults.h"
#include "FontButton.h"
#include "GeneralPreferencesWindow.h"
#include "PreferenceNews.h"
#include "RVDraftWindow.h"
#include "RVSplitView.h"
#include "SourceViewSpelling.h"
#include "Template.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace plumet::test;

// The news between real windows that do not know each other: a draft window
// and the main window's previews, the preferences windows and an open draft
// and preview. Each side is the program's own window, shown offscreen.
class tst_DraftNews : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void theDraftsPreviewFollowsTheDraft();
    void preferenceChangesReachTheOpenDraftAndPreview();

private:
    // The inline preview under a stand-in entries table, `height` high, showing `entry`.
    void showInline(Entry* entry, int height);

    std::unique_ptr<DraftWorld> m_world;
    std::unique_ptr<RVSplitView> m_split;
    EntryPreview* m_inline = nullptr;
    QPointer<Entry> m_selected;
};

void tst_DraftNews::init()
{
    UserDefaults::sharedInstance().remove(QStringLiteral("shouldAutoSave"));
    m_world = std::make_unique<DraftWorld>();
    DraftWorld::useFakeRichEditors();
}

void tst_DraftNews::cleanup()
{
    m_split.reset();
    m_world.reset();
    UserDefaults::sharedInstance().remove(QStringLiteral("spell_check"));
}

void tst_DraftNews::showInline(Entry* entry, int height)
{
    m_selected = entry;
    m_split = std::make_unique<RVSplitView>();
    m_split->addWidget(new QLabel(QStringLiteral("the table")));
    m_inline = new EntryPreview(m_split.get());
    m_split->addWidget(m_inline);
    m_inline->setCurrentEntry([this] { return m_selected.data(); });
    m_split->resize(700, 560);
    m_split->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_split.get()));
    const int total = m_split->height() - m_split->dividerThickness();
    m_split->setSizes({total - height, height});
    QTRY_COMPARE(m_inline->height(), height);
    m_inline->selectionChanged();
    QTRY_VERIFY(m_inline->renderCount() > 0 && !m_inline->isRendering());
}

void tst_DraftNews::theDraftsPreviewFollowsTheDraft()
{
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry =
        DraftWorld::addEntry(blog, QStringLiteral("A walk"), QStringLiteral("<p>Out</p>"));
    Draft* draft = DraftController::sharedInstance().openDraft(entry);
    QVERIFY(draft);
    EntryPreviewWindow window;
    // Low, as a summary: it does not follow the entry's edits by itself.
    showInline(entry.get(), 80);
    QCOMPARE(m_inline->shownMode(), EntryPreview::Mode::Summary);
    const int inlineRenders = m_inline->renderCount();

    // The draft asks for its preview: the window shows its entry.
    draft->requestPreviewRefresh();
    QTRY_VERIFY(window.isVisible());
    QCOMPARE(window.draft(), draft);
    QCOMPARE(window.previewedEntry(), entry.get());
    QTRY_VERIFY(window.renderCount() > 0);

    // The draft closes: its preview window goes, and the inline preview shows
    // the entry anew.
    draft->window()->close();
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(!window.previewedEntry());
    QTRY_COMPARE(m_inline->renderCount(), inlineRenders + 1);
}

void tst_DraftNews::preferenceChangesReachTheOpenDraftAndPreview()
{
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(QStringLiteral("spell_check"), true);
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry =
        DraftWorld::addEntry(blog, QStringLiteral("A walk"), QStringLiteral("<p>Out</p>"));
    Draft* draft = DraftController::sharedInstance().openDraft(entry);
    QVERIFY(draft);
    showInline(entry.get(), 400);
    QVERIFY(sourceView(draft)->spelling().continuousSpellChecking());

    // The General window's spelling switch reaches the draft's source view.
    GeneralPreferencesWindow general(defaults, PreferenceNews::sharedInstance(),
                                     FactoryDefaults::values());
    general.show();
    auto* spelling =
        qobject_cast<QCheckBox*>(general.binding().widgetFor(QStringLiteral("spell_check")));
    QVERIFY(spelling);
    spelling->click();
    QVERIFY(!sourceView(draft)->spelling().continuousSpellChecking());
    QVERIFY(!sourceView(draft, true)->spelling().continuousSpellChecking());
    spelling->click();
    QVERIFY(sourceView(draft)->spelling().continuousSpellChecking());

    // The blog's settings: its preview style reaches the inline preview, its
    // HTML editor's style the draft's source views.
    BlogSettingsWindow settings(defaults, PreferenceNews::sharedInstance());
    settings.setAccounts(m_world->accounts);
    settings.showFor(blog.account(), &blog);
    const int renders = m_inline->renderCount();
    auto* css = settings.findChild<QPlainTextEdit*>(QStringLiteral("previewCss"));
    QVERIFY(css);
    css->setPlainText(QStringLiteral("p { color: green }"));
    QTRY_COMPARE(m_inline->renderCount(), renders + 1);

    QVERIFY(sourceView(draft)->font().pointSizeF() != 19.0);
    auto* font = settings.findChild<FontButton*>(QStringLiteral("htmlFont"));
    QVERIFY(font);
    // The button's font dialog answers.
    emit font->fontChosen(QStringLiteral("Serif"), 19);
    QCOMPARE(blog.htmlTemplate()->fontSize(), 19.0);
    QTRY_COMPARE(sourceView(draft)->font().pointSizeF(), 19.0);
    settings.close();
}

QTEST_MAIN(tst_DraftNews)
#include "tst_draftnews.moc"
