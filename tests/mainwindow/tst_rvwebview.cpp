#include "Account.h"
#include "Blog.h"
#include "Entry.h"
#include "PreferenceNews.h"
#include "RVWebView.h"
#include "TKWebView.h"
#include "Template.h"
#include "TestHttpServer.h"
#include "WebContentPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineScript>
#include <QWidget>

using namespace plumet::test;
using Response = TestHttpServer::Response;

namespace {

constexpr int CaptureTimeout = 60000;

const QString postBody =
    QStringLiteral("<p>It's \"quoted\" -- Tom &amp; Jerry went walking by the river.</p>\n"
                   "<p>A second paragraph.</p>");
// The same words as WordPress shows them.
const QString shownText =
    QStringLiteral("It’s “quoted” — Tom &amp; Jerry went walking by the river.");

QByteArray page(const QString& head, const QString& body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>A post</title>"
                          "%1</head><body>%2</body></html>")
        .arg(head, body)
        .toUtf8();
}

// The labels of the rules in the order they stand.
QStringList labels(const QString& css)
{
    QStringList found;
    static const QRegularExpression start(QStringLiteral("^(\\w+) \\{$"),
                                          QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator it = start.globalMatch(css);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

// The text of the rule `index` (counted from 0) with that label.
QString rule(const QString& css, const QString& label, int index = 0)
{
    qsizetype at = -1;
    for (int i = 0; i <= index; ++i) {
        at = css.indexOf(label + QStringLiteral(" {\n"), at + 1);
        if (at < 0)
            return {};
    }
    const qsizetype end = css.indexOf(QStringLiteral("\n}\n"), at);
    return css.mid(at, end - at);
}

QString installedFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        if (!family.contains(u',') && !family.contains(u'"'))
            return family;
    }
    return {};
}

} // namespace

class tst_RVWebView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rulesStandInTheirOrder_data();
    void rulesStandInTheirOrder();
    void zeroWidthTopBorderGoes();
    void texturisedPostIsFound();
    void fontSizeAndColoursGoToTheTemplate();
    void pageLoadsOnlyItsStylesAndFonts();
    void notFoundChangesNothing();
    void failuresAreSaid_data();
    void failuresAreSaid();
    void cancelEndsOnce();
    void nextCaptureReadsOnlyItsOwnPage_data();
    void nextCaptureReadsOnlyItsOwnPage();
    void hostileFontNameRunsNothingInTheEditor();
    void laterCapturesTakeTheSameLook();

private:
    // Captures the page the server answers for the post; true once it ended.
    bool capture(const QString& permalink = {});

    std::unique_ptr<TestHttpServer> m_server;
    std::shared_ptr<Blog> m_blog;
    EntryPtr m_entry;
    std::unique_ptr<RVWebView> m_view;
    QWidget m_window;
    int m_completions = 0;
    int m_styleChanges = 0;
};

void tst_RVWebView::init()
{
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->listen());
    m_blog = std::make_shared<Blog>();
    m_blog->setUniqueID(QStringLiteral("1"));
    m_entry = Entry::create();
    m_entry->setTitle(QStringLiteral("A walk"));
    m_entry->setBody(postBody);
    m_entry->setPermaLink(m_server->url(QStringLiteral("/2024/05/a-walk/")).toString());
    m_blog->addEntry(m_entry);
    m_view = std::make_unique<RVWebView>();
    m_completions = 0;
    m_styleChanges = 0;
    connect(&PreferenceNews::sharedInstance(), &PreferenceNews::editorStyleChanged, this,
            [this] { ++m_styleChanges; });
}

void tst_RVWebView::cleanup()
{
    disconnect(&PreferenceNews::sharedInstance(), nullptr, this, nullptr);
    m_view.reset();
    m_blog.reset();
    m_entry.reset();
    m_server.reset();
}

bool tst_RVWebView::capture(const QString& permalink)
{
    if (!permalink.isNull())
        m_entry->setPermaLink(permalink);
    bool ended = false;
    m_view->extractCSS(*m_entry, &m_window, [this, &ended](RVWebView* view) {
        QCOMPARE(view, m_view.get());
        ++m_completions;
        ended = true;
    });
    return QTest::qWaitFor([&ended] { return ended; }, CaptureTimeout);
}

