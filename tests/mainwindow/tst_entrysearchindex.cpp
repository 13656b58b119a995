#include "EntrySearchIndex.h"

#include <QRandomGenerator>
#include <QTest>

// The index of the entries' texts answers every search text as the test of
// each field does: the field lower-cased holds the text lower-cased.
class tst_EntrySearchIndex : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answersAsTheScan_data();
    void answersAsTheScan();
    void answersWithinCandidates();
    void manyDocumentsOnSeveralThreads();

private:
    using I = EntrySearchIndex;
    static QList<int> scan(const std::vector<I::Texts>& documents, const QString& text, int fields,
                           const I::DocumentSet* within = nullptr);
    static QList<int> listed(const I::DocumentSet& set, int count);

    std::vector<I::Texts> m_documents;
    std::shared_ptr<const EntrySearchIndex> m_index;
    // The texts lowered alone, and the index made from them.
    std::shared_ptr<const EntrySearchIndex> m_lowered, m_fromLowered;
};

namespace {

EntrySearchIndex::Texts texts(const QString& title, const QString& body,
                              const QString& extended = {}, const QString& summary = {},
                              const QString& keywords = {}, const QString& tags = {})
{
    return {{title, body, extended, summary, keywords, tags}};
}

} // namespace

void tst_EntrySearchIndex::initTestCase()
{
    m_documents = {
        texts(QStringLiteral("Café au lait"), QStringLiteral("<p>Crème brûlée</p>"), {}, {},
              QStringLiteral("Dessert")),
        // Markup in the title; a word cut by a tag in the body.
        texts(QStringLiteral("<b>Bold</b> title"), QStringLiteral("plain gar<em>den</em> text"), {},
              {}, {}, QStringLiteral("Garden\nkitchen")),
        texts(QStringLiteral("ÉTÉ à Paris"), QString(), QStringLiteral("Summer GARDEN notes"),
              QStringLiteral("short")),
        // Letters whose lower case is longer, or not what a byte table says.
        texts(QStringLiteral("İstanbul"), QStringLiteral("Straße am Fluß"), {}, {},
              QStringLiteral("ΣΟΦΙΑ")),
        texts(QStringLiteral("x"), QString()),
        // Long enough that its sequences are sorted rather than tabled.
        texts(QStringLiteral("Long"), QString(40000, QLatin1Char('a')) +
                                          QStringLiteral("needle in the haystack") +
                                          QString(20000, QLatin1Char('b'))),
        texts(QStringLiteral("Emoji 🌱 seed"), QStringLiteral("tab\there"), {}, {},
              QStringLiteral("walk, city")),
        // Every three-letter sequence of "abcy", never "abcy".
        texts(QStringLiteral("abcd xbcy"), QString()),
    };
    m_index = EntrySearchIndex::build(m_documents);
    QCOMPARE(m_index->size(), int(m_documents.size()));
    m_lowered = EntrySearchIndex::lower(m_documents);
    QCOMPARE(m_lowered->size(), int(m_documents.size()));
    m_fromLowered = EntrySearchIndex::build(m_documents, *m_lowered);
}

QList<int> tst_EntrySearchIndex::scan(const std::vector<I::Texts>& documents, const QString& text,
                                      int fields, const I::DocumentSet* within)
{
    const QString needle = text.toLower();
    QList<int> found;
    for (int d = 0; d < int(documents.size()); ++d) {
        if (within && !I::contains(*within, d))
            continue;
        for (int field = 0; field < I::FieldCount; ++field) {
            if ((fields & (1 << field)) &&
                documents[size_t(d)].fields[field].toLower().contains(needle)) {
                found << d;
                break;
            }
        }
    }
    return found;
}

QList<int> tst_EntrySearchIndex::listed(const I::DocumentSet& set, int count)
{
    QList<int> documents;
    for (int d = 0; d < count; ++d) {
        if (I::contains(set, d))
            documents << d;
    }
    return documents;
}

