// What the rich editor makes of the clipboard: a browser's page, a word
// processor's, hostile markup, our own content, a screenshot; the post
// after the paste, after its undo (byte for byte the one before) and after
// its redo, and no message of the content on the console.
#include "Attachment.h"
#include "AttachmentController.h"
#include "AttachmentLibrary.h"
#include "DraftEditorHost.h"
#include "Entry.h"
#include "RecordingEditorHost.h"
#include "RichAttachments.h"
#include "RichDrops.h"
#include "RichEditorTesting.h"
#include "TKWebView.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace plumet::test;

namespace {

// Every message the pages put on the console.
QStringList consoleMessages;
QtMessageHandler previousHandler = nullptr;

void catchConsole(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && qstrcmp(context.category, "js") == 0)
        consoleMessages.append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    QByteArray length(4, 0);
    qToBigEndian<quint32>(quint32(data.size()), length.data());
    const QByteArray typed = QByteArray(type) + data;
    QByteArray crc(4, 0);
    qToBigEndian<quint32>(crc32(typed), crc.data());
    return length + typed + crc;
}

// A PNG whose header says 30000 × 30000 pixels: a few bytes that no
// decoder may be given.
QByteArray hugePngHeader()
{
    QByteArray header(13, 0);
    qToBigEndian<quint32>(30000, header.data());
    qToBigEndian<quint32>(30000, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", QByteArray::fromHex("789c03000000000001")) + pngChunk("IEND", {});
}

const char* const OnePixelPng = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAf"
                                "FcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// `text` as a script's string literal.
QString scriptString(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

} // namespace

class tst_RichPaste : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void pastes_data();
    void pastes();
    void aScreenshotBecomesAnAttachment();
    void refusedInWords_data();
    void refusedInWords();
    void wordsDroppedFromElsewhereAreCleanedToo();
    void slicesWriteWhatTheWholeWrites_data();
    void slicesWriteWhatTheWholeWrites();
    void aPasteInFlightLandsBeforeWhatFollows_data();
    void aPasteInFlightLandsBeforeWhatFollows();

private:
    std::unique_ptr<TKWebView> m_view;
    std::unique_ptr<RecordingEditorHost> m_host;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<AttachmentController> m_library;
};

void tst_RichPaste::initTestCase()
{
    previousHandler = qInstallMessageHandler(catchConsole);
    m_view = std::make_unique<TKWebView>();
    m_view->resize(700, 500);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_RichPaste::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
}

void tst_RichPaste::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_library = std::make_unique<AttachmentController>(m_folder->filePath("attachments.plist"));
    m_library->loadAttachments();
    m_library->finishLoading();
    AttachmentLibrary::setSharedInstance(m_library.get());
    m_host = std::make_unique<RecordingEditorHost>();
    m_view->setDraft(m_host.get());
    consoleMessages.clear();
}

void tst_RichPaste::cleanup()
{
    m_view->setDraft(nullptr);
    m_view->attachments()->stopFollowingAll();
    AttachmentLibrary::setSharedInstance(nullptr);
    m_host.reset();
    m_library.reset();
    m_folder.reset();
}