void tst_RVWebView::rulesStandInTheirOrder_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");
    const QStringList samples{"a", "pre", "h1", "h2", "h3", "code", "img"};
    QTest::newRow("outside any div")
        << QStringLiteral("<p>%1</p>").arg(shownText) << QStringList{"p"} + samples;
    QTest::newRow("one div")
        << QStringLiteral("<div class=\"entry\"><p>%1</p></div>").arg(shownText)
        << QStringList{"p", "body"} + samples;
    // Inner first: the inner block's colour stands in the first body rule.
    QTest::newRow("two divs")
        << QStringLiteral("<div style=\"background-color: rgb(200, 100, 50)\"><div "
                          "style=\"background-color: rgb(10, 20, 30)\"><section><p>%1</p>"
                          "</section></div></div>")
               .arg(shownText)
        << QStringList{"p", "body", "body"} + samples;
}

void tst_RVWebView::rulesStandInTheirOrder()
{
    QFETCH(QString, body);
    QFETCH(QStringList, expected);
    m_server->setHandler([body](const TestHttpServer::Request&) {
        return Response::ok(page(QStringLiteral("<style>h1 { font-size: 40px; }</style>"), body),
                            "text/html; charset=utf-8");
    });
    QVERIFY(capture());
    QCOMPARE(m_view->lastOutcome(), RVWebView::Outcome::Taken);
    QCOMPARE(m_completions, 1);
    QCOMPARE(m_styleChanges, 1);
    const QString css = m_blog->richTemplate()->css();
    QCOMPARE(labels(css), expected);
    if (expected.count(QStringLiteral("body")) == 2) {
        QVERIFY2(rule(css, QStringLiteral("body"), 0)
                     .contains(QStringLiteral("background-color: rgb(10, 20, 30)")),
                 qPrintable(css));
        QVERIFY2(rule(css, QStringLiteral("body"), 1)
                     .contains(QStringLiteral("background-color: rgb(200, 100, 50)")),
                 qPrintable(css));
    }
    // What a blank page gives as well is left out: a rule holds few declarations.
    QVERIFY2(rule(css, QStringLiteral("p")).count(u'\n') < 40, qPrintable(rule(css, "p")));
    QVERIFY2(rule(css, QStringLiteral("h1")).contains(QStringLiteral("font-size: 40px")),
             qPrintable(css));
}

void tst_RVWebView::zeroWidthTopBorderGoes()
{
    m_server->setHandler([](const TestHttpServer::Request&) {
        return Response::ok(page(QString(), QStringLiteral("<p style=\"border-top: 0 solid red; "
                                                           "border-bottom: 3px solid rgb(0, 128, "
                                                           "0)\">%1</p>")
                                                .arg(shownText)),
                            "text/html");
    });
    QVERIFY(capture());
    const QString p = rule(m_blog->richTemplate()->css(), QStringLiteral("p"));
    QVERIFY2(!p.contains(QStringLiteral("border-top")), qPrintable(p));
    QVERIFY2(p.contains(QStringLiteral("border-bottom-width: 3px")), qPrintable(p));
    QVERIFY2(p.contains(QStringLiteral("border-bottom-color: rgb(0, 128, 0)")), qPrintable(p));
}

void tst_RVWebView::texturisedPostIsFound()
{
    // The post as WordPress shows it, after a paragraph whose first text
    // node ("It") begins the post's text too but whose words do not.
    m_server->setHandler([](const TestHttpServer::Request&) {
        return Response::ok(
            page(QString(),
                 QStringLiteral("<nav><p><a href=\"/x\">It</a>'s elsewhere</p></nav><article>"
                                "<p style=\"color: rgb(12, 34, 56)\">%1</p></article>")
                     .arg(QString(shownText).replace(QStringLiteral(" went"),
                                                     QStringLiteral("&nbsp;<em>went</em>")))),
            "text/html");
    });
    QVERIFY(capture());
    QCOMPARE(m_view->lastOutcome(), RVWebView::Outcome::Taken);
    QCOMPARE(m_blog->richTemplate()->textColor()->toQColor().name(), QStringLiteral("#0c2238"));
}

