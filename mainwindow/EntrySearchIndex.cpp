#include "EntrySearchIndex.h"

#include "ParallelRuns.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <thread>

namespace {

constexpr int fieldsOf[] = {
    EntrySearchIndex::Title,
    EntrySearchIndex::Body | EntrySearchIndex::Extended | EntrySearchIndex::Summary,
    EntrySearchIndex::Keywords,
    EntrySearchIndex::Tags,
};

// A sequence of one to three UTF-16 code units and its length, as one key.
quint64 keyOf(const QChar* at, int length)
{
    quint64 key = quint64(length) << 48;
    for (int i = 0; i < length; ++i)
        key |= quint64(at[i].unicode()) << (32 - 16 * i);
    return key;
}

void collectKeys(const QString& text, std::vector<quint64>& keys)
{
    const QChar* at = text.constData();
    const int size = int(text.size());
    for (int i = 0; i < size; ++i) {
        keys.push_back(keyOf(at + i, 1));
        if (i + 1 < size)
            keys.push_back(keyOf(at + i, 2));
        if (i + 2 < size)
            keys.push_back(keyOf(at + i, 3));
    }
}

} // namespace

int EntrySearchIndex::groupOf(int field)
{
    for (int group = 0; group < GroupCount; ++group) {
        if (fieldsOf[group] & field)
            return group;
    }
    return TextGroup;
}

void EntrySearchIndex::LoweredTexts::reserveFor(const std::vector<Texts>& documents, int first,
                                                int count)
{
    size_t letters = 0;
    for (int document = first; document < first + count; ++document) {
        for (const QString& field : documents[size_t(document)].fields)
            letters += size_t(field.size()) + 1;
    }
    text.reserve(letters);
    starts.reserve(size_t(count) * (FieldCount + 1));
}

void EntrySearchIndex::LoweredTexts::addField(const QString& lowered)
{
    starts.push_back(quint32(text.size()));
    const QByteArray utf8 = lowered.toUtf8();
    text.append(utf8.constData(), size_t(utf8.size()));
    text += '\0';
}

std::shared_ptr<const EntrySearchIndex::LoweredTexts>
EntrySearchIndex::lowerRun(const std::vector<Texts>& documents, int first, int count)
{
    auto lowered = std::make_shared<LoweredTexts>();
    lowered->reserveFor(documents, first, count);
    for (int document = first; document < first + count; ++document) {
        ParallelRuns::stepAside();
        for (const QString& field : documents[size_t(document)].fields)
            lowered->addField(field.toLower());
        lowered->endDocument();
    }
    lowered->text.shrink_to_fit();
    return lowered;
}

void EntrySearchIndex::buildChunk(const std::vector<Texts>& documents, int first, Chunk& chunk)
{
    const int last = first + chunk.count;
    // The texts are lowered once, for the sequences and the texts alike,
    // unless they were lowered before.
    const bool lowers = chunk.lowered.empty();
    std::shared_ptr<LoweredTexts> lowering;
    chunk.indexed = true;
    QHash<quint64, std::vector<quint32>> lists[GroupCount];
    // The sequences a field holds are told apart in a table stamped per
    // field, of the slots the field needs only: a slot of another stamp is
    // free, so the table is never cleared, and a short field's slots stay in
    // the nearest cache. A very long text is sorted instead.
    constexpr size_t tableSize = 1 << 16;
    struct Seen {
        quint64 key = 0;
        quint32 stamp = 0;
    };
    std::vector<Seen> seen(tableSize);
    quint32 stamp = 0;
    std::vector<quint64> keys;
    for (int document = first; document < last; ++document) {
        ParallelRuns::stepAside();
        const quint32 local = quint32(document - first);
        if (lowers && local % TextRun == 0) {
            lowering = std::make_shared<LoweredTexts>();
            lowering->reserveFor(documents, document, std::min(TextRun, last - document));
        }
        for (int field = 0; field < FieldCount; ++field) {
            const QString lowered = documents[size_t(document)].fields[field].toLower();
            if (lowering)
                lowering->addField(lowered);
            keys.clear();
            collectKeys(lowered, keys);
            auto& groupLists = lists[groupOf(1 << field)];
            if (keys.size() * 2 > tableSize) {
                std::sort(keys.begin(), keys.end());
                keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            } else {
                // A new stamp for each field: the lists take a document once
                // however many of a group's fields hold the sequence.
                if (++stamp == 0) {
                    std::fill(seen.begin(), seen.end(), Seen{});
                    stamp = 1;
                }
                // At most half the slots taken.
                const int bits =
                    std::max(6, int(std::bit_width(std::max<size_t>(keys.size(), 1) * 2 - 1)));
                const size_t mask = (size_t(1) << bits) - 1;
                size_t kept = 0;
                for (const quint64 key : keys) {
                    size_t slot = (key * 0x9E3779B97F4A7C15ull) >> (64 - bits);
                    while (seen[slot].stamp == stamp && seen[slot].key != key)
                        slot = (slot + 1) & mask;
                    if (seen[slot].stamp == stamp)
                        continue;
                    seen[slot] = {key, stamp};
                    keys[kept++] = key;
                }
                keys.resize(kept);
            }
            for (const quint64 key : keys) {
                std::vector<quint32>& list = groupLists[key];
                if (list.empty() || list.back() != local)
                    list.push_back(local);
            }
        }
        if (lowering) {
            lowering->endDocument();
            if (local % TextRun == TextRun - 1 || document + 1 == last) {
                lowering->text.shrink_to_fit();
                chunk.lowered.push_back(std::move(lowering));
            }
        }
    }
    // Each list in its final form as soon as the chunk is read, while the
    // others are still being made.
    const size_t words = (size_t(chunk.count) + 63) / 64;
    for (int group = 0; group < GroupCount; ++group) {
        chunk.postings[group].reserve(lists[group].size());
        for (auto it = lists[group].begin(); it != lists[group].end(); ++it) {
            ParallelRuns::stepAside();
            Postings postings;
            std::vector<quint32>& held = it.value();
            // A sequence most documents hold is a set of bits: smaller, and
            // intersected a word at a time.
            if (held.size() * 32 > size_t(chunk.count)) {
                postings.bits.assign(words, 0);
                for (const quint32 document : held)
                    postings.bits[document >> 6] |= quint64(1) << (document & 63);
            } else {
                held.shrink_to_fit();
                postings.documents = std::move(held);
            }
            chunk.postings[group].insert(it.key(), std::move(postings));
        }
        lists[group] = {};
    }
}

