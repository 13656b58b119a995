#include "GeneratedPost.h"
#include "HtmlSyntaxHighlighter.h"
#include "RVTextView.h"
#include "SourceViewDocument.h"
#include "SourceViewRuns.h"
#include "SourceViewValidation.h"
#include "TestDraftHost.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThreadPool>

using namespace plumet::test;

namespace {

// Every coloured stretch of every line: "line:start+length=#colour".
QStringList colours(const QTextDocument& document)
{
    QStringList result;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            result.append(QStringLiteral("%1:%2+%3=%4")
                              .arg(block.blockNumber())
                              .arg(range.start)
                              .arg(range.length)
                              .arg(range.format.foreground().color().name()));
        }
    }
    return result;
}

// The colours of one pass over the whole text, in a document of its own.
QStringList fullPass(const QString& text, const Template* colourSource = nullptr)
{
    QTextDocument document;
    document.setPlainText(text);
    HtmlSyntaxHighlighter highlighter(&document);
    if (colourSource)
        highlighter.setColors(colourSource->htmlColor()->toQColor(),
                              colourSource->attributeColor()->toQColor(),
                              colourSource->bracketColor()->toQColor());
    highlighter.rehighlight();
    return colours(document);
}

QString firstDifference(const QStringList& a, const QStringList& b)
{
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i])
            return a[i] + QStringLiteral(" vs ") + b[i];
    }
    return QStringLiteral("lengths %1 and %2").arg(a.size()).arg(b.size());
}

} // namespace

class tst_HtmlSyntaxHighlighter : public QObject {
    Q_OBJECT
private slots:
    void quoteFindsItsPartnerOnALaterLine();
    void coloursAreOnlyInTheLayout();
    void randomEditsKeepFullPassColoursAndOnlyTextInTheUndoHistory();
    void longTextTakesItsColoursLaterAsAFullPassGivesThem();
    void longTextMadeReadyBesideTheWindowShowsAsSettingItGives();
    void onlyTheLastTextMadeReadyIsShownAndOnlyForThatText();
};

void tst_HtmlSyntaxHighlighter::quoteFindsItsPartnerOnALaterLine()
{
    QTextDocument document;
    document.documentLayout(); // without a layout a document reports no changes
    HtmlSyntaxHighlighter highlighter(&document);
    highlighter.rehighlight();
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("<a title=\"one\ntwo\nthree>\n<b>"));
    QCOMPARE(colours(document), fullPass(document.toPlainText()));
    // The partner arrives two lines further on: the first line changes colour.
    cursor.setPosition(int(document.toPlainText().indexOf(QStringLiteral("three")) + 5));
    cursor.insertText(QStringLiteral("\""));
    QCOMPARE(colours(document), fullPass(document.toPlainText()));
    cursor.deletePreviousChar();
    QCOMPARE(colours(document), fullPass(document.toPlainText()));
    // The tag loses its end: no values any more.
    cursor.setPosition(int(document.toPlainText().indexOf(QLatin1Char('>'))));
    cursor.deleteChar();
    cursor.setPosition(int(document.toPlainText().indexOf(QLatin1Char('>'))));
    cursor.deleteChar();
    QCOMPARE(colours(document), fullPass(document.toPlainText()));
}

