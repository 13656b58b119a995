#include "Account.h"
#include "Blog.h"
#include "BlogEntryStore.h"
#include "BlogLightIndex.h"
#include "Entry.h"
#include "EntryFile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>

// The index of a blog's rows kept beside its folder, and the blog's list as
// it is read again: the index is used only while it holds the folder's
// state, and a list let go comes back from the files as it was.
class tst_BlogLightIndex : public QObject {
    Q_OBJECT
private slots:
    void init();
    void aReadWritesTheRowsInTheOrderOfTheNextRead();
    void theIndexOfASaveSaysTheDatesAsTheFilesHoldThem();
    void aFlushRewritesTheIndexOnlyWhenTheFolderChanged_data();
    void aFlushRewritesTheIndexOnlyWhenTheFolderChanged();
    void anIndexNotOfTheFolderAsItIsIsNotUsed_data();
    void anIndexNotOfTheFolderAsItIsIsNotUsed();
    void aBackgroundReadGivesTheListOfTheIndexRows();
    void aListLetGoComesBackAsItWas();
    void aListIsKeptWhileAnythingNeedsIt_data();
    void aListIsKeptWhileAnythingNeedsIt();
    void theAttachmentKeysOfABlogNotReadComeFromItsIndex_data();
    void theAttachmentKeysOfABlogNotReadComeFromItsIndex();

private:
    // A blog of that identifier as the next launch finds it: its list not read.
    std::shared_ptr<Blog> relaunch();
    // Sets the folder's time back, so that any change after is seen.
    void ageFolder();

    std::shared_ptr<Account> m_account;
    std::shared_ptr<Blog> m_blog;
    QString m_folder;
};

void tst_BlogLightIndex::init()
{
    static int n = 0;
    const QString id = QStringLiteral("light-%1").arg(++n);
    m_account = Account::create();
    m_blog = std::make_shared<Blog>();
    m_blog->setUniqueID(id);
    m_account->addBlog(m_blog);
    const QDateTime start =
        QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate);
    for (int i = 0; i < 30; ++i) {
        auto entry = Entry::create();
        entry->setTitle(QStringLiteral("Post %1 — été").arg(i));
        entry->setBody(QStringLiteral("<p>Body %1</p>\n").arg(i).repeated(i + 1));
        if (i % 3 == 0)
            entry->setExtended(QStringLiteral("More of %1").arg(i));
        entry->setEntryDate(start.addSecs(-3600 * i));
        entry->setFlag(i % 4 == 0 ? Entry::LocalOnly : 0);
        m_blog->addEntry(entry);
    }
    QVERIFY(m_blog->save());
    QVERIFY(m_blog->flush());
    m_folder = m_blog->store().folder();
    QVERIFY(!m_folder.isEmpty());
}

std::shared_ptr<Blog> tst_BlogLightIndex::relaunch()
{
    auto blog = std::make_shared<Blog>();
    blog->setUniqueID(m_blog->uniqueID());
    blog->setAccount(m_account.get());
    blog->deferLoad();
    return blog;
}

void tst_BlogLightIndex::ageFolder()
{
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(m_folder).constData(), times, 0) == 0);
}

void tst_BlogLightIndex::aReadWritesTheRowsInTheOrderOfTheNextRead()
{
    ageFolder();
    auto first = relaunch();
    first->load();
    QVERIFY(first->flush());
    const auto rows = BlogLightIndex::read(m_folder);
    QVERIFY(rows);
    auto next = relaunch();
    QVERIFY(next->loading().lightRows());
    QCOMPARE(next->loading().lightRows()->size(), rows->size());
    const QList<EntryPtr> entries = next->entries(); // read in full
    QCOMPARE(qsizetype(rows->size()), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const BlogLightIndex::Row& row = rows->at(size_t(i));
        QCOMPARE(row.uniqueID, entries[i]->uniqueID());
        QCOMPARE(row.title, entries[i]->title());
        QCOMPARE(row.date, entries[i]->entryDate().toMSecsSinceEpoch());
        QCOMPARE(row.flag, entries[i]->flag());
    }
    QVERIFY(!next->loading().lightRows()); // read: the list answers now
}

