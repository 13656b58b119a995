/*
 * Turns an NSKeyedArchiver property list into QVariant values. load checks the top-level map and
 * sizes one state, result and expansion slot per object. decodeReference and decodeAt then follow
 * uids from the root, decoding each object once, refusing cycles and bounding depth and the total
 * expanded size. Classed objects go by their cached class entry to strings, data, dates, lists,
 * dictionaries, colours or records. Records are built through the class registry and
 * initWithCoder, which reads the current object set by enter and leave through found and the
 * decode accessors, or in plain mode kept as PlainRecord for buildRecord. fail keeps the first
 * reason, after which every decode returns empty, and report hands warnings, dropped counts and
 * the error to the caller.
 */
#include "KeyedUnarchiver.h"

#include "ArchiveClassRegistry.h"
#include "ArchiveValues.h"
#include "ColorArchiveForm.h"
#include "PlatformLog.h"
#include "PropertyList.h"
#include "ReferenceDate.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

using namespace archive_values;

namespace {

const QString ClassKey = QStringLiteral("$class");

} // namespace

QVariant KeyedUnarchiver::unarchive(const QByteArray& bytes, QString* error, QStringList* warnings,
                                    int* droppedRecords)
{
    QString problem;
    const QVariant archive = PropertyList::read(bytes, &problem);
    // A parse failure passes the parser's own message on, without the "damaged" wording report
    // adds.
    if (!archive.isValid()) {
        if (error)
            *error = problem;
        return {};
    }
    return unarchiveTree(archive, error, warnings, droppedRecords);
}

QVariant KeyedUnarchiver::unarchiveFile(const QString& path, QString* error, QStringList* warnings,
                                        int* droppedRecords)
{
    QString problem;
    const QVariant archive = PropertyList::readFile(path, &problem);
    if (!archive.isValid()) {
        if (error)
            *error = problem;
        return {};
    }
    QString archiveProblem;
    QVariant root = unarchiveTree(archive, &archiveProblem, warnings, droppedRecords);
    // The path is added only when decoding failed; on success the caller's error string is left as
    // it was.
    if (!archiveProblem.isEmpty() && error)
        *error = QStringLiteral("The file \"%1\" could not be read. %2").arg(path, archiveProblem);
    return root;
}

QVariant KeyedUnarchiver::unarchiveTree(const QVariant& archive, QString* error,
                                        QStringList* warnings, int* droppedRecords)
{
    return unarchiveTreeAs(false, archive, error, warnings, droppedRecords);
}

QVariant KeyedUnarchiver::unarchivePlain(const QVariant& archive, QString* error,
                                         QStringList* warnings, int* droppedRecords)
{
    return unarchiveTreeAs(true, archive, error, warnings, droppedRecords);
}

// plain selects PlainRecord values instead of built records; everything else is shared by both
// entry points.
QVariant KeyedUnarchiver::unarchiveTreeAs(bool plain, const QVariant& archive, QString* error,
                                          QStringList* warnings, int* droppedRecords)
{
    KeyedUnarchiver unarchiver;
    unarchiver.plain_ = plain;
    QVariant root;
    if (unarchiver.load(archive)) {
        const QVariant top =
            archive.toMap().value(QStringLiteral("$top")).toMap().value(QStringLiteral("root"));
        // load has already checked that the root is a uid, so a missing root never reaches here.
        root = unarchiver.decodeReference(top, 0);
    }
    if (!unarchiver.report(error, warnings, droppedRecords))
        return {};
    return root;
}

const QVariantList* KeyedUnarchiver::rootListMembers(const QVariantMap& archive,
                                                     const QVariantList& objects)
{
    const QVariant top =
        archive.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root"));
    if (!isUid(top))
        return nullptr;
    const quint64 uid = top.value<PlistUid>().value;
    // Uid 0 is the "$null" placeholder, so it cannot be the root list.
    if (uid == 0 || uid >= quint64(objects.size()) ||
        !isType(objects[qsizetype(uid)], QMetaType::QVariantMap))
        return nullptr;
    const QVariantMap* root = held<QVariantMap>(&objects[qsizetype(uid)]);
    const QVariant classRef = root ? root->value(ClassKey) : QVariant();
    if (!isUid(classRef))
        return nullptr;
    const quint64 classUid = classRef.value<PlistUid>().value;
    if (classUid == 0 || classUid >= quint64(objects.size()))
        return nullptr;
    const QString name =
        objects[qsizetype(classUid)].toMap().value(QStringLiteral("$classname")).toString();
    if (!isOneOf(name, {"NSArray", "NSMutableArray"}))
        return nullptr;
    const auto found = root->constFind(QStringLiteral("NS.objects"));
    if (found == root->constEnd() || !isType(*found, QMetaType::QVariantList))
        return nullptr;
    // The pointer returned points into objects, which the caller must keep alive while using it.
    return held<QVariantList>(&*found);
}

