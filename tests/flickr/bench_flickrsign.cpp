// 10,000 signed photo searches (query, Authorization header, a fresh nonce
// each) against Qt's own OAuth signer computing the signature alone over the
// same parameters.
#include "Benchmark.h"
#include "FlickrSigner.h"

#include <QOAuth1Signature>
#include <QTest>

class bench_FlickrSign : public QObject {
    Q_OBJECT
private slots:
    void sign10k();
};

namespace {

constexpr int requests = 10000;

QString tagsFor(int i)
{
    return QStringLiteral("new york,café %1,日本,blog").arg(i);
}

} // namespace

void bench_FlickrSign::sign10k()
{
    const QUrl url(QStringLiteral("https://api.flickr.com/services/rest/"));
    const FlickrSigner::Keys keys{
        QStringLiteral("3e9a7c1d5b2f48e6a0c4d8b2f6e1a9c7"), QStringLiteral("7d2c9e4a1f6b3085"),
        QStringLiteral("72157600000000000-0123456789abcdef"), QStringLiteral("0123456789abcdef")};
    qint64 sink = 0;
    const auto ours = [&] {
        return plumet::test::millisecondsOf([&] {
            for (int i = 0; i < requests; ++i) {
                const FlickrSigner::Parameters query{
                    {QStringLiteral("method"), QStringLiteral("flickr.photos.search")},
                    {QStringLiteral("api_key"), keys.consumerKey},
                    {QStringLiteral("per_page"), QStringLiteral("10")},
                    {QStringLiteral("page"), QStringLiteral("1")},
                    {QStringLiteral("tags"), tagsFor(i)}};
                const auto request =
                    FlickrSigner::sign("GET", url, query, {}, keys, FlickrSigner::freshValues());
                sink += request.query.size() + request.authorization.size();
            }
        });
    };
    const auto anchor = [&] {
        return plumet::test::millisecondsOf([&] {
            for (int i = 0; i < requests; ++i) {
                const auto values = FlickrSigner::freshValues();
                QMultiMap<QString, QVariant> parameters{
                    {QStringLiteral("method"), QStringLiteral("flickr.photos.search")},
                    {QStringLiteral("api_key"), keys.consumerKey},
                    {QStringLiteral("per_page"), QStringLiteral("10")},
                    {QStringLiteral("page"), QStringLiteral("1")},
                    {QStringLiteral("tags"), tagsFor(i)},
                    {QStringLiteral("oauth_consumer_key"), keys.consumerKey},
                    {QStringLiteral("oauth_nonce"), values.nonce},
                    {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
                    {QStringLiteral("oauth_timestamp"), values.timestamp},
                    {QStringLiteral("oauth_token"), keys.token},
                    {QStringLiteral("oauth_version"), QStringLiteral("1.0")}};
                QOAuth1Signature signature(url, keys.consumerSecret, keys.tokenSecret,
                                           QOAuth1Signature::HttpRequestMethod::Get, parameters);
                sink += signature.hmacSha1().size();
            }
        });
    };
    const auto comparison = plumet::test::interleaved(7, ours, anchor);
    plumet::test::printComparison("flickr_sign_10k",
                                  QStringLiteral("QOAuth1Signature::hmacSha1 alone"), comparison);
    QVERIFY(sink > 0);
    QVERIFY2(comparison.ours.median() < 100, "10,000 signed requests take over 100 ms");
}

QTEST_GUILESS_MAIN(bench_FlickrSign)
#include "bench_flickrsign.moc"