// Entries made here carry milliseconds that their files, to the second, do
// not: the index written at their save says what the next read gives, so the
// rows it lists are not all shown and sorted anew once the blog is read.
void tst_BlogLightIndex::theIndexOfASaveSaysTheDatesAsTheFilesHoldThem()
{
    const QDateTime base =
        QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00.999Z"), Qt::ISODate);
    // Before 1970 too, where a second's milliseconds count down.
    const QList<QDateTime> dates{
        base, base.addMSecs(-998), base.addMSecs(1),
        QDateTime::fromString(QStringLiteral("1969-12-31T23:59:58.250Z"), Qt::ISODate)};
    auto blog = std::make_shared<Blog>();
    blog->setUniqueID(QStringLiteral("light-milliseconds"));
    m_account->addBlog(blog);
    for (const QDateTime& date : dates) {
        auto entry = Entry::create();
        entry->setTitle(date.toString(Qt::ISODateWithMs));
        entry->setEntryDate(date);
        blog->addEntry(entry);
    }
    QVERIFY(blog->save());
    QVERIFY(blog->flush());
    const QString folder = blog->store().folder();
    const auto rows = BlogLightIndex::read(folder);
    QVERIFY(rows);
    QCOMPARE(rows->size(), size_t(dates.size()));

    auto next = std::make_shared<Blog>();
    next->setUniqueID(blog->uniqueID());
    next->setAccount(m_account.get());
    next->deferLoad();
    QVERIFY(next->loading().lightRows());
    const QList<EntryPtr> entries = next->entries();
    QCOMPARE(entries.size(), dates.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const BlogLightIndex::Row& row = rows->at(size_t(i));
        QCOMPARE(row.uniqueID, entries[i]->uniqueID());
        QCOMPARE(row.date, entries[i]->entryDateMSecs());
    }
}

void tst_BlogLightIndex::aFlushRewritesTheIndexOnlyWhenTheFolderChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("rewritten");
    QTest::addColumn<int>("rows");
    QTest::newRow("nothing, every entry marked for saving") << "none" << false << 30;
    QTest::newRow("an entry's title") << "title" << true << 30;
    QTest::newRow("an entry removed") << "remove" << true << 29;
    QTest::newRow("the index removed") << "delete" << true << 30;
    QTest::newRow("the folder's time") << "age" << true << 30;
}

// Every server read marks entries for saving: a save that writes no file
// leaves the index as it is, and any change to the folder or the index has it
// written again with the folder's rows.
void tst_BlogLightIndex::aFlushRewritesTheIndexOnlyWhenTheFolderChanged()
{
    QFETCH(QString, change);
    QFETCH(bool, rewritten);
    QFETCH(int, rows);
    // Read with the index current, as a start reads a blog: no flush before.
    auto blog = relaunch();
    blog->load();
    const QString index = BlogLightIndex::pathFor(m_folder);
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(index).constData(), &before), 0);

    for (const EntryPtr& entry : blog->entries())
        entry->setNeedsSave(true);
    if (change == QLatin1String("title"))
        blog->entries().at(4)->setTitle(QStringLiteral("Renamed"));
    else if (change == QLatin1String("remove"))
        blog->removeEntry(blog->entries().at(4).get());
    else if (change == QLatin1String("delete"))
        QVERIFY(QFile::remove(index));
    else if (change == QLatin1String("age"))
        ageFolder();
    QVERIFY(blog->save());
    QVERIFY(blog->flush());

    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(index).constData(), &after), 0);
    const bool same = after.st_ino == before.st_ino &&
                      after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                      after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
    QCOMPARE(!same, rewritten);
    const auto next = relaunch();
    QVERIFY(next->loading().lightRows());
    QCOMPARE(int(next->loading().lightRows()->size()), rows);
    if (change == QLatin1String("title")) {
        bool renamed = false;
        for (const BlogLightIndex::Row& row : *next->loading().lightRows())
            renamed = renamed || row.title == QLatin1String("Renamed");
        QVERIFY(renamed);
    }
}

void tst_BlogLightIndex::anIndexNotOfTheFolderAsItIsIsNotUsed_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("an entry file added") << "add";
    QTest::newRow("an entry file removed") << "remove";
    QTest::newRow("an entry file rewritten") << "rewrite";
    QTest::newRow("cut short") << "truncate";
    QTest::newRow("a byte changed") << "damage";
    QTest::newRow("of another version") << "version";
    QTest::newRow("missing") << "delete";
    QTest::newRow("not a file") << "folder";
}