void tst_EntrySearchIndex::answersAsTheScan_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("expected"); // in the All mode
    QTest::newRow("nothing") << QString() << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("one letter") << "c" << QList<int>{0, 5, 6, 7};
    QTest::newRow("accent, one letter") << "é" << QList<int>{0, 2};
    QTest::newRow("accent in capitals") << "CAFÉ" << QList<int>{0};
    QTest::newRow("accent folded is not the accent") << "cafe" << QList<int>{};
    QTest::newRow("two words") << "crème brûlée" << QList<int>{0};
    QTest::newRow("markup in a title") << "<b>bold" << QList<int>{1};
    QTest::newRow("a word across a tag") << "garden" << QList<int>{2};
    QTest::newRow("the tag itself") << "den</em>" << QList<int>{1};
    QTest::newRow("capitals in another field") << "summer garden" << QList<int>{2};
    QTest::newRow("sharp s is not ss") << "STRASSE" << QList<int>{};
    QTest::newRow("sharp s") << "STRAẞE" << QList<int>{3};
    QTest::newRow("dotted capital I") << QString(QStringLiteral("İst")) << QList<int>{3};
    QTest::newRow("plain i st") << "ist" << QList<int>{};
    QTest::newRow("final sigma written as any sigma") << "σοφια" << QList<int>{3};
    QTest::newRow("far in a long text") << "needle in" << QList<int>{5};
    QTest::newRow("a letter repeated") << "aaaa" << QList<int>{5};
    QTest::newRow("letters of two fields") << "lait<p>" << QList<int>{};
    QTest::newRow("a character beyond the basic plane") << "🌱" << QList<int>{6};
    QTest::newRow("a tab") << "\th" << QList<int>{6};
    QTest::newRow("three letters") << "bcy" << QList<int>{7};
    QTest::newRow("its sequences, not it") << "abcy" << QList<int>{};
    QTest::newRow("nowhere") << "zqx" << QList<int>{};
}

// Each search mode's fields, and each field alone, give the scan's rows.
void tst_EntrySearchIndex::answersAsTheScan()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, expected);
    const int all = I::Title | I::Body | I::Extended | I::Summary | I::Keywords;
    const QString needle = text.toLower();
    const int fieldSets[] = {all,
                             I::Title,
                             I::Body | I::Extended | I::Summary | I::Keywords,
                             I::Keywords | I::Tags,
                             I::Body,
                             I::Tags,
                             I::Title | I::Summary};
    for (const auto& index : {m_index, m_lowered, m_fromLowered}) {
        QCOMPARE(listed(index->find(needle, all, index->all()), index->size()), expected);
        for (const int fields : fieldSets) {
            QCOMPARE(listed(index->find(needle, fields, index->all()), index->size()),
                     scan(m_documents, text, fields));
        }
    }
}

// Narrowing hands the rows kept so far: only they can be found.
void tst_EntrySearchIndex::answersWithinCandidates()
{
    I::DocumentSet within = m_index->all();
    within[0] &= ~quint64(1 << 2); // not the third
    const int all = I::Title | I::Body | I::Extended | I::Summary | I::Keywords;
    for (const char* text : {"", "a", "ga", "gar", "garden", "é", "notes"}) {
        const QString needle = QString::fromUtf8(text);
        for (const auto& index : {m_index, m_lowered}) {
            QCOMPARE(listed(index->find(needle, all, within), index->size()),
                     scan(m_documents, needle, all, &within));
        }
    }
}

