#pragma once

#include "Archivable.h"
#include "PlistUid.h"

#include <Color.h>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

// Reads keyed archives in the NSKeyedArchiver layout into QVariant trees:
// strings (inline or NSMutableString's "NS.string"), numbers, data, dates
// ("NS.time"), arrays, sets, dictionaries, colours (RGB, white and catalog
// forms) and records of registered classes (ArchivableRef). An object of a
// class nobody registered decodes as an invalid QVariant, with a warning.
// Every reference is range-checked; cycles, absurd nesting and shared
// references that expand into millions of values are errors.
class KeyedUnarchiver {
public:
    static constexpr int MaxDepth = 256;
    // Values and collections referenced from several places are copied into
    // each: a few objects can stand for billions of values.
    static constexpr qint64 MaxExpandedNodes = 1'000'000;

    // The root object; an invalid QVariant with *error set on failure. A
    // root that is itself an unknown class (or $null) is not a failure:
    // check *error, not the result, to tell the two apart. *droppedRecords
    // counts the records left out at any depth (of an unknown class, or not of
    // the kind their key or list holds): a file that lost one must not be
    // written back as if it had not.
    static QVariant unarchive(const QByteArray& bytes, QString* error = nullptr,
                              QStringList* warnings = nullptr, int* droppedRecords = nullptr);
    static QVariant unarchiveTree(const QVariant& archive, QString* error = nullptr,
                                  QStringList* warnings = nullptr, int* droppedRecords = nullptr);
    static QVariant unarchiveFile(const QString& path, QString* error = nullptr,
                                  QStringList* warnings = nullptr, int* droppedRecords = nullptr);

    // A record read but not built: its class and its keys as plain values, in
    // which records stand as PlainRecordRef again. A worker thread reads an
    // archive this way (unarchivePlain) and the thread that owns the records
    // builds them (buildRecord), one at a time. Classes are checked against the
    // registry when read, so a record of an unknown class is left out then.
    struct PlainRecord {
        QString className;
        // The fields in the order the archive lists them, one allocation a
        // record: the reading threads make tens of thousands.
        using Field = std::pair<QString, QVariant>;
        std::vector<Field> fields;
        // The fields by the hash of their keys in an open-addressed table
        // (a power of two long, at most half full; a hash of 0 marks a free
        // slot) of their places in `fields`, made by the reading thread once
        // the fields are in (indexKeys): the building thread asks for every key
        // a record knows, most of them missing, and one probe costs it less
        // than a search.
        std::vector<std::pair<size_t, qsizetype>> byHash;
        qsizetype indexed = -1; // the fields there were when indexed

        void indexKeys();
        // The field of that key; null when there is none.
        const Field* find(QStringView key) const;
    };
    using PlainRecordRef = std::shared_ptr<const PlainRecord>;
    static QVariant unarchivePlain(const QVariant& archive, QString* error = nullptr,
                                   QStringList* warnings = nullptr, int* droppedRecords = nullptr);
    // The root list read in parts, so that several threads may each read a
    // part of one archive at once. Its length: -1 when the root is no list or
    // cannot be found (unarchivePlain then says why).
    static qsizetype rootListSize(const QVariant& archive);
    // Elements [first, first + count) of the root list, read as unarchivePlain
    // reads them (an element left out stays as an invalid QVariant).
    static QVariantList unarchivePlainRootElements(const QVariant& archive, qsizetype first,
                                                   qsizetype count, QString* error = nullptr,
                                                   QStringList* warnings = nullptr,
                                                   int* droppedRecords = nullptr);
    // Several ranges (first, count) of the root list read in turn by one
    // reading, so that what they share is decoded once: `each` takes each
    // range's elements, with the range's index, as soon as they are read. The
    // reading stops at the first damage: false, with *error.
    static bool unarchivePlainRootRanges(const QVariant& archive,
                                         std::span<const std::pair<qsizetype, qsizetype>> ranges,
                                         const std::function<void(size_t, QVariantList)>& each,
                                         QString* error = nullptr, QStringList* warnings = nullptr,
                                         int* droppedRecords = nullptr);
    // The record, built through its class's initWithCoder; null when its class
    // is unknown or its keys are damaged (*error says why).
    static ArchivableRef buildRecord(const PlainRecordRef& plain, QString* error = nullptr,
                                     QStringList* warnings = nullptr);

