/*
 * Checks the helpers that turn a page's computed style into something the app can use. cleanCSS
 * writes one CSS rule from computed declarations. It drops layout, engine-specific, remote and
 * markup-bearing declarations and those a blank page already has. firstInstalledFamily picks a
 * font from a family list, and fontSize, background and textColor read sizes and colours. postText
 * flattens post markup into the plain text the page shows, and sampleImageAddress gives a PNG data
 * address. Each test calls one function with table rows and compares its exact result, so no page
 * or window is involved.
 */
#include "CapturedStyle.h"

#include <QImage>
#include <QTest>

class tst_CapturedStyle : public QObject {
    Q_OBJECT
private slots:
    void cleanCSSKeepsWhatMatters_data();
    void cleanCSSKeepsWhatMatters();
    void cleanCSSWritesOneRule();
    void fontFamilies_data();
    void fontFamilies();
    void fontSizes_data();
    void fontSizes();
    void backgrounds_data();
    void backgrounds();
    void textColour();
    void postTextAsThePageShowsIt_data();
    void postTextAsThePageShowsIt();
    void sampleImageIsAPictureOfItsOwn();
};

// Each row gives the computed declarations, the selector label, the declarations a blank page
// computes for that label, and the ones expected to survive, in order.
void tst_CapturedStyle::cleanCSSKeepsWhatMatters_data()
{
    QTest::addColumn<QStringList>("declarations");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("blank");
    QTest::addColumn<QStringList>("kept");

    // Most rows carry this colour, which must survive beside whatever is dropped, so the rule is
    // never empty.
    const QString color = QStringLiteral("color: rgb(40, 40, 40)");
    QTest::newRow("plain kept") << QStringList{color, QStringLiteral("font-size: 18px")} << "p"
                                << QStringList{}
                                << QStringList{color, QStringLiteral("font-size: 18px")};
    // Values that are only the default, normal or none, are dropped.
    QTest::newRow("normal and none go") << QStringList{color, QStringLiteral("font-style: normal"),
                                                       QStringLiteral("text-decoration: none")}
                                        << "p" << QStringList{} << QStringList{color};
    // Sizes, offsets, display, positioning, overflow, spacing, stacking, cursor and background
    // image and position are dropped here whatever their value.
    QTest::newRow("layout list goes") << QStringList{color,
                                                     QStringLiteral("height: 20px"),
                                                     QStringLiteral("width: 600px"),
                                                     QStringLiteral("top: 0px"),
                                                     QStringLiteral("max-width: 40em"),
                                                     QStringLiteral("min-height: 0px"),
                                                     QStringLiteral("display: block"),
                                                     QStringLiteral("position: static"),
                                                     QStringLiteral("overflow-x: visible"),
                                                     QStringLiteral("word-spacing: 0px"),
                                                     QStringLiteral("z-index: auto"),
                                                     QStringLiteral("cursor: auto"),
                                                     QStringLiteral("background-image: none"),
                                                     QStringLiteral("background-position: 0% 0%")}
                                      << "p" << QStringList{} << QStringList{color};
    // The engine's logical names carry the same fixed sizes and places.
    QTest::newRow("logical sizes go") << QStringList{color,
                                                     QStringLiteral("block-size: 27px"),
                                                     QStringLiteral("inline-size: 640px"),
                                                     QStringLiteral("inset-block-start: 0px"),
                                                     QStringLiteral("inset-inline-end: auto"),
                                                     QStringLiteral("inset: 0px")}
                                      << "p" << QStringList{} << QStringList{color};
    // A border side whose width is exactly zero loses all its declarations, colour and style
    // included; the left side, two pixels wide, keeps both of its own.
    QTest::newRow("zero-width top border")
        << QStringList{QStringLiteral("border-top-color: rgb(0, 0, 0)"),
                       QStringLiteral("border-top-style: solid"),
                       QStringLiteral("border-top-width: 0px"),
                       QStringLiteral("border-left-color: rgb(1, 2, 3)"),
                       QStringLiteral("border-left-width: 2px")}
        << "p" << QStringList{}
        << QStringList{QStringLiteral("border-left-color: rgb(1, 2, 3)"),
                       QStringLiteral("border-left-width: 2px")};
    // "0" opens "0.5px" too; only a width of nothing drops the side.
    QTest::newRow("half-pixel border stays")
        << QStringList{QStringLiteral("border-bottom-width: 0.5px"),
                       QStringLiteral("border-bottom-color: rgb(9, 9, 9)")}
        << "p" << QStringList{}
        << QStringList{QStringLiteral("border-bottom-width: 0.5px"),
                       QStringLiteral("border-bottom-color: rgb(9, 9, 9)")};
    // float: none and clear: none go as defaults, while a real float on an image stays.
    QTest::newRow("clear and float none")
        << QStringList{QStringLiteral("float: none"), QStringLiteral("clear: none"),
                       QStringLiteral("float: left")}
        << "img" << QStringList{} << QStringList{QStringLiteral("float: left")};
    // Anything naming -webkit-, in the property or in the value and in any letter case, is
    // dropped.
    QTest::newRow("webkit goes") << QStringList{color,
                                                QStringLiteral("-webkit-text-stroke-width: 0px"),
                                                QStringLiteral(
                                                    "text-decoration-color: -WebKit-link")}
                                 << "a" << QStringList{} << QStringList{color};
    // List styles survive only under a list label; on a paragraph the same declaration is dropped,
    // under ul it stays.
    QTest::newRow("list styles only for lists")
        << QStringList{QStringLiteral("list-style-type: disc")} << "p" << QStringList{}
        << QStringList{};
    QTest::newRow("list styles of ul")
        << QStringList{QStringLiteral("list-style-type: disc")} << "ul" << QStringList{}
        << QStringList{QStringLiteral("list-style-type: disc")};
    // Nothing that loads from afar, nothing that closes a style element.
    QTest::newRow("remote loads go")
        << QStringList{color,
                       QStringLiteral(
                           "border-image-source: url(\"https://tracker.example/b.png\")"),
                       QStringLiteral("mask-image: URL(https://tracker.example/m.svg)")}
        << "p" << QStringList{} << QStringList{color};
    // Both declarations hold a <, the family name and the quotes value alike, and both go.
    QTest::newRow("markup goes")
        << QStringList{color, QStringLiteral("font-family: \"</style><script>alert(1)</script>\""),
                       QStringLiteral("quotes: \"<\" \">\"")}
        << "p" << QStringList{} << QStringList{color};
    // The blank set drops a declaration only on an exact match: margin-top 16px matches and goes,
    // but the blank page's black colour is not rgb(40, 40, 40), and margin-bottom 24px matches
    // nothing blank.
    QTest::newRow("blank page's own go")
        << QStringList{color, QStringLiteral("margin-top: 16px"),
                       QStringLiteral("margin-bottom: 24px")}
        << "p"
        << QStringList{QStringLiteral("margin-top: 16px"), QStringLiteral("color: rgb(0, 0, 0)")}
        << QStringList{color, QStringLiteral("margin-bottom: 24px")};
}

