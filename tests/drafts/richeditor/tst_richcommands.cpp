// The rich editor's editing commands, each one step of its own history: the
// post after the command, after Ctrl+Z (byte for byte the one before) and
// after Ctrl+Shift+Z, in the real page.
#include "DraftEditorHost.h"
#include "RVTag.h"
#include "RichEditorCommands.h"
#include "RichEditorTesting.h"
#include "TKWebView.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

using namespace plumet::test;

namespace {

class NoticeHost : public DraftEditorHost {
public:
    Entry* entryBeingEdited() override { return nullptr; }
    AttachmentPtr attachmentForKey(const QString&) override { return nullptr; }
    QList<AttachmentPtr> allAttachments() override { return {}; }
    const Template* htmlTemplate() override { return nullptr; }
    const Template* imageTemplate() override { return nullptr; }
    void showMessage(const QString& text) override { messages.append(text); }
    void displayAttachmentSheet(const QString&) override {}
    void insertURLWithClipboard() override {}
    void insertImageWithClipboard() override {}

    QStringList messages;
};

void key(TKWebView& view, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(view.focusProxy(), key, modifiers);
}

} // namespace

class tst_RichCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void commands_data();
    void commands();
    void returnTwiceLeavesAQuote();
    void typingIsOneStepPerBurst();
    void undoFollowsAncestorsThatChanged();
    void aStepThatNoLongerFitsClearsTheHistory();
    void readOnlyRefusesCommandsAndPastes();

private:
    void perform(const QString& action);

    std::unique_ptr<TKWebView> m_view;
    NoticeHost m_host;
};