qsizetype KeyedUnarchiver::rootListSize(const QVariant& archive)
{
    const QVariantMap* map = held<QVariantMap>(&archive);
    if (!map)
        return -1;
    const auto objects = map->constFind(QStringLiteral("$objects"));
    if (objects == map->constEnd() || !isType(*objects, QMetaType::QVariantList))
        return -1;
    const QVariantList* list = rootListMembers(*map, *held<QVariantList>(&*objects));
    return list ? list->size() : -1;
}

QVariantList KeyedUnarchiver::unarchivePlainRootElements(const QVariant& archive, qsizetype first,
                                                         qsizetype count, QString* error,
                                                         QStringList* warnings, int* droppedRecords)
{
    QVariantList elements;
    // One range is passed as a span of one element; the callback moves the list out, and on
    // failure elements stays empty.
    const std::pair<qsizetype, qsizetype> range{first, count};
    unarchivePlainRootRanges(
        archive, {&range, 1}, [&](size_t, QVariantList read) { elements = std::move(read); }, error,
        warnings, droppedRecords);
    return elements;
}

// All ranges go through one unarchiver, so an object referenced from several ranges is decoded
// once, and the node limit counts across all ranges. The callback runs only for ranges decoded in
// full; the return value says whether the whole call succeeded. With ranges {0,10} and {10,5} on a
// 12-member list, the first is delivered, then the second fails and stops the loop.
bool KeyedUnarchiver::unarchivePlainRootRanges(
    const QVariant& archive, std::span<const std::pair<qsizetype, qsizetype>> ranges,
    const std::function<void(size_t, QVariantList)>& each, QString* error, QStringList* warnings,
    int* droppedRecords)
{
    KeyedUnarchiver unarchiver;
    unarchiver.plain_ = true;
    if (unarchiver.load(archive)) {
        const QVariantList* list = rootListMembers(archive.toMap(), unarchiver.objects_);
        if (!list)
            unarchiver.fail(QStringLiteral("the root list is missing"));
        for (size_t r = 0; r < ranges.size() && !unarchiver.failed(); ++r) {
            const auto [first, count] = ranges[r];
            if (first < 0 || count < 0 || first + count > list->size()) {
                unarchiver.fail(QStringLiteral("the root list is missing"));
                break;
            }
            QVariantList elements;
            elements.reserve(count);
            for (qsizetype i = first; i < first + count && !unarchiver.failed(); ++i)
                elements.append(unarchiver.decodeReference(list->at(i), 1));
            if (!unarchiver.failed())
                each(r, std::move(elements));
        }
    }
    return unarchiver.report(error, warnings, droppedRecords);
}

// Warnings are logged and passed on even when the archive failed. droppedRecords is added to, not
// set, so the caller must start it at a value.
bool KeyedUnarchiver::report(QString* error, QStringList* warnings, int* droppedRecords) const
{
    if (warnings)
        warnings->append(warnings_);
    if (droppedRecords)
        *droppedRecords += dropped_;
    for (const QString& warning : std::as_const(warnings_))
        qCWarning(lcPlatform).noquote() << "Keyed archive:" << warning;
    if (failed()) {
        if (error)
            *error = QStringLiteral("The archive is damaged: %1.").arg(error_);
        return false;
    }
    if (error)
        error->clear();
    return true;
}