// The rule is the label and an opening brace, the kept declarations joined by a semicolon and
// newline, then a closing brace, each on its own line; the blank list is passed as a set.
void tst_CapturedStyle::cleanCSSKeepsWhatMatters()
{
    QFETCH(QStringList, declarations);
    QFETCH(QString, label);
    QFETCH(QStringList, blank);
    QFETCH(QStringList, kept);
    const QString rule =
        CapturedStyle::cleanCSS(declarations, label, QSet<QString>(blank.cbegin(), blank.cend()));
    QCOMPARE(rule, QStringLiteral("%1 {\n%2\n}\n").arg(label, kept.join(QLatin1String(";\n"))));
}

// With two plain declarations the semicolon comes only between them; with none, the braces close
// around one empty line.
void tst_CapturedStyle::cleanCSSWritesOneRule()
{
    QCOMPARE(
        CapturedStyle::cleanCSS({QStringLiteral("color: red"), QStringLiteral("font-size: 9px")},
                                QStringLiteral("h1")),
        QStringLiteral("h1 {\ncolor: red;\nfont-size: 9px\n}\n"));
    QCOMPARE(CapturedStyle::cleanCSS({}, QStringLiteral("code")), QStringLiteral("code {\n\n}\n"));
}

// Each row is a computed font-family value and the family that should be chosen, or an empty
// string when none qualifies.
void tst_CapturedStyle::fontFamilies_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("chosen");
    // Surrounding quotes are stripped before the name is looked up.
    QTest::newRow("quoted alone") << "\"Georgia\""
                                  << "Georgia";
    // Helvetica Neue is not installed here, so the next name, Arial, wins.
    QTest::newRow("list: the first installed") << "\"Helvetica Neue\", Arial, sans-serif"
                                               << "Arial";
    // The comma inside quotes belongs to the name: Odd, Name is one family, not installed, so
    // Georgia follows.
    QTest::newRow("single quotes with a comma inside") << "'Odd, Name', Georgia"
                                                       << "Georgia";
    // Generic names are never chosen, not even serif, which the installed check accepts; the
    // system stack holds only unknown and generic names and so yields nothing.
    QTest::newRow("generic only") << "sans-serif"
                                  << "";
    QTest::newRow("system stack") << "-apple-system, BlinkMacSystemFont, system-ui, serif"
                                  << "";
    QTest::newRow("none installed") << "\"Nowhere Sans\", Absent"
                                    << "";
    // A quoted name holding markup yields nothing even though it is a single name.
    QTest::newRow("markup is no family") << "\"</style><script>x</script>\""
                                         << "";
}