template <typename Make>
std::shared_ptr<const EntrySearchIndex>
EntrySearchIndex::chunked(const std::vector<Texts>& documents, const Make& make)
{
    auto index = std::make_shared<EntrySearchIndex>();
    const int count = int(documents.size());
    index->m_count = count;
    const int chunks = (count + ChunkSize - 1) / ChunkSize;
    std::vector<std::shared_ptr<Chunk>> made(static_cast<size_t>(chunks));
    for (int c = 0; c < chunks; ++c) {
        made[size_t(c)] = std::make_shared<Chunk>();
        made[size_t(c)]->count = std::min(ChunkSize, count - c * ChunkSize);
        index->m_firsts.push_back(c * ChunkSize);
    }
    // A few threads, each taking the next chunk not taken yet: threads of
    // their own, not ParallelRuns' kept ones, as they take the scheduling
    // class of the thread making the index, and a key's loop must never
    // wait behind them.
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int c = next++; c < chunks; c = next++)
            make(c, *made[size_t(c)]);
    };
    const int threads = std::clamp(std::min(chunks, QThread::idealThreadCount()), 1, 4);
    if (threads == 1) {
        work();
    } else {
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(work);
    }
    index->m_chunks.assign(made.begin(), made.end());
    return index;
}

std::shared_ptr<const EntrySearchIndex> EntrySearchIndex::build(const std::vector<Texts>& documents)
{
    return chunked(documents,
                   [&](int c, Chunk& chunk) { buildChunk(documents, c * ChunkSize, chunk); });
}

std::shared_ptr<const EntrySearchIndex> EntrySearchIndex::build(const std::vector<Texts>& documents,
                                                                const EntrySearchIndex& lowered)
{
    // The runs of `lowered` by their first document: a chunk takes them
    // when they are its own runs, one after the other.
    QHash<int, std::shared_ptr<const LoweredTexts>> runs;
    if (lowered.m_count == int(documents.size())) {
        for (size_t c = 0; c < lowered.m_chunks.size(); ++c) {
            const Chunk& chunk = *lowered.m_chunks[c];
            for (size_t run = 0; run < chunk.lowered.size(); ++run)
                runs.insert(lowered.m_firsts[c] + int(run) * TextRun, chunk.lowered[run]);
        }
    }
    return chunked(documents, [&](int c, Chunk& chunk) {
        const int first = c * ChunkSize;
        for (int run = first; run < first + chunk.count; run += TextRun) {
            const auto found = runs.constFind(run);
            if (found == runs.cend() ||
                int(found.value()->starts.size()) !=
                    std::min(TextRun, first + chunk.count - run) * (FieldCount + 1)) {
                chunk.lowered.clear();
                break;
            }
            chunk.lowered.push_back(found.value());
        }
        buildChunk(documents, first, chunk);
    });
}

