// The draft window's Format and Edit menus with the real rich editor: each
// item driven in the rich editor, the HTML source view and the title field
// either acts there or is disabled, never a click that does nothing.
#include "DarkPalette.h"
#include "DraftActions.h"
#include "DraftEditMenu.h"
#include "DraftFormatMenu.h"
#include "DraftTesting.h"
#include "DraftWindowLayout.h"
#include "RVDraftWindow.h"
#include "RVTextView.h"
#include "RichDraftTesting.h"
#include "ScreenshotSaver.h"
#include "TKWebView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace plumet::test;

namespace {

using F = EditorFormat;
using C = DraftFormatMenu::Command;
using E = DraftEditMenu::Command;

const F RichOnly[] = {F::Underline,   F::AlignLeft,  F::AlignCenter,  F::AlignRight,
                      F::Justify,     F::BlockQuote, F::NumberedList, F::BulletedList,
                      F::LeftToRight, F::RightToLeft};

QString contentOf(TKWebView* rich)
{
    return evaluate(rich, QStringLiteral("document.getElementById('plumetcontent').innerHTML"))
        .toString();
}

// Sets the selection in the rich editor's page: child paths from the
// content division ("i.j:offset").
bool selectInRich(TKWebView* rich, const QString& start, const QString& end = {})
{
    const auto node = [](const QString& boundary) {
        const QStringList parts = boundary.split(u':');
        QString path = QStringLiteral("d");
        if (!parts.value(0).isEmpty()) {
            for (const QString& index : parts.value(0).split(u'.'))
                path += QStringLiteral(".childNodes[%1]").arg(index);
        }
        return QStringLiteral("%1,%2").arg(path, parts.value(1, QStringLiteral("0")));
    };
    evaluate(rich, QStringLiteral("(function(){var d=document.getElementById('plumetcontent');"
                                  "d.focus();var r=document.createRange();r.setStart(%1);"
                                  "r.setEnd(%2);getSelection().removeAllRanges();"
                                  "getSelection().addRange(r);return true;})()")
                       .arg(node(start), node(end.isEmpty() ? start : end)));
    return pageHasFocus(rich);
}

} // namespace

class tst_DraftFormatMenu : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void formatItemsActInTheRichEditor();
    void aToggleActsOnTheSelectionAsItIsNow();
    void itemsFollowTheFocus();
    void editMenuNamesTheStepsAndActsOnlyWhereItCan();
    void aReadOnlyRichEditorTakesNoCommand();
    void screenshots();

private:
    Draft* openRich(const QString& body);
    void runFormat(Draft* draft, F command);
    void runEdit(Draft* draft, E command);

    std::unique_ptr<DraftWorld> m_world;
};

void tst_DraftFormatMenu::init()
{
    UserDefaults::sharedInstance().remove(QStringLiteral("shouldAutoSave"));
    m_world = std::make_unique<DraftWorld>();
    useRealRichEditors();
}

void tst_DraftFormatMenu::cleanup()
{
    m_world.reset();
    // Let the closed drafts' renderers end before the next page starts.
    QTest::qWait(1000);
}

Draft* tst_DraftFormatMenu::openRich(const QString& body)
{
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(blog, "Post", body);
    entry->setEditMode(Draft::RichMode);
    Draft* draft = openDraftWindow(entry, QSize(860, 640));
    if (!draft || !QTest::qWaitForWindowActive(draft->window()))
        return nullptr;
    TKWebView* rich = richView(draft);
    rich->setFocus();
    if (!QTest::qWaitFor([&] { return rich->focusProxy() && rich->focusProxy()->hasFocus(); },
                         PageTimeout))
        return nullptr;
    return draft;
}

void tst_DraftFormatMenu::runFormat(Draft* draft, F command)
{
    DraftFormatMenu* format = draft->actions().formatMenu();
    emit format->menu()->aboutToShow();
    QAction* item = format->action(command);
    QVERIFY2(item->isEnabled(), qPrintable(item->text()));
    item->trigger();
}