// A stale, cut or foreign index is never listed: the blog reads its files,
// and that read writes the index anew.
void tst_BlogLightIndex::anIndexNotOfTheFolderAsItIsIsNotUsed()
{
    QFETCH(QString, change);
    ageFolder();
    auto read = relaunch();
    read->load();
    QVERIFY(read->flush());
    QVERIFY(relaunch()->loading().lightRows());

    const QString index = BlogLightIndex::pathFor(m_folder);
    int expected = 30;
    if (change == QLatin1String("add")) {
        auto entry = Entry::create();
        entry->setTitle(QStringLiteral("Added behind the index"));
        QVERIFY(EntryFile::saveAtPath(*entry, m_folder));
        expected = 31;
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(m_folder + "/" + EntryFile::fileName(*read->entries().first())));
        expected = 29;
    } else if (change == QLatin1String("rewrite")) {
        EntryPtr entry = read->entries().first();
        entry->setTitle(QStringLiteral("Renamed"));
        QVERIFY(EntryFile::saveAtPath(*entry, m_folder));
    } else if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(index));
    } else if (change == QLatin1String("folder")) {
        QVERIFY(QFile::remove(index));
        QVERIFY(QDir().mkdir(index));
    } else {
        QFile file(index);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (change == QLatin1String("truncate")) {
            QVERIFY(file.resize(file.size() - 7));
        } else if (change == QLatin1String("damage")) {
            QVERIFY(file.seek(file.size() - 3));
            QVERIFY(file.write("x", 1) == 1);
        } else {
            QVERIFY(file.seek(8));
            const quint32 other = 99;
            QVERIFY(file.write(reinterpret_cast<const char*>(&other), 4) == 4);
        }
    }
    auto next = relaunch();
    QVERIFY(!next->loading().lightRows());
    QVERIFY(next->loading().hasLocalEntries());
    QCOMPARE(next->entries().size(), expected);
    if (change == QLatin1String("rewrite")) {
        bool renamed = false;
        for (const EntryPtr& entry : next->entries())
            renamed = renamed || entry->title() == QLatin1String("Renamed");
        QVERIFY(renamed);
    }
    if (change == QLatin1String("folder"))
        return; // nothing is written over a folder
    QVERIFY(next->flush());
    const auto rows = relaunch()->loading().lightRows();
    QVERIFY(rows);
    QCOMPARE(int(rows->size()), expected);
}

// Listed from the index, read a step at a time: the list is the index's
// rows' entries, announced once, without a new list.
void tst_BlogLightIndex::aBackgroundReadGivesTheListOfTheIndexRows()
{
    ageFolder();
    auto read = relaunch();
    read->load();
    QVERIFY(read->flush());
    auto blog = relaunch();
    const auto rows = blog->loading().lightRows();
    QVERIFY(rows);
    QSignalSpy loaded(blog.get(), &Blog::entriesLoaded);
    QSignalSpy reset(blog.get(), &Blog::entriesReset);
    blog->loading().loadInBackground();
    QVERIFY(!blog->isLoaded());
    QVERIFY(loaded.wait());
    QVERIFY(blog->isLoaded());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(blog->entries().size(), qsizetype(rows->size()));
    for (size_t i = 0; i < rows->size(); ++i)
        QCOMPARE(blog->entries().at(qsizetype(i))->uniqueID(), rows->at(i).uniqueID);

    // A use of the list during the read takes the rest at once.
    auto hurried = relaunch();
    QVERIFY(hurried->loading().lightRows());
    QSignalSpy hurriedLoaded(hurried.get(), &Blog::entriesLoaded);
    hurried->loading().loadInBackground();
    QCOMPARE(hurried->entries().size(), 30);
    QCOMPARE(hurriedLoaded.size(), 1);
}

// Nothing the user did not change changes: each entry read again holds
// what it held, to the byte of its file.
void tst_BlogLightIndex::aListLetGoComesBackAsItWas()
{
    auto blog = relaunch();
    QList<QByteArray> before;
    QStringList ids;
    for (const EntryPtr& entry : blog->entries()) {
        before << EntryFile::fileBytes(*entry);
        ids << entry->uniqueID();
    }
    QVERIFY(blog->loading().unloadEntries());
    QVERIFY(!blog->isLoaded());
    QList<QByteArray> after;
    QStringList idsAfter;
    for (const EntryPtr& entry : blog->entries()) {
        after << EntryFile::fileBytes(*entry);
        idsAfter << entry->uniqueID();
    }
    QCOMPARE(idsAfter, ids);
    QCOMPARE(after, before);
    for (const EntryPtr& entry : blog->entries()) {
        QCOMPARE(entry->parentBlog(), static_cast<EntryOwner*>(blog.get()));
        QVERIFY(!entry->needsSave());
    }
    // Saved again, nothing is written: the files hold the entries.
    QVERIFY(blog->save());
    QCOMPARE(blog->store().lastWriteCount(), 0);
}

