// One Flickr request over loopback: each form's method and headers, only the
// final answer after a redirect, an HTTP error as an answer, caps, time-outs
// and a cancel that reports once without words.
#include "FUFlickrREST.h"
#include "TestHttpServer.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QTest>

using plumet::test::TestHttpServer;
using Response = TestHttpServer::Response;

namespace {

struct Outcome {
    int finished = 0;
    int failed = 0;
    std::optional<QString> error;
    QByteArray body;
    int status = 0;
    QStringList statuses;
};

FUFlickrREST::Callbacks recordInto(Outcome& outcome)
{
    FUFlickrREST::Callbacks callbacks;
    callbacks.status = [&outcome](const QString& text) { outcome.statuses << text; };
    callbacks.finished = [&outcome](FUFlickrREST* request) {
        ++outcome.finished;
        outcome.body = request->restData();
        outcome.status = request->httpStatus();
        request->deleteLater();
    };
    callbacks.failed = [&outcome](FUFlickrREST* request, const std::optional<QString>& error) {
        ++outcome.failed;
        outcome.error = error;
        request->deleteLater();
    };
    return callbacks;
}

} // namespace

class tst_FlickrREST : public QObject {
    Q_OBJECT
private slots:
    void formsSendTheirMethodAndHeaders_data();
    void formsSendTheirMethodAndHeaders();
    void onlyTheFinalAnswerCounts();
    void httpErrorIsAnAnswer();
    void answerOverItsCapIsRefused();
    void silentServerTimesOut();
    void cancelReportsOnceWithoutWords();

private:
    QNetworkAccessManager network;
};

void tst_FlickrREST::formsSendTheirMethodAndHeaders_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("accept");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("image") << int(FUFlickrREST::Form::Image) << QByteArray("GET")
                           << QByteArray("image/jpeg") << QByteArray();
    QTest::newRow("xml") << int(FUFlickrREST::Form::Xml) << QByteArray("GET")
                         << QByteArray("text/xml") << QByteArray();
    QTest::newRow("form") << int(FUFlickrREST::Form::FormPost) << QByteArray("POST")
                          << QByteArray("text/xml")
                          << QByteArray("application/x-www-form-urlencoded");
    QTest::newRow("multipart") << int(FUFlickrREST::Form::Multipart) << QByteArray("POST")
                               << QByteArray("text/xml") << QByteArray("multipart/form-data");
}

void tst_FlickrREST::formsSendTheirMethodAndHeaders()
{
    QFETCH(int, form);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, accept);
    QFETCH(QByteArray, contentType);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::ok("<rsp stat=\"ok\"/>", "text/xml"));
    QHttpMultiPart* multipart = nullptr;
    if (FUFlickrREST::Form(form) == FUFlickrREST::Form::Multipart) {
        multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"async\"");
        part.setBody("1");
        multipart->append(part);
    }
    Outcome outcome;
    QVERIFY(FUFlickrREST::start(
        &network, FUFlickrREST::Form(form), server.url(QStringLiteral("/services/rest/?method=x")),
        "OAuth oauth_nonce=\"1\"", 30, "api_key=k", multipart, recordInto(outcome), this));
    QTRY_COMPARE(outcome.finished, 1);
    QCOMPARE(outcome.failed, 0);
    QCOMPARE(outcome.body, QByteArray("<rsp stat=\"ok\"/>"));
    QCOMPARE(outcome.status, 200);
    QCOMPARE(outcome.statuses, (QStringList{"Initializing connection...", "Connecting to server...",
                                            "Connected to server..."}));
    const TestHttpServer::Request& request = server.requests().value(0);
    QCOMPARE(request.method, method);
    QCOMPARE(request.target, QByteArray("/services/rest/?method=x"));
    QCOMPARE(request.header("Accept"), accept);
    QCOMPARE(request.header("Authorization"), QByteArray("OAuth oauth_nonce=\"1\""));
    QVERIFY(request.header("Content-Type").startsWith(contentType));
    if (FUFlickrREST::Form(form) == FUFlickrREST::Form::FormPost)
        QCOMPARE(request.body, QByteArray("api_key=k"));
}