std::shared_ptr<const EntrySearchIndex> EntrySearchIndex::lower(const std::vector<Texts>& documents)
{
    return chunked(documents, [&](int c, Chunk& chunk) {
        const int first = c * ChunkSize;
        for (int run = first; run < first + chunk.count; run += TextRun)
            chunk.lowered.push_back(
                lowerRun(documents, run, std::min(TextRun, first + chunk.count - run)));
    });
}

std::shared_ptr<const EntrySearchIndex>
EntrySearchIndex::join(const std::vector<std::shared_ptr<const EntrySearchIndex>>& pieces)
{
    auto index = std::make_shared<EntrySearchIndex>();
    for (size_t p = 0; p < pieces.size(); ++p) {
        const EntrySearchIndex& piece = *pieces[p];
        if (p + 1 < pieces.size() && piece.m_count % 64)
            return nullptr;
        for (size_t c = 0; c < piece.m_chunks.size(); ++c) {
            index->m_chunks.push_back(piece.m_chunks[c]);
            index->m_firsts.push_back(index->m_count + piece.m_firsts[c]);
        }
        index->m_count += piece.m_count;
    }
    return index;
}

EntrySearchIndex::DocumentSet EntrySearchIndex::all() const
{
    DocumentSet set((size_t(m_count) + 63) / 64, ~quint64(0));
    if (m_count % 64)
        set.back() = (quint64(1) << (m_count % 64)) - 1;
    return set;
}

namespace {

// Keeps in `set` (a chunk's words) the documents `postings` holds.
template <typename Postings> void intersect(quint64* set, size_t words, const Postings& postings)
{
    if (!postings.bits.empty()) {
        for (size_t i = 0; i < words; ++i)
            set[i] &= postings.bits[i];
        return;
    }
    std::vector<quint64> kept(words, 0);
    for (const quint32 document : postings.documents) {
        const quint64 bit = quint64(1) << (document & 63);
        if (set[document >> 6] & bit)
            kept[document >> 6] |= bit;
    }
    std::copy(kept.begin(), kept.end(), set);
}

} // namespace

EntrySearchIndex::DocumentSet EntrySearchIndex::find(const QString& needle, int fields,
                                                     const DocumentSet& candidates) const
{
    if (needle.isEmpty())
        return candidates;
    const int length = int(needle.size());
    std::vector<quint64> keys;
    if (length <= 3) {
        keys.push_back(keyOf(needle.constData(), length));
    } else {
        for (int i = 0; i + 3 <= length; ++i)
            keys.push_back(keyOf(needle.constData() + i, 3));
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }

    DocumentSet found(candidates.size(), 0);
    bool wholeGroups = true;
    for (int group = 0; group < GroupCount; ++group) {
        if ((fields & fieldsOf[group]) && (fields & fieldsOf[group]) != fieldsOf[group])
            wholeGroups = false;
    }
    // Up to three letters the sequences answer alone; a longer text may be
    // made of sequences held apart from one another, and a chunk without
    // them has every candidate read.
    const bool answered = length <= 3 && wholeGroups;
    std::vector<size_t> toRead;
    std::vector<quint64> set;
    for (size_t c = 0; c < m_chunks.size(); ++c) {
        const Chunk& chunk = *m_chunks[c];
        const size_t from = size_t(m_firsts[c]) / 64;
        const size_t words = (size_t(chunk.count) + 63) / 64;
        if (!answered || !chunk.indexed)
            toRead.push_back(c);
        if (!chunk.indexed) {
            std::copy(candidates.begin() + qsizetype(from),
                      candidates.begin() + qsizetype(from + words),
                      found.begin() + qsizetype(from));
            continue;
        }
        for (int group = 0; group < GroupCount; ++group) {
            if (!(fields & fieldsOf[group]))
                continue;
            set.assign(candidates.begin() + qsizetype(from),
                       candidates.begin() + qsizetype(from + words));
            for (const quint64 key : keys) {
                const auto postings = chunk.postings[group].constFind(key);
                if (postings == chunk.postings[group].cend()) {
                    std::fill(set.begin(), set.end(), 0);
                    break;
                }
                intersect(set.data(), words, *postings);
            }
            for (size_t i = 0; i < words; ++i)
                found[from + i] |= set[i];
        }
    }
    if (toRead.empty())
        return found;
    // The candidates left are read in runs of 1,024 documents, on as many
    // threads as there are runs (up to a core each) while this one waits: the texts of a big blog
    // are mostly out of the caches, so the time is the memory's, shared out.
    constexpr size_t runWords = 1024 / 64;
    std::vector<std::pair<size_t, size_t>> runs; // chunk, first word of the run
    size_t candidatesLeft = 0;
    for (const size_t c : toRead) {
        const size_t from = size_t(m_firsts[c]) / 64;
        const size_t words = (size_t(m_chunks[c]->count) + 63) / 64;
        for (size_t word = 0; word < words; word += runWords)
            runs.emplace_back(c, word);
        for (size_t i = 0; i < words; ++i)
            candidatesLeft += size_t(std::popcount(found[from + i]));
    }
    const QByteArray utf8 = needle.toUtf8();
    const int threads = candidatesLeft < 2048 ? 1 : ParallelRuns::maxThreads();
    ParallelRuns::run(int(runs.size()), threads, [&](int r) {
        const auto [c, word] = runs[size_t(r)];
        const Chunk& chunk = *m_chunks[c];
        const size_t words = (size_t(chunk.count) + 63) / 64;
        verify(chunk, found.data() + size_t(m_firsts[c]) / 64, word,
               std::min(words, word + runWords), utf8, fields);
    });
    return found;
}

