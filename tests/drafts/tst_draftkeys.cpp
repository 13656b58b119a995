#include "DarkPalette.h"
#include "DraftActions.h"
#include "DraftCategories.h"
#include "DraftEditMenu.h"
#include "DraftEvents.h"
#include "DraftKeyRouting.h"
#include "DraftPaneStack.h"
#include "DraftTesting.h"
#include "DraftWindowLayout.h"
#include "FindPanelController.h"
#include "ManualClock.h"
#include "RVCatsController.h"
#include "RVDraftWindow.h"
#include "RVEdgePopUp.h"
#include "RVSubView.h"
#include "RVTableView.h"
#include "RVTagButtonView.h"
#include "RVTagTool.h"
#include "RVTagToolArrayController.h"
#include "RichDraftTesting.h"
#include "ScreenshotSaver.h"
#include "TKWebView.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

using namespace plumet::test;

// The keys of a draft window with the real rich editor: Tab through the
// editing areas, the preview that follows the typing, the style buttons
// that follow the focus. One draft serves every test; each sets the state
// it needs.
class tst_DraftKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void tabWalksTheAreasInUse_data();
    void tabWalksTheAreasInUse();
    void focusSwitchesTheStyleButtons();
    void steadyTypingRefreshesOnceAfterTheLastChange();
    void navigationKeysDoNotPutTheRefreshOff_data();
    void navigationKeysDoNotPutTheRefreshOff();
    void aHiddenPreviewIsNotRefreshed();
    void leavingTheWindowRefreshesAtOnce();
    void aPasteOrUndoFromTheMenuRefreshes();
    void findFromTheEditMenuSearchesTheRichEditor();
    void tagBarFollowsTheFocusAndAppliesInBothEditors();
    void overflowingTagBarOpensItsMenuAtTheButton_data();
    void overflowingTagBarOpensItsMenuAtTheButton();

private:
    QWidget* area(const QString& name) const;
    bool focusIn(QWidget* area);
    static bool holdsFocus(QWidget* area);
    bool setState(int mode, bool keywords, bool expanded);
    // Types `text` one key at a time into the focused widget, each key
    // waited for until the draft heard of the change.
    bool typeKeys(const QString& text);

    std::unique_ptr<DraftWorld> m_world;
    ManualClock m_clock;
    Draft* m_draft = nullptr;
    bool m_previewShown = true;
    int m_refreshes = 0;
    int m_edits = 0;
};

void tst_DraftKeys::initTestCase()
{
    UserDefaults::sharedInstance().remove(QStringLiteral("shouldAutoSave"));
    m_world = std::make_unique<DraftWorld>();
    useRealRichEditors();
    DraftExtensions::sharedInstance().previewVisible = [this] { return m_previewShown; };

    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry =
        DraftWorld::addEntry(blog, QStringLiteral("Walks"), QStringLiteral("<p>By the river.</p>"),
                             QStringLiteral("<p>More of it.</p>"), QStringLiteral("Short."));
    entry->setEditMode(Draft::RichMode);
    m_draft = DraftController::sharedInstance().openDraft(entry);
    QVERIFY(m_draft);
    m_draft->window()->setClock(&m_clock);
    m_draft->window()->resize(820, 700);
    m_draft->window()->show();
    m_draft->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_draft->window()));
    for (const bool sub : {false, true}) {
        TKWebView* rich = richView(m_draft, sub);
        QVERIFY(rich);
        QVERIFY(QTest::qWaitFor([&] { return rich->contentPage()->isReady(); }, PageTimeout));
    }
    connect(&DraftEvents::sharedInstance(), &DraftEvents::previewRequested, this,
            [this](QObject* draft) {
                if (draft == m_draft)
                    ++m_refreshes;
            });
    connect(m_draft, &Draft::textEdited, this, [this] { ++m_edits; });
}

void tst_DraftKeys::cleanupTestCase()
{
    m_world.reset();
    QTest::qWait(1000);
}

