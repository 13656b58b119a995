#include "ExchangeLimits.h"
#include "TestHttpServer.h"

#include <QProcess>
#include <QTest>

using plumet::test::TestHttpServer;
using Response = TestHttpServer::Response;

// What answers that never end cost at their peak: one road, and four at once
// for four accounts, each run in a fresh child process whose resident memory
// is measured from just before its roads start. Each answer is cut at the cap
// and held once: the peak of four roads is four times one road's.
class tst_EndlessAnswerMemory : public QObject {
    Q_OBJECT
private slots:
    void peakStaysWithinTheCaps_data();
    void peakStaysWithinTheCaps();
};

namespace {

constexpr QByteArrayView params("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<methodResponse><params><param><value>");

// One post of a list, as a blog server writes it.
QByteArray post()
{
    return "<value><struct><member><name>postid</name><value><int>7</int></value></member>"
           "<member><name>dateCreated</name><value><dateTime.iso8601>20240701T12:00:00"
           "</dateTime.iso8601></value></member><member><name>description</name><value><string>" +
           QByteArray("caf\xC3\xA9 &amp; lorem ipsum ").repeated(30) +
           "</string></value></member></struct></value>\n";
}

} // namespace

void tst_EndlessAnswerMemory::peakStaysWithinTheCaps_data()
{
    QTest::addColumn<QString>("road"); // "publish" reads as it arrives, "posts" keeps it whole
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("roads");
    // What one road may hold at its peak: the answer's bytes once and a
    // little room, or the value read from them, which takes more than its bytes.
    QTest::addColumn<qint64>("perRoad");

    const qint64 cap = ExchangeLimits::serverAnswer().maximumAnswerBytes;
    const qint64 once = cap + 8 * 1024 * 1024;
    // Bytes that are no XML: kept as they come, up to the cap exactly.
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) % 251);
    const QByteArray list = params.toByteArray() + "<array><data>";
    for (const int roads : {1, 4}) {
        QTest::addRow("publish, junk, %d", roads)
            << "publish" << QByteArray() << junk << roads << once;
        QTest::addRow("retrieve posts, junk, %d", roads)
            << "posts" << QByteArray() << junk << roads << once;
        QTest::addRow("publish, an endless list of posts, %d", roads)
            << "publish" << list << post() << roads << 2 * cap;
    }
}

void tst_EndlessAnswerMemory::peakStaysWithinTheCaps()
{
    QFETCH(QString, road);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, piece);
    QFETCH(int, roads);
    QFETCH(qint64, perRoad);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setHandler(
        [&](const TestHttpServer::Request&) { return Response::endless(head, piece); });

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QStringLiteral(PLUMET_ENDLESS_ANSWER_CHILD),
        {server.url(QStringLiteral("/xmlrpc.php")).toString(), QString::number(roads), road});
    QVERIFY(child.waitForStarted());
    // The server answers on this thread: wait without blocking it.
    QVERIFY(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 240000));
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(lines.size(), roads + 1);
    const qint64 cap = ExchangeLimits::serverAnswer().maximumAnswerBytes;
    for (qsizetype i = 1; i < lines.size(); ++i) // cut at the cap, in words
        QVERIFY2(lines[i].contains(QStringLiteral("is larger than %1 MB").arg(cap >> 20)),
                 qPrintable(lines[i]));

    const qint64 peak = lines[0].toLongLong() * 1024;
    qInfo("peak %lld MB for %d road(s) against a cap of %lld MB each", peak >> 20, roads,
          cap >> 20);
    QVERIFY2(peak < roads * perRoad, qPrintable(QStringLiteral("peak %1 MB").arg(peak >> 20)));
}

QTEST_GUILESS_MAIN(tst_EndlessAnswerMemory)
#include "tst_endlessanswermemory.moc"