    // The records of the root array that are of class T; other elements are
    // skipped with a warning (and counted in *dropped). Fails when the root is
    // not an array.
    template <class T>
    static std::optional<QList<std::shared_ptr<T>>>
    recordsIn(const QVariant& root, QString* error = nullptr, QStringList* warnings = nullptr,
              int* dropped = nullptr)
    {
        if (root.metaType().id() != QMetaType::QVariantList) {
            if (error)
                *error = QStringLiteral("The archive does not hold a list.");
            return std::nullopt;
        }
        return castList<T>(root.toList(), warnings, dropped);
    }

    // For initWithCoder(): the keys of the record being read.
    bool containsKey(const QString& key) const;
    QStringList keys() const;

    // For initWithCoder() of a class that knows many more keys than a record
    // holds: goes once through the record's own keys, each given its place
    // among `places` by `placeOf` (-1 for a key the class does not read, as
    // the archive's own "$" keys must be), then
    // calls `each(place, key)` for the places held, in increasing order. During
    // each call the decoders find that key at once.
    template <class PlaceOf, class Each> void readKeys(int places, PlaceOf&& placeOf, Each&& each)
    {
        const void* object = currentObject();
        if (!object || places <= 0)
            return;
        QVarLengthArray<std::pair<const QString*, const QVariant*>, 64> at(places);
        std::fill(at.begin(), at.end(), std::pair<const QString*, const QVariant*>{});
        const auto note = [&](const QString& key, const QVariant& value) {
            const int place = placeOf(key);
            if (place >= 0 && place < places)
                at[place] = {&key, &value};
        };
        if (currentPlain_) {
            for (const auto& [key, value] : currentPlain_->fields)
                note(key, value);
        } else {
            for (auto it = current_->cbegin(); it != current_->cend(); ++it)
                note(it.key(), it.value());
        }
        for (int place = 0; place < places && !failed(); ++place) {
            if (!at[place].first)
                continue;
            lastObject_ = object;
            lastKey_ = at[place].first;
            lastValue_ = at[place].second;
            each(place, *at[place].first);
        }
    }

    // The decoded value of a key; invalid when the key is missing, $null or
    // of an unknown class. Plain values stored without a reference come
    // back as they are.
    QVariant decodeObject(const QString& key);

    // Typed reads: a missing key gives the fallback silently, a value of
    // another type gives the fallback with a warning.
    QString decodeString(const QString& key, const QString& fallback = {});
    qint64 decodeInt(const QString& key, qint64 fallback = 0);
    double decodeDouble(const QString& key, double fallback = 0.0);
    bool decodeBool(const QString& key, bool fallback = false);
    QDateTime decodeDate(const QString& key);
    QByteArray decodeData(const QString& key);
    std::optional<rv::Color> decodeColor(const QString& key);
    QVariantList decodeList(const QString& key);
    QVariantMap decodeMap(const QString& key);

    template <class T> std::shared_ptr<T> decodeRecord(const QString& key)
    {
        const QVariant value = decodeObject(key);
        if (!value.isValid())
            return nullptr;
        auto record = std::dynamic_pointer_cast<T>(value.value<ArchivableRef>());
        if (!record)
            dropRecord(QStringLiteral("the key \"%1\" does not hold the expected record").arg(key));
        return record;
    }

    template <class T> QList<std::shared_ptr<T>> decodeRecords(const QString& key)
    {
        const QVariant value = decodeObject(key);
        if (!value.isValid())
            return {};
        // Whatever the key held is lost with it, so the file must not be written
        // over as if it had held nothing.
        if (value.metaType().id() != QMetaType::QVariantList) {
            dropRecord(QStringLiteral("the key \"%1\" does not hold a list").arg(key));
            return {};
        }
        return castList<T>(value.toList(), &warnings_, &dropped_);
    }

    void warn(const QString& text);
    // A warning about a record that is left out.
    void dropRecord(const QString& text);
    void fail(const QString& reason);
    bool failed() const { return !error_.isEmpty(); }

private:
    KeyedUnarchiver() = default;