void tst_DraftKeys::init()
{
    m_previewShown = true;
    m_refreshes = 0;
    // Whatever waits from the last test goes now.
    const bool pending = m_draft->window()->keyRouting()->previewPending();
    m_clock.advance(60000);
    if (pending)
        QTRY_VERIFY_WITH_TIMEOUT(m_refreshes > 0, PageTimeout);
    m_refreshes = 0;
    if (!m_draft->window()->isActiveWindow()) {
        m_draft->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_draft->window()));
    }
}

QWidget* tst_DraftKeys::area(const QString& name) const
{
    if (name == "title")
        return m_draft->layout().titleField();
    if (name == "keywords")
        return m_draft->layout().keywordField();
    if (name == "mainRich")
        return richView(m_draft);
    if (name == "mainSource")
        return sourceView(m_draft);
    if (name == "lowerRich")
        return richView(m_draft, true);
    if (name == "lowerSource")
        return sourceView(m_draft, true);
    if (name == "catSearch")
        return m_draft->categoryList()->controller()->searchField();
    if (name == "catTable")
        return m_draft->categoryList()->controller()->tableView();
    if (name == "richButton")
        return m_draft->layout().richButton();
    if (name == "htmlButton")
        return m_draft->layout().htmlButton();
    return nullptr;
}

bool tst_DraftKeys::holdsFocus(QWidget* area)
{
    QWidget* focus = QApplication::focusWidget();
    return area && focus && (focus == area || area->isAncestorOf(focus));
}

bool tst_DraftKeys::focusIn(QWidget* target)
{
    target->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([&] { return holdsFocus(target); }, 5000))
        return false;
    if (auto* rich = qobject_cast<TKWebView*>(target)) {
        return pageHasFocus(rich);
    }
    return true;
}

bool tst_DraftKeys::setState(int mode, bool keywords, bool expanded)
{
    if (m_draft->mode() != mode) {
        // Focus in a source view comes back to the rich editor beside it a
        // moment after the switch: wait for it, or it would move the focus
        // a test has set since.
        QWidget* returning = nullptr;
        if (mode == Draft::RichMode && holdsFocus(sourceView(m_draft)))
            returning = richView(m_draft);
        else if (mode == Draft::RichMode && holdsFocus(sourceView(m_draft, true)))
            returning = richView(m_draft, true);
        m_draft->switchEditor(mode);
        if (!QTest::qWaitFor([&] { return m_draft->mode() == mode; }, PageTimeout))
            return false;
        if (returning && !QTest::qWaitFor([&] { return holdsFocus(returning); }, PageTimeout))
            return false;
    }
    if (m_draft->layout().keywordView()->isHidden() == keywords)
        m_draft->toggleKeywords();
    if (m_draft->layout().paneStack()->isCollapsed() == expanded)
        m_draft->layout().paneStack()->closureAction();
    QCoreApplication::processEvents();
    if (mode == Draft::RichMode) {
        for (const bool sub : {false, true}) {
            TKWebView* rich = richView(m_draft, sub);
            if (!QTest::qWaitFor([&] { return rich->contentPage()->isReady(); }, PageTimeout))
                return false;
        }
    }
    return m_draft->layout().keywordView()->isHidden() != keywords &&
           m_draft->layout().paneStack()->isCollapsed() != expanded;
}

bool tst_DraftKeys::typeKeys(const QString& text)
{
    for (const QChar c : text) {
        const int before = m_edits;
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
        if (!QTest::qWaitFor([&] { return m_edits > before; }, PageTimeout))
            return false;
    }
    return true;
}

