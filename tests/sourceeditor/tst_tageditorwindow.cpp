#include "DarkPalette.h"
#include "RVAttributeArrayController.h"
#include "RVTagTool.h"
#include "RVTagToolArrayController.h"
#include "ScreenshotSaver.h"
#include "ShortcutSheet.h"
#include "TagEditorWindow.h"
#include "WebContentView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QWebEnginePage>
#include <QWebEngineScript>

using namespace plumet::test;

namespace {

constexpr int PageTimeout = 20000;

RVTagPtr tag(const QString& title, const QString& element)
{
    RVTagPtr made = RVTag::create();
    made->setTitle(title);
    made->setOpenTag(element);
    made->closeTag();
    return made;
}

QVariant evaluate(WebContentView& view, const QString& script)
{
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                               [&](const QVariant& value) {
                                   result = value;
                                   done = true;
                               });
    QTest::qWaitFor([&] { return done; }, PageTimeout);
    return result;
}

} // namespace

// The custom-tag window: recording a shortcut, the attribute table's size,
// a preview that runs nothing of the clipboard, and undo in the window.
class tst_TagEditorWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recordingAShortcut_data();
    void recordingAShortcut();
    void aKeySomeoneOwnsIsRefused();
    void attributeTableGrowsToFiveRows();
    void previewRunsAndLoadsNothingOfTheClipboard();
    void removeAndReorderAreUndoneInTheWindow();
    void aNewUsersTag();
    void looksInBothPalettes_data();
    void looksInBothPalettes();

private:
    TagEditorWindow* window() { return static_cast<TagEditorWindow*>(m_store->window()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RVTagTool> m_store;
};

void tst_TagEditorWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<RVTagTool>(m_dir->filePath(QStringLiteral("customtags.plist")));
    m_store->setSaveDelay(60 * 60 * 1000);
    RVTagPtr note = tag(QStringLiteral("Note"), QStringLiteral("span"));
    RVAttributeList attributes;
    for (const char* name : {"title", "Class", "id", "lang", "dir", "data-x", "accesskey"})
        attributes.append(RVAttribute::create(QString::fromLatin1(name), QStringLiteral("v")));
    note->setAttributes(attributes);
    note->setStyle(QStringLiteral("color: teal"));
    m_store->setCustomTags({tag(QStringLiteral("Bold"), QStringLiteral("strong")), note,
                            tag(QStringLiteral("Quote"), QStringLiteral("blockquote"))});
    m_store->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_store->window()));
}

void tst_TagEditorWindow::cleanup()
{
    m_store.reset();
    m_dir.reset();
    QApplication::setPalette(QPalette());
}

void tst_TagEditorWindow::recordingAShortcut_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QKeySequence>("bound");

    const int ok = Qt::Key_Return;
    QTest::newRow("command-option-B")
        << int(Qt::Key_B) << int(Qt::ControlModifier | Qt::AltModifier) << ok
        << QString::fromUtf8("⌘⌥B") << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B);
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << ok << QString::fromUtf8("⌘F5")
                        << QKeySequence(Qt::CTRL | Qt::Key_F5);
    QTest::newRow("space clears") << int(Qt::Key_Space) << int(Qt::NoModifier) << ok << QString()
                                  << QKeySequence();
    QTest::newRow("escape keeps") << int(Qt::Key_F6) << int(Qt::NoModifier) << int(Qt::Key_Escape)
                                  << QString::fromUtf8("⌘⇧2")
                                  << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2);
    QTest::newRow("a modifier alone changes nothing")
        << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << ok << QString::fromUtf8("⌘⇧2")
        << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2);
}

void tst_TagEditorWindow::recordingAShortcut()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, ending);
    QFETCH(QString, stored);
    QFETCH(QKeySequence, bound);
    QMenu menu;
    m_store->loadUI(&menu);
    const RVTagPtr bold = m_store->customTags().first();
    bold->setShortcut(QString::fromUtf8("⌘⇧2"));
    window()->selectRow(0);
    window()->changeShortcut();
    ShortcutSheet* sheet = window()->shortcutSheet();
    QVERIFY(sheet);
    QTest::keyClick(sheet, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyClick(sheet, Qt::Key(ending));
    QTRY_VERIFY(!window()->shortcutSheet());
    QCOMPARE(bold->shortcut(), stored);
    QCOMPARE(menu.actions().first()->shortcut(), bound);
}