// Each check fails with its own reason and stops at the first problem. The tables are sized only
// after all checks pass, so decodeAt may index them by any uid below objects_.size().
bool KeyedUnarchiver::load(const QVariant& archive)
{
    if (!isType(archive, QMetaType::QVariantMap)) {
        fail(QStringLiteral("it is not a keyed archive"));
        return false;
    }
    const QVariantMap map = archive.toMap();
    // The value must be the string itself; a byte array with the same text fails the type test.
    if (map.value(QStringLiteral("$archiver")).toString() != QLatin1String("NSKeyedArchiver") ||
        !isType(map.value(QStringLiteral("$archiver")), QMetaType::QString)) {
        fail(QStringLiteral("it is not a keyed archive"));
        return false;
    }
    const QVariant objects = map.value(QStringLiteral("$objects"));
    if (!isType(objects, QMetaType::QVariantList) || objects.toList().isEmpty()) {
        fail(QStringLiteral("the object list is missing"));
        return false;
    }
    objects_ = objects.toList();
    // Slot 0 must be "$null" because decodeAt treats uid 0 as nil and never reads it.
    if (objects_.constFirst() != QVariant(QStringLiteral("$null"))) {
        fail(QStringLiteral("the object list does not start with $null"));
        return false;
    }
    const QVariant top = map.value(QStringLiteral("$top"));
    if (!isType(top, QMetaType::QVariantMap) || !isUid(top.toMap().value(QStringLiteral("root")))) {
        fail(QStringLiteral("the root object is missing"));
        return false;
    }
    states_.assign(size_t(objects_.size()), State::Pending);
    decoded_.assign(size_t(objects_.size()), QVariant());
    expanded_.assign(size_t(objects_.size()), 0);
    return true;
}

void KeyedUnarchiver::warn(const QString& text)
{
    warnings_.append(text);
}

void KeyedUnarchiver::dropRecord(const QString& text)
{
    warn(text);
    ++dropped_;
}

// Only the first reason is kept: a failure is usually followed by others it caused.
void KeyedUnarchiver::fail(const QString& reason)
{
    if (error_.isEmpty())
        error_ = reason;
}

QVariant KeyedUnarchiver::decodeReference(const QVariant& reference, int depth)
{
    if (failed())
        return {};
    if (!isUid(reference)) {
        fail(QStringLiteral("an object reference is expected where a %1 stands")
                 .arg(QString::fromLatin1(reference.metaType().name())));
        return {};
    }
    // Reading a uid directly would skip the type check; any other value fails the whole archive.
    return decodeAt(reference.value<PlistUid>().value, depth);
}

QVariant KeyedUnarchiver::decodeAt(quint64 uid, int depth)
{
    // Uid 0 is nil: it gives an invalid QVariant without failing.
    if (failed() || uid == 0)
        return {};
    if (uid >= quint64(objects_.size())) {
        fail(QStringLiteral("the object reference %1 is out of range").arg(uid));
        return {};
    }
    const size_t index = size_t(uid);
    if (states_[index] == State::Done) {
        // A repeated reference copies the whole decoded subtree again, so its full expanded size
        // is counted each time, which bounds archives that share one list thousands of times.
        countNodes(expanded_[index]);
        return failed() ? QVariant() : decoded_[index];
    }
    // InProgress means the object is still being decoded further up, so reaching it again is a
    // cycle.
    if (states_[index] == State::InProgress) {
        fail(QStringLiteral("object %1 refers back to itself").arg(uid));
        return {};
    }
    // Depth is checked only for objects not yet decoded; a finished object costs no recursion.
    if (depth > MaxDepth) {
        fail(QStringLiteral("the objects are nested too deeply"));
        return {};
    }
    states_[index] = State::InProgress;
    // The change in nodes_ while decoding this object gives its expanded size, repeated references
    // inside it included. A list of three new strings adds 1 for each string and 1 for itself, so
    // 4 is stored.
    const qint64 nodesBefore = nodes_;
    const QVariant& object = objects_.at(qsizetype(index));
    QVariant result;
    switch (object.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
        result = object;
        break;
    case QMetaType::QVariantMap:
        // Read in place: a copy of a map shared by every reading thread
        // would make them all count its references.
        result = decodeClassed(*held<QVariantMap>(&object), depth);
        break;
    default:
        fail(QStringLiteral("object %1 is neither a value nor a classed object").arg(uid));
        break;
    }
    countNodes(1);
    // On failure the slot stays InProgress and nothing is cached, but every later decode returns
    // early anyway.
    if (failed())
        return {};
    states_[index] = State::Done;
    decoded_[index] = result;
    // A record is one shared object wherever it is referenced again; a value
    // or collection is copied into every place that references it.
    expanded_[index] =
        result.metaType() == QMetaType::fromType<ArchivableRef>() ? 1 : nodes_ - nodesBefore;
    return result;
}

