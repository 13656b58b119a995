#include "EditorPageBuilder.h"
#include "RichBlockMap.h"
#include "RichHtmlSerializer.h"
#include "RichMarkupReader.h"

#include <QTest>

namespace {

// The pieces of `source` as their texts.
QStringList pieces(const QString& source)
{
    QStringList texts;
    qsizetype at = 0;
    for (const qsizetype length : RichBlockMap::pieceLengths(source)) {
        texts.append(source.mid(at, length));
        at += length;
    }
    return texts;
}

// A map as the page reports it when each piece gave the nodes of `markup`
// (the engine's markup of the whole), node n coming from piece `from[n]`.
std::optional<RichBlockMap> mapFor(const QString& source, const QString& markup,
                                   const QList<int>& from)
{
    QList<int> nodePieces;
    for (const int piece : from)
        nodePieces << piece << piece;
    return RichBlockMap::make(source, RichBlockMap::pieceLengths(source), nodePieces,
                              RichMarkupReader::read(markup), markup);
}

QString spliced(const RichBlockMap& map, const QString& markupNow)
{
    RichDomSnapshot snapshot;
    snapshot.markup = markupNow;
    snapshot.root.kind = RichDomNode::Kind::Element;
    snapshot.root.name = QStringLiteral("DIV");
    snapshot.root.children = RichMarkupReader::read(snapshot.markup);
    return RichBlockMap::join(map.splice(snapshot.root.children, [&](size_t first, size_t count) {
        return RichHtmlSerializer().serialize(snapshot, first, count).html;
    }));
}

// Attachment keys and their editor markup; CAP's stands for more than one node.
const QList<std::pair<QString, QString>> Attachments{{"IMG", "<img id=\"IMG\" src=\"a.png\" />"},
                                                     {"CAP", "<img id=\"CAP\" /><br>caption"}};

// `lengths` as the texts they cut `text` into.
QStringList cut(const QString& text, const QList<qsizetype>& lengths)
{
    QStringList texts;
    qsizetype at = 0;
    for (const qsizetype length : lengths) {
        texts.append(text.mid(at, length));
        at += length;
    }
    return texts;
}

} // namespace

// Untouched blocks of a post keep their bytes; what changed is written anew.
class tst_RichBlockMap : public QObject {
    Q_OBJECT
private slots:
    void cutsAtTopLevelNodes_data();
    void cutsAtTopLevelNodes();
    void keepsTheBytesOfUntouchedBlocks();
    void piecesSharingANodeMakeOneBlock();
    void refusesAReportThatDoesNotFit();
    void mapsPiecesThroughAttachmentMarkup_data();
    void mapsPiecesThroughAttachmentMarkup();
    void refusesSubstitutionsThatDoNotFit();
    void keepsTheKeysOfUntouchedBlocks();
};

void tst_RichBlockMap::cutsAtTopLevelNodes_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("blocks and blank lines")
        << "<p>One</p>\n\n<P CLASS='x'>Two<br></P>"
        << QStringList{"<p>One</p>", "\n\n", "<P CLASS='x'>Two<br></P>"};
    QTest::newRow("nested lists") << "<ul><li>a<ul><li>b</li></ul></li></ul><p>c</p>"
                                  << QStringList{"<ul><li>a<ul><li>b</li></ul></li></ul>",
                                                 "<p>c</p>"};
    QTest::newRow("comments, block-editor ones, a more tag")
        << "<!-- wp:paragraph --><p>a</p><!-- /wp:paragraph --><!--more-->"
        << QStringList{"<!-- wp:paragraph -->", "<p>a</p>", "<!-- /wp:paragraph -->",
                       "<!--more-->"};
    QTest::newRow("a script whose text looks like tags")
        << "<div><script>if (a </div> b) x = '</p>';</script></div>x"
        << QStringList{"<div><script>if (a </div> b) x = '</p>';</script></div>", "x"};
    QTest::newRow("a quoted > in an attribute")
        << "<p title=\"a > b\">t</p><br/>" << QStringList{"<p title=\"a > b\">t</p>", "<br/>"};
    QTest::newRow("an unclosed paragraph before a block")
        << "<p>a<div>b</div>" << QStringList{"<p>a", "<div>b</div>"};
    QTest::newRow("pre with a leading newline") << "<pre>\n\nx\n</pre>\n"
                                                << QStringList{"<pre>\n\nx\n</pre>", "\n"};
    QTest::newRow("a tag never closed") << "<p>a</p><p title=\"x>y"
                                        << QStringList{"<p>a</p>", "<p title=\"x>y"};
    QTest::newRow("text with a lone <") << "a < b<br>c" << QStringList{"a < b", "<br>", "c"};
}