void tst_RichCommands::initTestCase()
{
    m_view = std::make_unique<TKWebView>();
    m_view->setDraft(&m_host);
    m_view->resize(700, 500);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_RichCommands::init()
{
    m_host.messages.clear();
    m_view->setEditable(true);
}

void tst_RichCommands::commands_data()
{
    // The post, the selection ("i.j:offset", see selectInPage), what is done,
    // and the post after it.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const char* source, const char* start, const char* end,
                        const char* action, const char* expected) {
        QTest::newRow(name) << QString::fromUtf8(source) << QString::fromLatin1(start)
                            << QString::fromLatin1(end) << QString::fromLatin1(action)
                            << QString::fromUtf8(expected);
    };
    row("Shift-Return in a text", "<p>abcd</p>", "0.0:2", "", "Shift+Return", "<p>ab<br />cd</p>");
    // The caret needs a place to stand on the new line: the placeholder.
    row("Shift-Return at the end of a text", "<p>abcd</p>", "0.0:4", "", "Shift+Return",
        "<p>abcd<br /> </p>");
    row("Shift-Return over a selection", "<p>abcd</p>", "0.0:1", "0.0:3", "Shift+Return",
        "<p>a<br />d</p>");
    row("Return in a full item", "<ul><li>one</li><li>two</li></ul>", "0.0.0:1", "", "Return",
        "<ul><li>o</li><li>ne</li><li>two</li></ul>");
    // An empty item leaves the list: at the top a paragraph follows it...
    // (A paragraph holding only its placeholder is not written.)
    row("Return in an empty top-level item", "<ul><li>one</li><li>&nbsp;</li></ul>", "0.1.0:0", "",
        "Return", "<ul><li>one</li></ul>");
    row("Return in an empty middle item", "<ul><li>one</li><li>&nbsp;</li><li>two</li></ul>",
        "0.1.0:0", "", "Return", "<ul><li>one</li></ul><ul><li>two</li></ul>");
    // ...nested, a new item follows the item that holds the list.
    row("Return in an empty nested item",
        "<ul><li>one<ul><li>two</li><li>&nbsp;</li></ul></li></ul>", "0.0.1.1.0:0", "", "Return",
        "<ul><li>one<ul><li>two</li></ul></li><li> </li></ul>");
    row("Return on the item element", "<ul><li>one</li><li>two</li></ul>", "0.1:0", "", "Return",
        "<ul><li>one</li><li> </li><li>two</li></ul>");
    // The list never goes inside the paragraph.
    row("list of a paragraph at the caret", "<p>one</p><p>two</p>", "1.0:1", "", "ol",
        "<p>one</p><ol><li>two</li></ol>");
    row("list of several paragraphs", "<p>one</p><p>two</p><p>three</p>", "0.0:1", "1.0:1", "ul",
        "<ul><li>one</li><li>two</li></ul><p>three</p>");
    row("list of a loose line", "one", "0:1", "", "ul", "<ul><li>one</li></ul>");
    row("list inside a list", "<ul><li>one</li></ul>", "0.0.0:3", "", "ol",
        "<ul><li>one<ol><li> </li></ol></li></ul>");
    row("list inside a list, words after the caret", "<ul><li>one two</li></ul>", "0.0.0:4", "",
        "ol", "<ul><li>one <ol><li>two</li></ol></li></ul>");
    row("quote of a text", "<p>one two three</p>", "0.0:4", "0.0:7", "quote",
        "<p>one </p><blockquote><p>two</p></blockquote><p> three</p>");
    row("quote of a whole paragraph's text", "<p>one</p>", "0.0:0", "0.0:3", "quote",
        "<blockquote><p>one</p></blockquote>");
    row("quote of a paragraph", "<p>one</p><p>two</p>", "1.0:1", "", "quote",
        "<p>one</p><blockquote><p>two</p></blockquote>");
    row("quote of several", "<p>one</p><p>two</p><p>three</p>", "0.0:1", "1.0:1", "quote",
        "<blockquote><p>one</p><p>two</p></blockquote><p>three</p>");
    row("quote of a list", "<ul><li>one</li><li>two</li></ul>", "0.1.0:1", "", "quote",
        "<blockquote><ul><li>one</li><li>two</li></ul></blockquote>");
    // Off, the paragraphs leave the quote, which splits around them.
    row("quote off in a paragraph", "<blockquote><p>one</p><p>two</p><p>three</p></blockquote>",
        "0.1.0:1", "", "unquote",
        "<blockquote><p>one</p></blockquote><p>two</p><blockquote><p>three</p></blockquote>");
    row("quote off of loose words", "<blockquote>quoted</blockquote>", "0.0:2", "", "unquote",
        "<p>quoted</p>");
    // At the end of the quote's last paragraph too: that paragraph leaves it.
    row("quote off at the end", "<blockquote><p>one</p></blockquote>", "0.0.0:3", "", "unquote",
        "<p>one</p>");
    row("quote off at the end of the last of two", "<blockquote><p>one</p><p>two</p></blockquote>",
        "0.1.0:3", "", "unquote", "<blockquote><p>one</p></blockquote><p>two</p>");
    // Return on an empty line of a quote leaves it, as on an empty item of a
    // list: the line becomes the paragraph after the quote (not written while
    // it holds only its placeholder).
    row("Return on an empty last line of a quote",
        "<blockquote><p>one</p><p>&nbsp;</p></blockquote>", "0.1.0:0", "", "Return",
        "<blockquote><p>one</p></blockquote>");
    row("Return on an empty middle line of a quote",
        "<blockquote><p>one</p><p>&nbsp;</p><p>two</p></blockquote>", "0.1.0:0", "", "Return",
        "<blockquote><p>one</p></blockquote><blockquote><p>two</p></blockquote>");
    row("Return on the only line of a quote, empty", "<blockquote><p>&nbsp;</p></blockquote>",
        "0.0.0:0", "", "Return", "");

    row("direction of a paragraph", "<p>one</p><p>two</p>", "1.0:1", "", "rtl",
        "<p>one</p><p style=\"direction: rtl; text-align: right;\">two</p>");
    // A loose line becomes a paragraph first: the division is never written.
    row("direction of a loose line", "one", "0:1", "", "rtl",
        "<p style=\"direction: rtl; text-align: right;\">one</p>");
    row("direction back to left to right",
        "<p style=\"direction: rtl; text-align: right;\">one</p>", "0.0:1", "", "ltr",
        "<p style=\"direction: ltr; text-align: left;\">one</p>");
    row("alignment", "<p>one</p>", "0.0:1", "", "center",
        "<p style=\"text-align: center;\">one</p>");
    row("bold", "<p>one two</p>", "0.0:0", "0.0:3", "bold", "<p><strong>one</strong> two</p>");
    row("custom tag on a placeholder", "", "0.0:0", "", "tag", "<p><cite>quoted</cite></p>");
    row("custom tag around words", "<p>one two</p>", "0.0:4", "0.0:7", "tag",
        "<p>one <cite>quoted</cite></p>");
    // Select All takes the whole content, not the first division in it.
    row("Select All with divisions", "<div><p>one</p></div><p>two</p>", "0.0.0:1", "",
        "select all, delete", "");
    row("Paste as Encoded of three lines", "<p>x</p>", "0.0:1", "", "encoded",
        "<p>xa&lt;b&gt;<br />c &amp; d<br />e</p>");
}