void tst_HtmlSyntaxHighlighter::coloursAreOnlyInTheLayout()
{
    RVTextView view;
    view.setString(QStringLiteral("<p class=\"x\">text</p>"));
    QVERIFY(!view.document()->isUndoAvailable());
    QVERIFY(!view.document()->isModified());
    QVERIFY(!colours(*view.document()).isEmpty());
    view.selectAll();
    view.copy();
    QCOMPARE(
        QGuiApplication::clipboard()->mimeData()->formats().contains(QStringLiteral("text/html")),
        false);
    for (QTextBlock::iterator it = view.document()->firstBlock().begin(); !it.atEnd(); ++it)
        QVERIFY(!it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

// A long text shows before its colours, which come a slice at a time and,
// with edits made meanwhile, end as one pass over the text gives them.
void tst_HtmlSyntaxHighlighter::longTextTakesItsColoursLaterAsAFullPassGivesThem()
{
    TestDraftHost host;
    RVTextView view;
    view.setDraft(&host);
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QString post;
    for (int part = 0; post.size() < 200 * 1024; ++part)
        post += generatedPost(6000, 20 + part) + QStringLiteral("<p title=\"a\nlong\nquote\">\n");
    view.setString(post);
    QVERIFY(view.highlighter()->colouring());
    QVERIFY(colours(*view.document()) != fullPass(view.shownText(), host.htmlTemplate()));

    // Typed while the colours come: near the top, in the middle, at the end.
    for (const double at : {0.01, 0.5, 1.0}) {
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(int((view.document()->characterCount() - 1) * at));
        view.setTextCursor(cursor);
        QTest::keyClicks(&view, QStringLiteral("<b x=\"y"));
        QTest::keyClick(&view, Qt::Key_Return);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!view.highlighter()->colouring(), 20000);
    const QStringList expected = fullPass(view.shownText(), host.htmlTemplate());
    const QStringList shown = colours(*view.document());
    QVERIFY2(shown == expected, qPrintable(firstDifference(shown, expected)));
}

void tst_HtmlSyntaxHighlighter::randomEditsKeepFullPassColoursAndOnlyTextInTheUndoHistory()
{
    TestDraftHost host;
    const AttachmentPtr image = host.addAttachment(QStringLiteral("lake.jpg"));
    RVTextView view;
    view.setDraft(&host);
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    const QString post = generatedPost(6000, 7) + QStringLiteral("<p>") + image->uniqueID() +
                         QStringLiteral("</p>\n") + generatedPost(2000, 8);
    view.setString(post);
    const QString start = view.shownText();
    QCOMPARE(colours(*view.document()), fullPass(start, host.htmlTemplate()));

    static const QStringList typed{"a", "<", ">", "\"", "'", " ", "=", "\n"};
    static const QStringList pasted{
        "<p class=\"x\">",    "</p>\n",    "\"quoted\"", "a='b", "<img\nsrc=\"x\" />",
        "text > more < less", "<!-- c -->"};
    QRandomGenerator random(2024);
    for (int edit = 0; edit < 2000; ++edit) {
        const int length = int(view.document()->characterCount() - 1);
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(random.bounded(length + 1));
        view.setTextCursor(cursor);
        const int kind = random.bounded(100);
        if (kind < 45) {
            const QString key = typed[random.bounded(int(typed.size()))];
            if (key == QLatin1String("\n"))
                QTest::keyClick(&view, Qt::Key_Return);
            else
                QTest::keyClicks(&view, key);
        } else if (kind < 55) {
            QTest::keyClick(&view, random.bounded(2) ? Qt::Key_Backspace : Qt::Key_Delete);
        } else if (kind < 70) {
            QGuiApplication::clipboard()->setText(pasted[random.bounded(int(pasted.size()))]);
            if (random.bounded(3) == 0) {
                const int end = std::min(length, view.textCursor().position() + random.bounded(40));
                cursor = view.textCursor();
                cursor.setPosition(end, QTextCursor::KeepAnchor);
                view.setTextCursor(cursor);
            }
            view.paste();
        } else if (kind < 82) {
            cursor = view.textCursor();
            cursor.setPosition(std::min(length, cursor.position() + 1 + random.bounded(60)),
                               QTextCursor::KeepAnchor);
            view.setTextCursor(cursor);
            QTest::keyClick(&view, Qt::Key_Delete);
        } else if (kind < 88) {
            view.undo();
        } else if (kind < 92) {
            view.redo();
        } else if (kind < 96) {
            view.bold();
        } else if (kind < 98) {
            view.closeOpenTag();
        } else {
            // The verdict comes from a worker; the edits go on once it is in.
            const QPointer<QMessageBox> before = view.validation().alertSheet();
            view.validation().validateHTML();
            QTRY_VERIFY(view.validation().alertSheet() &&
                        view.validation().alertSheet() != before.data());
            view.validation().alertSheet()->close();
        }
        const QStringList incremental = colours(*view.document());
        const QStringList full = fullPass(view.shownText(), host.htmlTemplate());
        if (incremental != full)
            QFAIL(qPrintable(QStringLiteral("edit %1 (kind %2): %3")
                                 .arg(edit)
                                 .arg(kind)
                                 .arg(firstDifference(incremental, full))));
    }

    // Every step of the history changes the text; all of them lead back to
    // the text as it was loaded.
    int steps = 0;
    while (view.document()->isUndoAvailable()) {
        const QString before = view.shownText();
        view.undo();
        QVERIFY2(view.shownText() != before, qPrintable(QStringLiteral("step %1").arg(steps)));
        ++steps;
    }
    QVERIFY(steps > 0);
    QCOMPARE(view.shownText(), start);
    QCOMPARE(view.string(), post);
    QCOMPARE(colours(*view.document()), fullPass(start, host.htmlTemplate()));
}

QTEST_MAIN(tst_HtmlSyntaxHighlighter)
#include "tst_htmlsyntaxhighlighter.moc"

namespace {

// A long post with an attachment's key at the start of a line halfway.
QString longPostWithKey(const QString& key)
{
    QString post;
    for (int part = 0; post.size() < 200 * 1024; ++part)
        post += generatedPost(6000, 40 + part) + QStringLiteral("<p title=\"a\nlong\nquote\">\n");
    post.insert(post.indexOf(QLatin1Char('\n'), post.size() / 2) + 1, key);
    return post;
}

} // namespace

// Made into a document beside the window, a long text shows in one step as
// setting it whole shows it: the same text, attachment run and colours, no
// step to undo, not modified; and typing on is the user's change as ever.
void tst_HtmlSyntaxHighlighter::longTextMadeReadyBesideTheWindowShowsAsSettingItGives()
{
    TestDraftHost host;
    const AttachmentPtr file = host.addAttachment(QStringLiteral("notes.pdf"));
    const QString post = longPostWithKey(file->uniqueID());
    RVTextView set;
    set.setDraft(&host);
    set.setString(post);
    RVTextView made;
    made.setDraft(&host);
    made.resize(500, 400);
    made.show();
    QVERIFY(QTest::qWaitForWindowExposed(&made));
    made.setString(QStringLiteral("<p>what was shown before</p>"));
    int ready = 0;
    QVERIFY(made.nextDocument().prepare(post, [&] { ++ready; }));
    QTRY_COMPARE(ready, 1);
    int changes = 0;
    made.setChangeHandler([&] { ++changes; });
    const QTextDocument* before = made.document();
    made.setString(post);
    QCOMPARE(changes, 0);
    QVERIFY(made.document() != before); // the one made is shown, not filled anew

    QCOMPARE(made.shownText(), set.shownText());
    QCOMPARE(made.string(), post);
    QCOMPARE(made.runs().linkRuns(), set.runs().linkRuns());
    QCOMPARE(made.runs().linkRuns().size(), 1);
    QVERIFY(!made.document()->isUndoAvailable());
    QVERIFY(!made.document()->isModified());
    QTRY_VERIFY_WITH_TIMEOUT(!made.highlighter()->colouring(), 20000);
    const QStringList expected = fullPass(made.shownText(), host.htmlTemplate());
    const QStringList shown = colours(*made.document());
    QVERIFY2(shown == expected, qPrintable(firstDifference(shown, expected)));

    made.setFocus();
    QTest::keyClicks(&made, QStringLiteral("<b"));
    QCOMPARE(changes, 2);
    QVERIFY(made.document()->isUndoAvailable());
    QVERIFY(made.string().startsWith(QStringLiteral("<b")));
    QCOMPARE(colours(*made.document()), fullPass(made.shownText(), host.htmlTemplate()));
}

// A text asked for later wins over one still being made, and a document made
// is shown only for the text it was made of; a short text is set at once.
void tst_HtmlSyntaxHighlighter::onlyTheLastTextMadeReadyIsShownAndOnlyForThatText()
{
    TestDraftHost host;
    const QString first = longPostWithKey(QStringLiteral("first"));
    const QString second = longPostWithKey(QStringLiteral("second"));
    RVTextView view;
    view.setDraft(&host);
    QVERIFY(!view.nextDocument().prepare(QStringLiteral("<p>short</p>"), [] { QFAIL("called"); }));

    int firstReady = 0;
    int secondReady = 0;
    QVERIFY(view.nextDocument().prepare(first, [&] { ++firstReady; }));
    QVERIFY(view.nextDocument().prepare(second, [&] { ++secondReady; }));
    QTRY_COMPARE(secondReady, 1);
    // The first's document, made meanwhile, is let go unseen.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(firstReady, 0);

    // Another text set meanwhile is set the ordinary way.
    view.setString(first);
    QCOMPARE(view.string(), first);
    QTRY_VERIFY_WITH_TIMEOUT(!view.highlighter()->colouring(), 20000);
    QCOMPARE(colours(*view.document()), fullPass(view.shownText(), host.htmlTemplate()));
    // And the document made for the second is gone with that.
    view.setString(second);
    QCOMPARE(view.string(), second);
}
