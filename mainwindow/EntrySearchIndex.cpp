#include "EntrySearchIndex.h"

#include <QThread>
#include <algorithm>
#include <bit>
#include <cstring>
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

// The index of a run of documents, made on a thread of its own; the runs'
// parts are joined in order after.
struct EntrySearchIndex::Part {
    int first = 0;
    std::string text;
    std::vector<quint32> starts; // from the start of this part's text
    QHash<quint64, std::vector<quint32>> lists[GroupCount];
};

void EntrySearchIndex::buildPart(const std::vector<Texts>& documents, Part& part, int last)
{
    // The sequences a document holds are told apart in a table stamped per
    // document; a very long text is sorted instead.
    constexpr size_t tableSize = 1 << 16;
    std::vector<quint64> seenKeys(tableSize);
    std::vector<quint32> seenStamps(tableSize, 0);
    quint32 stamp = 0;
    std::vector<quint64> keys;
    for (int document = part.first; document < last; ++document) {
        for (int field = 0; field < FieldCount; ++field) {
            const QString lowered = documents[size_t(document)].fields[field].toLower();
            part.starts.push_back(quint32(part.text.size()));
            part.text += lowered.toStdString();
            part.text += '\0';
            keys.clear();
            collectKeys(lowered, keys);
            auto& lists = part.lists[groupOf(1 << field)];
            if (keys.size() * 2 > tableSize) {
                std::sort(keys.begin(), keys.end());
                keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            } else {
                // A new stamp for each field: the lists take a document once
                // however many of a group's fields hold the sequence.
                if (++stamp == 0) {
                    std::fill(seenStamps.begin(), seenStamps.end(), 0);
                    stamp = 1;
                }
                size_t kept = 0;
                for (const quint64 key : keys) {
                    size_t slot = (key * 0x9E3779B97F4A7C15ull) >> 48;
                    while (seenStamps[slot] == stamp && seenKeys[slot] != key)
                        slot = (slot + 1) & (tableSize - 1);
                    if (seenStamps[slot] == stamp)
                        continue;
                    seenStamps[slot] = stamp;
                    seenKeys[slot] = key;
                    keys[kept++] = key;
                }
                keys.resize(kept);
            }
            for (const quint64 key : keys) {
                std::vector<quint32>& list = lists[key];
                if (list.empty() || list.back() != quint32(document))
                    list.push_back(quint32(document));
            }
        }
        part.starts.push_back(quint32(part.text.size()));
    }
}

