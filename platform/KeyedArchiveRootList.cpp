/*
 * Finds the root NSArray of a keyed archive and decodes chosen ranges of its members. Each call
 * builds its own plain-mode KeyedUnarchiver, so concurrent callers share only the archive they
 * read. size walks the property-list map without decoding anything. elements loads the archive,
 * finds the member references, decodes each at depth 1, and hands the result through the
 * unarchiver's report.
 */
#include "KeyedArchiveRootList.h"

#include "ArchiveValues.h"
#include "KeyedUnarchiver.h"

using namespace archive_values;

namespace {
const QString ClassKey = QStringLiteral("$class");
} // namespace

// The pointer returned points into objects, so it lives only as long as that list.
const QVariantList* KeyedArchiveRootList::members(const QVariantMap& archive,
                                                  const QVariantList& objects)
{
    const QVariant top =
        archive.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root"));
    if (!isUid(top))
        return nullptr;
    const quint64 uid = top.value<PlistUid>().value;
    // Uid 0 is the "$null" slot, never a real root.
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
    // Only these two class names count as a list; a set or a dictionary root gives null.
    if (!isOneOf(name, {"NSArray", "NSMutableArray"}))
        return nullptr;
    const auto found = root->constFind(QStringLiteral("NS.objects"));
    if (found == root->constEnd() || !isType(*found, QMetaType::QVariantList))
        return nullptr;
    return held<QVariantList>(&*found);
}

qsizetype KeyedArchiveRootList::size(const QVariant& archive)
{
    // -1 gives no reason; a caller can learn why from unarchivePlain.
    const QVariantMap* map = held<QVariantMap>(&archive);
    if (!map)
        return -1;
    const auto objects = map->constFind(QStringLiteral("$objects"));
    if (objects == map->constEnd() || !isType(*objects, QMetaType::QVariantList))
        return -1;
    const QVariantList* list = members(*map, *held<QVariantList>(&*objects));
    return list ? list->size() : -1;
}

QVariantList KeyedArchiveRootList::elements(const QVariant& archive, qsizetype first,
                                            qsizetype count, QString* error, QStringList* warnings,
                                            int* droppedRecords)
{
    KeyedUnarchiver unarchiver;
    unarchiver.plain_ = true;
    QVariantList elements;
    if (unarchiver.load(archive)) {
        const QVariantList* list = members(archive.toMap(), unarchiver.objects_);
        // A range past the end gets the same message as a missing root: first 10 with count 5 on a
        // 12-member list fails.
        if (!list || first < 0 || first + count > list->size()) {
            unarchiver.fail(QStringLiteral("the root list is missing"));
        } else {
            elements.reserve(count);
            // Decoding stops at the first failure, and report then makes the whole call return an
            // empty list.
            for (qsizetype i = first; i < first + count && !unarchiver.failed(); ++i)
                elements.append(unarchiver.decodeReference(list->at(i), 1));
        }
    }
    if (!unarchiver.report(error, warnings, droppedRecords))
        return {};
    return elements;
}