void tst_DraftKeys::tabWalksTheAreasInUse_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("keywords");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("composing");
    // Where the focus goes; empty: the key goes on to the widget, which does as it does.
    QTest::addColumn<QString>("expected");

    const int rich = Draft::RichMode;
    const int source = Draft::SourceMode;
    const int none = Qt::NoModifier;
    QTest::newRow("title to keywords")
        << rich << true << true << "title" << none << false << "keywords";
    QTest::newRow("keywords hidden: to the rich editor")
        << rich << false << true << "title" << none << false << "mainRich";
    QTest::newRow("rich editor to the lower one")
        << rich << true << true << "mainRich" << none << false << "lowerRich";
    QTest::newRow("a collapsed lower pane is skipped, on to the categories")
        << rich << true << false << "mainRich" << none << false << "catSearch";
    QTest::newRow("keywords to the rich editor")
        << rich << true << false << "keywords" << none << false << "mainRich";
    QTest::newRow("lower rich editor to the categories search")
        << rich << false << true << "lowerRich" << none << false << "catSearch";
    QTest::newRow("categories search to its list")
        << rich << true << true << "catSearch" << none << false << "catTable";
    QTest::newRow("the categories list wraps to the title")
        << rich << true << true << "catTable" << none << false << "title";
    QTest::newRow("Shift-Tab") << rich << true << true << "keywords" << int(Qt::ShiftModifier)
                               << false << "";
    QTest::newRow("Ctrl-Tab") << rich << true << true << "title" << int(Qt::ControlModifier)
                              << false << "";
    QTest::newRow("Alt-Tab") << rich << true << true << "title" << int(Qt::AltModifier) << false
                             << "";
    QTest::newRow("Shift-Tab in the rich editor")
        << rich << true << true << "mainRich" << int(Qt::ShiftModifier) << false << "";
    QTest::newRow("composing in the title field")
        << rich << false << true << "title" << none << true << "";
    QTest::newRow("composing in the rich editor")
        << rich << true << false << "mainRich" << none << true << "";
    QTest::newRow("outside the areas")
        << rich << true << true << "richButton" << none << false << "";
    // Keywords and rich editor not in use: the source view is next.
    QTest::newRow("inactive areas are skipped")
        << source << false << true << "title" << none << false << "mainSource";
    QTest::newRow("source view to the lower one")
        << source << true << true << "mainSource" << none << false << "lowerSource";
    QTest::newRow("lower source view to the categories search")
        << source << true << true << "lowerSource" << none << false << "catSearch";
    QTest::newRow("composing in the source view")
        << source << true << true << "mainSource" << none << true << "";
}

namespace {

// Sees the Tab keys that reach a widget, that is those the window let through.
class TabSpy : public QObject {
public:
    int tabs = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                ++tabs;
        }
        return false;
    }
};

} // namespace

void tst_DraftKeys::tabWalksTheAreasInUse()
{
    QFETCH(int, mode);
    QFETCH(bool, keywords);
    QFETCH(bool, expanded);
    QFETCH(QString, start);
    QFETCH(int, modifiers);
    QFETCH(bool, composing);
    QFETCH(QString, expected);

    QVERIFY(setState(mode, keywords, expanded));
    QWidget* from = area(start);
    QVERIFY(from);
    auto* rich = qobject_cast<TKWebView*>(from);
    QWidget* keys = rich ? rich->focusProxy() : from;
    QVERIFY(keys);
    // The spy watches the widget before the window does (the focus comes
    // after it), so it hears a key only when the window handed it on.
    QVERIFY(focusIn(area(start == "richButton" ? "title" : "richButton")));
    TabSpy spy;
    keys->installEventFilter(&spy);
    QVERIFY(focusIn(from));
    QCOMPARE(QApplication::focusWidget(), keys);

    if (composing) {
        QInputMethodEvent preedit(QStringLiteral("ka"), {});
        QApplication::sendEvent(keys, &preedit);
        if (rich)
            QTRY_VERIFY_WITH_TIMEOUT(rich->selectionState().composing, PageTimeout);
    }
    QTest::keyClick(keys, Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));

    if (expected.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(spy.tabs, 1, PageTimeout);
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(
            holdsFocus(area(expected)),
            qPrintable(QApplication::focusWidget()
                           ? QApplication::focusWidget()->metaObject()->className()
                           : QStringLiteral("nothing")),
            PageTimeout);
        QCOMPARE(spy.tabs, 0);
    }

    if (composing && rich) {
        // The engine took the key and the focus left the page: the
        // composition ended with it, and Tab walks on from there again.
        QTRY_VERIFY_WITH_TIMEOUT(!rich->selectionState().composing, PageTimeout);
        QVERIFY(focusIn(from));
        QTest::keyClick(keys, Qt::Key_Tab);
        QCOMPARE(spy.tabs, 1);
    } else if (composing) {
        // The composition ends with its text.
        QInputMethodEvent end;
        end.setCommitString(QStringLiteral("ka"));
        QApplication::sendEvent(keys, &end);
    } else if (rich && expected.isEmpty()) {
        // Checked already; the engine acts on a key it was handed in its own
        // time (a Shift-Tab may take the focus out of the page), and must not
        // move the focus the next row sets.
        QTest::qWait(300);
    }
    keys->removeEventFilter(&spy);
}