std::shared_ptr<const EntrySearchIndex> EntrySearchIndex::build(const std::vector<Texts>& documents)
{
    auto index = std::make_shared<EntrySearchIndex>();
    const int count = int(documents.size());
    index->m_count = count;
    const int threads = std::clamp(count / 2000, 1, std::clamp(QThread::idealThreadCount(), 1, 4));
    std::vector<Part> parts(static_cast<size_t>(threads));
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t) {
            parts[size_t(t)].first = int(qint64(count) * t / threads);
            const int last = int(qint64(count) * (t + 1) / threads);
            workers.emplace_back(
                [&documents, &part = parts[size_t(t)], last] { buildPart(documents, part, last); });
        }
    }

    size_t textSize = 0;
    for (const Part& part : parts)
        textSize += part.text.size();
    index->m_text.reserve(textSize);
    index->m_starts.reserve(size_t(count) * (FieldCount + 1));
    for (Part& part : parts) {
        const quint32 offset = quint32(index->m_text.size());
        index->m_text += part.text;
        part.text = std::string();
        for (const quint32 start : part.starts)
            index->m_starts.push_back(start + offset);
    }
    const size_t words = (size_t(count) + 63) / 64;
    for (int group = 0; group < GroupCount; ++group) {
        QHash<quint64, std::vector<quint32>>& lists = parts.front().lists[group];
        for (size_t p = 1; p < parts.size(); ++p) {
            for (auto it = parts[p].lists[group].begin(); it != parts[p].lists[group].end(); ++it) {
                std::vector<quint32>& list = lists[it.key()];
                list.insert(list.end(), it.value().begin(), it.value().end());
            }
            parts[p].lists[group].clear();
        }
        index->m_postings[group].reserve(lists.size());
        for (auto it = lists.begin(); it != lists.end(); ++it) {
            Postings postings;
            std::vector<quint32>& held = it.value();
            // A sequence most documents hold is a set of bits: smaller, and
            // intersected a word at a time.
            if (held.size() * 32 > size_t(count)) {
                postings.bits.assign(words, 0);
                for (const quint32 document : held)
                    postings.bits[document >> 6] |= quint64(1) << (document & 63);
            } else {
                held.shrink_to_fit();
                postings.documents = std::move(held);
            }
            index->m_postings[group].insert(it.key(), std::move(postings));
        }
        lists.clear();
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

void EntrySearchIndex::intersect(DocumentSet& set, const Postings& postings) const
{
    if (!postings.bits.empty()) {
        for (size_t i = 0; i < set.size(); ++i)
            set[i] &= postings.bits[i];
        return;
    }
    DocumentSet kept(set.size(), 0);
    for (const quint32 document : postings.documents) {
        if (contains(set, int(document)))
            kept[document >> 6] |= quint64(1) << (document & 63);
    }
    set = std::move(kept);
}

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
        if (!(fields & fieldsOf[group]))
            continue;
        if ((fields & fieldsOf[group]) != fieldsOf[group])
            wholeGroups = false;
        DocumentSet set = candidates;
        for (const quint64 key : keys) {
            const auto postings = m_postings[group].constFind(key);
            if (postings == m_postings[group].cend()) {
                std::fill(set.begin(), set.end(), 0);
                break;
            }
            intersect(set, *postings);
        }
        for (size_t i = 0; i < found.size(); ++i)
            found[i] |= set[i];
    }
    // Up to three letters the index answers alone; a longer text may be
    // made of sequences held apart from one another.
    if (length <= 3 && wholeGroups)
        return found;
    verify(found, needle.toUtf8(), fields);
    return found;
}

void EntrySearchIndex::verify(DocumentSet& found, const QByteArray& needle, int fields) const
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
    const auto holds = [&](int document) {
        const quint32* starts = m_starts.data() + size_t(document) * (FieldCount + 1);
        const char* text = m_text.data();
        for (int field = first; field <= last; ++field) {
            if (!oneRun && !(fields & (1 << field)))
                continue;
            const char* from = text + starts[field];
            const char* to = text + (oneRun ? starts[last + 1] : starts[field + 1]) - 1;
            if (to - from >= needle.size() &&
                ::memmem(from, size_t(to - from), needle.constData(), size_t(needle.size())))
                return true;
            if (oneRun)
                return false;
        }
        return false;
    };
    const auto verifyWords = [&](size_t from, size_t to) {
        for (size_t word = from; word < to; ++word) {
            for (quint64 bits = found[word]; bits; bits &= bits - 1) {
                const int document = int(word * 64) + std::countr_zero(bits);
                if (!holds(document))
                    found[word] &= ~(quint64(1) << (document & 63));
            }
        }
    };
    size_t candidates = 0;
    for (const quint64 word : found)
        candidates += size_t(std::popcount(word));
    // Many candidates are tested on a few threads, each on words of its own.
    const int threads = candidates < 4096 ? 1 : std::clamp(QThread::idealThreadCount(), 1, 4);
    if (threads == 1) {
        verifyWords(0, found.size());
        return;
    }
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
        const size_t from = found.size() * size_t(t) / size_t(threads);
        const size_t to = found.size() * size_t(t + 1) / size_t(threads);
        workers.emplace_back([&verifyWords, from, to] { verifyWords(from, to); });
    }
}