void tst_RichPaste::pastes_data()
{
    // Pasted on "<p>Start</p>" after "Start": the clipboard's HTML (and
    // text), and the post afterwards.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Chromium-shaped")
        << "<meta charset='utf-8'><p style=\"margin: 0px; color: rgb(32, 33, 36);\" "
           "class=\"article\"><span style=\"font-family: Arial;\">Hello <a "
           "href=\"https://example.org/a?b=1&amp;c=2\" style=\"color: blue;\" class=\"x\" "
           "target=\"_blank\" rel=\"noopener\">there</a>.</span></p><p><span>Second</span></p>"
        << "Hello there.\nSecond"
        << "<p>Start</p><p>Hello <a href=\"https://example.org/a?b=1&amp;c=2\">there</a>.</p>"
           "<p>Second</p>";
    QTest::newRow("Firefox-shaped")
        << "<html><body>\n<!--StartFragment--><h2 id=\"top\">Title</h2><p>Text "
           "<strong>bold</strong> and <em>slanted</em></p><!--EndFragment-->\n</body></html>"
        << "Title\nText bold and slanted"
        << "<p>Start</p><h2>Title</h2><p>Text <strong>bold</strong> and <em>slanted</em></p>";
    QTest::newRow("word processor")
        << "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><meta "
           "name=Generator content=\"Microsoft Word 15\"><style>p.MsoNormal "
           "{mso-style-parent:\"\"; "
           "margin:0cm;}</style><!--[if gte mso 9]><xml><o:OfficeDocumentSettings>"
           "</o:OfficeDocumentSettings></xml><![endif]--></head><body "
           "lang=EN-US><!--StartFragment-->"
           "<p class=MsoListParagraph style='text-indent:-18.0pt;mso-list:l0 level1 lfo1'>"
           "<![if !supportLists]><span style='mso-list:Ignore'>·</span><![endif]>"
           "Item <b>one</b><o:p></o:p></p><!--EndFragment--></body></html>"
        << "Item one"
        << "<p>Start</p><p>·Item <strong>one</strong></p>";
    QTest::newRow("script") << "<p>a</p><script>document.title='ran'</script>"
                            << "a"
                            << "<p>Start</p><p>a</p>";
    QTest::newRow("picture with a handler")
        << "<img src=\"data:image/png;base64,AAAA\" onerror=\"document.title='ran'\" alt=\"x\">"
        << ""
        << "<p>Start<img src=\"data:image/png;base64,AAAA\" alt=\"x\" /></p>";
    QTest::newRow("javascript: link") << "<a href=\" java\tscript:alert(1)\">link</a> words"
                                      << "link words"
                                      << "<p>Start<a>link</a> words</p>";
    QTest::newRow("data:text/html link")
        << "<a href=\"data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;\">data</a>"
        << "data"
        << "<p>Start<a>data</a></p>";
    QTest::newRow("svg holding a script")
        << "<svg><script>alert(1)</script><circle r=\"4\"/></svg>after"
        << "after"
        << "<p>Startafter</p>";
    QTest::newRow("style sheet") << "<style>p { color: red }</style><p>styled</p>"
                                 << "styled"
                                 << "<p>Start</p><p>styled</p>";
    QTest::newRow("frame with a document")
        << "<iframe srcdoc=\"&lt;script&gt;parent.document.title='ran'&lt;/script&gt;\">"
           "</iframe>after"
        << "after"
        << "<p>Startafter</p>";
    QTest::newRow("form") << "<form action=\"https://evil.example/\"><input name=\"a\" "
                             "value=\"v\"><button formaction=\"https://evil.example/\">go"
                             "</button></form>words"
                          << "go words"
                          << "<p>Startgowords</p>";
    QTest::newRow("a data: picture is kept")
        << QStringLiteral("<img src=\"%1\" width=\"1\" height=\"1\">").arg(OnePixelPng) << ""
        << QStringLiteral("<p>Start<img src=\"%1\" width=\"1\" height=\"1\" /></p>")
               .arg(OnePixelPng);
    QTest::newRow("stray end tags and broken nesting")
        << "</div></div><p>x<b>y</p></body></html><p>z</i>"
        << "xyz"
        << "<p>Start</p><p>x<strong>y</strong></p><p><strong>z</strong></p>";
    // Our own content copied: the division unwrapped.
    QTest::newRow("our division, one paragraph")
        << "<div id=\"plumetcontent\" contenteditable=\"true\"><p>own</p></div>"
        << "own"
        << "<p>Start</p><p>own</p>";
    QTest::newRow("our division, one division holding a paragraph")
        << "<div id=\"plumetcontent\" contenteditable=\"true\"><div><p>inner</p></div></div>"
        << "inner"
        << "<p>Start</p><p>inner</p>";
    QTest::newRow("our division, several")
        << "<div id=\"plumetcontent\" contenteditable=\"true\"><p>a</p><p>b "
           "<script>x()</script></p></div>"
        << "a\nb"
        << "<p>Start</p><p>a</p><p>b </p>";
    QTest::newRow("plain text keeps its lines")
        << ""
        << "one <b>\ntwo\n\nfour\n"
        << "<p>Startone &lt;b&gt;<br />two<br /><br />four</p>";
}

