#include "XMLRPCEncoder.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>
#include <limits>

namespace {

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

class tst_XMLRPCEncoder : public QObject {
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
        XMLRPCEncoder encoder;
        encoder.setObjects({{QStringLiteral("a"), 1}});
        encoder.setKeys({QStringLiteral("a")});
        const QByteArray document = encoder.document();
        QVERIFY(document.isEmpty());
        QVERIFY(encoder.consoleCopy(QUrl(QStringLiteral("http://example.org/xmlrpc.php")), document)
                    .isEmpty());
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
        // A server may trim a "string" element (WordPress does): a text with
        // white space at an edge goes untyped, which is a string kept whole.
        QTest::newRow("blank lines at the edges, untyped")
            << QVariant(QStringLiteral("\n\n<div>x</div>\n")) << "\n\n&lt;div&gt;x&lt;/div&gt;\n";
        QTest::newRow("a final space, untyped") << QVariant(QStringLiteral("a ")) << "a ";
        QTest::newRow("white space alone keeps its type")
            << QVariant(QStringLiteral("\n ")) << "<string>\n </string>";
        QTest::newRow("empty") << QVariant(QStringLiteral("")) << "<string></string>";
        QTest::newRow("true") << QVariant(true) << "<boolean>1</boolean>";
        QTest::newRow("false") << QVariant(false) << "<boolean>0</boolean>";
        QTest::newRow("int") << QVariant(1) << "<i4>1</i4>";
        QTest::newRow("negative int64") << QVariant(qint64(-5)) << "<i4>-5</i4>";
        QTest::newRow("fraction") << QVariant(2.5) << "<double>2.5</double>";
        QTest::newRow("whole double") << QVariant(3.0) << "<i4>3</i4>";
        // The protocol knows no exponents.
        QTest::newRow("large double") << QVariant(5e9) << "<double>5000000000</double>";
        QTest::newRow("small double") << QVariant(1e-7) << "<double>0.0000001</double>";
        QTest::newRow("negative fraction") << QVariant(-2.5e-3) << "<double>-0.0025</double>";
        QTest::newRow("shortest form") << QVariant(0.1) << "<double>0.1</double>";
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

    // XML-RPC has no way to write them; a server would refuse or misread the call.
    void nonFiniteNumbersAreRefused_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double infinity = std::numeric_limits<double>::infinity();
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("NaN") << QVariant(nan) << "v";
        QTest::newRow("infinity") << QVariant(infinity) << "v";
        QTest::newRow("minus infinity in a struct")
            << QVariant(
                   QVariantMap{{QStringLiteral("lat"), 1.5}, {QStringLiteral("lon"), -infinity}})
            << "lon";
        QTest::newRow("float NaN in an array")
            << QVariant(QVariantList{1, QVariant(std::numeric_limits<float>::quiet_NaN())}) << "v";
    }
    void nonFiniteNumbersAreRefused()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, name);
        XMLRPCEncoder encoder;
        encoder.setMethod(QStringLiteral("metaWeblog.newPost"));
        encoder.setObjects({{QStringLiteral("v"), value}});
        encoder.setKeys({QStringLiteral("v")});
        QString error;
        const QByteArray document = encoder.document(&error);
        QVERIFY(document.isEmpty());
        QVERIFY2(error.contains(QStringLiteral("\u201C") + name + u'\u201D'), qPrintable(error));
        QVERIFY(encoder.consoleCopy(QUrl(QStringLiteral("http://example.org/xmlrpc.php")), document)
                    .isEmpty());

        encoder.setObjects({{QStringLiteral("v"), 1}});
        QVERIFY(!encoder.document().isEmpty());
    }

    void emptyMemberValueIsAnEmptyString()
    {
        const QString document =
            encodeOne(QVariantMap{{QStringLiteral("a"), QVariant()},
                                  {QStringLiteral("b"), QVariant::fromValue(nullptr)}});
        QVERIFY2(document.contains("<name>a</name>\n\t\t<value><string></string></value>"
                                   "\n\t</member>\n\t<member>\n\t\t<name>b</name>"
                                   "\n\t\t<value><string></string></value>\n\t</member>"),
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
        const QString password = QStringLiteral("p&ss<w>rd");
        XMLRPCEncoder encoder;
        encoder.setMethod(QStringLiteral("metaWeblog.newMediaObject"));
        encoder.setObjects(
            {{QStringLiteral("password"), password},
             {QStringLiteral("file"), QVariantMap{{QStringLiteral("bits"), QByteArray("PNGDATA")}}},
             {QStringLiteral("note"), QStringLiteral("says p&ss<w>rd here")}});
        encoder.setKeys(
            {QStringLiteral("password"), QStringLiteral("file"), QStringLiteral("note")});
        const QByteArray sent = encoder.document();
        const QString console = encoder.consoleCopy(
            QUrl(QStringLiteral("https://bob:secret@example.org/xmlrpc.php")), sent);

        QVERIFY(sent.contains("<string>p&amp;ss&lt;w&gt;rd</string>"));
        QVERIFY(sent.contains("<base64>UE5HREFUQQ==</base64>"));
        const QString head = QStringLiteral("Request with URL:\n"
                                            "https://bob:******@example.org/xmlrpc.php"
                                            "\nand data:\n");
        QVERIFY2(console.startsWith(head), qPrintable(console));
        QVERIFY(console.endsWith(QStringLiteral("</methodCall>\n\n")));
        const QString copy = console.mid(head.size(), console.size() - head.size() - 2);
        QVERIFY2(!copy.contains("ss&lt;w") && !copy.contains("ss<w"), qPrintable(copy));
        QCOMPARE(copy.count(QString(password.size(), u'*')), 2);
        QVERIFY(copy.contains("<name>bits</name>\n\t\t<value>REMOVED</value>"));
        QVERIFY(!copy.contains("UE5HREFUQQ"));
    }
};

QTEST_GUILESS_MAIN(tst_XMLRPCEncoder)
#include "tst_xmlrpcencoder.moc"
