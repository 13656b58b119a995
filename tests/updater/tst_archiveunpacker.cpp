/*
 * Tests ArchiveUnpacker::unpack on archives the test kit builds in memory: each test writes the
 * bytes to update.archive in a temporary folder, makes an empty target folder, unpacks into it and
 * inspects the result on disk. A good tar.gz or zip install must unpack into a plumet folder that
 * InstallChecks accepts, with progress that never falls. Archives with escaping paths, links,
 * special files or a second top folder, and bytes that are no archive, must fail with an error and
 * leave nothing outside the target. Rights are checked too: set-id bits and group or other write
 * are dropped, even under a permissive umask.
 */
#include "ArchiveUnpacker.h"
#include "InstallChecks.h"
#include "UpdateTestKit.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace plumet::test;
using Type = ArchiveEntry::Type;

// Registers the entry list and archive format with the meta-type system so they can serve as data
// columns and QFETCH results.
Q_DECLARE_METATYPE(QList<plumet::test::ArchiveEntry>)
Q_DECLARE_METATYPE(plumet::test::ArchiveFormat)

class tst_ArchiveUnpacker : public QObject {
    Q_OBJECT
private slots:
    void unpacksAnUpdate_data();
    void unpacksAnUpdate();
    void refusesHostileEntries_data();
    void refusesHostileEntries();
    void refusesWhatIsNoArchive_data();
    void refusesWhatIsNoArchive();
    void dropsSetIdBits();
    void unlistedFoldersIgnoreTheUmask();

private:
    // Writes bytes as update.archive inside folder and returns that path.
    static QString write(const QTemporaryDir& folder, const QByteArray& bytes);
};

QString tst_ArchiveUnpacker::write(const QTemporaryDir& folder, const QByteArray& bytes)
{
    const QString path = folder.filePath(QStringLiteral("update.archive"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

void tst_ArchiveUnpacker::unpacksAnUpdate_data()
{
    QTest::addColumn<ArchiveFormat>("format");
    QTest::newRow("tar.gz") << ArchiveFormat::TarGz;
    QTest::newRow("zip") << ArchiveFormat::Zip;
}

void tst_ArchiveUnpacker::unpacksAnUpdate()
{
    QFETCH(ArchiveFormat, format);
    QTemporaryDir folder;
    const QString archive = write(folder, makeArchive(installEntries("new"), format));
    const QString target = folder.filePath(QStringLiteral("unpacked"));
    QVERIFY(QDir().mkdir(target));
    // Progress values are collected to check that they never fall and end at or below 100.
    QList<int> percents;
    const ArchiveUnpacker::Result result =
        ArchiveUnpacker::unpack(archive, target, [&](int percent) { percents << percent; });
    QVERIFY2(result.unpacked, qPrintable(result.error));
    const QString app = target + QStringLiteral("/plumet");
    // An empty string from checkNewFolder means the unpacked plumet folder passed; installTag
    // reads back the "new" tag the entries were built with.
    QCOMPARE(InstallChecks::checkNewFolder(app), QString());
    QCOMPARE(installTag(app), QByteArray("new"));
    QVERIFY(!percents.isEmpty());
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QVERIFY(percents.last() <= 100);
}

// Each row adds entries to an otherwise valid install and names where an escape would have landed,
// or nothing when the entry cannot escape by its path.
void tst_ArchiveUnpacker::refusesHostileEntries_data()
{
    QTest::addColumn<QList<ArchiveEntry>>("extra");
    QTest::addColumn<QString>("outside");

    QTest::newRow("dot-dot leading out")
        << QList{ArchiveEntry::file("plumet/../../escaped", "x")} << QStringLiteral("escaped");
    QTest::newRow("dot-dot at the start")
        << QList{ArchiveEntry::file("../escaped", "x")} << QStringLiteral("../escaped");
    QTest::newRow("absolute path") << QList{ArchiveEntry::file("/tmp/plumet-absolute-entry", "x")}
                                   << QStringLiteral("/tmp/plumet-absolute-entry");
    QTest::newRow("symbolic link")
        << QList{ArchiveEntry::link(Type::Symlink, "plumet/bin/evil", "/etc/passwd")} << QString();
    QTest::newRow("link then write through it")
        << QList{ArchiveEntry::link(Type::Symlink, "plumet/out", ".."),
                 ArchiveEntry::file("plumet/out/escaped", "x")}
        << QStringLiteral("escaped");
    QTest::newRow("hard link") << QList{ArchiveEntry::link(Type::Hardlink, "plumet/bin/hard",
                                                           "plumet/bin/plumet")}
                               << QString();
    QTest::newRow("named pipe") << QList{ArchiveEntry{"plumet/pipe", Type::Fifo, {}, 0644, {}}}
                                << QString();
    QTest::newRow("outside the top folder")
        << QList{ArchiveEntry::file("other/file", "x")} << QStringLiteral("other");
}

void tst_ArchiveUnpacker::refusesHostileEntries()
{
    QFETCH(QList<ArchiveEntry>, extra);
    QFETCH(QString, outside);
    QTemporaryDir folder;
    const QString archive = write(folder, makeArchive(installEntries("new") + extra));
    // Nested two folders down, so a path climbing out of the target still lands inside the
    // temporary folder where it can be looked for: "plumet/../../escaped" resolves to a/b/escaped.
    const QString target = folder.filePath(QStringLiteral("a/b/unpacked"));
    QVERIFY(QDir().mkpath(target));

    const ArchiveUnpacker::Result result = ArchiveUnpacker::unpack(archive, target);
    QVERIFY(!result.unpacked);
    QVERIFY(!result.error.isEmpty());
    if (!outside.isEmpty()) {
        // Absolute entries are looked for where they point; relative ones are resolved from the
        // target's parent, e.g. "../escaped" is looked for as a/escaped.
        const QString escaped =
            outside.startsWith(QLatin1Char('/'))
                ? outside
                : QDir::cleanPath(target + QStringLiteral("/plumet/../../") + outside);
        QVERIFY2(!QFileInfo::exists(escaped), qPrintable(escaped));
        QVERIFY(!QFileInfo::exists(QDir::cleanPath(target + QStringLiteral("/../") + outside)));
    }
    // Nothing the archive wrote is a link.
    QDirIterator it(target, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        QVERIFY2(!QFileInfo(it.next()).isSymLink(), qPrintable(it.filePath()));
}

void tst_ArchiveUnpacker::refusesWhatIsNoArchive_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("web page") << QByteArray("<html><body>Not found</body></html>");
    // The first 200 bytes of a valid archive, and a valid archive with no entries, must fail just
    // like bytes that are no archive at all.
    QTest::newRow("cut in half") << makeArchive(installEntries("new")).left(200);
    QTest::newRow("archive of nothing") << makeArchive({});
}

void tst_ArchiveUnpacker::refusesWhatIsNoArchive()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("unpacked"));
    QVERIFY(QDir().mkdir(target));
    const ArchiveUnpacker::Result result = ArchiveUnpacker::unpack(write(folder, bytes), target);
    QVERIFY(!result.unpacked);
    QVERIFY(!result.error.isEmpty());
}

// Mode 04755 must lose its set-uid bit but keep user execute, and 0666 must lose group and other
// write.
void tst_ArchiveUnpacker::dropsSetIdBits()
{
    QTemporaryDir folder;
    QList<ArchiveEntry> entries = installEntries("new");
    entries << ArchiveEntry::file("plumet/bin/setuid", "#!/bin/sh\n", 04755)
            << ArchiveEntry::file("plumet/world-writable", "x", 0666);
    const QString target = folder.filePath(QStringLiteral("unpacked"));
    QVERIFY(QDir().mkdir(target));
    QVERIFY(ArchiveUnpacker::unpack(write(folder, makeArchive(entries)), target).unpacked);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(target + "/plumet/bin/setuid").constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07000), 0);
    QVERIFY(info.st_mode & S_IXUSR);
    QCOMPARE(::stat(QFile::encodeName(target + "/plumet/world-writable").constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777) & 0022, 0);
}