void tst_RVWebView::fontSizeAndColoursGoToTheTemplate()
{
    const QString family = installedFamily();
    QVERIFY(!family.isEmpty());
    m_blog->richTemplate()->setFontName(QStringLiteral("Before"));
    const QString htmlCss = m_blog->htmlTemplate()->css();
    m_server->setHandler([family](const TestHttpServer::Request&) {
        return Response::ok(
            page(QStringLiteral("<style>body { background: rgb(17, 17, 17); } p { color: "
                                "rgb(230, 230, 230); font: 8px \"Nowhere Sans\", \"%1\", "
                                "sans-serif; }</style>")
                     .arg(family),
                 QStringLiteral("<main><div><p>%1</p></div></main>").arg(shownText)),
            "text/html");
    });
    QVERIFY(capture());
    const TemplatePtr rich = m_blog->richTemplate();
    QCOMPARE(rich->fontName(), family);
    QCOMPARE(rich->fontSize(), std::optional<double>(12));
    // The dark body shows through the transparent paragraph and block.
    QCOMPARE(rich->backgroundColor()->toQColor().name(), QStringLiteral("#111111"));
    QCOMPARE(rich->textColor()->toQColor().name(), QStringLiteral("#e6e6e6"));
    // Only the rich template changes.
    QCOMPARE(m_blog->htmlTemplate()->css(), htmlCss);
}

void tst_RVWebView::pageLoadsOnlyItsStylesAndFonts()
{
    TestHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    const QString other = elsewhere.url(QStringLiteral("/")).toString();
    elsewhere.setHandler([other](const TestHttpServer::Request& request) {
        if (request.target == "/style.css")
            return Response::ok(QStringLiteral("@font-face { font-family: Faraway; src: "
                                               "url(%1font.woff); } p { font-family: Faraway, "
                                               "serif; color: rgb(1, 2, 3); }")
                                    .arg(other)
                                    .toUtf8(),
                                "text/css");
        return Response::ok("nothing", "application/octet-stream");
    });
    m_server->setHandler([other](const TestHttpServer::Request&) {
        const QString head =
            QStringLiteral("<link rel=\"stylesheet\" href=\"%1style.css\">"
                           "<link rel=\"icon\" href=\"%1favicon.ico\">"
                           "<link rel=\"prefetch\" href=\"%1prefetch\">"
                           "<link rel=\"preload\" as=\"script\" href=\"%1preload.js\">"
                           "<script src=\"%1tracker.js\"></script>"
                           "<script>alert('page script'); document.title = 'ran';"
                           "document.documentElement.innerHTML = '';</script>")
                .arg(other);
        const QString body =
            QStringLiteral("<p>%2</p><img src=\"%1picture.png\"><iframe src=\"%1frame.html\">"
                           "</iframe><video src=\"%1movie.mp4\" autoplay></video>"
                           ""
                           "<embed src=\"%1plugin.swf\"><object data=\"%1plugin.swf\"></object>"
                           "<form action=\"%1form\" id=f></form>"
                           "<script>document.getElementById('f').submit()</script>")
                .arg(other, shownText);
        return Response::ok(page(head, body), "text/html");
    });
    QVERIFY(capture());
    // None of the page's scripts ran: the post is still there to be found.
    QCOMPARE(m_view->lastOutcome(), RVWebView::Outcome::Taken);
    QVERIFY(!QApplication::activeModalWidget());
    QStringList asked;
    for (const TestHttpServer::Request& request : elsewhere.requests())
        asked << QString::fromLatin1(request.target);
    QVERIFY2(asked.contains(QStringLiteral("/style.css")), qPrintable(asked.join(u' ')));
    for (const QString& target : asked)
        QVERIFY2(target == QLatin1String("/style.css") || target == QLatin1String("/font.woff"),
                 qPrintable(asked.join(u' ')));
    // The page itself was asked for once: no refresh, no form sent back to it.
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY2(rule(m_blog->richTemplate()->css(), QStringLiteral("p"))
                 .contains(QStringLiteral("color: rgb(1, 2, 3)")),
             qPrintable(m_blog->richTemplate()->css()));
}