void tst_CapturedStyle::fontFamilies()
{
    QFETCH(QString, family);
    QFETCH(QString, chosen);
    // The check accepts exactly four names; Odd, Name X differs from the quoted Odd, Name, so only
    // a whole-name comparison keeps it from being picked.
    const auto installed = [](const QString& name) {
        return name == QLatin1String("Arial") || name == QLatin1String("Georgia") ||
               name == QLatin1String("serif") || name == QLatin1String("Odd, Name X");
    };
    QCOMPARE(CapturedStyle::firstInstalledFamily(family, installed), chosen);
}

// Sizes from 9 to 20 pixels are kept with any fraction cut off, so 17.6px gives 17; 8px, 21px and
// an empty value all fall back to 12.
void tst_CapturedStyle::fontSizes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("size");
    QTest::newRow("8px") << "8px" << 12;
    QTest::newRow("9px") << "9px" << 9;
    QTest::newRow("20px") << "20px" << 20;
    QTest::newRow("21px") << "21px" << 12;
    QTest::newRow("fraction") << "17.6px" << 17;
    QTest::newRow("nothing") << "" << 12;
}

void tst_CapturedStyle::fontSizes()
{
    QFETCH(QString, value);
    QFETCH(int, size);
    QCOMPARE(CapturedStyle::fontSize(value), size);
}

// The first colour with any opacity wins: in the dark body row the two clear ones are passed over
// and the body's rgb(17, 17, 17) is taken before the white after it.
void tst_CapturedStyle::backgrounds_data()
{
    QTest::addColumn<QStringList>("backgrounds");
    QTest::addColumn<QColor>("expected");
    // A dark theme's body under a transparent paragraph and article.
    QTest::newRow("dark body") << QStringList{"rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)",
                                              "rgb(17, 17, 17)", "rgb(255, 255, 255)"}
                               << QColor(17, 17, 17);
    // An element's own opaque background is taken as it is.
    QTest::newRow("own background") << QStringList{"rgb(209, 228, 221)"} << QColor(209, 228, 221);
    // A half-transparent colour still counts and comes back at full opacity, as the alpha check
    // below requires.
    QTest::newRow("half transparent counts")
        << QStringList{"rgba(10, 20, 30, 0.5)", "rgb(1, 1, 1)"} << QColor(10, 20, 30);
    // With nothing opaque, or no colours at all, the answer is white.
    QTest::newRow("all transparent")
        << QStringList{"rgba(0, 0, 0, 0)", "transparent"} << QColor(Qt::white);
    QTest::newRow("none") << QStringList{} << QColor(Qt::white);
}