// A folder the archive does not list is made 0755 even under a umask that
// leaves group writing (002): an installed program must not be writable by
// the user's group.
void tst_ArchiveUnpacker::unlistedFoldersIgnoreTheUmask()
{
    QTemporaryDir folder;
    const QList<ArchiveEntry> entries{
        ArchiveEntry::file("plumet/deep/er/file.txt", "x", 0644),
        ArchiveEntry::file("plumet/bin/tool", "#!/bin/sh\n", 0775)};
    const QString target = folder.filePath(QStringLiteral("unpacked"));
    QVERIFY(QDir().mkdir(target));
    // The umask is process-wide, so it is set only around the unpack and restored before any check
    // can end the test early.
    const mode_t previous = ::umask(0002);
    const ArchiveUnpacker::Result result =
        ArchiveUnpacker::unpack(write(folder, makeArchive(entries)), target);
    ::umask(previous);
    QVERIFY2(result.unpacked, qPrintable(result.error));
    // plumet, deep, er and bin are never listed as entries, only implied by the files' paths, and
    // each must come out exactly 0755.
    for (const char* path : {"/plumet", "/plumet/deep", "/plumet/deep/er", "/plumet/bin"}) {
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(target + QLatin1String(path)).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(int(info.st_mode & 07777), 0755);
    }
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(target + "/plumet/bin/tool").constData(), &info), 0);
    // The tool, listed as 0775, is cut to 0755 as well.
    QCOMPARE(int(info.st_mode & 07777), 0755);
}

// Provides the QCoreApplication the tests run under, without a GUI.
QTEST_GUILESS_MAIN(tst_ArchiveUnpacker)
#include "tst_archiveunpacker.moc"