void tst_RVWebView::notFoundChangesNothing()
{
    m_blog->richTemplate()->setCss(QStringLiteral("p { color: teal; }"));
    m_server->setHandler([](const TestHttpServer::Request&) {
        return Response::ok(page(QString(), QStringLiteral("<p>Something else entirely.</p>")),
                            "text/html");
    });
    QVERIFY(capture());
    QCOMPARE(m_view->lastOutcome(), RVWebView::Outcome::NotFound);
    QCOMPARE(m_blog->richTemplate()->css(), QStringLiteral("p { color: teal; }"));
    QCOMPARE(m_styleChanges, 0);
    QVERIFY(m_view->alert());
    const QString words = m_view->alert()->text() + u'\n' + m_view->alert()->informativeText();
    QVERIFY2(words.contains(QStringLiteral("Error grabbing CSS")), qPrintable(words));
    QVERIFY2(words.contains(QStringLiteral("The post's text was not found on its page; the styles "
                                           "were left as they were.")),
             qPrintable(words));
}

void tst_RVWebView::failuresAreSaid_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("404") << "404"
                         << "404";
    QTest::newRow("hanging style sheet") << "hang"
                                         << "within 2 seconds";
    QTest::newRow("file permalink") << "file"
                                    << "http or https";
    QTest::newRow("unreachable host") << "closed"
                                      << "";
    QTest::newRow("redirect to a file") << "redirect"
                                        << "";
}

void tst_RVWebView::failuresAreSaid()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    m_blog->richTemplate()->setCss(QStringLiteral("p { color: teal; }"));
    QString permalink;
    if (kind == QLatin1String("404")) {
        m_server->setHandler([](const TestHttpServer::Request&) {
            Response missing =
                Response::withStatus(404, page({}, QStringLiteral("<p>%1</p>").arg(shownText)));
            missing.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
            return missing;
        });
    } else if (kind == QLatin1String("hang")) {
        m_view->setDeadline(std::chrono::seconds(2));
        m_server->setHandler([this](const TestHttpServer::Request& request) {
            if (request.target == "/never.css")
                return Response::timeOut();
            return Response::ok(
                page(QStringLiteral("<link rel=\"stylesheet\" href=\"%1\">")
                         .arg(m_server->url(QStringLiteral("/never.css")).toString()),
                     QStringLiteral("<p>%1</p>").arg(shownText)),
                "text/html");
        });
    } else if (kind == QLatin1String("file")) {
        permalink = QStringLiteral("file:///etc/hostname");
    } else if (kind == QLatin1String("closed")) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        permalink = QStringLiteral("http://127.0.0.1:%1/post/").arg(closed.serverPort());
        closed.close();
    } else if (kind == QLatin1String("redirect")) {
        m_server->setHandler([](const TestHttpServer::Request&) {
            return Response::redirect(302, "file:///etc/hostname");
        });
    }
    QVERIFY(capture(permalink));
    QCOMPARE(m_view->lastOutcome(), RVWebView::Outcome::Failed);
    QCOMPARE(m_completions, 1);
    QCOMPARE(m_styleChanges, 0);
    QCOMPARE(m_blog->richTemplate()->css(), QStringLiteral("p { color: teal; }"));
    QMessageBox* alert = m_view->alert();
    QVERIFY(alert);
    const QString words = alert->text() + u'\n' + alert->informativeText();
    QVERIFY2(words.contains(QStringLiteral("Error grabbing CSS")), qPrintable(words));
    QVERIFY2(words.contains(said), qPrintable(words));
    QCOMPARE(alert->buttons().size(), 1);
    QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
    // The completion came once, and no second one follows.
    QTest::qWait(50);
    QCOMPARE(m_completions, 1);
}

void tst_RVWebView::cancelEndsOnce()
{
    m_server->setHandler([](const TestHttpServer::Request&) { return Response::timeOut(); });
    bool ended = false;
    m_view->capture(*m_entry, &m_window, [&ended] { ended = true; });
    QVERIFY(m_view->isCapturing());
    m_view->cancel();
    QVERIFY(ended);
    QCOMPARE(m_view->lastOutcome(), RVWebView::Outcome::Cancelled);
    QVERIFY(!m_view->alert());
    QVERIFY(!m_view->isCapturing());
    m_view->cancel();
    QCOMPARE(m_view->lastOutcome(), RVWebView::Outcome::Cancelled);
}