void tst_DraftFormatMenu::runEdit(Draft* draft, E command)
{
    DraftEditMenu* edit = draft->actions().editMenu();
    emit edit->menu()->aboutToShow();
    QAction* item = edit->action(command);
    QVERIFY2(item->isEnabled(), qPrintable(item->text()));
    item->trigger();
}

void tst_DraftFormatMenu::formatItemsActInTheRichEditor()
{
    struct Row {
        F command;
        const char* post;
        const char* start;
        const char* end;
        const char* after;
        const char* step;
    };
    const Row rows[] = {
        {F::Bold, "<p>one two</p>", "0.0:0", "0.0:3", "<p><b>one</b> two</p>", "Bold"},
        {F::Italic, "<p>one two</p>", "0.0:0", "0.0:3", "<p><i>one</i> two</p>", "Italic"},
        {F::Underline, "<p>one two</p>", "0.0:0", "0.0:3", "<p><u>one</u> two</p>", "Underline"},
        {F::AlignLeft, "<p style=\"text-align: right;\">one</p>", "0.0:1", "",
         "<p style=\"text-align: left;\">one</p>", "Align Left"},
        {F::AlignCenter, "<p>one</p>", "0.0:1", "", "<p style=\"text-align: center;\">one</p>",
         "Center"},
        {F::AlignRight, "<p>one</p>", "0.0:1", "", "<p style=\"text-align: right;\">one</p>",
         "Align Right"},
        {F::Justify, "<p>one</p>", "0.0:1", "", "<p style=\"text-align: justify;\">one</p>",
         "Justify"},
        {F::BlockQuote, "<p>one</p>", "0.0:1", "", "<blockquote><p>one</p></blockquote>",
         "Block Quote"},
        {F::BlockQuote, "<blockquote><p>one</p></blockquote>", "0.0.0:1", "", "<p>one</p>",
         "Block Quote"},
        {F::NumberedList, "<p>one</p>", "0.0:1", "", "<ol><li>one</li></ol>", "Numbered List"},
        {F::BulletedList, "<p>one</p>", "0.0:1", "", "<ul><li>one</li></ul>", "Bulleted List"},
        {F::RightToLeft, "<p>one</p>", "0.0:1", "",
         "<p style=\"direction: rtl; text-align: right;\">one</p>", "Writing Direction"},
        {F::LeftToRight, "<p style=\"direction: rtl;\">one</p>", "0.0:1", "",
         "<p style=\"direction: ltr; text-align: left;\">one</p>", "Writing Direction"},
    };
    Draft* draft = openRich(QStringLiteral("<p>x</p>"));
    QVERIFY(draft);
    TKWebView* rich = richView(draft);
    DraftFormatMenu* format = draft->actions().formatMenu();
    DraftEditMenu* edit = draft->actions().editMenu();
    const auto shows = [&](const QString& html) {
        return waitFor(rich, QStringLiteral("document.getElementById('plumetcontent').innerHTML "
                                            "=== %1")
                                 .arg(QString::fromUtf8(QJsonDocument(QJsonArray{html})
                                                            .toJson(QJsonDocument::Compact)
                                                            .mid(1)
                                                            .chopped(1))));
    };
    for (const Row& row : rows) {
        const QString item = format->action(row.command)->text();
        QSignalSpy ready(rich->contentPage(), &WebContentPage::documentReady);
        rich->setContent(QString::fromUtf8(row.post));
        QVERIFY(ready.wait(PageTimeout));
        const QString before = contentOf(rich);
        QVERIFY(selectInRich(rich, QString::fromLatin1(row.start), QString::fromLatin1(row.end)));
        runFormat(draft, row.command);
        QVERIFY2(shows(QString::fromUtf8(row.after)), qPrintable(item + ": " + contentOf(rich)));
        // The item shows the state it made (a list, a quote, a direction on),
        // and Undo names its step.
        const QString step = QString::fromLatin1(row.step);
        QTRY_VERIFY2_WITH_TIMEOUT(rich->editState().undoName == step, qPrintable(item),
                                  PageTimeout);
        emit edit->menu()->aboutToShow();
        QCOMPARE(edit->action(E::Undo)->text(), QStringLiteral("Undo %1").arg(step));
        if (!QString::fromUtf8(row.post).startsWith(QLatin1String("<blockquote>"))) {
            QTRY_VERIFY2_WITH_TIMEOUT(format->action(row.command)->isChecked(), qPrintable(item),
                                      PageTimeout);
        }
        runEdit(draft, E::Undo);
        QVERIFY2(shows(before), qPrintable(item + ": " + contentOf(rich)));
        QTRY_VERIFY2_WITH_TIMEOUT(rich->editState().redoName == step, qPrintable(item),
                                  PageTimeout);
        emit edit->menu()->aboutToShow();
        QCOMPARE(edit->action(E::Redo)->text(), QStringLiteral("Redo %1").arg(step));
        QVERIFY(!edit->action(E::Undo)->isEnabled());
    }
}