void tst_DraftKeys::focusSwitchesTheStyleButtons()
{
    QVERIFY(setState(Draft::RichMode, true, true));
    TKWebView* rich = richView(m_draft);
    TKWebView* lower = richView(m_draft, true);
    QToolButton* bold = rich->styleBar()->button(EditorFormat::Bold);
    QToolButton* lowerBold = lower->styleBar()->button(EditorFormat::Bold);
    QVERIFY(focusIn(m_draft->layout().titleField()));
    QSignalSpy kinds(m_draft->window()->keyRouting(), &DraftKeyRouting::focusKindChanged);

    QVERIFY(focusIn(rich));
    QTRY_VERIFY_WITH_TIMEOUT(bold->isEnabled(), PageTimeout);
    QVERIFY(!kinds.isEmpty());
    QCOMPARE(kinds.last().at(0).value<DraftKeyRouting::FocusKind>(),
             DraftKeyRouting::FocusKind::RichEditor);

    // To the lower editor: its buttons on, the main editor's off.
    QVERIFY(focusIn(lower));
    QTRY_VERIFY_WITH_TIMEOUT(lowerBold->isEnabled(), PageTimeout);
    QVERIFY(!bold->isEnabled());

    QVERIFY(focusIn(m_draft->layout().titleField()));
    QVERIFY(!bold->isEnabled());
    QVERIFY(!lowerBold->isEnabled());
    QCOMPARE(kinds.last().at(0).value<DraftKeyRouting::FocusKind>(),
             DraftKeyRouting::FocusKind::Other);

    QVERIFY(setState(Draft::SourceMode, true, true));
    QVERIFY(focusIn(sourceView(m_draft)));
    QCOMPARE(kinds.last().at(0).value<DraftKeyRouting::FocusKind>(),
             DraftKeyRouting::FocusKind::SourceView);
}

void tst_DraftKeys::steadyTypingRefreshesOnceAfterTheLastChange()
{
    QVERIFY(setState(Draft::RichMode, true, true));
    TKWebView* rich = richView(m_draft);
    QVERIFY(focusIn(rich));
    for (const QChar c : QStringLiteral(" steady")) {
        QVERIFY(typeKeys(QString(c)));
        m_clock.advance(1000);
        QCOMPARE(m_refreshes, 0);
    }
    // 2.9 s after the last change: not yet.
    m_clock.advance(1900);
    QTest::qWait(100);
    QCOMPARE(m_refreshes, 0);
    // 3 s after it: once, with what was typed last.
    m_clock.advance(100);
    QTRY_COMPARE_WITH_TIMEOUT(m_refreshes, 1, PageTimeout);
    QVERIFY(m_draft->entry()->body().contains(QStringLiteral("steady")));
    m_clock.advance(10000);
    QTest::qWait(100);
    QCOMPARE(m_refreshes, 1);
}

void tst_DraftKeys::navigationKeysDoNotPutTheRefreshOff_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("rich editor") << int(Draft::RichMode);
    QTest::newRow("source view") << int(Draft::SourceMode);
}

