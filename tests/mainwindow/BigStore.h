#pragma once

#include "Account.h"
#include "AccountList.h"
#include "Blog.h"
#include "BlogEntryStore.h"
#include "Category.h"
#include "Entry.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>
#include <vector>

// The store of a blogger with years of posts, written once for a benchmark:
// one account whose blogs hold `perBlog` entries each, about 1.5 KB of
// paragraphs a post, one in four with an extended text, one to three
// categories; saved with the accounts file, as the program finds it at a start.
namespace plumet::test {

inline QString bigStoreParagraph(QRandomGenerator& random, int words)
{
    static const QStringList vocabulary{
        "garden", "summer", "the",   "water", "street",  "photo",  "café",   "morning",
        "city",   "notes",  "and",   "of",    "light",   "river",  "walk",   "bread",
        "winter", "market", "seeds", "paper", "kitchen", "herons", "bridge", "apples"};
    QStringList text;
    for (int i = 0; i < words; ++i)
        text << vocabulary[random.bounded(int(vocabulary.size()))];
    return QStringLiteral("<p>") + text.join(QLatin1Char(' ')) + QStringLiteral(".</p>\n");
}

// Writes the store and the accounts file, a blog of `perBlog[b]` entries for
// each b; false when a blog could not be saved.
inline bool writeBigStore(const std::vector<int>& perBlog, quint32 seed = 20261212)
{
    QRandomGenerator random(seed);
    const int blogCount = int(perBlog.size());
    AccountList accounts;
    auto account = Account::create();
    account->setTitle(QStringLiteral("Years of posts"));
    account->setUrl(QStringLiteral("http://example.org/xmlrpc.php"));
    const QDateTime now = QDateTime::currentDateTime();
    for (int b = 0; b < blogCount; ++b) {
        auto blog = std::make_shared<Blog>();
        blog->setUniqueID(QString::number(b + 1));
        blog->setTitle(QStringLiteral("Blog %1").arg(b + 1));
        account->addBlog(blog);
        QList<EntryPtr> entries;
        entries.reserve(perBlog[size_t(b)]);
        for (int i = 0; i < perBlog[size_t(b)]; ++i) {
            auto entry = Entry::create();
            entry->setTitle(QStringLiteral("Post %1 of blog %2").arg(i).arg(b + 1));
            QString body;
            for (int p = 0; p < 4; ++p)
                body += bigStoreParagraph(random, 40 + random.bounded(40));
            entry->setBody(body);
            if (random.bounded(4) == 0)
                entry->setExtended(bigStoreParagraph(random, 120));
            entry->setKeywords(QStringLiteral("walk, city"));
            CategoryList categories;
            for (int c = 0, n = 1 + random.bounded(3); c < n; ++c) {
                auto category = Category::withTitle(QStringLiteral("Category %1").arg(c));
                category->setIsCategory(true);
                category->setUniqueID(QString::number(c));
                categories << category;
            }
            entry->setCategories(categories);
            entry->setEntryDate(now.addSecs(-3600LL * 7 * i - b));
            entry->setPermaLink(QStringLiteral("https://blog.test/%1/%2/").arg(b).arg(i));
            entry->setFlag(i % 50 == 0 ? Entry::LocalOnly : 0);
            entries << entry;
        }
        blog->setEntries(entries);
        if (!blog->save() || !blog->store().flush())
            return false;
    }
    accounts.insertAccount(account, -1);
    return accounts.saveAccounts(AccountList::defaultPath());
}

// `blogCount` blogs of `perBlog` entries each.
inline bool writeBigStore(int blogCount, int perBlog, quint32 seed = 20261212)
{
    return writeBigStore(std::vector<int>(size_t(blogCount), perBlog), seed);
}

} // namespace plumet::test