void tst_RichBlockMap::cutsAtTopLevelNodes()
{
    QFETCH(QString, source);
    QFETCH(QStringList, pieces);
    QCOMPARE(::pieces(source), pieces);
}

void tst_RichBlockMap::keepsTheBytesOfUntouchedBlocks()
{
    // As the server sent it: single quotes, upper case, entities, blank lines.
    const QString source = QStringLiteral(
        "<P class='a'>One&nbsp;&amp; two</P>\n\n<p>Second <BR>line</p>\n<table><tr><td>x</td>"
        "</tr></table>");
    // The engine's markup of it, as the page loaded it.
    const QString loaded = QStringLiteral(
        "<p class=\"a\">One&nbsp;&amp; two</p>\n\n<p>Second <br>line</p>\n<table><tbody><tr>"
        "<td>x</td></tr></tbody></table>");
    const auto map = mapFor(source, loaded, {0, 1, 2, 3, 4});
    QVERIFY(map);
    QCOMPARE(map->blockCount(), 5);

    QCOMPARE(spliced(*map, loaded), source);
    // One paragraph edited: only its bytes change.
    QString edited = loaded;
    edited.replace(QStringLiteral("Second <br>line"), QStringLiteral("Second <br>line, edited"));
    QCOMPARE(spliced(*map, edited),
             QString(source).replace(QStringLiteral("<p>Second <BR>line</p>"),
                                     QStringLiteral("<p>Second <br />line, edited</p>")));
    // A new block between two old ones, and the last one gone.
    const QString inserted = QStringLiteral(
        "<p class=\"a\">One&nbsp;&amp; two</p><p><b>New</b></p>\n\n<p>Second <br>line</p>\n");
    QCOMPARE(spliced(*map, inserted),
             QStringLiteral("<P class='a'>One&nbsp;&amp; two</P><p><strong>New</strong></p>\n\n"
                            "<p>Second <BR>line</p>\n"));
    // Blocks that moved keep their bytes too.
    const QString swapped = QStringLiteral(
        "<p>Second <br>line</p>\n\n<p class=\"a\">One&nbsp;&amp; two</p>\n<table><tbody><tr>"
        "<td>x</td></tr></tbody></table>");
    const QString out = spliced(*map, swapped);
    QVERIFY2(out.contains(QStringLiteral("<P class='a'>One&nbsp;&amp; two</P>")), qPrintable(out));
    QVERIFY2(out.endsWith(QStringLiteral("<table><tr><td>x</td></tr></table>")), qPrintable(out));
}

void tst_RichBlockMap::piecesSharingANodeMakeOneBlock()
{
    // "<p>a" and "<div>" read as pieces, but the page put a stray piece's
    // nodes together: its report joins them.
    const QString source = QStringLiteral("<b>x</p>y</b><p>z</p>");
    const QList<qsizetype> lengths{8, 5, 8};
    const QString loaded = QStringLiteral("<b>x<p></p>y</b><p>z</p>");
    const auto map = RichBlockMap::make(source, lengths, {0, 1, 2, 2},
                                        RichMarkupReader::read(loaded), loaded);
    QVERIFY(map);
    QCOMPARE(map->blockCount(), 2);
    QCOMPARE(spliced(*map, loaded), source);
    QCOMPARE(spliced(*map, QStringLiteral("<b>x<p></p>y</b><p>z!</p>")),
             QStringLiteral("<b>x</p>y</b><p>z!</p>"));
}