void tst_TagEditorWindow::aKeySomeoneOwnsIsRefused()
{
    QMenu menu;
    m_store->loadUI(&menu);
    m_store->customTags().at(2)->setShortcut(QString::fromUtf8("⌘⇧Q"));
    window()->selectRow(0);
    window()->changeShortcut();
    ShortcutSheet* sheet = window()->shortcutSheet();
    QVERIFY(sheet);
    QTest::keyClick(sheet, Qt::Key_Left, Qt::ControlModifier); // a word move
    QVERIFY(!sheet->refusal().isEmpty());
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier); // Quote's
    QVERIFY2(sheet->refusal().contains(QLatin1String("Quote")), qPrintable(sheet->refusal()));
    saveScreenshot(sheet, QStringLiteral("shortcut-sheet-refusing"));
    QTest::keyClick(sheet, Qt::Key_Return);
    QTRY_VERIFY(!window()->shortcutSheet());
    QVERIFY(m_store->customTags().first()->shortcut().isEmpty());
}

void tst_TagEditorWindow::attributeTableGrowsToFiveRows()
{
    QTableView* table = window()->attributeTable();
    window()->selectRow(1);
    QCOMPARE(window()->attributeController()->rowCount(), 7);
    QCOMPARE(table->height(), 5 * 16 + 2);
    QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    window()->selectRow(0);
    QCOMPARE(table->height(), 1 * 16 + 2);
    QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Sorted by name without regard to case.
    window()->selectRow(1);
    QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("accesskey"));
    QCOMPARE(table->model()->index(1, 0).data().toString(), QStringLiteral("Class"));
    saveScreenGrab(window(), QStringLiteral("custom-tag-window-seven-attributes"));
}

void tst_TagEditorWindow::previewRunsAndLoadsNothingOfTheClipboard()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    auto* preview = dynamic_cast<WebContentView*>(window()->preview());
    QVERIFY(preview);
    m_store->customTags().first()->setContents(QStringLiteral("%* %@"));
    window()->selectRow(0);
    QSignalSpy loaded(preview->contentPage(), &WebContentPage::documentReady);
    window()->setClipboardText(
        QStringLiteral("<img id=probe src=%1/img onerror=\"document.title='ran';"
                       "new Image().src='%1/handler'\">"
                       "<script>document.title='ran'; fetch('%1/script')</script>"
                       "<iframe src=%1/frame></iframe>"
                       "<meta http-equiv=refresh content=\"0; url=%1/refresh\">")
            .arg(address));
    QVERIFY(loaded.wait(PageTimeout));
    // Once the picture's load has been tried, every request of the page has been.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(*preview, QStringLiteral("document.getElementById('probe').complete")).toBool(),
        PageTimeout);
    QVERIFY(evaluate(*preview, QStringLiteral("document.body.innerHTML"))
                .toString()
                .contains(QLatin1String("<strong>")));
    QCOMPARE(evaluate(*preview, QStringLiteral("document.title")).toString(),
             QStringLiteral("TagTool"));
    QVERIFY(!server.hasPendingConnections());
    QVERIFY(!server.waitForNewConnection(200));
    QVERIFY(preview->url().scheme() != QLatin1String("http"));

    // No clipboard text: the sample sentence; a tag without element: an empty page.
    window()->setClipboardText(QString());
    QVERIFY(loaded.wait(PageTimeout));
    QVERIFY(evaluate(*preview, QStringLiteral("document.body.textContent"))
                .toString()
                .contains(QLatin1String("Selected text goes here.")));
    m_store->customTags().first()->setOpenTag(QString());
    QVERIFY(loaded.wait(PageTimeout));
    QCOMPARE(evaluate(*preview, QStringLiteral("document.body.innerHTML")).toString().trimmed(),
             QStringLiteral("<p>&nbsp;</p>"));
}