void tst_RichCommands::perform(const QString& action)
{
    TKWebView& view = *m_view;
    if (action == "Return")
        key(view, Qt::Key_Return);
    else if (action == "Shift+Return")
        key(view, Qt::Key_Return, Qt::ShiftModifier);
    else if (action == "ol")
        view.applyStyle(EditorFormat::NumberedList, true);
    else if (action == "ul")
        view.applyStyle(EditorFormat::BulletedList, true);
    else if (action == "quote")
        view.applyStyle(EditorFormat::BlockQuote, true);
    else if (action == "unquote")
        view.applyStyle(EditorFormat::BlockQuote, false);
    else if (action == "rtl" || action == "ltr")
        view.setWritingDirection(action == "rtl");
    else if (action == "center")
        view.applyStyle(EditorFormat::AlignCenter, true);
    else if (action == "bold")
        view.applyStyle(EditorFormat::Bold, true);
    else if (action == "tag") {
        QApplication::clipboard()->setText(QStringLiteral("quoted"));
        const RVTagPtr tag = RVTag::create();
        tag->setOpenTag(QStringLiteral("cite"));
        tag->setCloseTag(true);
        tag->setContents(QStringLiteral("%@"));
        view.applyCustomTag(*tag);
    } else if (action == "select all, delete") {
        view.selectWholeContent();
        QVERIFY(pageWaitsFor(view, QStringLiteral("getSelection().toString().includes('two')")));
        key(view, Qt::Key_Backspace);
    } else if (action == "encoded") {
        QApplication::clipboard()->setText(QStringLiteral("a<b>\nc & d\ne\n"));
        key(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
        QFAIL(qPrintable(action));
    }
}

void tst_RichCommands::commands()
{
    QFETCH(QString, source);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, action);
    QFETCH(QString, expected);
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, source));
    const QString before = storedPost(view);
    QVERIFY(selectInPage(view, start, end));
    perform(action);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(waitForSteps(view, 1));
    QCOMPARE(plainHtml(view), expected);
    const QString after = storedPost(view);

    key(view, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(waitForSteps(view, 0));
    QCOMPARE(storedPost(view), before);
    key(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(waitForSteps(view, 1));
    QCOMPARE(storedPost(view), after);
    QCOMPARE(plainHtml(view), expected);
    // The engine's own history never ran.
    QCOMPARE(historyOf(view).value("enginePassed").toInt(), 0);
    QVERIFY(m_host.messages.isEmpty());
}

// Return at the end of a quote's words makes an empty line in it; Return
// there leaves the quote, and what is typed next follows it. The stored post
// after each key.
void tst_RichCommands::returnTwiceLeavesAQuote()
{
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, QStringLiteral("<blockquote><p>one</p></blockquote>")));
    QVERIFY(selectInPage(view, QStringLiteral("0.0.0:3")));
    key(view, Qt::Key_Return);
    QVERIFY(pageWaitsFor(view, QStringLiteral("document.querySelectorAll('blockquote p')"
                                              ".length === 2")));
    QCOMPARE(plainHtml(view), QStringLiteral("<blockquote><p>one</p></blockquote>"));
    key(view, Qt::Key_Return);
    QVERIFY(pageWaitsFor(view, QStringLiteral("document.querySelectorAll('blockquote p')"
                                              ".length === 1")));
    QCOMPARE(plainHtml(view), QStringLiteral("<blockquote><p>one</p></blockquote>"));
    QTest::keyClicks(view.focusProxy(), QStringLiteral("two"));
    QVERIFY(pageWaitsFor(view, QStringLiteral("document.body.innerText.includes('two')")));
    QTRY_COMPARE(plainHtml(view), QStringLiteral("<blockquote><p>one</p></blockquote><p>two</p>"));
}