void tst_RichPaste::pastes()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, QStringLiteral("<p>Start</p>")));
    const QString before = storedPost(view);
    QVERIFY(selectInPage(view, QStringLiteral("0.0:5")));
    auto* data = new QMimeData;
    if (!html.isEmpty())
        data->setHtml(html);
    if (!text.isEmpty())
        data->setText(text);
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(view.focusProxy(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(waitForSteps(view, 1));
    QCOMPARE(plainHtml(view), expected);
    QCOMPARE(historyOf(view).value("undoName").toString(), QStringLiteral("Paste"));
    const QString after = storedPost(view);
    view.undo();
    QVERIFY(waitForSteps(view, 0));
    QCOMPARE(storedPost(view), before);
    view.redo();
    QVERIFY(waitForSteps(view, 1));
    QCOMPARE(storedPost(view), after);
    // Nothing of it ran, in either world.
    QCOMPARE(pageValue(view, QStringLiteral("document.title")).toString(), QString());
    QVERIFY2(consoleMessages.isEmpty(), qPrintable(consoleMessages.join(u'\n')));
    QVERIFY2(m_host->messages.isEmpty(), qPrintable(m_host->messages.join(u'\n')));
}

void tst_RichPaste::aScreenshotBecomesAnAttachment()
{
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, QStringLiteral("<p>Start</p>")));
    QVERIFY(selectInPage(view, QStringLiteral("0.0:5")));
    QImage screenshot(64, 48, QImage::Format_RGB32);
    screenshot.fill(Qt::darkYellow);
    QApplication::clipboard()->setImage(screenshot);
    QTest::keyClick(view.focusProxy(), Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->attachments.size(), 1, RichPageTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(view.drops()->pendingImports(), 0, RichPageTimeout);
    const QString key = m_host->attachments.first()->uniqueID();
    QTRY_COMPARE_WITH_TIMEOUT(plainHtml(view), QStringLiteral("<p>Start%1</p>").arg(key),
                              RichPageTimeout);
    QVERIFY(waitForSteps(view, 1));
    view.undo();
    QVERIFY(waitForSteps(view, 0));
    QCOMPARE(plainHtml(view), QStringLiteral("<p>Start</p>"));
    QVERIFY2(m_host->messages.isEmpty(), qPrintable(m_host->messages.join(u'\n')));
}

void tst_RichPaste::refusedInWords_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("words");
    QTest::newRow("markup over 10 MB") << "large"
                                       << "too much markup to paste here (11 MB)";
    QTest::newRow("only scripts") << "scripts"
                                  << "Nothing on the clipboard could be pasted.";
    QTest::newRow("an oversize picture") << "huge"
                                         << "too large to paste (30000 × 30000 pixels)";
}

void tst_RichPaste::refusedInWords()
{
    QFETCH(QString, what);
    QFETCH(QString, words);
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, QStringLiteral("<p>Start</p>")));
    QVERIFY(selectInPage(view, QStringLiteral("0.0:5")));
    auto* data = new QMimeData;
    if (what == "large") {
        QString big = QStringLiteral("<p>");
        while (big.size() < 11 * 1024 * 1024 - 1024)
            big += QStringLiteral("Words of a long page pasted whole. ");
        data->setHtml(big + QStringLiteral("</p>"));
    } else if (what == "scripts") {
        data->setHtml(QStringLiteral("<script>a()</script><script src=\"https://e.example/"
                                     "x.js\"></script>"));
    } else {
        data->setData(QStringLiteral("application/x-qt-image"), hugePngHeader());
    }
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(view.focusProxy(), Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->messages.size(), 1, RichPageTimeout);
    QVERIFY2(m_host->messages.first().contains(words), qPrintable(m_host->messages.first()));
    QCOMPARE(plainHtml(view), QStringLiteral("<p>Start</p>"));
    QCOMPARE(historyOf(view).value("steps").toInt(), 0);
    QVERIFY(m_host->attachments.isEmpty());
}