// Both new objects and repeated references pass through here, so the limit covers the expanded
// result and not just the archive's size.
void KeyedUnarchiver::countNodes(qint64 count)
{
    nodes_ += count;
    if (nodes_ > MaxExpandedNodes)
        fail(QStringLiteral("shared references expand into too many values"));
}

// Each class uid is resolved once and cached with its kind; a bad reference fails and is not
// cached.
const KeyedUnarchiver::ClassEntry* KeyedUnarchiver::classAt(quint64 classUid)
{
    // An archive names a few classes for thousands of objects: each is
    // looked at once.
    if (const auto known = classes_.find(classUid); known != classes_.end())
        return &known->second;
    if (classUid == 0 || classUid >= quint64(objects_.size())) {
        fail(QStringLiteral("the class reference %1 is out of range").arg(classUid));
        return nullptr;
    }
    const QVariant& classInfo = objects_.at(qsizetype(classUid));
    const QVariantMap* info = held<QVariantMap>(&classInfo);
    const QVariant className = info ? info->value(QStringLiteral("$classname")) : QVariant();
    if (!info || !isType(className, QMetaType::QString)) {
        fail(QStringLiteral("a class description is malformed"));
        return nullptr;
    }
    ClassEntry entry;
    entry.name = className.toString();
    const QString& name = entry.name;
    if (isOneOf(name, {"NSString", "NSMutableString"}))
        entry.kind = ClassKind::String;
    else if (isOneOf(name, {"NSData", "NSMutableData"}))
        entry.kind = ClassKind::Data;
    else if (name == QLatin1String("NSDate"))
        entry.kind = ClassKind::Date;
    else if (isOneOf(name, {"NSArray", "NSMutableArray", "NSSet", "NSMutableSet", "NSOrderedSet",
                            "NSMutableOrderedSet"}))
        entry.kind = ClassKind::Collection;
    else if (isOneOf(name, {"NSDictionary", "NSMutableDictionary"}))
        entry.kind = ClassKind::Dictionary;
    else if (name == QLatin1String("NSNull"))
        entry.kind = ClassKind::Null;
    else if (name == QLatin1String("NSColor"))
        entry.kind = ClassKind::Color;
    else
        entry.registered = ArchiveClassRegistry::contains(name);
    // Node-based: the entry stays where it is while others are added.
    return &classes_.emplace(classUid, std::move(entry)).first->second;
}

// A classed object must name its class by uid; the class entry decides how the rest of the map is
// read.
QVariant KeyedUnarchiver::decodeClassed(const QVariantMap& object, int depth)
{
    const QVariant classRef = object.value(ClassKey);
    if (!isUid(classRef)) {
        fail(QStringLiteral("an object has no class"));
        return {};
    }
    const ClassEntry* entry = classAt(classRef.value<PlistUid>().value);
    if (!entry)
        return {};

    switch (entry->kind) {
    case ClassKind::String: {
        const QVariant text = object.value(QStringLiteral("NS.string"));
        // NS.string is preferred; otherwise NS.bytes is read as UTF-8.
        if (isType(text, QMetaType::QString))
            return text;
        const QVariant bytes = object.value(QStringLiteral("NS.bytes"));
        if (isType(bytes, QMetaType::QByteArray))
            return QString::fromUtf8(bytes.toByteArray());
        fail(QStringLiteral("a string object holds no text"));
        return {};
    }
    case ClassKind::Data: {
        const QVariant bytes = object.value(QStringLiteral("NS.data"));
        if (!isType(bytes, QMetaType::QByteArray)) {
            fail(QStringLiteral("a data object holds no bytes"));
            return {};
        }
        return bytes;
    }
    case ClassKind::Date: {
        const QVariant time = object.value(QStringLiteral("NS.time"));
        const bool number = isType(time, QMetaType::Double) || isType(time, QMetaType::LongLong);
        // Only a numeric time is accepted; anything dateFromReferenceSeconds refuses fails the
        // archive.
        const auto date = number ? dateFromReferenceSeconds(time.toDouble()) : std::nullopt;
        if (!date) {
            fail(QStringLiteral("a date object holds no valid time"));
            return {};
        }
        return *date;
    }
    case ClassKind::Collection:
        return decodeCollection(entry->name, object, depth);
    case ClassKind::Dictionary:
        return decodeDictionary(object, depth);
    case ClassKind::Null:
        // NSNull reads as an invalid QVariant, the same as a nil reference.
        return {};
    case ClassKind::Color:
        return decodeColorObject(object, depth);
    case ClassKind::Record:
        break;
    }
    return decodeRecordObject(*entry, object, depth);
}

