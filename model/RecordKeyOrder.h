#pragma once

#include "KeyedUnarchiver.h"
#include "RecordArchiving.h"
#include "RecordKey.h"

#include <QByteArrayAlgorithms>
#include <QString>
#include <QStringView>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

// The order in which a record class reads its archived keys, over the key
// tables of the class and its bases, each key found by its name once. A
// record is read by going once through the keys it holds (a library's record
// holds about half of the forty-odd its class knows), each set through its
// setter in this order, as asking for every known key in turn would.
template <class Record> class RecordKeyOrder {
public:
    // The archived keys of `table` (of Record or a base), in table order.
    template <class Owner> RecordKeyOrder& add(std::span<const RecordKey<Owner>> table)
    {
        for (const auto& key : table) {
            if (key.forms & InArchive)
                place<Owner>(key);
        }
        return *this;
    }
    // The keys of `table` named in `names`, in that order.
    template <class Owner>
    RecordKeyOrder& add(std::span<const RecordKey<Owner>> table, std::span<const char* const> names)
    {
        for (const char* name : names) {
            for (const auto& key : table) {
                if (qstrcmp(key.name, name) == 0)
                    place<Owner>(key);
            }
        }
        return *this;
    }

    // Sets each key the record being read holds, through its setter.
    void decode(Record& record, KeyedUnarchiver& coder) const
    {
        coder.readKeys(
            int(m_places.size()), [this](const QString& name) { return placeOf(name); },
            [&](int at, const QString& name) {
                const Place& place = m_places[size_t(at)];
                const QVariant value = RecordArchiving::decodeValue(coder, name, place.kind);
                if (value.isValid())
                    place.write(place.key, record, value);
            });
    }

private:
    struct Place {
        QString name;
        StoredKind kind;
        const void* key; // the RecordKey of its owner's table
        void (*write)(const void* key, Record& record, const QVariant& value);
    };

    // Key names differ in their length or in their first, middle or last
    // letter nearly always, and a comparison settles the rest: cheaper than
    // hashing every letter, for the twenty-odd keys of each of thousands of
    // records.
    static size_t nameHash(QStringView name)
    {
        const qsizetype n = name.size();
        if (n == 0)
            return 0;
        return (size_t(n) << 48) ^ (size_t(name[0].unicode()) << 32) ^
               (size_t(name[n / 2].unicode()) << 16) ^ size_t(name[n - 1].unicode());
    }
    size_t firstSlot(size_t hash) const
    {
        return size_t((quint64(hash) * 0x9E3779B97F4A7C15ull) >> 32) & (m_slots.size() - 1);
    }

    int placeOf(QStringView name) const
    {
        const size_t hash = nameHash(name);
        if (hash == 0 || m_slots.empty())
            return -1;
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = firstSlot(hash); m_slots[slot].first != 0; slot = (slot + 1) & mask) {
            if (m_slots[slot].first == hash && m_places[size_t(m_slots[slot].second)].name == name)
                return m_slots[slot].second;
        }
        return -1;
    }

    template <class Owner> void place(const RecordKey<Owner>& key)
    {
        static_assert(std::is_base_of_v<Owner, Record>);
        const QString name = QString::fromLatin1(key.name);
        if (name.isEmpty() || placeOf(name) >= 0)
            return; // read once, at its first place
        m_places.push_back(
            {name, key.kind, &key, [](const void* at, Record& record, const QVariant& v) {
                 static_cast<const RecordKey<Owner>*>(at)->write(record, v);
             }});
        // At most a quarter full, so that a probe mostly ends at its first slot.
        size_t size = 16;
        while (size < 4 * m_places.size())
            size *= 2;
        m_slots.assign(size, {0, -1});
        for (size_t at = 0; at < m_places.size(); ++at) {
            size_t slot = firstSlot(nameHash(m_places[at].name));
            while (m_slots[slot].first != 0)
                slot = (slot + 1) & (size - 1);
            m_slots[slot] = {nameHash(m_places[at].name), int(at)};
        }
    }

    std::vector<Place> m_places;
    std::vector<std::pair<size_t, int>> m_slots; // (hash, place); a hash of 0 is free
};