void tst_DraftKeys::navigationKeysDoNotPutTheRefreshOff()
{
    QFETCH(int, mode);
    QVERIFY(setState(mode, true, true));
    QWidget* editor = area(mode == Draft::RichMode ? "mainRich" : "mainSource");
    QVERIFY(focusIn(editor));
    QVERIFY(typeKeys(QStringLiteral("x")));
    const int edits = m_edits;
    m_clock.advance(2000);
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End,
                              Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(QApplication::focusWidget(), key);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::qWait(mode == Draft::RichMode ? 600 : 50);
    QCOMPARE(m_edits, edits);
    // 3 s after the change, not after the last key.
    m_clock.advance(1000);
    QTRY_COMPARE_WITH_TIMEOUT(m_refreshes, 1, PageTimeout);
}

void tst_DraftKeys::aHiddenPreviewIsNotRefreshed()
{
    QVERIFY(setState(Draft::RichMode, true, true));
    m_previewShown = false;
    QVERIFY(focusIn(richView(m_draft)));
    QVERIFY(typeKeys(QStringLiteral("abc")));
    QCOMPARE(m_clock.pendingCount(), 0);
    m_clock.advance(10000);
    QTest::qWait(100);
    QCOMPARE(m_refreshes, 0);
    // Nor when the window is left.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTest::qWait(100);
    QCOMPARE(m_refreshes, 0);
}

void tst_DraftKeys::leavingTheWindowRefreshesAtOnce()
{
    QVERIFY(setState(Draft::RichMode, true, true));
    QVERIFY(focusIn(richView(m_draft)));
    QVERIFY(typeKeys(QStringLiteral(" last words")));
    m_clock.advance(1000);
    QCOMPARE(m_refreshes, 0);

    // The user clicks into the preview a second after the last key.
    QWidget preview;
    preview.resize(300, 200);
    preview.show();
    preview.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    QTRY_COMPARE_WITH_TIMEOUT(m_refreshes, 1, PageTimeout);
    QVERIFY(m_draft->entry()->body().contains(QStringLiteral("last words")));
    QCOMPARE(m_clock.pendingCount(), 0);
    m_clock.advance(10000);
    QTest::qWait(100);
    QCOMPARE(m_refreshes, 1);
}

void tst_DraftKeys::aPasteOrUndoFromTheMenuRefreshes()
{
    QVERIFY(setState(Draft::RichMode, true, true));
    TKWebView* rich = richView(m_draft);
    QVERIFY(focusIn(rich));
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted words"));
    DraftEditMenu* menu = m_draft->actions().editMenu();

    int edits = m_edits;
    menu->validate();
    QAction* paste = menu->action(DraftEditMenu::Command::Paste);
    QVERIFY(paste->isEnabled());
    paste->trigger();
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.includes('pasted words')")));
    QTRY_VERIFY_WITH_TIMEOUT(m_edits > edits, PageTimeout);
    m_clock.advance(3000);
    QTRY_COMPARE_WITH_TIMEOUT(m_refreshes, 1, PageTimeout);

    edits = m_edits;
    menu->validate();
    QAction* undo = menu->action(DraftEditMenu::Command::Undo);
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QVERIFY(waitFor(rich, QStringLiteral("!document.body.innerText.includes('pasted words')")));
    QTRY_VERIFY_WITH_TIMEOUT(m_edits > edits, PageTimeout);
    m_clock.advance(3000);
    QTRY_COMPARE_WITH_TIMEOUT(m_refreshes, 2, PageTimeout);
}