// The menu item comes straight after the caret moved into a quote, before
// the window heard of the move: the quote still comes off.
void tst_DraftFormatMenu::aToggleActsOnTheSelectionAsItIsNow()
{
    Draft* draft = openRich(QStringLiteral("<p>out</p><blockquote><p>in</p></blockquote>"));
    QVERIFY(draft);
    TKWebView* rich = richView(draft);
    QVERIFY(selectInRich(rich, QStringLiteral("0.0:1")));
    QTRY_VERIFY_WITH_TIMEOUT(
        rich->selectionState().hasSelection && !rich->selectionState().blockquote, PageTimeout);
    // Within the page's 30 ms before it reports a selection's change.
    evaluate(rich, QStringLiteral("(function(){var t=document.getElementById('plumetcontent')"
                                  ".childNodes[1].firstChild.firstChild;"
                                  "getSelection().collapse(t,1);return true;})()"));
    QVERIFY(!rich->selectionState().blockquote);
    runFormat(draft, F::BlockQuote);
    QVERIFY(waitFor(rich, QStringLiteral("document.getElementById('plumetcontent').innerHTML "
                                         "=== '<p>out</p><p>in</p>'")));
}

void tst_DraftFormatMenu::itemsFollowTheFocus()
{
    Draft* draft = openRich(QStringLiteral("<p>one two</p>"));
    QVERIFY(draft);
    DraftFormatMenu* format = draft->actions().formatMenu();
    DraftEditMenu* edit = draft->actions().editMenu();
    const auto enabled = [&](auto command) {
        emit format->menu()->aboutToShow();
        return format->action(command)->isEnabled();
    };
    // The submenu of the writing direction opens only where one of its items acts.
    const auto directionOn = [&] {
        emit format->menu()->aboutToShow();
        return format->action(F::LeftToRight)->parentWidget() &&
               qobject_cast<QMenu*>(format->action(F::LeftToRight)->parent())
                   ->menuAction()
                   ->isEnabled();
    };
    // The rich editor: every item of the rich editor, none of the source view's.
    for (F command : RichOnly)
        QVERIFY2(enabled(command), qPrintable(format->action(command)->text()));
    QVERIFY(directionOn());
    QVERIFY(enabled(F::Bold) && enabled(F::Italic));
    QVERIFY(!enabled(C::CloseTag) && !enabled(C::ValidateHTML));
    emit edit->menu()->aboutToShow();
    QVERIFY(edit->action(E::PasteAsEncoded)->isEnabled());

    // The source view: bold and italic wrap the selection, the rich
    // editor's items are off.
    draft->switchEditor(Draft::SourceMode);
    QTRY_COMPARE_WITH_TIMEOUT(draft->mode(), int(Draft::SourceMode), PageTimeout);
    RVTextView* source = sourceView(draft);
    source->setFocus();
    QTRY_VERIFY(source->hasFocus());
    for (F command : RichOnly)
        QVERIFY2(!enabled(command), qPrintable(format->action(command)->text()));
    QVERIFY(!directionOn());
    QVERIFY(enabled(C::CloseTag) && enabled(C::ValidateHTML));
    source->moveCursor(QTextCursor::End);
    runFormat(draft, F::Bold);
    QVERIFY2(source->string().endsWith(QStringLiteral("<strong></strong>")),
             qPrintable(source->string()));
    QApplication::clipboard()->setText(QStringLiteral("a < b & \"c\"\nnext"));
    runEdit(draft, E::PasteAsEncoded);
    QVERIFY2(source->string().contains(QStringLiteral("a &lt; b &amp; &quot;c&quot;\nnext")),
             qPrintable(source->string()));
    runEdit(draft, E::Undo);
    QVERIFY(!source->string().contains(QStringLiteral("&lt;")));

    // The title: nothing of the Format menu, no Paste as Encoded.
    QLineEdit* title = draft->layout().titleField();
    title->setFocus();
    QTRY_VERIFY(title->hasFocus());
    for (F command : {F::Bold, F::Italic, F::Underline, F::BlockQuote, F::RightToLeft})
        QVERIFY2(!enabled(command), qPrintable(format->action(command)->text()));
    for (C command : {C::CloseTag, C::ValidateHTML})
        QVERIFY2(!enabled(command), qPrintable(format->action(command)->text()));
    title->setText(QString());
    emit edit->menu()->aboutToShow();
    QVERIFY(!edit->action(E::PasteAsEncoded)->isEnabled());
    QVERIFY(!edit->action(E::Undo)->isEnabled());
    QVERIFY(!edit->action(E::Cut)->isEnabled());
    QVERIFY(!edit->action(E::Copy)->isEnabled());
    QTest::keyClicks(title, QStringLiteral("Title"));
    emit edit->menu()->aboutToShow();
    QVERIFY(edit->action(E::Undo)->isEnabled());
    runEdit(draft, E::SelectAll);
    emit edit->menu()->aboutToShow();
    QVERIFY(edit->action(E::Cut)->isEnabled() && edit->action(E::Copy)->isEnabled());
}

