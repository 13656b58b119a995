#pragma once

#include "Account.h"
#include "ActivityItem.h"
#include "Attachment.h"
#include "Blog.h"
#include "Entry.h"
#include "RefreshEnd.h"
#include "UploadRoad.h"

#include <QPointer>
#include <QStringList>
#include <memory>

// What the tests of the roads' logins share: each road that logs in, started
// as the program starts it on an account's first blog, and heard to its end.
namespace plumet::test {

// How a road ended: with no failure when it ended well.
struct RoadEnd {
    bool ended = false;
    QString failure;
};

inline QStringList loginRoads()
{
    return {QStringLiteral("publish"), QStringLiteral("delete"),     QStringLiteral("posts"),
            QStringLiteral("pages"),   QStringLiteral("categories"), QStringLiteral("refresh"),
            QStringLiteral("upload")};
}

// A road with a row ends when the row goes; a failure leaves it as an error row.
inline bool endsWithRow(QObject* activity, const std::shared_ptr<RoadEnd>& end)
{
    auto* row = qobject_cast<ActivityItem*>(activity);
    if (!row)
        return false;
    QObject::connect(row, &ActivityItem::changed, row, [end, row] {
        if (row->isError()) {
            end->ended = true;
            end->failure = row->errorMessage();
        }
    });
    QObject::connect(row, &QObject::destroyed, [end] { end->ended = true; });
    return true;
}

// Starts `road` on the account's first blog: "publish" its first entry that
// is not on the server yet, "delete" its first one that is, "upload" the file
// at `uploadPath` through `uploads`. False when it did not start.
inline bool startRoad(const QString& road, Account& account, UploadRoad& uploads,
                      const QString& uploadPath, const std::shared_ptr<RoadEnd>& end)
{
    if (account.blogs().isEmpty())
        return false;
    Blog& blog = *account.blogs().first();
    if (road == QLatin1String("publish") || road == QLatin1String("delete")) {
        const bool local = road == QLatin1String("publish");
        for (const EntryPtr& entry : blog.entries()) {
            if (entry->hasFlag(Entry::LocalOnly) != local)
                continue;
            if (local)
                return entry->publish() && endsWithRow(entry->publishActivity(), end);
            return entry->deleteFromServer() && endsWithRow(entry->deleteActivity(), end);
        }
        return false;
    }
    if (road == QLatin1String("posts"))
        return blog.retrieveEntries() && endsWithRow(blog.entriesActivity(), end);
    if (road == QLatin1String("pages"))
        return blog.retrievePages() && endsWithRow(blog.pagesActivity(), end);
    if (road == QLatin1String("categories"))
        return blog.refreshCategories() && endsWithRow(blog.categoriesActivity(), end);
    if (road == QLatin1String("refresh")) {
        return account.updateCache([end](const RefreshEnd& refreshed) {
            end->ended = true;
            if (refreshed.kind == RefreshEnd::Kind::Cancelled)
                end->failure = QStringLiteral("cancelled");
            else if (refreshed.kind == RefreshEnd::Kind::Failed)
                end->failure = refreshed.message;
        });
    }
    if (road == QLatin1String("upload")) {
        AttachmentPtr attachment = Attachment::attachmentWithPath(uploadPath);
        if (!attachment)
            return false;
        attachment->setAccountID(account.accountID());
        attachment->setBlogID(blog.uniqueID());
        uploads.upload(
            attachment, [end] { end->ended = true; },
            [end](const QString& message) {
                end->ended = true;
                end->failure = message;
            });
        return true;
    }
    return false;
}

} // namespace plumet::test