void tst_DraftKeys::findFromTheEditMenuSearchesTheRichEditor()
{
    QVERIFY(setState(Draft::RichMode, true, false));
    TKWebView* rich = richView(m_draft);
    QVERIFY(focusIn(rich));
    QVERIFY(evaluate(rich, QStringLiteral("window.getSelection().collapse("
                                          "document.getElementById('plumetcontent'), 0); true"))
                .toBool());
    DraftEditMenu* menu = m_draft->actions().editMenu();
    FindPanelController* panel = FindPanelController::sharedInstance();
    QVERIFY(panel);
    panel->hide();
    using C = DraftEditMenu::Command;

    // Find and Replace brings up the panel on the rich editor.
    menu->validate();
    QVERIFY(menu->action(C::FindAndReplace)->isEnabled());
    QCOMPARE(menu->action(C::FindAndReplace)->shortcut(), QKeySequence(QKeySequence::Find));
    menu->action(C::FindAndReplace)->trigger();
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(panel->webView(), static_cast<ContentView*>(rich));
    panel->hide();
    m_draft->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_draft->window()));

    // Find Next selects the word in the post.
    QVERIFY(focusIn(rich));
    panel->setSearchString(QStringLiteral("river"));
    QSignalSpy searched(panel, &FindPanelController::searchFinished);
    menu->validate();
    QVERIFY(menu->action(C::FindNext)->isEnabled());
    menu->action(C::FindNext)->trigger();
    QVERIFY(searched.wait(PageTimeout));
    QCOMPARE(searched.last().value(0).toBool(), true);
    QCOMPARE(evaluate(rich, QStringLiteral("window.getSelection().toString()")).toString(),
             QStringLiteral("river"));
    QCOMPARE(panel->webView(), static_cast<ContentView*>(rich));
    // Nothing of the page changed.
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.includes('By the river.')")));
}

QTEST_MAIN(tst_DraftKeys)
#include "tst_draftkeys.moc"

