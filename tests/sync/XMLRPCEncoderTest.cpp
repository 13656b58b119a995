#include "XMLRPCEncoder.h"

#include "ConsoleSink.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

namespace {

class RecordingConsole final : public ConsoleSink {
public:
    bool isConsoleVisible() const override { return false; }
    void clearConsole() override { appends.clear(); }
    void addToConsole(const QString& text) override { appends.append(text); }
    QStringList appends;
};

QString encodeOne(const QVariant& value, bool convertUTC = false)
{
    XMLRPCEncoder encoder;
    encoder.setMethod(QStringLiteral("m"));
    encoder.setObjects({{QStringLiteral("v"), value}});
    encoder.setKeys({QStringLiteral("v")});
    encoder.setConvertUTC(convertUTC);
    return QString::fromUtf8(encoder.document());
}

} // namespace

class XMLRPCEncoderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }

    void documentLayout()
    {
        XMLRPCEncoder encoder;
        encoder.setMethod(QStringLiteral("blogger.getUsersBlogs"));
        encoder.setObjects({{QStringLiteral("appkey"), QStringLiteral("k")},
                            {QStringLiteral("username"), QStringLiteral("bob")},
                            {QStringLiteral("password"), QStringLiteral("pw")}});
        encoder.setKeys({QStringLiteral("appkey"), QStringLiteral("missing"),
                         QStringLiteral("username"), QStringLiteral("password")});
        QCOMPARE(QString::fromUtf8(encoder.document()),
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodCall>\n"
                                "<methodName>blogger.getUsersBlogs</methodName>\n<params>"
                                "\n\t<param>\n\t\t<value><string>k</string></value>\n\t</param>"
                                "\n\t<param>\n\t\t<value><string>bob</string></value>\n\t</param>"
                                "\n\t<param>\n\t\t<value><string>pw</string></value>\n\t</param>"
                                "\n</params>\n</methodCall>"));
    }

    void paramsBlock_data()
    {
        QTest::addColumn<bool>("setObjects");
        QTest::addColumn<bool>("setKeys");
        QTest::addColumn<QString>("expectedTail");
        QTest::newRow("neither") << false << false << "</methodName>\n</methodCall>";
        QTest::newRow("objects only") << true << false << "</methodName>\n</methodCall>";
        QTest::newRow("keys only") << false << true << "</methodName>\n</methodCall>";
        QTest::newRow("no value found")
            << true << true << "</methodName>\n<params>\n</params>\n</methodCall>";
    }
    void paramsBlock()
    {
        QFETCH(bool, setObjects);
        QFETCH(bool, setKeys);
        QFETCH(QString, expectedTail);
        XMLRPCEncoder encoder;
        encoder.setMethod(QStringLiteral("m"));
        if (setObjects)
            encoder.setObjects({{QStringLiteral("a"), 1}});
        if (setKeys)
            encoder.setKeys({QStringLiteral("b")});
        QVERIFY(QString::fromUtf8(encoder.document()).endsWith(expectedTail));
    }

    void noMethodWritesNothing()
    {
        RecordingConsole console;
        ConsoleSink::setShared(&console);
        XMLRPCEncoder encoder;
        encoder.setObjects({{QStringLiteral("a"), 1}});
        encoder.setKeys({QStringLiteral("a")});
        QVERIFY(encoder.encode(QUrl(QStringLiteral("http://example.org/xmlrpc.php"))).isEmpty());
        QVERIFY(console.appends.isEmpty());
        ConsoleSink::setShared(nullptr);
    }

    void scalars_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("element");
        QTest::newRow("escaped") << QVariant(QStringLiteral("a & b < c > d \"q\" 'a'"))
                                 << "<string>a &amp; b &lt; c &gt; d \"q\" 'a'</string>";
        QTest::newRow("entity escaped again")
            << QVariant(QStringLiteral("&lt;")) << "<string>&amp;lt;</string>";
        QTest::newRow("control characters left out")
            << QVariant(QStringLiteral("A\u0001B\u000BC\tD\nE\rF\uFFFEG"))
            << "<string>ABC\tD\nE\rFG</string>";
        QTest::newRow("lone surrogate left out, pair kept")
            << QVariant(QStringView(u"x\xD800y\U0001F600").toString())
            << QStringView(u"<string>xy\U0001F600</string>").toString();
        QTest::newRow("true") << QVariant(true) << "<boolean>1</boolean>";
        QTest::newRow("false") << QVariant(false) << "<boolean>0</boolean>";
        QTest::newRow("int") << QVariant(1) << "<i4>1</i4>";
        QTest::newRow("negative int64") << QVariant(qint64(-5)) << "<i4>-5</i4>";
        QTest::newRow("fraction") << QVariant(2.5) << "<double>2.5</double>";
        QTest::newRow("whole double") << QVariant(3.0) << "<i4>3</i4>";
        QTest::newRow("data") << QVariant(QByteArray("hi!")) << "<base64>aGkh</base64>";
        QTest::newRow("other type as string") << QVariant(QUrl(QStringLiteral("http://x/?a&b")))
                                              << "<string>http://x/?a&amp;b</string>";
    }
    void scalars()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, element);
        const QString document = encodeOne(value);
        QVERIFY2(document.contains(QStringLiteral("\n\t\t<value>") + element + "</value>"),
                 qPrintable(document));
    }

    void containers()
    {
        QVERIFY(encodeOne(QVariantList())
                    .contains("\n\t<value><array><data>\n\t</data></array></value>"));
        QVERIFY(encodeOne(QVariantMap()).contains("\n\t<value><struct>\n\t</struct></value>"));
        const QString nested =
            encodeOne(QVariantMap{{QStringLiteral("a&b"), QVariantList{1, QStringLiteral("x")}}});
        QVERIFY2(nested.contains("\n\t<value><struct>\n\t<member>\n\t\t<name>a&b</name>"
                                 "\n\t<value><array><data>"
                                 "\n\t\t<value><i4>1</i4></value>"
                                 "\n\t\t<value><string>x</string></value>"
                                 "\n\t</data></array></value>\n\t</member>\n\t</struct></value>"),
                 qPrintable(nested));
    }

    void otherContainersKeepTheirShape()
    {
        const QString document = encodeOne(QVariant::fromValue(
            QList<QVariantMap>{{{QStringLiteral("categoryId"), QStringLiteral("4")}}}));
        QVERIFY2(document.contains("<array><data>\n\t<value><struct>\n\t<member>"
                                   "\n\t\t<name>categoryId</name>"
                                   "\n\t\t<value><string>4</string></value>"),
                 qPrintable(document));
    }

    void dates_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<bool>("convertUTC");
        QTest::addColumn<QString>("text");
        const QTimeZone utc = QTimeZone::utc();
        // Berlin is two hours ahead in summer and one in winter, whatever today is.
        QTest::newRow("local summer") << QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::LocalTime)
                                      << false << "20260701T12:00:00";
        QTest::newRow("utc summer") << QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::LocalTime)
                                    << true << "20260701T10:00:00Z";
        QTest::newRow("utc winter") << QDateTime(QDate(2026, 12, 31), QTime(12, 0), Qt::LocalTime)
                                    << true << "20261231T11:00:00Z";
        QTest::newRow("utc given as utc")
            << QDateTime(QDate(2007, 12, 31), QTime(23, 59), utc) << true << "20071231T23:59:00Z";
        QTest::newRow("utc given, local wanted")
            << QDateTime(QDate(2007, 12, 31), QTime(22, 59), utc) << false << "20071231T23:59:00";
    }
    void dates()
    {
        QFETCH(QDateTime, date);
        QFETCH(bool, convertUTC);
        QFETCH(QString, text);
        const QString document = encodeOne(date, convertUTC);
        QVERIFY2(document.contains("<dateTime.iso8601>" + text + "</dateTime.iso8601>"),
                 qPrintable(document));
    }

    void consoleCopyIsMasked()
    {
        RecordingConsole console;
        ConsoleSink::setShared(&console);
        const QString password = QStringLiteral("p&ss<w>rd");
        XMLRPCEncoder encoder;
        encoder.setMethod(QStringLiteral("metaWeblog.newMediaObject"));
        encoder.setObjects(
            {{QStringLiteral("password"), password},
             {QStringLiteral("file"), QVariantMap{{QStringLiteral("bits"), QByteArray("PNGDATA")}}},
             {QStringLiteral("note"), QStringLiteral("says p&ss<w>rd here")}});
        encoder.setKeys(
            {QStringLiteral("password"), QStringLiteral("file"), QStringLiteral("note")});
        const QByteArray sent =
            encoder.encode(QUrl(QStringLiteral("https://bob:secret@example.org/xmlrpc.php")));

        QVERIFY(sent.contains("<string>p&amp;ss&lt;w&gt;rd</string>"));
        QVERIFY(sent.contains("<base64>UE5HREFUQQ==</base64>"));
        QCOMPARE(console.appends.size(), 5);
        QCOMPARE(console.appends[0], QStringLiteral("Request with URL:\n"));
        QCOMPARE(console.appends[1], QStringLiteral("https://bob:******@example.org/xmlrpc.php"));
        QCOMPARE(console.appends[2], QStringLiteral("\nand data:\n"));
        QCOMPARE(console.appends[4], QStringLiteral("\n\n"));
        const QString copy = console.appends[3];
        QVERIFY2(!copy.contains("ss&lt;w") && !copy.contains("ss<w"), qPrintable(copy));
        QCOMPARE(copy.count(QString(password.size(), u'*')), 2);
        QVERIFY(copy.contains("<name>bits</name>\n\t\t<value>REMOVED</value>"));
        QVERIFY(!copy.contains("UE5HREFUQQ"));
        ConsoleSink::setShared(nullptr);
    }
};

QTEST_GUILESS_MAIN(XMLRPCEncoderTest)
#include "XMLRPCEncoderTest.moc"
