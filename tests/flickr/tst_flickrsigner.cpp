// OAuth signing: the published examples, the encoding of awkward values, the
// wire order kept apart from the signing order, and agreement with Qt's own
// signer where Qt gets it right.
#include "FlickrSigner.h"

#include <QOAuth1Signature>
#include <QTest>

using FlickrSigner::Parameters;

class tst_FlickrSigner : public QObject {
    Q_OBJECT
private slots:
    void signsThePublishedExample();
    void baseStringOfThePublishedExample();
    void encodesEachValueOnce_data();
    void encodesEachValueOnce();
    void wireKeepsItsOrderWhileTheSignatureSorts();
    void agreesWithQtWhereNamesArePlain_data();
    void agreesWithQtWhereNamesArePlain();
    void freshValuesDiffer();
};

namespace {

FlickrSigner::OAuthValues fixedValues(const QString& nonce, const QString& timestamp,
                                      bool withVersion = true)
{
    FlickrSigner::OAuthValues values;
    values.nonce = nonce;
    values.timestamp = timestamp;
    values.withVersion = withVersion;
    return values;
}

// The header's fields, decoded.
QMap<QString, QString> headerFields(const QByteArray& header)
{
    QMap<QString, QString> fields;
    const QByteArray prefix = "OAuth ";
    if (!header.startsWith(prefix))
        return fields;
    for (const QByteArray& part : header.mid(prefix.size()).split(',')) {
        const QByteArray field = part.trimmed();
        const qsizetype equals = field.indexOf('=');
        const QByteArray value = field.mid(equals + 1);
        if (equals < 0 || !value.startsWith('"') || !value.endsWith('"'))
            return {};
        fields.insert(QString::fromLatin1(field.left(equals)),
                      QUrl::fromPercentEncoding(value.mid(1, value.size() - 2)));
    }
    return fields;
}

} // namespace

void tst_FlickrSigner::signsThePublishedExample()
{
    const FlickrSigner::Keys keys{
        QStringLiteral("dpf43f3p2l4k3l03"), QStringLiteral("kd94hf93k423kf44"),
        QStringLiteral("nnch734d00sl2jdk"), QStringLiteral("pfkkdhi9sl3r4s00")};
    const auto request = FlickrSigner::sign(
        "GET", QUrl(QStringLiteral("http://photos.example.net/photos")),
        {{QStringLiteral("file"), QStringLiteral("vacation.jpg")},
         {QStringLiteral("size"), QStringLiteral("original")}},
        {}, keys, fixedValues(QStringLiteral("kllo9940pd9333jh"), QStringLiteral("1191242096")));
    QCOMPARE(request.signature, QByteArray("tR3+Ty81lMeYAr/Fid0kMTYa/WM="));
    QCOMPARE(request.query, QByteArray("file=vacation.jpg&size=original"));
    QVERIFY(request.body.isEmpty());
    QVERIFY(
        request.authorization.contains("oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\""));
    const auto fields = headerFields(request.authorization);
    QCOMPARE(fields.value(QStringLiteral("oauth_token")), QStringLiteral("nnch734d00sl2jdk"));
    QCOMPARE(fields.value(QStringLiteral("oauth_version")), QStringLiteral("1.0"));
    QVERIFY(!fields.contains(QStringLiteral("file")));
}

void tst_FlickrSigner::baseStringOfThePublishedExample()
{
    // Query "b5=%3D%253D&a3=a&c%40=&a2=r%20b", body "c2&a3=2+q", as decoded.
    const Parameters pairs{{"b5", "=%3D"},
                           {"a3", "a"},
                           {"c@", ""},
                           {"a2", "r b"},
                           {"c2", ""},
                           {"a3", "2 q"},
                           {"oauth_consumer_key", "9djdj82h48djs9d2"},
                           {"oauth_token", "kkk9d7dh3k39sjv7"},
                           {"oauth_signature_method", "HMAC-SHA1"},
                           {"oauth_timestamp", "137131201"},
                           {"oauth_nonce", "7d8f3e4a"}};
    QList<std::pair<QByteArray, QByteArray>> encoded;
    for (const auto& [name, value] : pairs)
        encoded.append({FlickrSigner::encode(name), FlickrSigner::encode(value)});
    QCOMPARE(FlickrSigner::baseString("post", QUrl(QStringLiteral("http://EXAMPLE.com:80/request")),
                                      encoded),
             QByteArray("POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q"
                        "%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_"
                        "key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_"
                        "method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkk9"
                        "d7dh3k39sjv7"));
}

void tst_FlickrSigner::encodesEachValueOnce_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("space") << "new york" << QByteArray("new%20york");
    QTest::newRow("plus") << "c++" << QByteArray("c%2B%2B");
    QTest::newRow("ampersand") << "salt&pepper" << QByteArray("salt%26pepper");
    QTest::newRow("equals") << "a=b" << QByteArray("a%3Db");
    QTest::newRow("hash") << "#1" << QByteArray("%231");
    QTest::newRow("percent") << "100%" << QByteArray("100%25");
    QTest::newRow("unreserved") << "a-b.c_d~e" << QByteArray("a-b.c_d~e");
    QTest::newRow("accent") << "é" << QByteArray("%C3%A9");
    QTest::newRow("cjk") << "日本" << QByteArray("%E6%97%A5%E6%9C%AC");
    QTest::newRow("beyond the basic plane") << "😀" << QByteArray("%F0%9F%98%80");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("%EF%BF%BD");
}