void tst_DraftKeys::tagBarFollowsTheFocusAndAppliesInBothEditors()
{
    // A new tag made in the custom-tag window's list reaches the bar at once.
    RVTagTool& store = RVTagTool::sharedInstance();
    store.setCustomTags({});
    QMenu tagMenu;
    store.loadUI(&tagMenu);
    m_draft->window()->menuBar()->addMenu(&tagMenu);
    RVTagToolArrayController* tags = store.controller();
    const int row = tags->addTag();
    using C = RVTagToolArrayController;
    tags->setData(tags->index(row, C::TitleColumn), QStringLiteral("Mark"));
    tags->setData(tags->index(row, C::ElementColumn), QStringLiteral("mark"));
    tags->setData(tags->index(row, C::IconTextColumn), QStringLiteral("M"));
    tags->setData(tags->index(row, C::ShortcutColumn), QString::fromUtf8("⌘⇧2"));
    RVTagButtonView* bar = m_draft->layout().tagBar();
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->cells().last().label, QStringLiteral("M"));
    QVERIFY2(store.shortcutConflict(*store.customTags().at(row)).isEmpty(),
             qPrintable(store.shortcutConflict(*store.customTags().at(row))));

    // Off outside the editors, on in either.
    QVERIFY(setState(Draft::SourceMode, true, true));
    QVERIFY(focusIn(m_draft->layout().titleField()));
    QVERIFY(!bar->buttonsEnabled());
    RVTextView* source = sourceView(m_draft);
    QVERIFY(focusIn(source));
    QVERIFY(bar->buttonsEnabled());
    source->setPlainText(QStringLiteral("one two"));
    source->selectAll();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->cells().last().frame.center());
    QCOMPARE(source->toPlainText(), QStringLiteral("<mark>one two</mark>"));
    QVERIFY(source->hasFocus());
    // The shortcut, in the source view...
    source->selectAll();
    QTest::keyClick(source, Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(source->toPlainText(), QStringLiteral("<mark><mark>one two</mark></mark>"));

    // ...and in the rich editor.
    QVERIFY(setState(Draft::RichMode, true, true));
    TKWebView* rich = richView(m_draft);
    QVERIFY(focusIn(rich));
    QTRY_VERIFY(bar->buttonsEnabled());
    // The source view's text came over; all of it selected.
    evaluate(rich, QStringLiteral("(function(){var d=document.getElementById('plumetcontent');"
                                  "var r=document.createRange();r.selectNodeContents(d);"
                                  "getSelection().removeAllRanges();getSelection().addRange(r);"
                                  "return true;})()"));
    QCOMPARE(evaluate(rich, QStringLiteral("getSelection().toString()")).toString(),
             QStringLiteral("one two"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(waitFor(rich, QStringLiteral("document.getElementById('plumetcontent').innerHTML"
                                         ".startsWith('<mark><mark><mark>one two</mark>')")));

    // Removed in the window, gone from the bar; undone, back.
    const int cells = bar->numberOfButtons();
    tags->removeTags({row});
    QCOMPARE(bar->numberOfButtons(), cells - 1);
    tags->undoStack()->undo();
    QCOMPARE(bar->numberOfButtons(), cells);
    tags->removeTags({row});
    store.loadUI(nullptr);
}

void tst_DraftKeys::overflowingTagBarOpensItsMenuAtTheButton_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void tst_DraftKeys::overflowingTagBarOpensItsMenuAtTheButton()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(darkPalette());
    RVTagTool& store = RVTagTool::sharedInstance();
    QList<RVTagPtr> many;
    const QStringList icons = QString::fromUtf8("B I U ¶ § ★ ✎ ✂ ☞ ✉ ⚑ ♪ ❝ ● ■ ▲")
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < 36; ++i) {
        RVTagPtr made = RVTag::create();
        made->setTitle(QStringLiteral("Tag %1").arg(i + 1));
        made->setIcon(icons.at(i % icons.size()));
        made->setOpenTag(QStringLiteral("span"));
        many.append(made);
    }
    store.setCustomTags(many);
    QVERIFY(setState(Draft::SourceMode, true, true));
    QVERIFY(focusIn(sourceView(m_draft)));
    RVTagButtonView* bar = m_draft->layout().tagBar();
    QCOMPARE(bar->numberOfButtons(), 36);
    // Within the test screen, which is smaller off screen than under X.
    const QSize size = m_draft->window()->size();
    m_draft->window()->resize(700, 600);
    QTRY_VERIFY(bar->width() < 650);
    RVEdgePopUp* overflow = bar->overflowButton();
    QVERIFY(overflow->isVisible());
    QVERIFY(overflow->isEnabled());
    QCOMPARE(overflow->geometry().right(), bar->width() - 1);

    QMenu* menu = overflow->popMenu();
    QRect opened;
    QStringList items;
    // The menu runs its own loop: look at it there, then close it.
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, this, [&] {
        if (!menu->isVisible())
            return;
        look.stop();
        opened = menu->geometry();
        for (QAction* item : menu->actions())
            items.append(item->text());
        const QRect window = m_draft->window()->frameGeometry();
        saveScreenArea(window.united(opened), dark ? QStringLiteral("draft-tag-bar-menu-dark")
                                                   : QStringLiteral("draft-tag-bar-menu-light"));
        menu->close();
    });
    look.start();
    overflow->popUp();
    QVERIFY(!opened.isNull());
    const QRect button(overflow->mapToGlobal(QPoint(0, 0)), overflow->size());
    // At the button: touching it or just below it.
    // Below the button (or above it), overlapping it across.
    const bool below = qAbs(opened.top() - button.bottom()) <= 4;
    const bool above = qAbs(opened.bottom() - button.top()) <= 4;
    QVERIFY2((below || above) && opened.left() <= button.right() && opened.right() >= button.left(),
             qPrintable(QStringLiteral("menu %1,%2 %3x%4, button %5,%6 %7x%8")
                            .arg(opened.x())
                            .arg(opened.y())
                            .arg(opened.width())
                            .arg(opened.height())
                            .arg(button.x())
                            .arg(button.y())
                            .arg(button.width())
                            .arg(button.height())));
    QVERIFY(items.contains(QStringLiteral("Tag 36")));
    QVERIFY(!items.contains(QStringLiteral("Tag 1")));
    m_draft->window()->resize(size);
    store.setCustomTags({});
    QApplication::setPalette(QPalette());
}