void tst_BlogLightIndex::aListIsKeptWhileAnythingNeedsIt_data()
{
    QTest::addColumn<QString>("need");
    QTest::newRow("a change not saved") << "unsaved";
    QTest::newRow("a new entry") << "new";
    QTest::newRow("held elsewhere") << "held";
    QTest::newRow("server differences shown") << "diffs";
    QTest::newRow("not read yet") << "unread";
}

void tst_BlogLightIndex::aListIsKeptWhileAnythingNeedsIt()
{
    QFETCH(QString, need);
    auto blog = relaunch();
    if (need == QLatin1String("unread")) {
        QVERIFY(!blog->loading().unloadEntries());
        return;
    }
    EntryPtr entry = blog->entries().at(3);
    QString title = entry->title();
    if (need == QLatin1String("unsaved")) {
        title = QStringLiteral("Changed, not saved");
        entry->setTitle(title);
        entry->setNeedsSave(true);
    } else if (need == QLatin1String("new")) {
        entry->setIsNew(true);
    } else if (need == QLatin1String("diffs")) {
        entry->setDiffs(QVariantMap{{QStringLiteral("title"), QStringLiteral("server")}});
    }
    const Entry* address = entry.get();
    if (need != QLatin1String("held"))
        entry.reset();
    QVERIFY(!blog->loading().unloadEntries());
    QVERIFY(blog->isLoaded());
    QCOMPARE(blog->entries().at(3).get(), address);
    QCOMPARE(blog->entries().at(3)->title(), title);
}

void tst_BlogLightIndex::theAttachmentKeysOfABlogNotReadComeFromItsIndex_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<bool>("read");
    QTest::newRow("of the folder as it is") << "fresh" << false;
    QTest::newRow("older than the folder") << "stale" << true;
    QTest::newRow("missing") << "delete" << true;
    QTest::newRow("cut short") << "truncate" << true;
}

// The attachment library asks every blog at each start which attachments its
// entries keep: a blog whose index says its folder answers from the index,
// unread; any other reads its files, and the answer is the same.
void tst_BlogLightIndex::theAttachmentKeysOfABlogNotReadComeFromItsIndex()
{
    QFETCH(QString, index);
    QFETCH(bool, read);
    auto blog = relaunch();
    const QList<EntryPtr> entries = blog->entries();
    // An entry keeps only the attachments its text names.
    const auto attach = [](Entry& entry, const QStringList& keys) {
        entry.setBody(entry.body() + QStringLiteral("<p>%1</p>").arg(keys.join(u' ')));
        entry.setAttachments(keys);
    };
    attach(*entries[2], {QStringLiteral("A1"), QStringLiteral("A2")});
    attach(*entries[7], {QStringLiteral("B1"), QStringLiteral("A1")});
    attach(*entries[9], {});
    for (int i : {2, 7, 9}) {
        QString error;
        QVERIFY2(blog->save(*entries[i], &error), qPrintable(error));
    }
    ageFolder();
    QVERIFY(blog->flush());
    QSet<QString> expected{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")};
    QCOMPARE(relaunch()->loading().attachmentKeys(), expected);

    const QString path = BlogLightIndex::pathFor(m_folder);
    if (index == QLatin1String("stale")) {
        auto entry = Entry::create();
        entry->setTitle(QStringLiteral("Added behind the index"));
        attach(*entry, {QStringLiteral("C1")});
        QVERIFY(EntryFile::saveAtPath(*entry, m_folder));
        expected.insert(QStringLiteral("C1"));
    } else if (index == QLatin1String("delete")) {
        QVERIFY(QFile::remove(path));
    } else if (index == QLatin1String("truncate")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() - 5));
    }
    auto next = relaunch();
    QCOMPARE(next->loading().attachmentKeys(), expected);
    QCOMPARE(next->isLoaded(), read);
}

QTEST_MAIN(tst_BlogLightIndex)
#include "tst_bloglightindex.moc"