void tst_FlickrSigner::encodesEachValueOnce()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);
    QCOMPARE(FlickrSigner::encode(value), encoded);
    // As Qt encodes, but for a lone surrogate, which Qt turns into "?".
    if (QByteArray(QTest::currentDataTag()) != "lone surrogate")
        QCOMPARE(FlickrSigner::encode(value), QUrl::toPercentEncoding(value));
    // The wire carries the same text the signature covers.
    const auto request =
        FlickrSigner::sign("GET", QUrl(QStringLiteral("https://api.flickr.test/services/rest/")),
                           {{QStringLiteral("method"), QStringLiteral("flickr.photos.search")},
                            {QStringLiteral("tags"), value}},
                           {}, {QStringLiteral("key"), QStringLiteral("secret"), {}, {}},
                           fixedValues(QStringLiteral("n"), QStringLiteral("1")));
    QCOMPARE(request.query, "method=flickr.photos.search&tags=" + encoded);
}

void tst_FlickrSigner::wireKeepsItsOrderWhileTheSignatureSorts()
{
    const Parameters query{
        {QStringLiteral("method"), QStringLiteral("flickr.groups.pools.getPhotos")},
        {QStringLiteral("api_key"), QStringLiteral("k")},
        {QStringLiteral("group_id"), QStringLiteral("34@N00")},
        {QStringLiteral("per_page"), QStringLiteral("10")},
        {QStringLiteral("page"), QStringLiteral("2")}};
    const FlickrSigner::Keys keys{QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("t"),
                                  QStringLiteral("ts")};
    const auto values = fixedValues(QStringLiteral("abc"), QStringLiteral("1700000000"));
    const auto request =
        FlickrSigner::sign("GET", QUrl(QStringLiteral("https://api.flickr.test/services/rest/")),
                           query, {}, keys, values);
    QCOMPARE(request.query,
             QByteArray("method=flickr.groups.pools.getPhotos&api_key=k&group_id=34%40N00&per_page="
                        "10&page=2"));
    // The same parameters in another wire order sign the same.
    Parameters shuffled = query;
    std::reverse(shuffled.begin(), shuffled.end());
    QCOMPARE(FlickrSigner::sign("GET",
                                QUrl(QStringLiteral("https://api.flickr.test/services/rest/")),
                                shuffled, {}, keys, values)
                 .signature,
             request.signature);
    // A form body signs like a query, and is written apart from it.
    const auto posted =
        FlickrSigner::sign("POST", QUrl(QStringLiteral("https://api.flickr.test/services/rest/")),
                           {query.first()}, query.mid(1), keys, values);
    QCOMPARE(posted.query, QByteArray("method=flickr.groups.pools.getPhotos"));
    QCOMPARE(posted.body, QByteArray("api_key=k&group_id=34%40N00&per_page=10&page=2"));
}

void tst_FlickrSigner::agreesWithQtWhereNamesArePlain_data()
{
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("token");
    QTest::newRow("word") << "puppy"
                          << "72157-abc";
    QTest::newRow("space and accent") << "new york,café"
                                      << "72157-abc";
    QTest::newRow("no token") << "blog"
                              << "";
}

void tst_FlickrSigner::agreesWithQtWhereNamesArePlain()
{
    QFETCH(QString, tags);
    QFETCH(QString, token);
    const QUrl url(QStringLiteral("https://api.flickr.test/services/rest/"));
    const FlickrSigner::Keys keys{QStringLiteral("3e9a7c1d"), QStringLiteral("7d2c9e4a"), token,
                                  token.isEmpty() ? QString() : QStringLiteral("tsecret")};
    const auto values =
        fixedValues(QStringLiteral("0123456789abcdef"), QStringLiteral("1733900000"));
    const Parameters query{{QStringLiteral("method"), QStringLiteral("flickr.photos.search")},
                           {QStringLiteral("per_page"), QStringLiteral("10")},
                           {QStringLiteral("tags"), tags}};
    const auto ours = FlickrSigner::sign("GET", url, query, {}, keys, values);

    QMultiMap<QString, QVariant> parameters;
    for (const auto& [name, value] : query)
        parameters.insert(name, value);
    parameters.insert(QStringLiteral("oauth_consumer_key"), keys.consumerKey);
    parameters.insert(QStringLiteral("oauth_nonce"), values.nonce);
    parameters.insert(QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1"));
    parameters.insert(QStringLiteral("oauth_timestamp"), values.timestamp);
    parameters.insert(QStringLiteral("oauth_version"), QStringLiteral("1.0"));
    if (!token.isEmpty())
        parameters.insert(QStringLiteral("oauth_token"), token);
    QOAuth1Signature qt(url, keys.consumerSecret, keys.tokenSecret,
                        QOAuth1Signature::HttpRequestMethod::Get, parameters);
    QCOMPARE(ours.signature, qt.hmacSha1().toBase64());
}

void tst_FlickrSigner::freshValuesDiffer()
{
    const auto first = FlickrSigner::freshValues();
    const auto second = FlickrSigner::freshValues();
    QCOMPARE(first.nonce.size(), 32);
    QVERIFY(first.nonce != second.nonce);
    QVERIFY(qAbs(first.timestamp.toLongLong() - QDateTime::currentSecsSinceEpoch()) < 5);
}

QTEST_GUILESS_MAIN(tst_FlickrSigner)
#include "tst_flickrsigner.moc"