QVariant KeyedUnarchiver::decodeCollection(const QString& className, const QVariantMap& object,
                                           int depth)
{
    const QVariant members = object.value(QStringLiteral("NS.objects"));
    if (!members.isValid())
        return QVariantList();
    if (!isType(members, QMetaType::QVariantList)) {
        fail(QStringLiteral("the members of an %1 are not a list").arg(className));
        return {};
    }
    QVariantList list;
    const QVariantList refs = members.toList();
    list.reserve(refs.size());
    for (const QVariant& ref : refs) {
        QVariant item = decodeReference(ref, depth + 1);
        // Checked after each member, so one bad member ends the list without decoding the rest.
        if (failed())
            return {};
        list.append(std::move(item));
    }
    return list;
}

// Keys and values are parallel uid lists of equal length; both missing gives an empty map.
QVariant KeyedUnarchiver::decodeDictionary(const QVariantMap& object, int depth)
{
    const QVariant keys = object.value(QStringLiteral("NS.keys"));
    const QVariant values = object.value(QStringLiteral("NS.objects"));
    if (!keys.isValid() && !values.isValid())
        return QVariantMap();
    if (!isType(keys, QMetaType::QVariantList) || !isType(values, QMetaType::QVariantList) ||
        keys.toList().size() != values.toList().size()) {
        fail(QStringLiteral("the keys and values of a dictionary do not match"));
        return {};
    }
    const QVariantList keyRefs = keys.toList();
    const QVariantList valueRefs = values.toList();
    QVariantMap map;
    for (qsizetype i = 0; i < keyRefs.size(); ++i) {
        const QVariant key = decodeReference(keyRefs[i], depth + 1);
        if (failed())
            return {};
        QString name;
        if (isType(key, QMetaType::QString)) {
            name = key.toString();
        } else if (isType(key, QMetaType::LongLong)) {
            // An integer key becomes its decimal text: 7 becomes "7". A repeated key keeps the
            // later value.
            name = QString::number(key.toLongLong());
        } else {
            fail(QStringLiteral("a dictionary key is not a text"));
            return {};
        }
        QVariant value = decodeReference(valueRefs[i], depth + 1);
        if (failed())
            return {};
        map.insert(name, std::move(value));
    }
    return map;
}

// Colour problems only warn and leave the colour out; they never fail the archive, except when a
// referenced component itself fails to decode.
QVariant KeyedUnarchiver::decodeColorObject(const QVariantMap& object, int depth)
{
    // The colour space is a plain integer, or in some archives a reference,
    // as the components may be: only then is the form copied to resolve them.
    static const QString referable[] = {QStringLiteral("NSColorSpace"), QStringLiteral("NSRGB"),
                                        QStringLiteral("NSWhite")};
    std::optional<QVariantMap> resolved;
    for (const QString& key : referable) {
        const auto value = object.constFind(key);
        if (value == object.cend() || !isUid(*value))
            continue;
        if (!resolved)
            resolved = object;
        // The original map is copied only when a uid is found; otherwise the shared map is read in
        // place.
        resolved->insert(key, decodeReference(*value, depth + 1));
    }
    if (failed())
        return {};
    const QVariantMap& form = resolved ? *resolved : object;
    // A catalog colour is taken from its NSColor fallback when that decodes to a colour; otherwise
    // it is left out with a warning naming the colour.
    if (ColorArchiveForm::colorSpace(form) == ColorArchiveForm::Catalog) {
        const QVariant fallback = object.value(QStringLiteral("NSColor"));
        if (isUid(fallback)) {
            const QVariant color = decodeReference(fallback, depth + 1);
            if (color.metaType() == QMetaType::fromType<rv::Color>())
                return color;
        }
        warn(QStringLiteral("the catalog colour \"%1\" has no usable fallback colour")
                 .arg(object.value(QStringLiteral("NSColorName")).toString()));
        return {};
    }
    QString problem;
    const std::optional<rv::Color> color = ColorArchiveForm::decode(form, &problem);
    if (!color) {
        warn(QStringLiteral("a colour was left out: %1").arg(problem));
        return {};
    }
    return QVariant::fromValue(*color);
}

