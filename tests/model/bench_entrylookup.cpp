// 500 lookups by identifier in a blog of 10,000 entries, through the blog's
// index, against a QHash from identifier to entry made beforehand (the
// fastest well-known way), interleaved, on one thread each.
#include "Benchmark.h"
#include "Blog.h"
#include "Entry.h"

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    constexpr int entryCount = 10000, lookups = 500;
    Blog blog;
    QList<EntryPtr> entries;
    for (int i = 0; i < entryCount; ++i) {
        auto entry = Entry::create();
        entry->setUniqueID(QString::number(100000 + i));
        entries << entry;
    }
    blog.setEntries(entries);
    QRandomGenerator random(500);
    QStringList wanted;
    for (int i = 0; i < lookups; ++i)
        wanted << QString::number(100000 + random.bounded(entryCount + entryCount / 10));

    int found = 0, inHash = 0;
    const auto ours = [&] {
        found = 0;
        return plumet::test::millisecondsOf([&] {
            for (const QString& id : wanted)
                found += blog.entryWithID(id) ? 1 : 0;
        });
    };
    QHash<QString, EntryPtr> byID;
    for (const EntryPtr& entry : entries)
        byID.insert(entry->uniqueID(), entry);
    const auto hashed = [&] {
        inHash = 0;
        return plumet::test::millisecondsOf([&] {
            for (const QString& id : wanted)
                inHash += byID.value(id) ? 1 : 0;
        });
    };
    const plumet::test::Comparison comparison = plumet::test::interleaved(15, ours, hashed);
    std::printf("blog_entry_lookup: %d lookups in %d entries, one thread each\n", lookups,
                entryCount);
    plumet::test::printComparison(
        "blog_entry_lookup", QStringLiteral("a QHash from identifier to entry, made beforehand"),
        comparison);
    if (found != inHash) {
        std::fprintf(stderr, "the index found %d entries, the hash %d\n", found, inHash);
        return 1;
    }
    return 0;
}
