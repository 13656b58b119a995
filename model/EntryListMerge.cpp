#include "EntryListMerge.h"

#include "Account.h"
#include "Blog.h"
#include "Category.h"
#include "Entry.h"
#include "EntryContent.h"
#include "EntryListMergeRun.h"
#include "PLUMETPluginProtocol.h"
#include "StringExtensions.h"
#include "UserDefaults.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>

namespace {

QString idText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'f', 0);
    default:
        return {};
    }
}

bool preference(const QString& key)
{
    const QVariant value = UserDefaults::sharedInstance().value(key);
    return !value.isValid() || value.isNull() || UserDefaults::sharedInstance().boolean(key);
}

template <class T> const T& held(const QVariant& value)
{
    return *static_cast<const T*>(value.constData());
}

size_t bytesDigest(QByteArrayView bytes, size_t seed)
{
    return qHashMulti(seed, rv::contentHash64(bytes));
}

size_t textDigest(const QString& text, size_t seed)
{
    return bytesDigest(QByteArrayView(reinterpret_cast<const char*>(text.utf16()),
                                      text.size() * qsizetype(sizeof(char16_t))),
                       seed);
}

// A digest of a server copy, every key and value, with their types. The
// texts are read where the value holds them, without copies, and hashed
// with the fast content hash: a refresh digests every post it lists.
size_t digestOf(const QVariant& value, size_t seed)
{
    seed = qHashMulti(seed, value.typeId());
    switch (value.typeId()) {
    case QMetaType::QString:
        return textDigest(held<QString>(value), seed);
    case QMetaType::QByteArray:
        return bytesDigest(held<QByteArray>(value), seed);
    case QMetaType::QDateTime: {
        // Its fields as they stand: the instant of a local time would ask
        // the system's zone.
        const QDateTime& date = held<QDateTime>(value);
        seed = qHashMulti(seed, date.date().toJulianDay(), date.time().msecsSinceStartOfDay(),
                          int(date.timeSpec()));
        switch (date.timeSpec()) {
        case Qt::OffsetFromUTC:
            return qHashMulti(seed, date.offsetFromUtc());
        case Qt::TimeZone:
            return qHash(date.timeZone().id(), seed);
        default:
            return seed;
        }
    }
    case QMetaType::QVariantMap: {
        const QVariantMap& map = held<QVariantMap>(value);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            seed = digestOf(it.value(), textDigest(it.key(), seed));
        return qHashMulti(seed, map.size());
    }
    case QMetaType::QVariantList: {
        const QVariantList& list = held<QVariantList>(value);
        for (const QVariant& item : list)
            seed = digestOf(item, seed);
        return qHashMulti(seed, list.size());
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return qHashMulti(seed, value.toLongLong());
    case QMetaType::Double:
        return qHash(value.toDouble(), seed);
    default:
        return textDigest(value.toString(), seed);
    }
}

} // namespace

EntryListMerge::Options EntryListMerge::optionsFor(const Blog& blog)
{
    Options options;
    options.keepOld = preference(QStringLiteral("keep_old_entries"));
    options.showAll = preference(QStringLiteral("show_all_entries"));
    if (const Account* account = blog.account())
        options.userID = account->userID();
    return options;
}

QString EntryListMerge::postID(const QVariantMap& post, Kind kind)
{
    const QString id = idText(post.value(QStringLiteral("postid")));
    if (!id.isEmpty() || kind == Kind::Pages)
        return id;
    const QString atomID = idText(post.value(QStringLiteral("id")));
    if (atomID.isEmpty())
        return {};
    return atomID.split(QLatin1Char('-')).constLast();
}

QList<EntryListMerge::Listed> EntryListMerge::read(const QVariantList& items,
                                                   PLUMETPluginProtocol& plugin, Kind kind)
{
    QList<Listed> listed;
    listed.reserve(items.size());
    for (const QVariant& item : items) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap post = plugin.correctEntryDictionary(item);
        QString id = postID(post, kind);
        if (id.isEmpty())
            continue;
        const size_t digest = digestOf(post, 0);
        listed.append({std::move(id), std::move(post), digest});
    }
    return listed;
}

QList<EntryPtr> EntryListMerge::merge(Blog& blog, const QList<Listed>& listed, Kind kind,
                                      const Options& options)
{
    EntryListMergeRun run(blog, listed, kind, options);
    while (!run.step(QDeadlineTimer::Forever))
        ;
    return run.finish();
}

void EntryListMerge::mergeEntryCategories(Entry& entry, const QVariantList& items)
{
    struct Listed {
        CategoryPtr record;
        QString id;
        QString title;
        bool primary = false;
    };
    EntryContent content(entry);
    QList<Listed> listed;
    for (const QVariant& item : items) {
        const QVariantMap category = item.toMap();
        const QString id = idText(category.value(QStringLiteral("categoryid")));
        const QVariant name = category.value(QStringLiteral("categoryname"));
        if (id.isEmpty() || !name.isValid() || name.isNull())
            continue;
        CategoryPtr record = content.hasCategoryWithID(id);
        if (!record) {
            record = Category::withTitle(QString());
            record->setIsTag(false);
        }
        const QVariant primary = category.value(QStringLiteral("isprimary"));
        listed.append(
            {record, id, rv::decodeXML(name.toString()), primary.isValid() && primary.toBool()});
    }
    content.clearCategories();
    const CategoryList kept = entry.categories().value_or(CategoryList());
    CategoryList added;
    for (const Listed& category : std::as_const(listed)) {
        category.record->setUniqueID(category.id);
        category.record->setTitle(category.title);
        category.record->setIsCategory(true);
        if (category.primary)
            category.record->setIsPrimary(true);
        if (!kept.contains(category.record) && !added.contains(category.record))
            added.append(category.record);
    }
    content.addCategories(added);
    entry.setNeedsSave(true);
}
