#include "ActivityList.h"
#include "ExchangeLimits.h"
#include "ProcessMemory.h"
#include "PublishTesting.h"
#include "ServerRoads.h"
#include "TestHttpServer.h"
#include "TestSecretService.h"
#include "XmlRpcAnswerStream.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTest>
#include <QTimeZone>

using plumet::test::TestHttpServer;
using Response = TestHttpServer::Response;
using namespace plumet::test;

// The memory one publish costs when the server's read-back is large: the
// answer is read as it arrives, so the exchange costs the decoded value and
// little more, never the answer's bytes on top of it.
namespace {

QByteArray answer(const QByteArray& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse><params><param><value>" +
           value + "</value></param></params></methodResponse>";
}

// One row of a long list the server adds to its copy of the post.
QByteArray row(int words)
{
    QByteArray text;
    for (int i = 0; i < words; ++i)
        text += "word&amp;" + QByteArray::number(i) + " caf\xC3\xA9 ";
    return "<value><struct><member><name>key</name><value><string>note</string></value>"
           "</member><member><name>value</name><value><string>" +
           text + "</string></value></member></struct></value>\n";
}

// The stored post as a hostile server may send it: its "id" a long list of
// rows where the merge reads only text, so the entry keeps none of it and
// what the exchange costs is the answer's alone. Its head, the row repeated,
// and its tail.
struct ReadBack {
    QByteArray head;
    QByteArray piece;
    qint64 rows = 0;
    QByteArray tail;

    qint64 size() const { return head.size() + piece.size() * rows + tail.size(); }
};

ReadBack largeReadBack(qint64 bytes)
{
    const QByteArray whole =
        answer("<struct><member><name>postid</name><value><string>77</string></value></member>"
               "<member><name>title</name><value><string>Title</string></value></member>"
               "<member><name>description</name><value><string>&lt;p&gt;Body&lt;/p&gt;</string>"
               "</value></member><member><name>dateCreated</name><value><dateTime.iso8601>"
               "20240701T12:00:00Z</dateTime.iso8601></value></member>"
               "<member><name>mt_keywords</name><value><string></string></value></member>"
               "<member><name>id</name><value><array><data>\n@@"
               "</data></array></value></member></struct>");
    ReadBack readBack;
    const qsizetype split = whole.indexOf("@@");
    readBack.head = whole.first(split);
    readBack.tail = whole.sliced(split + 2);
    readBack.piece = row(60);
    readBack.rows = bytes / readBack.piece.size();
    return readBack;
}

} // namespace

class tst_PublishMemory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aLargeReadBackCostsLittleMoreThanItsValue();

private:
    plumet::test::TestKeyring m_keyring;
};

void tst_PublishMemory::initTestCase()
{
    QString error;
    QVERIFY2(m_keyring.start(&error), qPrintable(error));
    loadDrivers();
}

// A new post whose read-back is most of the cap. Kept whole and then
// decoded, the answer would cost its bytes on top of its value tree (about
// twice the value here); read as it arrives it costs the tree, measured in
// the same process, and a little room.
void tst_PublishMemory::aLargeReadBackCostsLittleMoreThanItsValue()
{
    const qint64 cap = ExchangeLimits::serverAnswer().maximumAnswerBytes;
    const ReadBack readBack = largeReadBack(cap * 3 / 4);

    TestHttpServer server;
    QVERIFY(server.listen());
    QStringList methods;
    server.setHandler([&](const TestHttpServer::Request& request) {
        const QString method = methodOf(request.body);
        methods << method;
        if (method == QLatin1String("metaWeblog.newPost"))
            return Response::ok(answer("<string>77</string>"), "text/xml");
        if (method == QLatin1String("metaWeblog.getPost"))
            return Response::repeating(readBack.head, readBack.piece, readBack.rows, readBack.tail);
        return Response::xmlrpcFault(-32601, QStringLiteral("no such method"));
    });
    ActivityList list;
    PublishRoad road(list);
    ServerRoads::setSharedInstance(&road);
    BlogSetup setup =
        makeBlog(QStringLiteral("MetaWeblog"), server.url(QStringLiteral("/xmlrpc.php")),
                 QStringLiteral("me"), QStringLiteral("secret"), QStringLiteral("1"));
    auto entry = Entry::create();
    entry->setTitle(QStringLiteral("Title"));
    entry->setBody(QStringLiteral("<p>Body</p>"));
    entry->setEntryDate(QDateTime(QDate(2024, 7, 1), QTime(12, 0), QTimeZone::utc()));
    setup.blog->addEntry(entry);

    // The same answer's value tree, read in pieces as the network gives them:
    // measured first, so the publish after it finds the memory it let go of.
    if (!resetPeakMemory(true))
        QSKIP("the peak resident size cannot be reset here");
    const qint64 start = statusKilobytes("VmHWM");
    QVERIFY(start > 0);
    qint64 held = 0;
    {
        XmlRpcAnswerStream stream;
        stream.feed(readBack.head);
        for (qint64 i = 0; i < readBack.rows; ++i)
            stream.feed(readBack.piece);
        stream.feed(readBack.tail);
        const DecodeResult value = stream.finish();
        QVERIFY(!value.isFault());
        held = (statusKilobytes("VmHWM") - start) * 1024;
    }

    QVERIFY(resetPeakMemory(true));
    const qint64 before = statusKilobytes("VmHWM");
    QVERIFY(before > 0);
    const Outcome outcome = publish(road, entry, 120000);
    const qint64 peak = (statusKilobytes("VmHWM") - before) * 1024;
    ServerRoads::setSharedInstance(nullptr);
    QVERIFY2(outcome.state == Job::State::Finished, qPrintable(outcome.message));
    QCOMPARE(methods, QStringList({"metaWeblog.newPost", "metaWeblog.getPost"}));
    QCOMPARE(entry->uniqueID(), QStringLiteral("77"));

    const QString sizes = QStringLiteral("peak %1 MB, value %2 MB, answer %3 MB")
                              .arg(peak >> 20)
                              .arg(held >> 20)
                              .arg(readBack.size() >> 20);
    qInfo().noquote() << sizes;
    QVERIFY2(peak < 2 * cap, qPrintable(sizes));
    QVERIFY2(peak < held + 16 * 1024 * 1024, qPrintable(sizes));
}

int main(int argc, char** argv)
{
    plumet::test::ensurePrivateSessionBus(argc, argv);
    QCoreApplication app(argc, argv);
    tst_PublishMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_publishmemory.moc"