void tst_TagEditorWindow::removeAndReorderAreUndoneInTheWindow()
{
    auto* remove = window()->findChild<QPushButton*>(QStringLiteral("removeTag"));
    QVERIFY(remove);
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    window()->selectRow(1);
    const RVTagPtr note = m_store->customTags().at(1);
    remove->click();
    QCOMPARE(m_store->customTags().size(), 2);
    window()->tagTable()->setFocus();
    QTest::keyClick(window()->tagTable(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_store->customTags().size(), 3);
    QCOMPARE(m_store->customTags().at(1), note);
    QCOMPARE(window()->currentRow(), 1);

    m_store->controller()->moveTags({2}, 0);
    QCOMPARE(m_store->customTags().first()->title(), QStringLiteral("Quote"));
    QCOMPARE(window()->currentRow(), 0);
    QTest::keyClick(window()->tagTable(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_store->customTags().first()->title(), QStringLiteral("Bold"));
    const QKeySequence redo = QKeySequence::keyBindings(QKeySequence::Redo).value(0);
    QTest::keySequence(window()->tagTable(), redo);
    QCOMPARE(m_store->customTags().first()->title(), QStringLiteral("Quote"));
}

void tst_TagEditorWindow::aNewUsersTag()
{
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    auto* add = window()->findChild<QPushButton*>(QStringLiteral("addTag"));
    window()->selectRow(2);
    add->click();
    QCOMPARE(m_store->customTags().size(), 4);
    QCOMPARE(window()->currentRow(), 3);
    auto* title = window()->findChild<QLineEdit*>(QStringLiteral("titleField"));
    QVERIFY(title->hasFocus());
    QTest::keyClicks(title, QStringLiteral("Mark"));
    auto* element = window()->findChild<QLineEdit*>(QStringLiteral("elementField"));
    element->setFocus(); // the title is written as the focus leaves it
    QTest::keyClicks(element, QStringLiteral("mark"));
    auto* icon = window()->findChild<QLineEdit*>(QStringLiteral("iconField"));
    icon->setFocus();
    QTest::keyClicks(icon, QStringLiteral("M"));
    QCOMPARE(icon->selectedText(), QStringLiteral("M")); // the next one replaces it
    window()->tagTable()->setFocus();
    const RVTagPtr made = m_store->customTags().last();
    QCOMPARE(made->title(), QStringLiteral("Mark"));
    QCOMPARE(made->icon(), QStringLiteral("M"));
    QCOMPARE(made->markupString(QStringLiteral("x"), {}), QStringLiteral("<mark>x</mark>"));
    // The contents emptied: the tag still wraps the selection, and the
    // window says so beside the field.
    auto* contents = window()->findChild<QPlainTextEdit*>(QStringLiteral("contentsField"));
    contents->setFocus();
    contents->selectAll();
    QTest::keyClick(contents, Qt::Key_Delete);
    window()->tagTable()->setFocus();
    QVERIFY(made->contents().isEmpty());
    QCOMPARE(made->markupString(QStringLiteral("x"), {}), QStringLiteral("<mark>x</mark>"));
    auto* note = window()->findChild<QLabel*>(QStringLiteral("contentsNote"));
    QVERIFY(note && note->isVisible());
    QVERIFY(note->text().contains(QStringLiteral("Left empty, the tag wraps the selected text")));
    QCOMPARE(contents->placeholderText(), QStringLiteral("%*"));
    // Undo takes back the changes and the tag, in turn.
    QUndoStack* undo = m_store->controller()->undoStack();
    while (undo->canUndo() && m_store->customTags().size() == 4)
        undo->undo();
    QCOMPARE(m_store->customTags().size(), 3);
}

void tst_TagEditorWindow::looksInBothPalettes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void tst_TagEditorWindow::looksInBothPalettes()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(darkPalette());
    window()->selectRow(1);
    m_store->customTags().at(1)->setShortcut(QString::fromUtf8("⌘S"));
    m_store->rebuildMenu();
    saveScreenGrab(window(), dark ? QStringLiteral("custom-tag-window-dark")
                                  : QStringLiteral("custom-tag-window-light"));
    window()->changeShortcut();
    QTest::keyClick(window()->shortcutSheet(), Qt::Key_Z, Qt::ControlModifier);
    saveScreenGrab(window()->shortcutSheet(), dark ? QStringLiteral("shortcut-sheet-dark")
                                                   : QStringLiteral("shortcut-sheet-light"));
    QVERIFY(!window()->shortcutSheet()->refusal().isEmpty());
    QTest::keyClick(window()->shortcutSheet(), Qt::Key_Escape);
}

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_TagEditorWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tageditorwindow.moc"