void tst_DraftFormatMenu::editMenuNamesTheStepsAndActsOnlyWhereItCan()
{
    Draft* draft = openRich(QStringLiteral("<div><p>one</p></div><p>two</p>"));
    QVERIFY(draft);
    TKWebView* rich = richView(draft);
    DraftEditMenu* edit = draft->actions().editMenu();
    QVERIFY(selectInRich(rich, QStringLiteral("0.0.0:3")));
    emit edit->menu()->aboutToShow();
    // Nothing done yet, nothing selected: no Undo, no Cut or Copy.
    QVERIFY(!edit->action(E::Undo)->isEnabled());
    QVERIFY(!edit->action(E::Redo)->isEnabled());
    QCOMPARE(edit->action(E::Undo)->text(), QStringLiteral("Undo"));
    QVERIFY(!edit->action(E::Cut)->isEnabled());
    QVERIFY(!edit->action(E::Copy)->isEnabled());
    QVERIFY(edit->action(E::Paste)->isEnabled());
    QTest::keyClicks(rich->focusProxy(), QStringLiteral(" typed"));
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.includes('typed')")));
    QTRY_VERIFY_WITH_TIMEOUT(rich->editState().canUndo, PageTimeout);
    emit edit->menu()->aboutToShow();
    QCOMPARE(edit->action(E::Undo)->text(), QStringLiteral("Undo Typing"));
    runEdit(draft, E::Undo);
    QVERIFY(waitFor(rich, QStringLiteral("!document.body.innerText.includes('typed')")));
    QTRY_VERIFY_WITH_TIMEOUT(rich->editState().canRedo, PageTimeout);
    runEdit(draft, E::Redo);
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.includes('typed')")));

    // Select All takes the whole post, the division and all, and Cut empties it.
    runEdit(draft, E::SelectAll);
    QVERIFY(waitFor(rich, QStringLiteral("getSelection().toString().includes('two')")));
    QTRY_VERIFY_WITH_TIMEOUT(rich->editState().hasSelection, PageTimeout);
    runEdit(draft, E::Cut);
    QVERIFY(waitFor(rich, QStringLiteral("document.getElementById('plumetcontent')"
                                         ".innerText.trim() === ''")));
    QTRY_VERIFY2_WITH_TIMEOUT(QApplication::clipboard()->text().contains(QStringLiteral("two")),
                              qPrintable(QApplication::clipboard()->text()), PageTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(rich->editState().undoName, QStringLiteral("Cut"), PageTimeout);

    // Paste as Encoded from the menu: the text as written, its lines kept.
    QApplication::clipboard()->setText(QStringLiteral("<b>\nline"));
    runEdit(draft, E::PasteAsEncoded);
    QVERIFY(waitFor(rich, QStringLiteral("document.getElementById('plumetcontent').innerHTML"
                                         ".includes('&lt;b&gt;<br>line')")));
}

void tst_DraftFormatMenu::aReadOnlyRichEditorTakesNoCommand()
{
    Draft* draft = openRich(QStringLiteral("<p>one</p>"));
    QVERIFY(draft);
    TKWebView* rich = richView(draft);
    QVERIFY(selectInRich(rich, QStringLiteral("0.0:1")));
    rich->setEditable(false);
    QTRY_VERIFY_WITH_TIMEOUT(!rich->selectionState().editable, PageTimeout);
    DraftFormatMenu* format = draft->actions().formatMenu();
    emit format->menu()->aboutToShow();
    for (F command : RichOnly)
        QVERIFY2(!format->action(command)->isEnabled(),
                 qPrintable(format->action(command)->text()));
    QVERIFY(!format->action(F::Bold)->isEnabled());
    DraftEditMenu* edit = draft->actions().editMenu();
    emit edit->menu()->aboutToShow();
    QVERIFY(!edit->action(E::Paste)->isEnabled());
    QVERIFY(!edit->action(E::PasteAsEncoded)->isEnabled());
    QVERIFY(!edit->action(E::Undo)->isEnabled());
    // Ctrl+V all the same: refused in words.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(rich->focusProxy(), Qt::Key_V, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(draft->layout().noticeText().contains(QStringLiteral("nothing was "
                                                                                  "pasted")),
                             PageTimeout);
    QCOMPARE(contentOf(rich), QStringLiteral("<p>one</p>"));
}