void tst_RichBlockMap::refusesAReportThatDoesNotFit()
{
    const QString source = QStringLiteral("<p>a</p><p>b</p>");
    const QString loaded = QStringLiteral("<p>a</p><p>b</p>");
    const auto nodes = [&] { return RichMarkupReader::read(loaded); };
    // Lengths that are not the source's, a node count that is not the
    // page's, pieces out of range or out of order.
    QVERIFY(!RichBlockMap::make(source, {8, 7}, {0, 0, 1, 1}, nodes(), loaded));
    QVERIFY(!RichBlockMap::make(source, {8, 8}, {0, 0}, nodes(), loaded));
    QVERIFY(!RichBlockMap::make(source, {8, 8}, {0, 0, 2, 2}, nodes(), loaded));
    QVERIFY(!RichBlockMap::make(source, {8, 8}, {1, 1, 0, 0}, nodes(), loaded));
    QVERIFY(RichBlockMap::make(source, {8, 8}, {0, 0, 1, 1}, nodes(), loaded));
}

void tst_RichBlockMap::mapsPiecesThroughAttachmentMarkup_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("shown");  // the pieces the page cuts
    QTest::addColumn<QStringList>("stored"); // the same pieces in the source
    QTest::newRow("no attachment")
        << "<p>a</p>\n<p>b</p>" << QStringList{"<p>a</p>", "\n", "<p>b</p>"}
        << QStringList{"<p>a</p>", "\n", "<p>b</p>"};
    QTest::newRow("an image key in its own paragraph")
        << "<p>IMG</p>\n<p>Text</p>"
        << QStringList{"<p><img id=\"IMG\" src=\"a.png\" /></p>", "\n", "<p>Text</p>"}
        << QStringList{"<p>IMG</p>", "\n", "<p>Text</p>"};
    QTest::newRow("a key inside a paragraph with text")
        << "<p>See IMG here</p><p>b</p>"
        << QStringList{"<p>See <img id=\"IMG\" src=\"a.png\" /> here</p>", "<p>b</p>"}
        << QStringList{"<p>See IMG here</p>", "<p>b</p>"};
    // The cuts between the markup's own nodes fall inside it: one piece.
    QTest::newRow("markup of several nodes at the top")
        << "<p>a</p>CAP<p>b</p>"
        << QStringList{"<p>a</p>", "<img id=\"CAP\" /><br>caption", "<p>b</p>"}
        << QStringList{"<p>a</p>", "CAP", "<p>b</p>"};
    // A cut where one run ends and the next begins stays.
    QTest::newRow("two keys side by side at the top")
        << "CAPCAP<p>b</p>"
        << QStringList{"<img id=\"CAP\" /><br>caption", "<img id=\"CAP\" /><br>caption", "<p>b</p>"}
        << QStringList{"CAP", "CAP", "<p>b</p>"};
    QTest::newRow("two keys in one block")
        << "<p>IMG and CAP</p>\n"
        << QStringList{"<p><img id=\"IMG\" src=\"a.png\" /> and <img id=\"CAP\" /><br>caption</p>",
                       "\n"}
        << QStringList{"<p>IMG and CAP</p>", "\n"};
    // Text joined to the markup's last text at the top: one piece with it.
    QTest::newRow("text run on after the markup")
        << "CAP more<p>b</p>" << QStringList{"<img id=\"CAP\" /><br>caption more", "<p>b</p>"}
        << QStringList{"CAP more", "<p>b</p>"};
}

void tst_RichBlockMap::mapsPiecesThroughAttachmentMarkup()
{
    QFETCH(QString, source);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, stored);
    QList<RichBlockMap::Substitution> substitutions;
    const QString text = EditorPageBuilder::mainContent(source, Attachments, &substitutions);
    const RichBlockMap::Pieces pieces =
        RichBlockMap::mapPieces(RichBlockMap::pieceLengths(text), substitutions);
    QCOMPARE(cut(text, pieces.shown), shown);
    QCOMPARE(cut(source, pieces.source), stored);
}