QVariant KeyedUnarchiver::decodeRecordObject(const ClassEntry& entry, const QVariantMap& object,
                                             int depth)
{
    const QString& className = entry.name;
    // In plain mode the record is not created; its fields are decoded now and kept so that
    // buildRecord can create it later, on any thread.
    if (plain_) {
        if (!entry.registered) {
            dropRecord(QStringLiteral("an object of the unknown class \"%1\" was left out")
                           .arg(className));
            return {};
        }
        auto plain = std::make_shared<PlainRecord>();
        plain->className = className;
        plain->fields.reserve(size_t(object.size()));
        // Setting the current object makes decodeStored read nested uids at depth + 1.
        const Reading outer = enter(&object, depth);
        for (auto it = object.cbegin(); it != object.cend() && !failed(); ++it) {
            // Keys starting with '$' belong to the archive format, such as the class, not the
            // record.
            if (it.key().startsWith(QLatin1Char('$')))
                continue;
            QVariant value = decodeStored(it.value(), it.key());
            // A field that decodes to nothing is not stored, so a record sees it as absent.
            if (value.isValid())
                plain->fields.emplace_back(it.key(), std::move(value));
        }
        leave(outer);
        if (failed())
            return {};
        plain->indexKeys();
        return QVariant::fromValue(PlainRecordRef(std::move(plain)));
    }
    // An unknown class drops just this record; the rest of the archive is still read.
    const ArchivableRef record = ArchiveClassRegistry::create(className);
    if (!record) {
        dropRecord(
            QStringLiteral("an object of the unknown class \"%1\" was left out").arg(className));
        return {};
    }
    const Reading outer = enter(&object, depth);
    // initWithCoder reads its fields back through this unarchiver's decode methods while current_
    // points at this object.
    record->initWithCoder(*this);
    leave(outer);
    if (failed())
        return {};
    return QVariant::fromValue(record);
}

// Saves the object being read so that a nested record can restore it when done. Clearing
// lastObject_ keeps found() from answering with a value cached for another object.
KeyedUnarchiver::Reading KeyedUnarchiver::enter(const QVariantMap* object, int depth,
                                                const PlainRecord* plain)
{
    const Reading outer{current_, currentDepth_, currentPlain_};
    current_ = object;
    currentDepth_ = depth;
    currentPlain_ = plain;
    lastObject_ = nullptr;
    return outer;
}

void KeyedUnarchiver::leave(Reading outer)
{
    current_ = outer.object;
    currentDepth_ = outer.depth;
    currentPlain_ = outer.plain;
    lastObject_ = nullptr;
}