// Compared by name, which ignores alpha; every row must also come back with alpha 1.0.
void tst_CapturedStyle::backgrounds()
{
    QFETCH(QStringList, backgrounds);
    QFETCH(QColor, expected);
    const rv::Color color = CapturedStyle::background(backgrounds);
    QCOMPARE(color.toQColor().toRgb().name(), expected.name());
    QCOMPARE(color.alpha(), 1.0);
}

// textColor returns something that can be empty: a keyword such as currentcolor gives nothing,
// while rgb and rgba values give a colour forced to alpha 1.0, so rgba(255, 0, 0, 0.8) reads as
// opaque #ff0000.
void tst_CapturedStyle::textColour()
{
    QCOMPARE(CapturedStyle::textColor(QStringLiteral("rgb(40, 40, 40)"))->toQColor().name(),
             QStringLiteral("#282828"));
    // A computed alpha is a fraction, not out of 255.
    QCOMPARE(CapturedStyle::textColor(QStringLiteral("rgba(255, 0, 0, 0.8)"))->alpha(), 1.0);
    QCOMPARE(CapturedStyle::textColor(QStringLiteral("rgba(255, 0, 0, 0.8)"))->toQColor().name(),
             QStringLiteral("#ff0000"));
    QVERIFY(!CapturedStyle::textColor(QStringLiteral("currentcolor")));
}

// Each row is post markup and the plain text expected: tags gone, entities and typographic quotes,
// dashes, ellipses and primes turned into plain keyboard characters, whitespace collapsed and
// trimmed.
void tst_CapturedStyle::postTextAsThePageShowsIt_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");
    // A double hyphen becomes one hyphen, the ampersand entity an ampersand, and the break between
    // paragraphs one space.
    QTest::newRow("tags and entities") << "<p>It's \"quoted\" -- Tom &amp; Jerry</p>\n<p>Next</p>"
                                       << "It's \"quoted\" - Tom & Jerry Next";
    // As WordPress shows the same words.
    QTest::newRow("texturised") << QString::fromUtf8("<p>It’s “quoted” — Tom &#038; Jerry…</p>")
                                << "It's \"quoted\" - Tom & Jerry...";
    // Non-breaking space entities count as spaces, so runs of them collapse with tabs and
    // newlines, and the ends are trimmed.
    QTest::newRow("spaces collapse") << "  one\n\t two&nbsp;&nbsp;three  "
                                     << "one two three";
    // A run of three hyphens and an en dash each become a single hyphen.
    QTest::newRow("dash runs") << "a --- b – c"
                               << "a - b - c";
    // Prime and double prime become an apostrophe and a straight double quote.
    QTest::newRow("primes") << QString::fromUtf8("5′ 8″") << "5' 8\"";
}

void tst_CapturedStyle::postTextAsThePageShowsIt()
{
    QFETCH(QString, body);
    QFETCH(QString, text);
    QCOMPARE(CapturedStyle::postText(body), text);
}

// The address must be a base64 PNG data address whose payload, taken after the first comma,
// decodes to a 128 by 128 picture.
void tst_CapturedStyle::sampleImageIsAPictureOfItsOwn()
{
    const QString address = CapturedStyle::sampleImageAddress();
    QVERIFY(address.startsWith(QLatin1String("data:image/png;base64,")));
    const QImage picture = QImage::fromData(
        QByteArray::fromBase64(address.mid(address.indexOf(u',') + 1).toLatin1()), "PNG");
    QCOMPARE(picture.size(), QSize(128, 128));
}

// Runs under a core application; nothing here opens a window.
QTEST_GUILESS_MAIN(tst_CapturedStyle)
#include "tst_capturedstyle.moc"