namespace {

// Where `needle` (`size` bytes, at least one) first starts in [from, to), or
// null. Sixteen places are tried at once for its first and last bytes, and
// only those that hold both are compared whole: a text of words is read
// about as fast as memory brings it.
const char* findBytes(const char* from, const char* to, const char* needle, size_t size)
{
    const size_t length = size_t(to - from);
    if (length < size)
        return nullptr;
    if (size == 1)
        return static_cast<const char*>(std::memchr(from, needle[0], length));
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[size - 1]);
    size_t at = 0;
    for (; at + size - 1 + 16 <= length; at += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        const __m128i ends =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + size - 1));
        auto mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
        for (; mask; mask &= mask - 1) {
            const char* place = from + at + std::countr_zero(mask);
            if (std::memcmp(place + 1, needle + 1, size - 2) == 0)
                return place;
        }
    }
    for (; at + size <= length; ++at) {
        if (from[at] == needle[0] && std::memcmp(from + at, needle, size) == 0)
            return from + at;
    }
    return nullptr;
#else
    return static_cast<const char*>(::memmem(from, length, needle, size));
#endif
}

} // namespace

void EntrySearchIndex::verify(const Chunk& chunk, quint64* words, size_t from, size_t to,
                              const QByteArray& needle, int fields)
{
    // The fields of a search mode follow one another, each closed by a zero
    // byte that no search text holds: one search covers them all.
    int first = 0;
    while (first < FieldCount && !(fields & (1 << first)))
        ++first;
    int last = first;
    while (last + 1 < FieldCount && (fields & (1 << (last + 1))))
        ++last;
    const bool oneRun = (fields >> (last + 1)) == 0 && !needle.contains('\0');
    const auto holds = [&](int local) {
        const LoweredTexts& lowered = *chunk.lowered[size_t(local / TextRun)];
        const quint32* starts = lowered.starts.data() + size_t(local % TextRun) * (FieldCount + 1);
        const char* text = lowered.text.data();
        for (int field = first; field <= last; ++field) {
            if (!oneRun && !(fields & (1 << field)))
                continue;
            const char* begin = text + starts[field];
            const char* end = text + (oneRun ? starts[last + 1] : starts[field + 1]) - 1;
            if (findBytes(begin, end, needle.constData(), size_t(needle.size())))
                return true;
            if (oneRun)
                return false;
        }
        return false;
    };
    // The texts of a big index do not fit in the caches, and a text is
    // mostly held near its start: each candidate's first lines are asked for
    // a few candidates ahead, so that the memory is read while the others
    // are tested rather than waited for one text at a time.
    std::vector<int> candidates;
    for (size_t word = from; word < to; ++word) {
        for (quint64 bits = words[word]; bits; bits &= bits - 1)
            candidates.push_back(int(word * 64) + std::countr_zero(bits));
    }
    constexpr size_t ahead = 8;
    const auto prefetch = [&](int local) {
        const LoweredTexts& lowered = *chunk.lowered[size_t(local / TextRun)];
        const char* start =
            lowered.text.data() +
            lowered.starts[size_t(local % TextRun) * (FieldCount + 1) + size_t(first)];
        for (int line = 0; line < 4; ++line)
            __builtin_prefetch(start + 64 * line);
    };
    for (size_t i = 0; i < std::min(ahead, candidates.size()); ++i)
        prefetch(candidates[i]);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (i + ahead < candidates.size())
            prefetch(candidates[i + ahead]);
        const int local = candidates[i];
        if (!holds(local))
            words[size_t(local) >> 6] &= ~(quint64(1) << (local & 63));
    }
}