void tst_RichCommands::typingIsOneStepPerBurst()
{
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, QStringLiteral("<p>one</p>")));
    QVERIFY(selectInPage(view, QStringLiteral("0.0:3")));
    QTest::keyClicks(view.focusProxy(), QStringLiteral(" two"));
    // Return ends the burst and is a step of its own.
    key(view, Qt::Key_Return);
    QTest::keyClicks(view.focusProxy(), QStringLiteral("three"));
    QVERIFY(waitForSteps(view, 3));
    QCOMPARE(plainHtml(view), QStringLiteral("<p>one two</p><p>three</p>"));
    // The menus name the step.
    QTRY_COMPARE_WITH_TIMEOUT(view.editState().undoName, QStringLiteral("Typing"), RichPageTimeout);
    QVERIFY(view.editState().canUndo);
    QVERIFY(!view.editState().canRedo);

    // A caret jump ends a burst too.
    QVERIFY(selectInPage(view, QStringLiteral("0.0:0")));
    QTest::keyClicks(view.focusProxy(), QStringLiteral("zero "));
    QVERIFY(pageWaitsFor(view, QStringLiteral("document.body.innerText.startsWith('zero')")));
    QVERIFY(selectInPage(view, QStringLiteral("1.0:5")));
    QTest::keyClicks(view.focusProxy(), QStringLiteral(" four"));
    // Every key in before the undo: the keys and the undo reach the page
    // by different roads.
    QVERIFY(pageWaitsFor(view, QStringLiteral("document.body.innerText.includes('three four')")));
    QVERIFY(waitForSteps(view, 5));
    view.undo();
    QVERIFY(waitForSteps(view, 4));
    QCOMPARE(plainHtml(view), QStringLiteral("<p>zero one two</p><p>three</p>"));
    view.undo();
    QVERIFY(waitForSteps(view, 3));
    QCOMPARE(plainHtml(view), QStringLiteral("<p>one two</p><p>three</p>"));
    // The caret is back where the undone words were typed.
    QCOMPARE(pageValue(view, QStringLiteral("getSelection().anchorOffset")).toInt(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(view.editState().canRedo, RichPageTimeout);
    QCOMPARE(view.editState().redoName, QStringLiteral("Typing"));
    // A new step after an undo leaves nothing to redo.
    QTest::keyClicks(view.focusProxy(), QStringLiteral("new "));
    QVERIFY(waitForSteps(view, 4));
    QCOMPARE(historyOf(view).value("redoSteps").toInt(), 0);
}

// Undo follows the steps back in order: words typed in a paragraph that a
// later step moved into a quote come out of it again, nothing lost.
void tst_RichCommands::undoFollowsAncestorsThatChanged()
{
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, QStringLiteral("<p>one</p><p>two</p>")));
    const QString loaded = storedPost(view);
    QVERIFY(selectInPage(view, QStringLiteral("1.0:3")));
    QTest::keyClicks(view.focusProxy(), QStringLiteral(" typed"));
    QVERIFY(waitForSteps(view, 1));
    view.applyStyle(EditorFormat::BlockQuote, true);
    QVERIFY(waitForSteps(view, 2));
    QTest::keyClicks(view.focusProxy(), QStringLiteral(" more"));
    QVERIFY(waitForSteps(view, 3));
    QCOMPARE(plainHtml(view),
             QStringLiteral("<p>one</p><blockquote><p>two typed more</p></blockquote>"));
    view.undo();
    QVERIFY(waitForSteps(view, 2));
    QCOMPARE(plainHtml(view),
             QStringLiteral("<p>one</p><blockquote><p>two typed</p></blockquote>"));
    view.undo();
    QVERIFY(waitForSteps(view, 1));
    QCOMPARE(plainHtml(view), QStringLiteral("<p>one</p><p>two typed</p>"));
    view.undo();
    QVERIFY(waitForSteps(view, 0));
    QCOMPARE(storedPost(view), loaded);
    for (int step = 1; step <= 3; ++step) {
        view.redo();
        QVERIFY(waitForSteps(view, step));
    }
    QCOMPARE(plainHtml(view),
             QStringLiteral("<p>one</p><blockquote><p>two typed more</p></blockquote>"));
}