void tst_RichBlockMap::refusesSubstitutionsThatDoNotFit()
{
    using S = RichBlockMap::Substitution;
    // Runs out of order, overlapping, past the end; a piece of no length.
    QVERIFY(RichBlockMap::mapPieces({4, 4}, {S{4, 1, 5, 2}, S{0, 1, 0, 2}}).shown.isEmpty());
    QVERIFY(RichBlockMap::mapPieces({4, 4}, {S{0, 1, 0, 3}, S{1, 1, 2, 2}}).shown.isEmpty());
    QVERIFY(RichBlockMap::mapPieces({4, 4}, {S{5, 1, 6, 4}}).shown.isEmpty());
    QVERIFY(RichBlockMap::mapPieces({4, 0, 4}, {}).shown.isEmpty());
    // A run that is the whole text is one piece.
    const RichBlockMap::Pieces whole = RichBlockMap::mapPieces({4, 4}, {S{0, 3, 0, 8}});
    QCOMPARE(whole.shown, QList<qsizetype>{8});
    QCOMPARE(whole.source, QList<qsizetype>{3});
}

void tst_RichBlockMap::keepsTheKeysOfUntouchedBlocks()
{
    const QString source =
        QStringLiteral("<P>IMG</P>\n<p>Text IMG, IMG</p>\n<p>Last</p>\nCAP<p>End</p>");
    QList<RichBlockMap::Substitution> substitutions;
    const QString shown = EditorPageBuilder::mainContent(source, Attachments, &substitutions);
    const RichBlockMap::Pieces pieces =
        RichBlockMap::mapPieces(RichBlockMap::pieceLengths(shown), substitutions);
    // The engine's markup of the shown text; node n came from piece n, but
    // the caption's three nodes came from one.
    const QString loaded = QString(shown)
                               .replace(QStringLiteral("<P>"), QStringLiteral("<p>"))
                               .replace(QStringLiteral("</P>"), QStringLiteral("</p>"))
                               .replace(QStringLiteral(" />"), QStringLiteral(">"));
    const std::vector<RichDomNode> nodes = RichMarkupReader::read(loaded);
    QCOMPARE(nodes.size(), size_t(10));
    QCOMPARE(pieces.source.size(), 8);
    QList<int> nodePieces;
    for (const int piece : {0, 1, 2, 3, 4, 5, 6, 6, 6, 7})
        nodePieces << piece << piece;
    const auto map = RichBlockMap::make(source, pieces.source, nodePieces, nodes, loaded);
    QVERIFY(map);
    QCOMPARE(map->blockCount(), 8);

    // The serializer writes an attachment's element as its key.
    const auto write = [&](const QString& markupNow) {
        RichDomSnapshot snapshot;
        snapshot.markup = markupNow;
        snapshot.root.kind = RichDomNode::Kind::Element;
        snapshot.root.name = QStringLiteral("DIV");
        snapshot.root.children = RichMarkupReader::read(snapshot.markup);
        const RichHtmlSerializer serializer(
            [](const QString& id) -> std::optional<RichHtmlSerializer::AttachmentText> {
                if (id == QLatin1String("IMG") || id == QLatin1String("CAP"))
                    return RichHtmlSerializer::AttachmentText{id, false};
                return std::nullopt;
            });
        return RichBlockMap::join(
            map->splice(snapshot.root.children, [&](size_t first, size_t count) {
                return serializer.serialize(snapshot, first, count).html;
            }));
    };
    QCOMPARE(write(loaded), source);
    // One paragraph edited: the others keep their bytes, keys as they were.
    QCOMPARE(write(QString(loaded).replace(QStringLiteral("Last"), QStringLiteral("Last, edited"))),
             QString(source).replace(QStringLiteral("Last"), QStringLiteral("Last, edited")));
    // The paragraph holding keys edited: written anew, its keys back in place.
    QCOMPARE(write(QString(loaded).replace(QStringLiteral("Text "), QStringLiteral("Text, "))),
             QString(source).replace(QStringLiteral("Text "), QStringLiteral("Text, ")));
}

QTEST_GUILESS_MAIN(tst_RichBlockMap)
#include "tst_richblockmap.moc"