// Under Xvfb with PLUMET_SCREENSHOT_DIR: both menus over a post with nested
// lists, a quote and a right-to-left paragraph, light and dark.
void tst_DraftFormatMenu::screenshots()
{
    if (qEnvironmentVariable("PLUMET_SCREENSHOT_DIR").isEmpty() ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("screenshots are made under an X display with PLUMET_SCREENSHOT_DIR set");
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : light);
        Draft* draft = openRich(QStringLiteral(
            "<p>A post with lists:</p><ul><li>fruit<ol><li>apples</li><li>pears</li></ol></li>"
            "<li>vegetables</li></ul><blockquote><p>A quoted paragraph, as a quote should "
            "look.</p></blockquote><p style=\"direction: rtl; text-align: right;\">"
            "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD, right to left.</p>"));
        QVERIFY(draft);
        TKWebView* rich = richView(draft);
        QVERIFY(selectInRich(rich, QStringLiteral("1.0.1.1.0:2")));
        QTRY_VERIFY_WITH_TIMEOUT(rich->selectionState().orderedList, PageTimeout);
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        saveScreenGrab(draft->window(), QStringLiteral("rich-editor-lists-quote-rtl") + suffix);
        for (QMenu* menu :
             {draft->actions().formatMenu()->menu(), draft->actions().editMenu()->menu()}) {
            QMenuBar* bar = draft->window()->menuBar();
            const QRect item = bar->actionGeometry(menu->menuAction());
            menu->popup(bar->mapToGlobal(item.bottomLeft()));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            const QRect window = draft->window()->frameGeometry();
            saveScreenArea(
                window.united(menu->frameGeometry()),
                QStringLiteral("rich-editor-%1-menu%2")
                    .arg(menu == draft->actions().editMenu()->menu() ? "edit" : "format", suffix));
            menu->close();
        }
        draft->window()->close();
        letDraftsGo();
        QTest::qWait(1000);
    }
    QApplication::setPalette(light);
}

QTEST_MAIN(tst_DraftFormatMenu)
#include "tst_draftformatmenu.moc"
