#include "AttributeEscaping.h"

#include <QTest>

using rv::Ampersands;
using rv::AttributeForm;

Q_DECLARE_METATYPE(rv::Ampersands)
Q_DECLARE_METATYPE(rv::AttributeForm)

// Values written into markup: each form and '&' policy as its callers rely
// on it, and that no value can end its attribute or open a tag.
class tst_AttributeEscaping : public QObject {
    Q_OBJECT
private slots:
    void escaping_data();
    void escaping();
};

void tst_AttributeEscaping::escaping_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<Ampersands>("ampersands");
    QTest::addColumn<AttributeForm>("form");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("value: quote and tag, the rest kept")
        << "a \"b\" <i>c</i> & d's" << Ampersands::Kept << AttributeForm::Value
        << "a &quot;b&quot; &lt;i>c&lt;/i> & d's";
    QTest::newRow("value: an encoded address does not double")
        << "http://e.example/?a=1&amp;b=2&c=%20" << Ampersands::Kept << AttributeForm::Value
        << "http://e.example/?a=1&amp;b=2&c=%20";
    QTest::newRow("value: plain text's ampersands")
        << "R&D &amp; co" << Ampersands::Escaped << AttributeForm::Value << "R&amp;D &amp;amp; co";
    QTest::newRow("value: references kept, bare ampersands escaped")
        << "Tom & Jerry &amp; &#233; &#xE9; &nbsp; a&b" << Ampersands::EscapedOutsideReferences
        << AttributeForm::Value << "Tom &amp; Jerry &amp; &#233; &#xE9; &nbsp; a&amp;b";
    QTest::newRow("value: no reference without its end or its name")
        << "&; &#; &#x; &#12 &1a; &" << Ampersands::EscapedOutsideReferences << AttributeForm::Value
        << "&amp;; &amp;#; &amp;#x; &amp;#12 &amp;1a; &amp;";
    QTest::newRow("value: a quote beside a reference")
        << "&quot;\"&lt;<" << Ampersands::EscapedOutsideReferences << AttributeForm::Value
        << "&quot;&quot;&lt;&lt;";
    QTest::newRow("text: every markup character")
        << "Tom's \"cat\" <b> & co" << Ampersands::Escaped << AttributeForm::Text
        << "Tom&#39;s &quot;cat&quot; &lt;b&gt; &amp; co";
    QTest::newRow("address: quote and tag escaped, query and spaces kept")
        << "http://x.example/a\"><script>.jpg?a=1&b=2 c" << Ampersands::Kept
        << AttributeForm::Address << "http://x.example/a%22%3E%3Cscript%3E.jpg?a=1&b=2 c";
    QTest::newRow("address without spaces: whitespace and controls as UTF-8")
        << QString::fromUtf8("file:///my photo\t\u0001\u00a0.png?a=1&b=2\"'<>")
        << Ampersands::Escaped << AttributeForm::AddressWithoutSpaces
        << "file:///my%20photo%09%01%C2%A0.png?a=1&amp;b=2%22'%3C%3E";
    QTest::newRow("characters outside ASCII stay")
        << QString::fromUtf8("caf\u00e9\u2713\U0001F600") << Ampersands::Escaped
        << AttributeForm::AddressWithoutSpaces << QString::fromUtf8("caf\u00e9\u2713\U0001F600");
    QTest::newRow("empty") << QString() << Ampersands::Escaped << AttributeForm::Text << QString();
}

void tst_AttributeEscaping::escaping()
{
    QFETCH(QString, value);
    QFETCH(Ampersands, ampersands);
    QFETCH(AttributeForm, form);
    QFETCH(QString, escaped);

    const QString result = rv::escapedAttribute(value, ampersands, form);
    QCOMPARE(result, escaped);
    QVERIFY(!result.contains(u'"'));
    QVERIFY(!result.contains(u'<'));
}

QTEST_GUILESS_MAIN(tst_AttributeEscaping)
#include "tst_attributeescaping.moc"
