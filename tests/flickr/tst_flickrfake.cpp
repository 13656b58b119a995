// Our signatures checked by an independent OAuth implementation (oauthlib, in
// the fake service): awkward values in a query, a form body, an upload's
// fields; a replayed nonce and a wrong secret are refused. And the fake
// itself: every method the bundles call answers in the shape the service's
// documentation gives it, and an answer scripted in another shape is refused.
#include "FUFlickrParser.h"
#include "FUFlickrREST.h"
#include "FakeFlickr.h"
#include "FlickrSigner.h"

#include <QHttpMultiPart>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>
#include <QXmlStreamReader>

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

// An upload's body: its fields, then a photo of `photoBytes` bytes.
QHttpMultiPart* uploadBody(const FlickrSigner::Parameters& fields, int photoBytes)
{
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
    photo.setBody(QByteArray(photoBytes, '\xff'));
    multipart->append(photo);
    return multipart;
}

// What a successful answer holds inside <rsp stat="ok">: the names of its
// elements, and the attributes of the first.
struct Shape {
    QStringList children;
    QXmlStreamAttributes attributes;
};

Shape shapeOf(const QByteArray& answer)
{
    Shape shape;
    QXmlStreamReader reader(answer);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("rsp") ||
        reader.attributes().value("stat") != QLatin1String("ok"))
        return {{QStringLiteral("(no rsp stat=\"ok\")")}, {}};
    while (reader.readNextStartElement()) {
        if (shape.children.isEmpty())
            shape.attributes = reader.attributes();
        shape.children << reader.name().toString();
        reader.skipCurrentElement();
    }
    return shape;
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
    void everyMethodAnswersInItsDocumentedShape_data();
    void everyMethodAnswersInItsDocumentedShape();
    void answersOfAnotherShapeAreRefused();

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
    QHttpMultiPart* multipart = uploadBody(fields, 1000);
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

void tst_FlickrFake::everyMethodAnswersInItsDocumentedShape_data()
{
    // Each method the bundles call, with the element the service's API
    // documentation shows inside <rsp stat="ok"> (none for the two that
    // answer with an empty <rsp>), and what that element lists.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<FlickrSigner::Parameters>("parameters");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("item");
    using P = FlickrSigner::Parameters;
    const P page{{"per_page", "10"}, {"page", "1"}};
    QTest::newRow("flickr.photos.search") << "flickr.photos.search" << QByteArray("GET")
                                          << (P{{"user_id", "12@N01"}} + page) << "photos"
                                          << "photo";
    QTest::newRow("flickr.photosets.getPhotos") << "flickr.photosets.getPhotos" << QByteArray("GET")
                                                << (P{{"photoset_id", "721"}} + page) << "photoset"
                                                << "photo";
    QTest::newRow("flickr.groups.pools.getPhotos")
        << "flickr.groups.pools.getPhotos" << QByteArray("GET")
        << (P{{"group_id", "34@N00"}} + page) << "photos"
        << "photo";
    QTest::newRow("flickr.photosets.getList") << "flickr.photosets.getList" << QByteArray("GET")
                                              << P{{"user_id", "12@N01"}} << "photosets"
                                              << "photoset";
    QTest::newRow("flickr.groups.pools.getGroups")
        << "flickr.groups.pools.getGroups" << QByteArray("GET") << P{} << "groups"
        << "group";
    QTest::newRow("flickr.contacts.getList")
        << "flickr.contacts.getList" << QByteArray("GET") << P{} << "contacts"
        << "contact";
    QTest::newRow("flickr.photos.getSizes")
        << "flickr.photos.getSizes" << QByteArray("GET") << P{{"photo_id", "2995"}} << "sizes"
        << "size";
    QTest::newRow("flickr.photos.upload.checkTickets")
        << "flickr.photos.upload.checkTickets" << QByteArray("GET") << P{{"tickets", "77"}}
        << "uploader"
        << "ticket";
    QTest::newRow("flickr.photosets.addPhoto")
        << "flickr.photosets.addPhoto" << QByteArray("POST")
        << P{{"photoset_id", "721"}, {"photo_id", "2995"}} << QString() << QString();
    QTest::newRow("flickr.groups.pools.add")
        << "flickr.groups.pools.add" << QByteArray("POST")
        << P{{"group_id", "34@N00"}, {"photo_id", "2995"}} << QString() << QString();
    QTest::newRow("upload") << "upload" << QByteArray("MULTIPART")
                            << P{{"async", "1"}, {"title", "Beach.jpg"}, {"is_public", "1"}}
                            << "ticketid" << QString();
}