void tst_RichPaste::wordsDroppedFromElsewhereAreCleanedToo()
{
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, QStringLiteral("<p>Start</p>")));
    const QVariantList box =
        pageValue(view, QStringLiteral("(function(){var r=document.createRange();"
                                       "r.selectNodeContents(document.querySelector("
                                       "'#plumetcontent p'));var b=r.getBoundingClientRect();"
                                       "return [b.right-1,b.top+b.height/2];})()"))
            .toList();
    const QPoint point(box.value(0).toInt(), box.value(1).toInt());
    QMimeData data;
    data.setHtml(QStringLiteral("<b onmouseover=\"x()\">dropped</b><script>y()</script>"));
    data.setText(QStringLiteral("dropped"));
    QWidget* target = view.focusProxy();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent dropped(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    QVERIFY(waitForSteps(view, 1));
    QCOMPARE(plainHtml(view), QStringLiteral("<p>Start<strong>dropped</strong></p>"));
    QCOMPARE(historyOf(view).value("undoName").toString(), QStringLiteral("Drop"));
}

void tst_RichPaste::slicesWriteWhatTheWholeWrites_data()
{
    // Clipboard markup whose slices (one top-level node each) could go
    // their own way: what they write together must be what DOMPurify writes
    // of the markup in one pass.
    QTest::addColumn<QString>("html");
    QTest::newRow("texts beside elements that lose their tags")
        << "a<span class=\"x\">b</span>c<font color=\"red\">d</font><p>e</p>f";
    QTest::newRow("nested past the sanitiser's depth")
        << QStringLiteral("<div>").repeated(505) + QStringLiteral("deep") +
               QStringLiteral("</div>").repeated(505) + QStringLiteral("<p>after</p>");
    QTest::newRow("leading blanks") << "\n\t <p>x</p> <b>y</b>";
    QTest::newRow("no tag at all") << "a & b &gt; c";
    QTest::newRow("fragment marks, comments, a head")
        << "<html><head><style>p{}</style></head><body><!--StartFragment--><p>a</p><!-- c -->"
           "<p onclick=\"x()\">b</p><!--EndFragment--></body></html>";
    QTest::newRow("removed with their content between kept nodes")
        << "<svg><script>x()</script></svg><p>y</p><style>a{}</style>z<template><b>t</b>"
           "</template><iframe srcdoc=\"&lt;b&gt;\"></iframe>w";
    QTest::newRow("a table, a form, links") << "<table><tr><td onclick=\"x()\">1</td></tr></table>"
                                               "<form><input name=\"cookie\"></form>"
                                               "<a href=\"javascript:x()\" name=\"cookie\">j</a>"
                                               "<a href=\"https://e.example/\" name=\"n\">k</a>";
    QTest::newRow("a frameset") << "<frameset><frame src=\"https://e.example/\"></frameset>";
    QString sections;
    for (int n = 0; n < 40; ++n)
        sections += QStringLiteral("<div class=\"s%1\"><h3 style=\"color: red\">Part %1</h3><p "
                                   "onmouseover=\"h()\"><span>Words</span> <a href=\"https://"
                                   "e.example/%1\" onclick=\"t()\">link</a></p></div>"
                                   "<script>x(%1)</script>tail %1 ")
                        .arg(n);
    QTest::newRow("a browser's sections") << sections;
}

void tst_RichPaste::slicesWriteWhatTheWholeWrites()
{
    QFETCH(QString, html);
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, QStringLiteral("<p>Start</p>")));
    const QString whole =
        pageValue(view, QStringLiteral("plumet.editorSanitize(%1, false)").arg(scriptString(html)))
            .toString();
    const QString sliced =
        pageValue(view, QStringLiteral("plumet.editorSanitize(%1, true)").arg(scriptString(html)))
            .toString();
    QCOMPARE(sliced, whole);
}