void tst_RVWebView::nextCaptureReadsOnlyItsOwnPage_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("outcome");
    QTest::newRow("same address, taken") << "taken" << int(RVWebView::Outcome::Taken);
    QTest::newRow("after a page without the post")
        << "not found" << int(RVWebView::Outcome::NotFound);
    QTest::newRow("after a 404") << "404" << int(RVWebView::Outcome::Failed);
    QTest::newRow("after a page that never ended") << "hang" << int(RVWebView::Outcome::Failed);
    QTest::newRow("after a cancel while loading") << "cancel" << int(RVWebView::Outcome::Cancelled);
}

// One view serves capture after capture (the page it loads into is kept
// while settled): each reads the page answered for it, whatever the one
// before it read, failed on or left loading.
void tst_RVWebView::nextCaptureReadsOnlyItsOwnPage()
{
    QFETCH(QString, first);
    QFETCH(int, outcome);
    const auto coloured = [](const char* colour) {
        return page(QStringLiteral("<style>p { color: %1; }</style>").arg(QLatin1String(colour)),
                    QStringLiteral("<p>%1</p>").arg(shownText));
    };
    if (first == QLatin1String("taken")) {
        m_server->setHandler([&](const TestHttpServer::Request&) {
            return Response::ok(coloured("rgb(1, 2, 3)"), "text/html");
        });
    } else if (first == QLatin1String("not found")) {
        m_server->setHandler([](const TestHttpServer::Request&) {
            return Response::ok(page({}, QStringLiteral("<p>Something else.</p>")), "text/html");
        });
    } else if (first == QLatin1String("404")) {
        m_server->setHandler([&](const TestHttpServer::Request&) {
            Response missing = Response::withStatus(404, coloured("rgb(1, 2, 3)"));
            missing.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
            return missing;
        });
    } else if (first == QLatin1String("hang")) {
        m_view->setDeadline(std::chrono::seconds(2));
        m_server->setHandler([this, &coloured](const TestHttpServer::Request& request) {
            if (request.target == "/never.css")
                return Response::timeOut();
            return Response::ok(
                page(QStringLiteral("<link rel=\"stylesheet\" href=\"%1\">")
                         .arg(m_server->url(QStringLiteral("/never.css")).toString()),
                     QStringLiteral("<p style=\"color: rgb(1, 2, 3)\">%1</p>").arg(shownText)),
                "text/html");
        });
    } else {
        m_server->setHandler([](const TestHttpServer::Request&) { return Response::timeOut(); });
    }
    if (first == QLatin1String("cancel")) {
        bool ended = false;
        m_view->capture(*m_entry, &m_window, [&ended] { ended = true; });
        QVERIFY(
            QTest::qWaitFor([this] { return !m_server->requests().isEmpty(); }, CaptureTimeout));
        m_view->cancel();
        QVERIFY(ended);
    } else {
        QVERIFY(capture());
    }
    QCOMPARE(int(m_view->lastOutcome()), outcome);
    if (m_view->alert())
        m_view->alert()->close();

    // The same address answers with other styles now.
    m_view->setDeadline(RVWebView::DefaultDeadline);
    const qsizetype asked = m_server->requests().size();
    m_server->setHandler([&](const TestHttpServer::Request&) {
        return Response::ok(coloured("rgb(40, 50, 60)"), "text/html");
    });
    m_completions = 0;
    QVERIFY(capture());
    QCOMPARE(m_view->lastOutcome(), RVWebView::Outcome::Taken);
    QCOMPARE(m_completions, 1);
    QCOMPARE(m_blog->richTemplate()->textColor()->toQColor().name(), QStringLiteral("#28323c"));
    // The page was asked for once more, by this capture.
    QCOMPARE(m_server->requests().size() - asked, 1);
}

