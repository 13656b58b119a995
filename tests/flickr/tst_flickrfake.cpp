// Our signatures checked by an independent OAuth implementation (oauthlib, in
// the fake service): awkward values in a query, a form body, an upload's
// fields; a replayed nonce and a wrong secret are refused.
#include "FUFlickrREST.h"
#include "FakeFlickr.h"
#include "FlickrSigner.h"

#include <QHttpMultiPart>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

namespace {

const FlickrSigner::Keys keys{QStringLiteral("testkey"), QStringLiteral("testsecret"),
                              QStringLiteral("72157-access"), QStringLiteral("access-secret")};

struct Answer {
    bool done = false;
    int status = 0;
    QByteArray body;
};

FUFlickrREST::Callbacks into(Answer& answer)
{
    FUFlickrREST::Callbacks callbacks;
    callbacks.finished = [&answer](FUFlickrREST* request) {
        answer = {true, request->httpStatus(), request->restData()};
        request->deleteLater();
    };
    callbacks.failed = [&answer](FUFlickrREST* request, const std::optional<QString>& error) {
        answer = {true, -1, error.value_or(QString()).toUtf8()};
        request->deleteLater();
    };
    return callbacks;
}

QUrl withQuery(QUrl url, const QByteArray& query)
{
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

} // namespace

class tst_FlickrFake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void queryValuesArriveAsSigned_data();
    void queryValuesArriveAsSigned();
    void formBodyAndUploadFieldsAreSigned();
    void replayedNonceAndWrongSecretAreRefused();

private:
    Answer send(FUFlickrREST::Form form, const QUrl& url,
                const FlickrSigner::SignedRequest& signedRequest,
                QHttpMultiPart* multipart = nullptr);
    FakeFlickr fake;
    QNetworkAccessManager network;
};

void tst_FlickrFake::initTestCase()
{
    QString error;
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.trustForProcess();
    QVERIFY(fake.script(QStringLiteral("flickr.test.echo"), {{"<rsp stat=\"ok\"/>"}}));
    QVERIFY(fake.script(QStringLiteral("flickr.photosets.addPhoto"), {{"<rsp stat=\"ok\"/>"}}));
    QVERIFY(fake.script(QStringLiteral("upload"),
                        {{"<rsp stat=\"ok\"><ticketid>77</ticketid></rsp>"}}));
}

Answer tst_FlickrFake::send(FUFlickrREST::Form form, const QUrl& url,
                            const FlickrSigner::SignedRequest& signedRequest,
                            QHttpMultiPart* multipart)
{
    Answer answer;
    FUFlickrREST::start(&network, form, url, signedRequest.authorization, 30, signedRequest.body,
                        multipart, into(answer), this);
    QTest::qWaitFor([&] { return answer.done; }, 20000);
    return answer;
}

void tst_FlickrFake::queryValuesArriveAsSigned_data()
{
    QTest::addColumn<QString>("tags");
    for (const char* value : {"c++", "salt&pepper", "a=b", "#1", "new york", "café,日本", "100%",
                              "~x", "\"quoted words\" blog"})
        QTest::newRow(value) << QString::fromUtf8(value);
}

void tst_FlickrFake::queryValuesArriveAsSigned()
{
    QFETCH(QString, tags);
    const QUrl endpoint = fake.url(QStringLiteral("/services/rest/"));
    const auto request =
        FlickrSigner::sign("GET", endpoint,
                           {{QStringLiteral("method"), QStringLiteral("flickr.test.echo")},
                            {QStringLiteral("api_key"), keys.consumerKey},
                            {QStringLiteral("tags"), tags}},
                           {}, keys, FlickrSigner::freshValues());
    const Answer answer =
        send(FUFlickrREST::Form::Xml, withQuery(endpoint, request.query), request);
    QVERIFY2(answer.status == 200, answer.body.constData());
    const QJsonObject logged = fake.log().last().toObject();
    QVERIFY(logged.value("problem").isNull());
    QCOMPARE(logged.value("params").toObject().value("tags").toString(), tags);
}

void tst_FlickrFake::formBodyAndUploadFieldsAreSigned()
{
    const QUrl rest = fake.url(QStringLiteral("/services/rest/"));
    const auto post = FlickrSigner::sign(
        "POST", rest, {{QStringLiteral("method"), QStringLiteral("flickr.photosets.addPhoto")}},
        {{QStringLiteral("api_key"), keys.consumerKey},
         {QStringLiteral("photoset_id"), QStringLiteral("721576")},
         {QStringLiteral("photo_id"), QStringLiteral("2995")}},
        keys, FlickrSigner::freshValues());
    QCOMPARE(send(FUFlickrREST::Form::FormPost, withQuery(rest, post.query), post).status, 200);
    QVERIFY(fake.log().last().toObject().value("problem").isNull());

    const QUrl upload = fake.url(QStringLiteral("/services/upload/"));
    const FlickrSigner::Parameters fields{
        {QStringLiteral("async"), QStringLiteral("1")},
        {QStringLiteral("title"), QStringLiteral("Beach & \"sun\".jpg")},
        {QStringLiteral("is_public"), QStringLiteral("1")},
        {QStringLiteral("tags"), QStringLiteral("blog \"new york\"")}};
    const auto signedUpload =
        FlickrSigner::sign("POST", upload, {}, fields, keys, FlickrSigner::freshValues());
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    QHttpPart photo;
    photo.setHeader(QNetworkRequest::ContentDispositionHeader,
                    "form-data; name=\"photo\"; filename=\"Beach.jpg\"");
    photo.setHeader(QNetworkRequest::ContentTypeHeader, "image/jpeg");
    photo.setBody(QByteArray(1000, '\xff'));
    multipart->append(photo);
    FlickrSigner::SignedRequest headerOnly = signedUpload;
    headerOnly.body.clear();
    const Answer answer = send(FUFlickrREST::Form::Multipart, upload, headerOnly, multipart);
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.body.contains("<ticketid>77</ticketid>"));
    const QJsonObject logged = fake.log().last().toObject();
    QVERIFY(logged.value("problem").isNull());
    QCOMPARE(logged.value("fields").toObject().value("photo").toObject().value("bytes").toInt(),
             1000);
}

void tst_FlickrFake::replayedNonceAndWrongSecretAreRefused()
{
    const QUrl endpoint = fake.url(QStringLiteral("/services/rest/"));
    const FlickrSigner::Parameters query{
        {QStringLiteral("method"), QStringLiteral("flickr.test.echo")}};
    const auto request =
        FlickrSigner::sign("GET", endpoint, query, {}, keys, FlickrSigner::freshValues());
    QCOMPARE(send(FUFlickrREST::Form::Xml, withQuery(endpoint, request.query), request).status,
             200);
    const Answer replayed =
        send(FUFlickrREST::Form::Xml, withQuery(endpoint, request.query), request);
    QCOMPARE(replayed.status, 401);
    QCOMPARE(replayed.body, QByteArray("oauth_problem=nonce_used"));

    FlickrSigner::Keys wrong = keys;
    wrong.tokenSecret = QStringLiteral("not-the-secret");
    const auto forged =
        FlickrSigner::sign("GET", endpoint, query, {}, wrong, FlickrSigner::freshValues());
    const Answer refused = send(FUFlickrREST::Form::Xml, withQuery(endpoint, forged.query), forged);
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.body, QByteArray("oauth_problem=signature_invalid"));
}

QTEST_GUILESS_MAIN(tst_FlickrFake)
#include "tst_flickrfake.moc"
