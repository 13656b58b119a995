#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The root list of a keyed archive read in parts: its length, and a range of
// its elements read as KeyedUnarchiver::unarchivePlain reads them, so that
// several threads may each read a part of one archive at once.
class KeyedArchiveRootList {
public:
    // The list's length; -1 when the root is no list or cannot be found
    // (KeyedUnarchiver::unarchivePlain then says why).
    static qsizetype size(const QVariant& archive);
    // Elements [first, first + count) of the list (an element left out stays
    // as an invalid QVariant).
    static QVariantList elements(const QVariant& archive, qsizetype first, qsizetype count,
                                 QString* error = nullptr, QStringList* warnings = nullptr,
                                 int* droppedRecords = nullptr);

private:
    // The member references of the root list; null when the root is no list.
    static const QVariantList* members(const QVariantMap& archive, const QVariantList& objects);
};
