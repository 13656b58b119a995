#include "EntrySearchIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

std::shared_ptr<const EntrySearchIndex>
EntrySearchIndex::build(const std::vector<Texts>& documents)
{
    auto index = std::make_shared<EntrySearchIndex>();
    const int count = int(documents.size());
    index->m_count = count;
    index->m_starts.reserve(size_t(count) * (FieldCount + 1));
    QHash<quint64, std::vector<quint32>> lists[GroupCount];
    std::vector<quint64> keys[GroupCount];
    for (int document = 0; document < count; ++document) {
        for (auto& group : keys)
            group.clear();
        for (int field = 0; field < FieldCount; ++field) {
            const QString lowered = documents[size_t(document)].fields[field].toLower();
            index->m_starts.push_back(quint32(index->m_text.size()));
            index->m_text += lowered.toStdString();
            collectKeys(lowered, keys[groupOf(1 << field)]);
        }
        index->m_starts.push_back(quint32(index->m_text.size()));
        for (int group = 0; group < GroupCount; ++group) {
            std::vector<quint64>& held = keys[group];
            std::sort(held.begin(), held.end());
            held.erase(std::unique(held.begin(), held.end()), held.end());
            for (const quint64 key : held)
                lists[group][key].push_back(quint32(document));
        }
    }
    index->m_text.shrink_to_fit();
    const size_t words = (size_t(count) + 63) / 64;
    for (int group = 0; group < GroupCount; ++group) {
        index->m_postings[group].reserve(lists[group].size());
        for (auto it = lists[group].begin(); it != lists[group].end(); ++it) {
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
        lists[group].clear();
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

bool EntrySearchIndex::holds(int document, int fields, const QByteArray& needle) const
{
    const quint32* starts = m_starts.data() + size_t(document) * (FieldCount + 1);
    for (int field = 0; field < FieldCount; ++field) {
        if (!(fields & (1 << field)))
            continue;
        const quint32 from = starts[field], to = starts[field + 1];
        if (to - from >= quint32(needle.size()) &&
            ::memmem(m_text.data() + from, to - from, needle.constData(), size_t(needle.size())))
            return true;
    }
    return false;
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
    const QByteArray bytes = needle.toUtf8();
    for (size_t word = 0; word < found.size(); ++word) {
        for (quint64 bits = found[word]; bits; bits &= bits - 1) {
            const int document = int(word * 64) + std::countr_zero(bits);
            if (!holds(document, fields, bytes))
                found[word] &= ~(quint64(1) << (document & 63));
        }
    }
    return found;
}