void tst_FlickrFake::everyMethodAnswersInItsDocumentedShape()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, verb);
    QFETCH(FlickrSigner::Parameters, parameters);
    QFETCH(QString, root);
    QFETCH(QString, item);
    QVERIFY(fake.resetScript()); // the fake's own answer, as nobody scripted one
    const QUrl rest = fake.url(QStringLiteral("/services/rest/"));
    const FlickrSigner::Parameters api{{QStringLiteral("api_key"), keys.consumerKey}};
    Answer answer;
    if (verb == "GET") {
        const auto request = FlickrSigner::sign(
            "GET", rest, FlickrSigner::Parameters{{"method", method}} + api + parameters, {}, keys,
            FlickrSigner::freshValues());
        answer = send(FUFlickrREST::Form::Xml, withQuery(rest, request.query), request);
    } else if (verb == "POST") {
        const auto request =
            FlickrSigner::sign("POST", rest, {{"method", method}}, api + parameters, keys,
                               FlickrSigner::freshValues());
        answer = send(FUFlickrREST::Form::FormPost, withQuery(rest, request.query), request);
    } else {
        const QUrl upload = fake.url(QStringLiteral("/services/upload/"));
        auto request = FlickrSigner::sign("POST", upload, {}, api + parameters, keys,
                                          FlickrSigner::freshValues());
        request.body.clear();
        answer =
            send(FUFlickrREST::Form::Multipart, upload, request, uploadBody(api + parameters, 100));
    }
    QVERIFY2(answer.status == 200, answer.body.constData());
    QVERIFY(fake.log().last().toObject().value("problem").isNull());
    const Shape shape = shapeOf(answer.body);
    QCOMPARE(shape.children, root.isEmpty() ? QStringList() : QStringList{root});
    if (root == QLatin1String("photos") || root == QLatin1String("photoset")) {
        // Photo lists page on their own element.
        QCOMPARE(shape.attributes.value("page"), QLatin1String("1"));
        QVERIFY(!shape.attributes.value("pages").isEmpty());
    }
    if (root == QLatin1String("photoset")) // whose photos these are
        QCOMPARE(shape.attributes.value("id"), QLatin1String("721"));
    if (!item.isEmpty()) {
        FUFlickrParser reader(answer.body);
        QVERIFY(reader.parseList(root, item));
        QVERIFY(!reader.flickrResult().isEmpty());
    }
}

void tst_FlickrFake::answersOfAnotherShapeAreRefused()
{
    // A set's photos in a "photos" element: not what the service sends.
    QVERIFY(!fake.script(QStringLiteral("flickr.photosets.getPhotos"),
                         {{"<rsp stat=\"ok\"><photos page=\"1\" pages=\"1\"/></rsp>"}}));
    QVERIFY(
        !fake.script(QStringLiteral("flickr.contacts.getList"), {{"<rsp stat=\"ok\"><x/></rsp>"}}));
    // Failures, broken bodies and answers marked as deliberately off are taken.
    QVERIFY(fake.script(QStringLiteral("flickr.photosets.getPhotos"),
                        {{"<rsp stat=\"fail\"><err code=\"1\" msg=\"Photoset not found\"/></rsp>"},
                         {"<html>Bad Gateway</html>", 502, "text/html"},
                         FakeFlickr::undocumentedAnswer("<rsp stat=\"ok\"></rsp>")}));
    // A list scripted as its items comes in its method's own element.
    QVERIFY(fake.script(QStringLiteral("flickr.photosets.getPhotos"),
                        {FakeFlickr::list("<photo id=\"1\" secret=\"a\" server=\"2\" />", 2, 3)}));
    const QUrl rest = fake.url(QStringLiteral("/services/rest/"));
    const auto request = FlickrSigner::sign("GET", rest,
                                            {{"method", "flickr.photosets.getPhotos"},
                                             {"api_key", keys.consumerKey},
                                             {"photoset_id", "721"},
                                             {"per_page", "10"},
                                             {"page", "2"}},
                                            {}, keys, FlickrSigner::freshValues());
    const Answer answer = send(FUFlickrREST::Form::Xml, withQuery(rest, request.query), request);
    const Shape shape = shapeOf(answer.body);
    QCOMPARE(shape.children, QStringList{"photoset"});
    QCOMPARE(shape.attributes.value("page"), QLatin1String("2"));
    QCOMPARE(shape.attributes.value("pages"), QLatin1String("3"));
    QCOMPARE(shape.attributes.value("total"), QLatin1String("1"));
    QVERIFY(fake.resetScript());
}

QTEST_GUILESS_MAIN(tst_FlickrFake)
#include "tst_flickrfake.moc"
