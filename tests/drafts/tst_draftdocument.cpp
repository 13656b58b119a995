#include "Account.h"
#include "Blog.h"
#include "DraftDocument.h"
#include "DraftRevisions.h"
#include "Entry.h"
#include "EntryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// The document of a draft, without a window: what the needs-save test
// compares, what a save writes, what the reverts put back.
class tst_DraftDocument : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void needsSave_data();
    void needsSave();
    void untouchedSaveLeavesTheFileAsItIs();
    void changedSaveWritesTheFileAndRenewsTheCopy();
    void failedWriteIsToldAndKeepsTheChange();
    void revertToSavedKeepsTheTypedTextAsARevision();
    void revisionPutsItsTextsBack();
    void watchTellsOfChangesAndRemoval();

private:
    // A published post of the blog, stored on disk, as an opened draft finds it.
    EntryPtr storedEntry(const QString& body);
    static QString storedBody(const QString& path);

    std::shared_ptr<Account> m_account;
    Blog* m_blog = nullptr;
};

void tst_DraftDocument::init()
{
    m_account = Account::create();
    auto blog = std::make_shared<Blog>();
    blog->setUniqueID(QStringLiteral("notes"));
    m_account->addBlog(blog);
    m_blog = blog.get();
}

void tst_DraftDocument::cleanup()
{
    m_blog = nullptr;
    m_account.reset();
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .removeRecursively();
}

EntryPtr tst_DraftDocument::storedEntry(const QString& body)
{
    EntryPtr entry = Entry::create();
    entry->setTitle(QStringLiteral("Post"));
    entry->setBody(body);
    entry->setFlag(0);
    m_blog->addEntry(entry);
    QString error;
    if (!m_blog->save(*entry, &error))
        qWarning("could not store the test entry: %s", qPrintable(error));
    entry->setNeedsSave(false);
    return entry;
}

QString tst_DraftDocument::storedBody(const QString& path)
{
    const EntryPtr back = EntryFile::entryFromFile(path);
    return back ? back->body() : QStringLiteral("<unreadable>");
}

void tst_DraftDocument::needsSave_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("openedWith");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("needed");
    QTest::newRow("stored, untouched") << false << "<p>Body</p>" << QString() << false;
    QTest::newRow("stored, typed in") << false << "<p>Body</p>"
                                      << "<p>Body!</p>" << true;
    QTest::newRow("stored, typed back") << false << "<p>Body</p>"
                                        << "<p>Body</p>" << false;
    QTest::newRow("new, empty") << true << QString() << QString() << false;
    // Text a new post came with (pasted, sent by another program) is unsaved work.
    QTest::newRow("new, sent text") << true << "<p>Sent</p>" << QString() << true;
}

void tst_DraftDocument::needsSave()
{
    QFETCH(bool, isNew);
    QFETCH(QString, openedWith);
    QFETCH(QString, typed);
    QFETCH(bool, needed);

    EntryPtr entry;
    if (isNew) {
        entry = Entry::create();
        entry->setFlag(Entry::LocalOnly);
        entry->setBody(openedWith);
        m_blog->addEntry(entry);
        entry->setIsNew(true);
    } else {
        entry = storedEntry(openedWith);
    }
    DraftDocument document(entry);
    QVERIFY(!document.compareWithCopy() || isNew);
    if (!typed.isNull())
        entry->setBody(typed);
    QCOMPARE(document.compareWithCopy(), needed);
    QCOMPARE(document.needsSave(), needed);
    // Only a changed published post is marked changed locally (the new ones are local).
    QCOMPARE(entry->hasFlag(Entry::ChangedLocally), needed && !isNew);
}