// Enough documents that the index is made in parts and long answers are
// tested on several threads: each part answers for its own documents, the
// candidates handed included.
void tst_EntrySearchIndex::manyDocumentsOnSeveralThreads()
{
    const QStringList words{"river", "walk", "garden", "Herons", "café", "bread", "winter"};
    QRandomGenerator random(47);
    std::vector<I::Texts> documents;
    for (int d = 0; d < 12000; ++d) {
        QStringList body;
        for (int w = 0; w < 12; ++w)
            body << words[random.bounded(int(words.size()))];
        documents.push_back(texts(QStringLiteral("Post %1").arg(d), body.join(QLatin1Char(' '))));
    }
    const auto whole = EntrySearchIndex::build(documents);
    // The same documents indexed a piece at a time as they are read, joined.
    std::vector<std::shared_ptr<const EntrySearchIndex>> pieces;
    for (size_t first = 0; first < documents.size(); first += I::PieceSize) {
        const size_t last = std::min(documents.size(), first + I::PieceSize);
        pieces.push_back(EntrySearchIndex::build(
            {documents.begin() + qsizetype(first), documents.begin() + qsizetype(last)}));
    }
    QCOMPARE(pieces.size(), size_t(3));
    const auto joined = EntrySearchIndex::join(pieces);
    QVERIFY(joined);
    QCOMPARE(joined->size(), whole->size());
    // While a blog is read: the pieces indexed so far, the texts of the
    // others lowered only.
    const auto middle = std::vector<I::Texts>(documents.begin() + I::PieceSize,
                                              documents.begin() + 2 * I::PieceSize);
    const auto mixed = EntrySearchIndex::join(
        {pieces[0], EntrySearchIndex::lower(middle),
         EntrySearchIndex::lower({documents.begin() + 2 * I::PieceSize, documents.end()})});
    QVERIFY(mixed);
    // As a blog is read: its texts lowered a run at a time, joined; each
    // piece made from its documents sharing its runs.
    const auto lowerRuns = [&documents](size_t first, size_t last, size_t run) {
        std::vector<std::shared_ptr<const EntrySearchIndex>> runs;
        for (size_t from = first; from < last; from += run)
            runs.push_back(EntrySearchIndex::lower(
                {documents.begin() + qsizetype(from),
                 documents.begin() + qsizetype(std::min(last, from + run))}));
        return EntrySearchIndex::join(runs);
    };
    const auto fromRuns = lowerRuns(0, documents.size(), I::TextRun);
    QVERIFY(fromRuns);
    std::vector<std::shared_ptr<const EntrySearchIndex>> piecesOfRuns;
    for (size_t first = 0; first < documents.size(); first += I::PieceSize) {
        const size_t last = std::min(documents.size(), first + I::PieceSize);
        // The second piece's texts in runs of another length: made anew.
        const size_t run = first == I::PieceSize ? 128 : I::TextRun;
        piecesOfRuns.push_back(EntrySearchIndex::build(
            {documents.begin() + qsizetype(first), documents.begin() + qsizetype(last)},
            *lowerRuns(first, last, run)));
    }
    const auto sharing = EntrySearchIndex::join(piecesOfRuns);
    QVERIFY(sharing);
    // A piece whose documents end inside a word of the sets does not join.
    QVERIFY(!EntrySearchIndex::join({EntrySearchIndex::build({documents.front()}), whole}));
    const int all = I::Title | I::Body | I::Extended | I::Summary | I::Keywords;
    // Every third document, across the parts' bounds.
    I::DocumentSet within(whole->all().size(), 0);
    for (int d = 0; d < whole->size(); d += 3)
        within[size_t(d) >> 6] |= quint64(1) << (d & 63);
    for (const auto& index : {whole, joined, mixed, fromRuns, sharing}) {
        for (const char* text : {"herons", "walk gar", "post 1", "post 11999", "post 4096", "é",
                                 "en c", "xyz", "r", "er"}) {
            const QString needle = QString::fromUtf8(text);
            QCOMPARE(listed(index->find(needle, all, index->all()), index->size()),
                     scan(documents, needle, all));
            QCOMPARE(listed(index->find(needle, all, within), index->size()),
                     scan(documents, needle, all, &within));
        }
    }
}

QTEST_APPLESS_MAIN(tst_EntrySearchIndex)
#include "tst_entrysearchindex.moc"