void tst_RVWebView::hostileFontNameRunsNothingInTheEditor()
{
    m_server->setHandler([](const TestHttpServer::Request&) {
        return Response::ok(
            page(QStringLiteral("<style>p { font-family: \"</style><script>document.title="
                                "'ran'</script>\", serif; border-image-source: "
                                "url(http://127.0.0.1:9/tracker.png); }</style>"),
                 QStringLiteral("<p>%1</p>").arg(shownText)),
            "text/html");
    });
    QVERIFY(capture());
    QCOMPARE(m_view->lastOutcome(), RVWebView::Outcome::Taken);
    const TemplatePtr rich = m_blog->richTemplate();
    const QString css = rich->css();
    QVERIFY2(!css.contains(u'<') && !css.contains(QStringLiteral("url(")), qPrintable(css));
    // The template in the editor, a hostile font name too: nothing runs.
    rich->setFontName(QStringLiteral("</style><script>document.title='ran'</script>"));
    TKWebView editor;
    editor.resize(400, 300);
    QSignalSpy ready(editor.contentPage(), &WebContentPage::documentReady);
    editor.setSource(QStringLiteral("<p>x</p>"), rich);
    QVERIFY(ready.wait(CaptureTimeout));
    const auto evaluate = [&editor](const QString& script) {
        std::optional<QVariant> answer;
        editor.page()->runJavaScript(script, QWebEngineScript::MainWorld,
                                     [&answer](const QVariant& value) { answer = value; });
        QTest::qWaitFor([&answer] { return answer.has_value(); }, CaptureTimeout);
        return answer.value_or(QVariant());
    };
    QCOMPARE(evaluate(QStringLiteral("document.scripts.length")).toInt(), 0);
    QCOMPARE(evaluate(QStringLiteral("document.title")).toString(), QString());
    QVERIFY(evaluate(QStringLiteral("document.getElementById('plumet-style').textContent"))
                .toString()
                .endsWith(css));
}

QTEST_MAIN(tst_RVWebView)
// Once a view knows what a blank page gives, the page leaves out what would
// be dropped anyway; what it must still send shows here: a zero top border
// (its width is the blank page's, yet drops the side), and a size and
// colour the blank page has as well, which the template takes.
void tst_RVWebView::laterCapturesTakeTheSameLook()
{
    const QString family = installedFamily();
    QVERIFY(!family.isEmpty());
    m_server->setHandler([family](const TestHttpServer::Request&) {
        return Response::ok(
            page(QStringLiteral("<style>p { color: rgb(0, 0, 0); font: 16px \"%1\", serif; "
                                "border-top: 0 solid red; border-bottom: 3px dotted rgb(0, 128, "
                                "0); } h1 { font-size: 40px; } div { background: rgb(1, 2, 3); "
                                "}</style>")
                     .arg(family),
                 QStringLiteral("<div><p>%1</p></div>").arg(shownText)),
            "text/html");
    });
    struct Look {
        QString css, fontName;
        std::optional<double> fontSize;
        std::optional<rv::Color> text, background;
    };
    QList<Look> looks;
    for (int i = 0; i < 3; ++i) {
        // Each capture sets every part anew.
        const TemplatePtr rich = m_blog->richTemplate();
        rich->setCss(QString());
        rich->setFontName(QStringLiteral("Before"));
        rich->setFontSize(7);
        rich->setTextColor(rv::Color(0.5, 0.5, 0.5));
        rich->setBackgroundColor(rv::Color(0.5, 0.5, 0.5));
        QVERIFY(capture());
        QCOMPARE(m_view->lastOutcome(), RVWebView::Outcome::Taken);
        looks.append({rich->css(), rich->fontName(), rich->fontSize(), rich->textColor(),
                      rich->backgroundColor()});
    }
    const Look& first = looks.first();
    const QString p = rule(first.css, QStringLiteral("p"));
    QVERIFY2(!p.contains(QStringLiteral("border-top")), qPrintable(p));
    QVERIFY2(p.contains(QStringLiteral("border-bottom-style: dotted")), qPrintable(p));
    QCOMPARE(first.fontName, family);
    QCOMPARE(first.fontSize, std::optional<double>(16));
    QCOMPARE(first.text->toQColor().name(), QStringLiteral("#000000"));
    QCOMPARE(first.background->toQColor().name(), QStringLiteral("#010203"));
    for (const Look& later : looks.mid(1)) {
        QCOMPARE(later.css, first.css);
        QCOMPARE(later.fontName, first.fontName);
        QCOMPARE(later.fontSize, first.fontSize);
        QCOMPARE(later.text->toQColor().name(), first.text->toQColor().name());
        QCOMPARE(later.background->toQColor().name(), first.background->toQColor().name());
    }
}

#include "tst_rvwebview.moc"