namespace {

// Keys are short names that differ in their length or at their ends or
// middle: four characters tell nearly all apart, and a comparison of the
// keys settles the rest.
size_t keyHash(QStringView key)
{
    // Hashes only the length and the first, middle and last characters; equal hashes still need a
    // key comparison in find.
    const qsizetype n = key.size();
    if (n == 0)
        return 0;
    // For "name": length 4, first 'n', middle key[2] 'm', last 'e'.
    return (size_t(n) << 48) ^ (size_t(key[0].unicode()) << 32) ^
           (size_t(key[n / 2].unicode()) << 16) ^ size_t(key[n - 1].unicode());
}

// The slot a hash starts its probe at, in a table of mask + 1 slots.
size_t firstSlot(size_t hash, size_t mask)
{
    // The high bits of the product pick the starting slot, masked to the power-of-two table size.
    return size_t((quint64(hash) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

} // namespace

// The table is a power of two, at least 8 and at least twice the field count, so it is at most
// half full and every probe reaches an empty slot. Five fields give 16 slots. Linear probing
// places a repeated key after its earlier copy, so find returns the first.
void KeyedUnarchiver::PlainRecord::indexKeys()
{
    size_t tableSize = 8;
    while (tableSize < 2 * fields.size())
        tableSize *= 2;
    byHash.assign(tableSize, {0, -1});
    const size_t mask = tableSize - 1;
    for (size_t at = 0; at < fields.size(); ++at) {
        const size_t hash = keyHash(fields[at].first);
        if (hash == 0)
            continue; // the empty key is found by a search
        size_t slot = firstSlot(hash, mask);
        while (byHash[slot].first != 0)
            slot = (slot + 1) & mask;
        byHash[slot] = {hash, qsizetype(at)};
    }
    // Records the field count covered, so find can tell when fields changed after indexing.
    indexed = qsizetype(fields.size());
}

auto KeyedUnarchiver::PlainRecord::find(QStringView key) const -> const Field*
{
    const size_t hash = keyHash(key);
    // Not indexed, or not all of it: a record changed or made by hand.
    if (hash == 0 || indexed != qsizetype(fields.size())) {
        for (const Field& field : fields) {
            if (QStringView(field.first) == key)
                return &field;
        }
        return nullptr;
    }
    const size_t mask = byHash.size() - 1;
    // The probe stops at the first empty slot; a slot with a different hash, or with the same hash
    // but a different key, is passed over.
    for (size_t slot = firstSlot(hash, mask); byHash[slot].first != 0; slot = (slot + 1) & mask) {
        const Field& field = fields[size_t(byHash[slot].second)];
        // An equality test, cheaper than the ordering QString's == asks for.
        if (byHash[slot].first == hash && QStringView(field.first) == key)
            return &field;
    }
    return nullptr;
}

bool KeyedUnarchiver::containsKey(const QString& key) const
{
    return found(key) != nullptr;
}

// Records ask whether they hold a key, then read it: the second look-up of
// the same key in the same object is answered from the first.
const QVariant* KeyedUnarchiver::found(const QString& key) const
{
    const void* object = currentObject();
    if (!object || (!key.isEmpty() && key.front() == u'$'))
        return nullptr;
    // The key readKeys() hands out is the stored key itself.
    if (lastObject_ == object && (lastKey_ == &key || QStringView(*lastKey_) == key))
        return lastValue_;
    const QString* storedKey = nullptr;
    const QVariant* value = nullptr;
    if (currentPlain_) {
        if (const PlainRecord::Field* field = currentPlain_->find(key)) {
            storedKey = &field->first;
            value = &field->second;
        }
    } else if (const auto at = current_->constFind(key); at != current_->cend()) {
        storedKey = &at.key();
        value = &at.value();
    }
    if (!value)
        return nullptr;
    lastObject_ = object;
    lastKey_ = storedKey;
    lastValue_ = value;
    return value;
}

// Keys are listed in stored order without '$' keys; with no current object the list is empty.
QStringList KeyedUnarchiver::keys() const
{
    QStringList names;
    const auto add = [&names](const QString& key) {
        if (!key.startsWith(QLatin1Char('$')))
            names.append(key);
    };
    if (currentPlain_) {
        for (const PlainRecord::Field& field : currentPlain_->fields)
            add(field.first);
    } else if (current_) {
        for (auto it = current_->cbegin(); it != current_->cend(); ++it)
            add(it.key());
    }
    return names;
}

// A separate unarchiver with built_ set turns the stored field values into records instead of
// following uids. A null plain record is reported as an unknown class.
ArchivableRef KeyedUnarchiver::buildRecord(const PlainRecordRef& plain, QString* error,
                                           QStringList* warnings)
{
    KeyedUnarchiver unarchiver;
    unarchiver.built_ = true;
    ArchivableRef record = plain ? unarchiver.build(*plain) : nullptr;
    if (warnings)
        warnings->append(unarchiver.warnings_);
    if (unarchiver.failed() || !record) {
        if (error)
            *error = unarchiver.failed()
                         ? QStringLiteral("The archive is damaged: %1.").arg(unarchiver.error_)
                         : QStringLiteral("A record of an unknown class was left out.");
        return nullptr;
    }
    if (error)
        error->clear();
    return record;
}

ArchivableRef KeyedUnarchiver::build(const PlainRecord& plain)
{
    ArchivableRef record = ArchiveClassRegistry::create(plain.className);
    if (!record) {
        dropRecord(QStringLiteral("an object of the unknown class \"%1\" was left out")
                       .arg(plain.className));
        return nullptr;
    }
    // A null map with plain set makes found() read the PlainRecord fields.
    const Reading outer = enter(nullptr, currentDepth_, &plain);
    record->initWithCoder(*this);
    leave(outer);
    return failed() ? nullptr : record;
}

// Builds every PlainRecordRef nested in lists and maps; a record that cannot be built becomes an
// invalid QVariant in its place.
QVariant KeyedUnarchiver::materialize(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<PlainRecordRef>()) {
        const PlainRecordRef plain = value.value<PlainRecordRef>();
        ArchivableRef record = plain ? build(*plain) : nullptr;
        return record ? QVariant::fromValue(record) : QVariant();
    }
    if (isType(value, QMetaType::QVariantList)) {
        QVariantList list = value.toList();
        for (QVariant& item : list)
            item = materialize(item);
        return list;
    }
    if (isType(value, QMetaType::QVariantMap)) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = materialize(it.value());
        return map;
    }
    return value;
}

// A missing key gives an invalid QVariant with no warning.
QVariant KeyedUnarchiver::decodeObject(const QString& key)
{
    if (failed())
        return {};
    const QVariant* stored = found(key);
    return stored ? decodeStored(*stored, key) : QVariant();
}

QVariant KeyedUnarchiver::decodeStored(const QVariant& value, const QString& key)
{
    if (failed())
        return {};
    // Values in a built record are already decoded; only nested plain records still need building.
    if (built_)
        return materialize(value);
    // A uid is read one level below the current object.
    if (isUid(value))
        return decodeAt(value.value<PlistUid>().value, currentDepth_ + 1);
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    // Any other inline type, a date or a list for example, is skipped with a warning.
    default:
        warn(QStringLiteral("the key \"%1\" holds a value that is not an object").arg(key));
        return {};
    }
}

