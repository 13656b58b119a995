#include "Account.h"
#include "Blog.h"
#include "BlogEntryStore.h"
#include "BlogLoading.h"
#include "Entry.h"
#include "EntryCopying.h"
#include "EntryFile.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// An entry's body and extended text let go while its file holds them, and
// read back from that file at their next use: as they were, never at the
// cost of a change not saved, and with a clear word when the file is gone.
class tst_EntryTexts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void textsLetGoComeBackAsTheyWere_data();
    void textsLetGoComeBackAsTheyWere();
    void aFileLostWhileTheTextsAreAwayIsSaidAndNothingElseIsLost_data();
    void aFileLostWhileTheTextsAreAwayIsSaidAndNothingElseIsLost();
    void textsStayWhileAnythingNeedsThem_data();
    void textsStayWhileAnythingNeedsThem();
    void anEntryWrittenThisSessionLetsGoOnceItsFileIsWritten();
    void aNewIdentifierOrARemovedFileKeepsTheTexts();
    void aPassAfterTheReadAndAfterEachReadingBackLetsGoWhatNothingNeeds();

private:
    // The blog of that identifier as the next launch reads it.
    std::shared_ptr<Blog> relaunch();
    // Writes posts "Post i" with "Body i" (and "Extended i" when asked) to the blog's folder.
    bool writePosts(int count, bool extended = false);
    QString pathOf(const Entry& entry) const;
    static QByteArray fileBytes(const QString& path);

    std::shared_ptr<Account> m_account;
    std::shared_ptr<Blog> m_blog;
};

void tst_EntryTexts::init()
{
    static int n = 0;
    m_account = Account::create();
    m_blog = std::make_shared<Blog>();
    m_blog->setUniqueID(QStringLiteral("texts-%1").arg(++n));
    m_account->addBlog(m_blog);
}

std::shared_ptr<Blog> tst_EntryTexts::relaunch()
{
    auto blog = std::make_shared<Blog>();
    blog->setUniqueID(m_blog->uniqueID());
    blog->setAccount(m_account.get());
    blog->load();
    return blog;
}

bool tst_EntryTexts::writePosts(int count, bool extended)
{
    for (int i = 0; i < count; ++i) {
        auto entry = Entry::create();
        entry->setTitle(QStringLiteral("Post %1").arg(i));
        entry->setBody(QStringLiteral("Body %1").arg(i));
        if (extended)
            entry->setExtended(QStringLiteral("Extended %1").arg(i));
        m_blog->addEntry(entry);
    }
    return m_blog->save() && m_blog->flush();
}

QString tst_EntryTexts::pathOf(const Entry& entry) const
{
    return m_blog->store().folder() + QLatin1Char('/') + EntryFile::fileName(entry);
}

QByteArray tst_EntryTexts::fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void tst_EntryTexts::textsLetGoComeBackAsTheyWere_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("extended");
    QTest::newRow("plain") << "<p>A walk by the river.</p>\n<p>Herons.</p>"
                           << "More after the fold";
    QTest::newRow("unicode") << QStringLiteral("Été à Zürich — 東京 \U0001F600 שלום e\u0301")
                             << QStringLiteral("\U0001F3D4\uFE0F and ǅ");
    QTest::newRow("huge")
        << QStringLiteral("<p>Paragraph of a long post, déjà vu.</p>\n").repeated(80000)
        << QStringLiteral("x").repeated(300000);
    QTest::newRow("empty extended text") << "Only a body"
                                         << "";
    QTest::newRow("both empty") << ""
                                << "";
}

// Read back, the texts are those read at the start, the entry is not
// changed, and its file (written or not) keeps its bytes.
void tst_EntryTexts::textsLetGoComeBackAsTheyWere()
{
    QFETCH(QString, body);
    QFETCH(QString, extended);
    auto entry = Entry::create();
    entry->setTitle(QStringLiteral("Post"));
    entry->setBody(body);
    entry->setExtended(extended);
    m_blog->addEntry(entry);
    QVERIFY(m_blog->save());
    QVERIFY(m_blog->flush());

    auto blog = relaunch();
    const EntryPtr read = blog->entries().value(0);
    QVERIFY(read);
    const QString path = pathOf(*read);
    const QByteArray bytes = fileBytes(path);
    QVERIFY(!bytes.isEmpty());
    const quint64 changes = read->changeCount();

    QCOMPARE(blog->loading().releaseTexts(), 1);
    QVERIFY(!read->textsLoaded());
    QCOMPARE(read->body(), body);
    QCOMPARE(read->extended(), extended);
    QVERIFY(!read->body().isNull());
    QVERIFY(!read->extended().isNull());
    QVERIFY(read->textsLoaded());
    QVERIFY(read->textsError().isNull());
    QCOMPARE(read->changeCount(), changes);
    QVERIFY(!read->needsSave());
    // The same bytes would be written, and none are.
    QCOMPARE(EntryFile::fileBytes(*read), bytes);
    QVERIFY(blog->save());
    QVERIFY(blog->flush());
    QCOMPARE(blog->store().lastWriteCount(), 0);
    QCOMPARE(fileBytes(path), bytes);

    // Let go again and written whole by a change of another field: the
    // texts the file had are those it gets.
    QCOMPARE(blog->loading().releaseTexts(), 1);
    read->setTitle(QStringLiteral("Renamed"));
    read->setNeedsSave(true);
    QVERIFY(blog->save());
    QVERIFY(blog->flush());
    auto again = relaunch();
    QCOMPARE(again->entries().value(0)->body(), body);
    QCOMPARE(again->entries().value(0)->extended(), extended);
    QCOMPARE(again->entries().value(0)->title(), QStringLiteral("Renamed"));
}

