#include "EntryComparison.h"

#include "Category.h"
#include "Entry.h"
#include "Ping.h"
#include "StringExtensions.h"

namespace {

using StoredValue::isNil;

bool categoriesMatch(const CategoryList& left, const CategoryList& right)
{
    if (left.size() != right.size())
        return false;
    for (qsizetype i = 0; i < left.size(); ++i) {
        const Category& a = *left[i];
        const Category& b = *right[i];
        if (a.title() != b.title() || a.isChecked() != b.isChecked() ||
            a.isPrimary() != b.isPrimary() || a.isTag() != b.isTag() ||
            a.isCategory() != b.isCategory())
            return false;
    }
    return true;
}

// "Different only when both are set and unequal".
bool bothSetAndDiffer(const QVariant& left, const QVariant& right)
{
    return !isNil(left) && !isNil(right) && left != right;
}

bool bothSetAndDifferInSize(const std::optional<QVariantList>& left,
                            const std::optional<QVariantList>& right)
{
    return left && right && left->size() != right->size();
}

} // namespace

bool EntryComparison::differs(const Entry& entry, const Entry& saved)
{
    if (!rv::isEqualToTrimmed(entry.title(), saved.title()) ||
        !rv::isEqualToTrimmed(entry.body(), saved.body()) ||
        !rv::isEqualToTrimmed(entry.extended(), saved.extended()) ||
        !rv::isEqualToTrimmed(entry.summary(), saved.summary()))
        return true;
    if (entry.keywords() != saved.keywords())
        return true;
    if (entry.entryDate() != saved.entryDate())
        return true;
    if (bothSetAndDiffer(entry.commentOption(), saved.commentOption()) ||
        bothSetAndDiffer(entry.trackbackOption(), saved.trackbackOption()))
        return true;
    if (!entry.storedFormat().isNull() && !saved.storedFormat().isNull() &&
        entry.storedFormat() != saved.storedFormat())
        return true;
    const std::optional<CategoryList> categories = entry.categories();
    const std::optional<CategoryList> savedCategories = saved.categories();
    if (categories.has_value() != savedCategories.has_value())
        return true;
    if (categories && !categoriesMatch(*categories, *savedCategories))
        return true;
    if (entry.attachments().value_or(QStringList()) != saved.attachments().value_or(QStringList()))
        return true;
    // Trackback addresses and the draft switch are set only in the editor, so
    // an edit of either alone must not be dropped on close. "Being deleted"
    // marks a deletion under way, not an edit.
    if (Ping::addressesOf(entry.pingUris()) != Ping::addressesOf(saved.pingUris()) ||
        (entry.flag() & ~Entry::BeingDeleted) != (saved.flag() & ~Entry::BeingDeleted))
        return true;
    if (bothSetAndDifferInSize(entry.events(), saved.events()) ||
        bothSetAndDifferInSize(entry.reviews(), saved.reviews()))
        return true;
    const std::optional<QVariantMap>& settings = entry.storedPluginSettings();
    const std::optional<QVariantMap>& savedSettings = saved.storedPluginSettings();
    if (settings && (!savedSettings || *settings != *savedSettings))
        return true;
    return false;
}
