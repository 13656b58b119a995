#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <string>
#include <vector>

// The entries' search texts, lower-cased, with an index of the one, two and
// three letters sequences each field holds, so that a key of the search is
// answered from the few entries that can hold it instead of reading them
// all. The answers are exactly those of a lower-case substring test of each
// field: a search text of up to three letters is answered by the index
// alone, a longer one by testing only the entries that hold all its
// three-letter sequences.
//
// Made once (off the GUI thread) from a snapshot of the texts; read-only
// after, so any thread may ask it. The texts lowered come first and answer
// alone, by reading every one (lower()): a few milliseconds a thousand
// documents, where the sequences take about twenty times longer.
class EntrySearchIndex {
public:
    enum Field {
        Title = 1,
        Body = 2,
        Extended = 4,
        Summary = 8,
        Keywords = 16,
        Tags = 32,
    };
    static constexpr int FieldCount = 6;

    // One entry's texts as the entry holds them; `tags` are the titles of its
    // tags, one to a line.
    struct Texts {
        QString fields[FieldCount];
    };

    // One bit per document, in document order.
    using DocumentSet = std::vector<quint64>;

    static std::shared_ptr<const EntrySearchIndex> build(const std::vector<Texts>& documents);
    // The same, sharing the lowered texts of `lowered` (lower()s of the
    // same documents, joined) instead of making them again.
    static std::shared_ptr<const EntrySearchIndex> build(const std::vector<Texts>& documents,
                                                         const EntrySearchIndex& lowered);
    // The documents' texts lowered, without the index of their sequences:
    // it answers as build() does, reading every candidate's texts.
    static std::shared_ptr<const EntrySearchIndex> lower(const std::vector<Texts>& documents);
    // One index of the documents of `pieces`, one after the other, sharing
    // what they hold; every piece but the last holds a multiple of 64
    // documents (null when one does not).
    static std::shared_ptr<const EntrySearchIndex>
    join(const std::vector<std::shared_ptr<const EntrySearchIndex>>& pieces);
    // The documents a piece of join() holds best: one chunk's.
    static constexpr int PieceSize = 4096;
    // The documents whose lowered texts are held together: an index of
    // pieces of a multiple of this many documents, made from the texts of
    // join()ed lower()s of as many, shares their texts.
    static constexpr int TextRun = 256;

    int size() const { return m_count; }

    // Every document, as a set.
    DocumentSet all() const;
    // The documents among `candidates` one of whose `fields` (Field bits)
    // holds `needle` (lower-cased already).
    DocumentSet find(const QString& needle, int fields, const DocumentSet& candidates) const;

    static bool contains(const DocumentSet& set, int document)
    {
        return (set[size_t(document) >> 6] >> (document & 63)) & 1;
    }

private:
    // The groups of fields with an index of their own: the search modes take
    // whole groups, so a short search text needs no test of the texts.
    enum Group { TitleGroup, TextGroup, KeywordGroup, TagGroup, GroupCount };
    static int groupOf(int field);

    // The documents of a chunk, a multiple of 64 so that each chunk has
    // words of the document sets of its own.
    static constexpr int ChunkSize = PieceSize;

    struct Postings {
        std::vector<quint32> documents; // sorted, of the chunk; empty when `bits` is used
        DocumentSet bits;               // for sequences most of the chunk's documents hold
    };

    // The lower-cased texts of a run of TextRun documents (fewer at the
    // end) in UTF-8, one after the other, each closed by a zero byte; each
    // document's fields start at
    // starts[(document - the run's first) * (FieldCount + 1) + field].
    struct LoweredTexts {
        std::string text;
        std::vector<quint32> starts;

        void reserveFor(const std::vector<Texts>& documents, int first, int count);
        // The next field of the document being added, lower-cased already.
        void addField(const QString& lowered);
        void endDocument() { starts.push_back(quint32(text.size())); }
    };
    // A run of documents indexed on its own, made by one thread in its final
    // form: nothing is joined or merged after, so making the index holds
    // little beyond what it keeps.
    struct Chunk {
        int count = 0;
        // One a run of TextRun documents.
        std::vector<std::shared_ptr<const LoweredTexts>> lowered;
        // Without the sequences every candidate is read.
        bool indexed = false;
        QHash<quint64, Postings> postings[GroupCount];
    };

    static std::shared_ptr<const LoweredTexts> lowerRun(const std::vector<Texts>& documents,
                                                        int first, int count);
    static void buildChunk(const std::vector<Texts>& documents, int first, Chunk& chunk);
    // The chunks of `documents`, each made by `make` on a few threads.
    template <typename Make>
    static std::shared_ptr<const EntrySearchIndex> chunked(const std::vector<Texts>& documents,
                                                           const Make& make);
    // Keeps in `words` (the chunk's words of a set) the documents one of
    // whose `fields` holds the needle (UTF-8), of words [from, to) only.
    static void verify(const Chunk& chunk, quint64* words, size_t from, size_t to,
                       const QByteArray& needle, int fields);

    int m_count = 0;
    // Shared with the indexes joined of them; each chunk's first document.
    std::vector<std::shared_ptr<const Chunk>> m_chunks;
    std::vector<int> m_firsts;
};