void tst_EntryTexts::aFileLostWhileTheTextsAreAwayIsSaidAndNothingElseIsLost_data()
{
    QTest::addColumn<QString>("loss");
    QTest::addColumn<QString>("said");
    QTest::newRow("the file gone") << "remove"
                                   << "is gone";
    QTest::newRow("the file written by something else") << "rewrite"
                                                        << "changed by something else";
    QTest::newRow("the file made unreadable") << "garbage"
                                              << "changed by something else";
}

// The entry says why its texts are not there, the draft refuses to open
// (DraftController), no save writes over the file, and the blog's other
// entries and files are as they were.
void tst_EntryTexts::aFileLostWhileTheTextsAreAwayIsSaidAndNothingElseIsLost()
{
    QFETCH(QString, loss);
    QFETCH(QString, said);
    QVERIFY(writePosts(3, true));
    auto blog = relaunch();
    QList<EntryPtr> entries = blog->entries();
    QCOMPARE(entries.size(), 3);
    QHash<QString, QByteArray> files;
    for (const EntryPtr& entry : entries)
        files.insert(pathOf(*entry), fileBytes(pathOf(*entry)));
    QCOMPARE(blog->loading().releaseTexts(), 3);

    const EntryPtr lost = entries[1];
    const QString lostPath = pathOf(*lost);
    const QString lostTitle = lost->title();
    if (loss == QLatin1String("remove")) {
        QVERIFY(QFile::remove(lostPath));
    } else {
        QFile file(lostPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (loss == QLatin1String("rewrite")) {
            auto other = Entry::create();
            other->setUniqueID(lost->uniqueID());
            other->setBody(QStringLiteral("Someone else's text"));
            file.write(EntryFile::fileBytes(*other));
        } else {
            file.write("not an entry file");
        }
    }
    const QByteArray lostBytes = fileBytes(lostPath);

    QString error;
    QVERIFY(!lost->loadTexts(&error));
    QVERIFY2(error.contains(said), qPrintable(error));
    QVERIFY(error.contains(lostPath));
    QCOMPARE(lost->textsError(), error);
    QCOMPARE(lost->body(), QString());
    QVERIFY(!lost->body().isNull()); // an empty text, as a new entry's
    QCOMPARE(lost->title(), lostTitle);

    // The others read theirs back.
    for (int i : {0, 2}) {
        const QString number = entries[i]->title().section(QLatin1Char(' '), 1);
        QCOMPARE(entries[i]->body(), QStringLiteral("Body ") + number);
        QCOMPARE(entries[i]->extended(), QStringLiteral("Extended ") + number);
    }
    // Untouched, nothing is written; changed, the entry is not written over
    // its file and the save says why, once.
    QVERIFY(blog->save());
    lost->setTitle(QStringLiteral("Changed"));
    QString saveError;
    QVERIFY(!blog->save(*lost, &saveError));
    QVERIFY2(saveError.contains(said), qPrintable(saveError));
    QVERIFY(blog->save()); // said already: logged, not reported again
    QVERIFY(blog->flush());
    QCOMPARE(fileBytes(lostPath), lostBytes);
    QCOMPARE(QFile::exists(lostPath), loss != QLatin1String("remove"));
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key() != lostPath)
            QCOMPARE(fileBytes(it.key()), it.value());
    }
    QCOMPARE(blog->entries().size(), 3);

    // Nor does it move into another blog with empty texts.
    auto other = std::make_shared<Blog>();
    other->setUniqueID(QStringLiteral("elsewhere"));
    m_account->addBlog(other);
    QString moveError;
    QVERIFY(!EntryCopying::moveToBlog(*lost, other.get(), &moveError));
    QCOMPARE(moveError, lost->textsError());
    QVERIFY(other->entries().isEmpty());
    QCOMPARE(blog->entries().size(), 3);

    // Texts given anew are the entry's again, and saved.
    lost->setBody(QStringLiteral("Typed again"));
    QVERIFY(lost->textsError().isNull());
    QVERIFY(blog->save(*lost, &saveError));
    QCOMPARE(relaunch()->entries().size(), 3);
}

void tst_EntryTexts::textsStayWhileAnythingNeedsThem_data()
{
    QTest::addColumn<QString>("need");
    QTest::newRow("edited, not saved") << "edited";
    QTest::newRow("held by a preview") << "held";
    QTest::newRow("new") << "new";
    QTest::newRow("a character the file reader leaves out") << "control";
    QTest::newRow("publishing") << "publishing";
}