// A step recorded against a state the page no longer holds (the content
// changed behind the history's back) is never applied in part: the page
// stays as it is and the history is cleared, in words.
void tst_RichCommands::aStepThatNoLongerFitsClearsTheHistory()
{
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, QStringLiteral("<p>one</p><p>two</p>")));
    QVERIFY(selectInPage(view, QStringLiteral("1.0:3")));
    QTest::keyClicks(view.focusProxy(), QStringLiteral(" typed"));
    QVERIFY(waitForSteps(view, 1));
    QVERIFY(selectInPage(view, QStringLiteral("0.0:0"), QStringLiteral("0.0:3")));
    view.applyStyle(EditorFormat::Bold, true);
    QVERIFY(waitForSteps(view, 2));
    // The typed paragraph replaced by a copy the history never saw.
    pageValue(view, QStringLiteral("plumet.editorOutsideHistory(function(){"
                                   "var p=document.getElementById('plumetcontent').lastChild;"
                                   "p.parentNode.replaceChild(p.cloneNode(true),p);})"));
    const QString shown = plainHtml(view);
    view.undo(); // the bold: still fits
    QVERIFY(waitForSteps(view, 1));
    QCOMPARE(plainHtml(view), QStringLiteral("<p>one</p><p>two typed</p>"));
    view.undo(); // the typing, in a paragraph no longer in the page
    QTRY_COMPARE_WITH_TIMEOUT(m_host.messages.size(), 1, RichPageTimeout);
    QVERIFY2(m_host.messages.first().contains(QStringLiteral("history was cleared")),
             qPrintable(m_host.messages.first()));
    QCOMPARE(plainHtml(view), QStringLiteral("<p>one</p><p>two typed</p>"));
    QVERIFY(!shown.isEmpty());
    const QVariantMap state = historyOf(view);
    QCOMPARE(state.value("steps").toInt(), 0);
    QCOMPARE(state.value("redoSteps").toInt(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!view.editState().canUndo && !view.editState().canRedo,
                             RichPageTimeout);
}

void tst_RichCommands::readOnlyRefusesCommandsAndPastes()
{
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, QStringLiteral("<p>one</p>")));
    QVERIFY(selectInPage(view, QStringLiteral("0.0:1")));
    view.setEditable(false);
    QTRY_VERIFY_WITH_TIMEOUT(!view.editState().editable, RichPageTimeout);
    QVERIFY(!view.canPasteAsEncoded());
    view.applyStyle(EditorFormat::BlockQuote, true);
    view.setWritingDirection(true);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    key(view, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(m_host.messages.size(), 1, RichPageTimeout);
    QVERIFY2(m_host.messages.first().contains(QStringLiteral("nothing was pasted")),
             qPrintable(m_host.messages.first()));
    view.pasteAsEncoded();
    QTRY_COMPARE_WITH_TIMEOUT(m_host.messages.size(), 2, RichPageTimeout);
    QCOMPARE(plainHtml(view), QStringLiteral("<p>one</p>"));
    QCOMPARE(historyOf(view).value("steps").toInt(), 0);
}

QTEST_MAIN(tst_RichCommands)
#include "tst_richcommands.moc"