    // The member references of the root list; null when the root is no list.
    static const QVariantList* rootListMembers(const QVariantMap& archive,
                                               const QVariantList& objects);

    static QVariant unarchiveTreeAs(bool plain, const QVariant& archive, QString* error,
                                    QStringList* warnings, int* droppedRecords);
    ArchivableRef build(const PlainRecord& plain);
    QVariant materialize(const QVariant& value);

    template <class T>
    static QList<std::shared_ptr<T>> castList(const QVariantList& list, QStringList* warnings,
                                              int* dropped)
    {
        QList<std::shared_ptr<T>> records;
        for (const QVariant& item : list) {
            auto record = std::dynamic_pointer_cast<T>(item.value<ArchivableRef>());
            if (record) {
                records.append(std::move(record));
                continue;
            }
            if (warnings)
                warnings->append(
                    QStringLiteral("A list element of an unexpected kind was skipped."));
            if (dropped)
                ++*dropped;
        }
        return records;
    }

    enum class State : unsigned char { Pending, InProgress, Done };

    bool load(const QVariant& archive);
    // Hands out the reading's warnings and dropped records and logs the
    // warnings; false, with the damage in *error, when the reading failed.
    bool report(QString* error, QStringList* warnings, int* droppedRecords) const;
    QVariant decodeReference(const QVariant& reference, int depth);
    QVariant decodeAt(quint64 uid, int depth);
    QVariant decodeClassed(const QVariantMap& object, int depth);
    QVariant decodeCollection(const QString& className, const QVariantMap& object, int depth);
    QVariant decodeDictionary(const QVariantMap& object, int depth);
    QVariant decodeColorObject(const QVariantMap& object, int depth);
    enum class ClassKind : unsigned char {
        String,
        Data,
        Date,
        Collection,
        Dictionary,
        Null,
        Color,
        Record
    };
    struct ClassEntry {
        QString name;
        ClassKind kind = ClassKind::Record;
        bool registered = false; // a record class the registry knows
    };
    // The class at that reference, looked at once; null (failed) when malformed.
    const ClassEntry* classAt(quint64 classUid);
    QVariant decodeRecordObject(const ClassEntry& entry, const QVariantMap& object, int depth);
    // The value stored under `key` in the current object, decoded.
    QVariant decodeStored(const QVariant& value, const QString& key);
    QVariant typed(const QString& key, QMetaType::Type type, const char* what);
    void countNodes(qint64 count);

    QVariantList objects_;
    std::vector<State> states_;
    std::vector<QVariant> decoded_;
    std::vector<qint64> expanded_; // values a decoded object stands for
    // By the reference of their class description.
    std::unordered_map<quint64, ClassEntry> classes_;
    qint64 nodes_ = 0; // values decoded so far, copies included
    // The object whose keys are read: an archived object, or (when it is
    // one) the plain record being built.
    const QVariantMap* current_ = nullptr;
    const PlainRecord* currentPlain_ = nullptr;
    const void* currentObject() const
    {
        return currentPlain_ ? static_cast<const void*>(currentPlain_) : current_;
    }
    // The value stored under `key` in the current object, or null.
    const QVariant* found(const QString& key) const;
    // The last key found, its value, and in which object.
    mutable const void* lastObject_ = nullptr;
    mutable const QString* lastKey_ = nullptr;
    mutable const QVariant* lastValue_ = nullptr;
    int currentDepth_ = 0;
    // The object a record reads its keys from, entered and left in turn; the
    // last key found is forgotten on each change, since another object may
    // come to lie where a left one was.
    struct Reading {
        const QVariantMap* object;
        int depth;
        const PlainRecord* plain;
    };
    Reading enter(const QVariantMap* object, int depth, const PlainRecord* plain = nullptr);
    void leave(Reading outer);
    QString error_;
    QStringList warnings_;
    int dropped_ = 0;
    bool plain_ = false; // records are read into PlainRecords
    bool built_ = false; // the record read holds plain values, not references
};

Q_DECLARE_METATYPE(KeyedUnarchiver::PlainRecordRef)