void tst_EntryTexts::textsStayWhileAnythingNeedsThem()
{
    QFETCH(QString, need);
    QVERIFY(writePosts(2));
    auto blog = relaunch();
    const QList<EntryPtr> entries = blog->entries();
    const EntryPtr needed = entries[0];
    std::shared_ptr<void> hold;
    QString expected = needed->body();
    if (need == QLatin1String("edited")) {
        expected = QStringLiteral("Edited, not saved");
        needed->setBody(expected);
        needed->setNeedsSave(true);
    } else if (need == QLatin1String("held")) {
        hold = needed->holdTexts();
    } else if (need == QLatin1String("new")) {
        needed->setIsNew(true);
    } else if (need == QLatin1String("control")) {
        // Written as it is, read back without it: not let go.
        expected = QStringLiteral("Bell\u0007 in the text");
        needed->setBody(expected);
        QVERIFY(blog->save(*needed));
    } else if (need == QLatin1String("publishing")) {
        needed->setBeingPublished(true);
    }
    QCOMPARE(blog->loading().releaseTexts(), 1);
    QVERIFY(needed->textsLoaded());
    QCOMPARE(needed->body(), expected);
    QVERIFY(!entries[1]->textsLoaded());
    if (need == QLatin1String("held")) {
        hold.reset();
        QCOMPARE(blog->loading().releaseTexts(), 1);
        QVERIFY(!needed->textsLoaded());
    }
}

// Written this session, the texts go only once the writer has put them in
// the file; they come back from it as they were.
void tst_EntryTexts::anEntryWrittenThisSessionLetsGoOnceItsFileIsWritten()
{
    auto entry = Entry::create();
    entry->setTitle(QStringLiteral("Fresh"));
    entry->setBody(QStringLiteral("Written now"));
    m_blog->addEntry(entry);
    QVERIFY(m_blog->save());
    QVERIFY(m_blog->flush());
    QCOMPARE(m_blog->loading().releaseTexts(), 1);
    QCOMPARE(entry->body(), QStringLiteral("Written now"));
    entry->setBody(QStringLiteral("Written again"));
    QVERIFY(m_blog->store().queueSave(*entry));
    QVERIFY(m_blog->flush());
    QCOMPARE(m_blog->loading().releaseTexts(), 1);
    QCOMPARE(entry->body(), QStringLiteral("Written again"));
    QCOMPARE(relaunch()->entries().value(0)->body(), QStringLiteral("Written again"));
}

// The file the texts would come back from is renamed or removed: they
// come back first.
void tst_EntryTexts::aNewIdentifierOrARemovedFileKeepsTheTexts()
{
    QVERIFY(writePosts(2));
    auto blog = relaunch();
    const QList<EntryPtr> entries = blog->entries();
    QCOMPARE(blog->loading().releaseTexts(), 2);
    const EntryPtr renamed = entries[0];
    const QString body = QStringLiteral("Body ") + renamed->title().section(QLatin1Char(' '), 1);
    // As a refresh gives it the server's identifier.
    const QString oldID = renamed->uniqueID();
    renamed->setUniqueID(QStringLiteral("from-the-server-7"));
    blog->store().renameFile(*renamed, oldID);
    QVERIFY(blog->save(*renamed));
    QCOMPARE(relaunch()->entriesWithIDs({QStringLiteral("from-the-server-7")}).value(0)->body(),
             body);

    const EntryPtr removed = entries[1];
    const QString removedBody =
        QStringLiteral("Body ") + removed->title().section(QLatin1Char(' '), 1);
    blog->removeEntry(removed.get());
    QVERIFY(!QFile::exists(pathOf(*removed)));
    QCOMPARE(removed->body(), removedBody); // for whoever still holds it
}

// Without anyone asking: the pass a while after the list is read, in runs
// between other work, and the pass after texts were read back.
void tst_EntryTexts::aPassAfterTheReadAndAfterEachReadingBackLetsGoWhatNothingNeeds()
{
    BlogLoading::setTextReleaseDelay(0);
    const auto restore = qScopeGuard([] { BlogLoading::setTextReleaseDelay(2000); });
    QVERIFY(writePosts(300));

    auto blog = relaunch();
    QSignalSpy passes(blog.get(), &Blog::textsReleased);
    const QList<EntryPtr> entries = blog->entries();
    QCOMPARE(entries.size(), 300);
    const EntryPtr edited = entries[10], held = entries[200], reread = entries[299];
    edited->setBody(QStringLiteral("Edited"));
    std::shared_ptr<void> hold = held->holdTexts();
    QVERIFY(passes.wait());
    QCOMPARE(passes.last().at(0).toInt(), 298);
    QCOMPARE(edited->body(), QStringLiteral("Edited"));
    QVERIFY(held->textsLoaded());
    QVERIFY(!reread->textsLoaded());

    const QString body = reread->body();
    QVERIFY(passes.wait());
    QCOMPARE(passes.last().at(0).toInt(), 1);
    QVERIFY(!reread->textsLoaded());
    QCOMPARE(reread->body(), body);
}

QTEST_GUILESS_MAIN(tst_EntryTexts)
#include "tst_entrytexts.moc"