void tst_RichPaste::aPasteInFlightLandsBeforeWhatFollows_data()
{
    // "<b>one</b> two" pasted on "<p>Start</p>" after "Start", made one step
    // a task: left waiting after its first step ("held"), then the user or
    // the window acts; or let to land by itself ("sliced"). The post and
    // the steps after it.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("steps");
    QTest::newRow("typing") << "held"
                            << "type"
                            << "<p>Start<strong>one</strong> twoxy</p>" << 2;
    QTest::newRow("another paste") << "held"
                                   << "paste"
                                   << "<p>Start<strong>one</strong> twomore</p>" << 2;
    QTest::newRow("Ctrl+Z") << "held"
                            << "undo"
                            << "<p>Start</p>" << 0;
    QTest::newRow("the post read") << "held"
                                   << "read"
                                   << "<p>Start<strong>one</strong> two</p>" << 1;
    QTest::newRow("nothing: it lands by itself") << "sliced"
                                                 << ""
                                                 << "<p>Start<strong>one</strong> two</p>" << 1;
}

void tst_RichPaste::aPasteInFlightLandsBeforeWhatFollows()
{
    QFETCH(QString, mode);
    QFETCH(QString, next);
    QFETCH(QString, expected);
    QFETCH(int, steps);
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, QStringLiteral("<p>Start</p>")));
    QVERIFY(selectInPage(view, QStringLiteral("0.0:5")));
    QVERIFY(pageValue(view, QStringLiteral("plumet.editorPasteMode('%1')").arg(mode)).toBool());
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b onclick=\"x()\">one</b> two"));
    data->setText(QStringLiteral("one two"));
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(view.focusProxy(), Qt::Key_V, Qt::ControlModifier);
    if (mode == "held") {
        QVERIFY(pageWaitsFor(view, QStringLiteral("plumet.editorPasteState().pending")));
        QCOMPARE(pageValue(view, QStringLiteral("document.getElementById('plumetcontent')."
                                                "innerHTML"))
                     .toString(),
                 QStringLiteral("<p>Start</p>"));
        QVERIFY(pageValue(view, QStringLiteral("plumet.editorPasteMode('whole')")).toBool());
    }
    if (next == "type") {
        QTest::keyClicks(view.focusProxy(), QStringLiteral("xy"));
    } else if (next == "paste") {
        QApplication::clipboard()->setText(QStringLiteral("more"));
        QTest::keyClick(view.focusProxy(), Qt::Key_V, Qt::ControlModifier);
    } else if (next == "undo") {
        QTest::keyClick(view.focusProxy(), Qt::Key_Z, Qt::ControlModifier);
    } else if (next == "read") {
        QCOMPARE(storedPost(view), expected);
    }
    QVERIFY(waitForSteps(view, steps));
    QCOMPARE(plainHtml(view), expected);
    const QVariantMap history = historyOf(view);
    if (steps > 0)
        QCOMPARE(history.value("undoName").toString(),
                 next == "type" ? QStringLiteral("Typing") : QStringLiteral("Paste"));
    else
        QCOMPARE(history.value("redoName").toString(), QStringLiteral("Paste"));
    if (mode == "sliced")
        QVERIFY2(pageValue(view, QStringLiteral("plumet.editorPasteState().tasks")).toInt() > 3,
                 "the paste took a task or two");
    // Undone step by step, back to the post as it was.
    for (int step = steps; step > 0; --step) {
        view.undo();
        QVERIFY(waitForSteps(view, step - 1));
    }
    QCOMPARE(plainHtml(view), QStringLiteral("<p>Start</p>"));
    QVERIFY(pageValue(view, QStringLiteral("plumet.editorPasteMode('whole')")).toBool());
    QVERIFY2(m_host->messages.isEmpty(), qPrintable(m_host->messages.join(u'\n')));
}

QTEST_MAIN(tst_RichPaste)
#include "tst_richpaste.moc"