// Numbers, doubles and bools stand in for one another; a stored 2.0 read with decodeInt gives 2.
// Any other mismatch warns and gives an invalid QVariant, and each caller then returns its
// fallback or an empty value.
QVariant KeyedUnarchiver::typed(const QString& key, QMetaType::Type type, const char* what)
{
    const QVariant value = decodeObject(key);
    if (!value.isValid())
        return {};
    const int actual = value.metaType().id();
    const bool number =
        actual == QMetaType::LongLong || actual == QMetaType::Double || actual == QMetaType::Bool;
    const bool wantsNumber =
        type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::Bool;
    if (actual == type || (number && wantsNumber))
        return value;
    warn(QStringLiteral("the key \"%1\" does not hold %2").arg(key, QLatin1String(what)));
    return {};
}

QString KeyedUnarchiver::decodeString(const QString& key, const QString& fallback)
{
    const QVariant value = typed(key, QMetaType::QString, "a text");
    return value.isValid() ? value.toString() : fallback;
}

qint64 KeyedUnarchiver::decodeInt(const QString& key, qint64 fallback)
{
    const QVariant value = typed(key, QMetaType::LongLong, "a number");
    if (!value.isValid())
        return fallback;
    if (value.metaType().id() == QMetaType::Double) {
        const double number = value.toDouble();
        // NaN, infinities and magnitudes beyond about qint64's range give the fallback; other
        // doubles are cut toward zero, so 3.9 gives 3.
        if (!std::isfinite(number) || std::fabs(number) > 9.2e18)
            return fallback;
        return qint64(number);
    }
    return value.toLongLong();
}

double KeyedUnarchiver::decodeDouble(const QString& key, double fallback)
{
    const QVariant value = typed(key, QMetaType::Double, "a number");
    return value.isValid() ? value.toDouble() : fallback;
}

bool KeyedUnarchiver::decodeBool(const QString& key, bool fallback)
{
    const QVariant value = typed(key, QMetaType::Bool, "a number");
    if (!value.isValid())
        return fallback;
    // Any nonzero number is true; 0.0 and 0 are false.
    return value.metaType().id() == QMetaType::Double ? value.toDouble() != 0.0
                                                      : value.toLongLong() != 0;
}

QDateTime KeyedUnarchiver::decodeDate(const QString& key)
{
    return typed(key, QMetaType::QDateTime, "a date").toDateTime();
}

QByteArray KeyedUnarchiver::decodeData(const QString& key)
{
    return typed(key, QMetaType::QByteArray, "data").toByteArray();
}

// Colours come from decodeColorObject; anything else at the key warns.
std::optional<rv::Color> KeyedUnarchiver::decodeColor(const QString& key)
{
    const QVariant value = decodeObject(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.metaType() != QMetaType::fromType<rv::Color>()) {
        warn(QStringLiteral("the key \"%1\" does not hold a colour").arg(key));
        return std::nullopt;
    }
    return value.value<rv::Color>();
}

QVariantList KeyedUnarchiver::decodeList(const QString& key)
{
    return typed(key, QMetaType::QVariantList, "a list").toList();
}

QVariantMap KeyedUnarchiver::decodeMap(const QString& key)
{
    return typed(key, QMetaType::QVariantMap, "a dictionary").toMap();
}
