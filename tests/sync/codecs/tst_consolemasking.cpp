#include "ConsoleMasking.h"

#include <QTest>

class tst_ConsoleMasking : public QObject {
    Q_OBJECT
private slots:
    void password_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("masked");
        QTest::newRow("raw everywhere") << "<string>pw</string> body pw"
                                        << "pw"
                                        << "<string>**</string> body **";
        QTest::newRow("escaped by the encoder") << "<string>a&amp;b&lt;c&gt;</string>"
                                                << "a&b<c>"
                                                << "<string>******</string>";
        QTest::newRow("escaped with quotes") << "<x a=\"q&quot;t&apos;\"/>"
                                             << "q\"t'"
                                             << "<x a=\"****\"/>";
        QTest::newRow("as the encoder writes it, control character left out")
            << "<string>a&amp;b</string>"
            << "a&\001b"
            << "<string>****</string>";
        QTest::newRow("nothing XML can carry") << "<string></string>"
                                               << "\001"
                                               << "<string></string>";
        QTest::newRow("empty password masks nothing") << "text"
                                                      << ""
                                                      << "text";
    }
    void password()
    {
        QFETCH(QString, text);
        QFETCH(QString, password);
        QFETCH(QString, masked);
        QCOMPARE(maskPassword(text, password), masked);
    }

    void base64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("first only") << "a<base64>AAA</base64>b<base64>BBB</base64>"
                                    << "aREMOVEDb<base64>BBB</base64>";
        QTest::newRow("unclosed") << "a<base64>AAA"
                                  << "aREMOVED";
        QTest::newRow("none") << "plain"
                              << "plain";
    }
    void base64()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(maskFirstBase64Value(text), masked);
        QCOMPARE(maskFirstBase64Value(text.toUtf8()), masked.toUtf8());
    }

    void address_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("masked");
        QTest::newRow("user and password") << "http://bob:secret@example.org/x"
                                           << "http://bob:******@example.org/x";
        QTest::newRow("password with @ and :") << "http://bob:p%40s%3Aw@example.org:8080/x"
                                               << "http://bob:******@example.org:8080/x";
        QTest::newRow("user only") << "http://bob@example.org/x"
                                   << "http://bob@example.org/x";
        QTest::newRow("port, no user") << "http://example.org:8080/a@b"
                                       << "http://example.org:8080/a@b";
    }
    void address()
    {
        QFETCH(QString, address);
        QFETCH(QString, masked);
        QCOMPARE(maskedAddress(QUrl(address)), masked);
    }
};

QTEST_GUILESS_MAIN(tst_ConsoleMasking)
#include "tst_consolemasking.moc"