void tst_FlickrREST::onlyTheFinalAnswerCounts()
{
    TestHttpServer first, second;
    QVERIFY(first.listen() && second.listen());
    first.enqueue(Response::redirect(302, second.url(QStringLiteral("/final")).toEncoded()));
    second.enqueue(Response::ok("final"));
    Outcome outcome;
    FUFlickrREST::start(&network, FUFlickrREST::Form::Xml, first.url(), {}, 30, {}, nullptr,
                        recordInto(outcome), this);
    QTRY_COMPARE(outcome.finished, 1);
    QCOMPARE(outcome.body, QByteArray("final"));
}

void tst_FlickrREST::httpErrorIsAnAnswer()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::withStatus(401, "oauth_problem=token_rejected"));
    Outcome outcome;
    FUFlickrREST::start(&network, FUFlickrREST::Form::Xml, server.url(), {}, 30, {}, nullptr,
                        recordInto(outcome), this);
    QTRY_COMPARE(outcome.finished, 1);
    QCOMPARE(outcome.status, 401);
    QCOMPARE(outcome.body, QByteArray("oauth_problem=token_rejected"));
}

void tst_FlickrREST::answerOverItsCapIsRefused()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(
        Response::repeating("<rsp stat=\"ok\">", QByteArray(64 * 1024, 'x'), 70, "</rsp>"));
    Outcome outcome;
    FUFlickrREST::start(&network, FUFlickrREST::Form::Xml, server.url(), {}, 30, {}, nullptr,
                        recordInto(outcome), this);
    QTRY_COMPARE(outcome.failed, 1);
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.error,
             std::optional<QString>(QStringLiteral("Flickr's answer is larger than 4 MB.")));

    // A caller's own, smaller cap counts for an image too.
    server.enqueue(Response::repeating("", QByteArray(64 * 1024, 'j'), 81, ""));
    Outcome image;
    FUFlickrREST* request = FUFlickrREST::start(&network, FUFlickrREST::Form::Image, server.url(),
                                                {}, 30, {}, nullptr, recordInto(image), this);
    request->setAnswerCap(5 * 1024 * 1024);
    QTRY_COMPARE(image.failed, 1);
    QCOMPARE(image.finished, 0);
    QCOMPARE(image.error,
             std::optional<QString>(QStringLiteral("Flickr's answer is larger than 5 MB.")));
}

void tst_FlickrREST::silentServerTimesOut()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::timeOut());
    Outcome outcome;
    FUFlickrREST::start(&network, FUFlickrREST::Form::Xml, server.url(), {}, 1, {}, nullptr,
                        recordInto(outcome), this);
    QTRY_COMPARE_WITH_TIMEOUT(outcome.failed, 1, 10000);
    QCOMPARE(outcome.error,
             std::optional<QString>(QStringLiteral("Flickr did not answer in time.")));
}

void tst_FlickrREST::cancelReportsOnceWithoutWords()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::timeOut());
    Outcome outcome;
    FUFlickrREST* request = FUFlickrREST::start(&network, FUFlickrREST::Form::Xml, server.url(), {},
                                                30, {}, nullptr, recordInto(outcome), this);
    QTRY_COMPARE(server.requests().size(), 1);
    request->cancel();
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.error, std::nullopt);
    // A request after it, answered: the cancelled one has had every chance to report again.
    server.enqueue(Response::ok("<rsp stat=\"ok\"/>", "text/xml"));
    Outcome sentinel;
    FUFlickrREST::start(&network, FUFlickrREST::Form::Xml, server.url(), {}, 30, {}, nullptr,
                        recordInto(sentinel), this);
    QTRY_COMPARE(sentinel.finished, 1);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.finished, 0);

    QCOMPARE(FUFlickrREST::start(nullptr, FUFlickrREST::Form::Xml, server.url(), {}, 30, {},
                                 nullptr, recordInto(outcome), this),
             nullptr);
    QCOMPARE(outcome.failed, 1);
}

QTEST_GUILESS_MAIN(tst_FlickrREST)
#include "tst_flickrrest.moc"
