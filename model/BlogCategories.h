// How a blog's list of categories and tags changes: the server's lists merged, tags added and
// removed, renames followed.
#pragma once

#include "ModelTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class Blog;
class Category;
struct Notification;

// The changes of a blog's list of categories and tags, made through the
// blog's public face. The list stays sorted by title, case-insensitively, with
// records of equal titles in their order; each operation announces
// "categories" once.
class BlogCategories {
public:
    // The record of that name (a new one, not a tag, when missing) marked as
    // a category the server has just listed; a non-null `id` becomes its
    // identifier, a null one leaves the identifier it had.
    static CategoryPtr processCategoryWithName(Blog& blog, const QString& name,
                                               const QString& id = QString());
    // For each name, the blog's record of that name becomes a tag; without
    // one, a new tag (not a category) joins the list. One sort and one change
    // notice for all.
    static void processTagsWithNames(Blog& blog, const QStringList& names);
    // Unchecked copies of the records join the list, which stays sorted.
    static void addTags(Blog& blog, const CategoryList& tags);
    // The records of those titles stop being tags; those the server does not
    // know as categories leave the list. Titles not in the list are skipped.
    static void removeTags(Blog& blog, const CategoryList& tags);
    // Merges the categories the server sent, as a list, as a struct keyed by
    // name, or as one name. Names are XML-decoded, so a name the server sends
    // encoded ("Tom &amp; Jerry") or plain matches the same record; a record
    // stored under the encoded form takes the plain one. Categories the
    // server no longer lists leave the list, or stay as tags when they are
    // tags. One "categories" announcement for the whole merge.
    static void processCategories(Blog& blog, const QVariant& answer);
    // Renames every category and tag of `oldTitle` in this blog's list and its
    // entries; other blogs and accounts keep theirs.
    static void rename(Blog& blog, const QString& oldTitle, const QString& newTitle);
    // The category is this blog's: in its list or chosen by one of its entries.
    static bool owns(const Blog& blog, const Category* category);
    // A "didRenameCategory" notice: a rename of one of the blog's records
    // renames every record of that title in the blog.
    static void followRename(Blog& blog, const Notification& notification);

    // Appends, sorts once by title and announces once; nothing for none.
    static void append(Blog& blog, const CategoryList& categories);
    static void sort(CategoryList& list);
};