void tst_DraftDocument::untouchedSaveLeavesTheFileAsItIs()
{
    const EntryPtr entry = storedEntry(QStringLiteral("<p>Body</p>"));
    const QString path = m_blog->entryFilePath(*entry);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();

    DraftDocument document(entry);
    QSignalSpy modified(&document, &DraftDocument::modifiedChanged);
    document.save();

    QCOMPARE(modified.size(), 1);
    QCOMPARE(modified.first().first().toBool(), false);
    QVERIFY(!entry->needsSave());
    QCOMPARE(entry->flag(), 0);
    QCOMPARE(QFileInfo(path).lastModified().toUTC().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void tst_DraftDocument::changedSaveWritesTheFileAndRenewsTheCopy()
{
    const EntryPtr entry = storedEntry(QStringLiteral("<p>Body</p>"));
    const QString path = m_blog->entryFilePath(*entry);
    DraftDocument document(entry);

    entry->setBody(QStringLiteral("<p>Typed</p>"));
    QVERIFY(document.compareWithCopy());
    document.save();

    QVERIFY(!document.needsSave());
    QCOMPARE(storedBody(path), QStringLiteral("<p>Typed</p>"));
    QCOMPARE(document.savedCopy()->body(), QStringLiteral("<p>Typed</p>"));
    QVERIFY(!document.compareWithCopy());
    // The file was replaced whole: nothing of the write is left beside it.
    const QStringList names = QFileInfo(path).dir().entryList(QDir::Files);
    for (const QString& name : names)
        QVERIFY2(!name.contains(QLatin1String(".tmp")) && !name.startsWith(u'.'), qPrintable(name));
}

void tst_DraftDocument::failedWriteIsToldAndKeepsTheChange()
{
    const EntryPtr entry = storedEntry(QStringLiteral("<p>Body</p>"));
    const QString path = m_blog->entryFilePath(*entry);
    DraftDocument document(entry);
    entry->setBody(QStringLiteral("<p>Typed</p>"));

    // A folder where the file should go: the write cannot replace it.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    QSignalSpy failed(&document, &DraftDocument::writeFailed);
    QSignalSpy modified(&document, &DraftDocument::modifiedChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be saved"));
    document.save();

    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().first().toString().contains(path),
             qPrintable(failed.first().first().toString()));
    QVERIFY(modified.isEmpty());
    QVERIFY(document.needsSave());
    QCOMPARE(document.savedCopy()->body(), QStringLiteral("<p>Body</p>"));

    // Once the way is clear the same save goes through.
    QVERIFY(QDir().rmdir(path));
    document.save();
    QCOMPARE(storedBody(path), QStringLiteral("<p>Typed</p>"));
    QVERIFY(!document.needsSave());
}

void tst_DraftDocument::revertToSavedKeepsTheTypedTextAsARevision()
{
    const EntryPtr entry = storedEntry(QStringLiteral("<p>Body</p>"));
    DraftDocument document(entry);
    entry->setBody(QStringLiteral("<p>Typed</p>"));
    entry->setTitle(QStringLiteral("Retitled"));

    QVERIFY(document.revertToSaved());

    QCOMPARE(entry->body(), QStringLiteral("<p>Body</p>"));
    QCOMPARE(entry->title(), QStringLiteral("Post"));
    QVERIFY(!document.compareWithCopy());
    const QVariantList revisions = document.revisions().revisions();
    QCOMPARE(revisions.size(), 1);
    QCOMPARE(revisions.first().toMap().value(QStringLiteral("body")).toString(),
             QStringLiteral("<p>Typed</p>"));
    QVERIFY(QFileInfo::exists(document.revisions().revisionID()));
}

void tst_DraftDocument::revisionPutsItsTextsBack()
{
    const EntryPtr entry = storedEntry(QStringLiteral("<p>Body</p>"));
    DraftDocument document(entry);
    const QVariantMap revision{{QStringLiteral("title"), QStringLiteral("Old title")},
                               {QStringLiteral("body"), QStringLiteral("<p>Old</p>")},
                               {QStringLiteral("extended"), QStringLiteral("<p>More</p>")},
                               {QStringLiteral("summary"), QString()}};

    document.applyRevision(revision, 0);

    QCOMPARE(entry->title(), QStringLiteral("Old title"));
    QCOMPARE(entry->body(), QStringLiteral("<p>Old</p>"));
    QCOMPARE(entry->extended(), QStringLiteral("<p>More</p>"));
    QCOMPARE(entry->editMode(), 0);
    QVERIFY(document.compareWithCopy());
    // The text it replaced can be had back from the list.
    const QVariantList revisions = document.revisions().revisions();
    QCOMPARE(revisions.size(), 1);
    QCOMPARE(revisions.first().toMap().value(QStringLiteral("body")).toString(),
             QStringLiteral("<p>Body</p>"));
}

void tst_DraftDocument::watchTellsOfChangesAndRemoval()
{
    const EntryPtr entry = storedEntry(QStringLiteral("<p>Body</p>"));
    DraftDocument document(entry);
    QSignalSpy changed(&document, &DraftDocument::entryChanged);
    QSignalSpy removed(&document, &DraftDocument::removedFromBlog);

    entry->setTitle(QStringLiteral("Unwatched"));
    QVERIFY(changed.isEmpty());

    document.watchEntry();
    entry->setTitle(QStringLiteral("Watched"));
    QVERIFY(changed.contains(QVariantList{QStringLiteral("title")}));
    m_blog->removeEntry(entry.get());
    QCOMPARE(removed.size(), 1);
    // The entry is held while it leaves, for the window to close over it.
    QCOMPARE(document.keepAlive(), entry);
}

QTEST_GUILESS_MAIN(tst_DraftDocument)
#include "tst_draftdocument.moc"
