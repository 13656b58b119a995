/*
 * Checks that preferences are written byte for byte as QSettings writes them, come back with their
 * types, and survive a save that fails. One table of awkward values feeds both the file writer and
 * UserDefaults, whose typed getters read them back. Two tests make saves fail on purpose: a
 * FileSizeLimit scope cuts writes short, and a forked child mounts a tiny tmpfs in its own mount
 * namespace, fills it, and reports over a pipe. Each failure must leave the old file and no other
 * file, and must raise saveFailed with the path and the system's message.
 */
#include "FileSizeLimit.h"
#include "PreferencesFile.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives this marker instead of an empty array, so a comparison shows
// it as unreadable rather than as empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Hidden and system files are listed too, so any file left beside the preferences shows up;
// directories, and so the dot entries, do not.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Values of every kind the file keeps, under plain and grouped keys.
QVariantMap valueTable()
{
    // The values test separators, surrounding spaces, the @ prefix QSettings uses for typed
    // values, line breaks, non-ASCII text, raw bytes and lists of zero, one and mixed elements.
    // The negative number is 2^53 + 1, which a double cannot hold exactly, so a pass through
    // floating point would change it.
    return {
        {QStringLiteral("text"), QStringLiteral("a = b ; c # d")},
        {QStringLiteral("quoted"), QStringLiteral("\"quoted\", with commas, and \\ slash")},
        {QStringLiteral("spaces"), QStringLiteral("  leading and trailing  ")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("at sign"), QStringLiteral("@ByteArray(not data)")},
        {QStringLiteral("lines"), QStringLiteral("one\ntwo\r\nthree\ttab")},
        {QStringLiteral("non-ASCII"), QStringLiteral("Grüße, 日本語, ☃ and 🎉")},
        {QStringLiteral("numbers/int"), 42},
        {QStringLiteral("numbers/negative"), qint64(-9007199254740993LL)},
        {QStringLiteral("numbers/real"), 0.1},
        {QStringLiteral("flags/on"), true},
        {QStringLiteral("flags/off"), false},
        {QStringLiteral("data"), QByteArray("\0\1\2=;#\xff", 7)},
        {QStringLiteral("list"), QStringList{QStringLiteral("a,b"), QStringLiteral("ü"), {}}},
        {QStringLiteral("one-element list"), QStringList{QStringLiteral("only")}},
        {QStringLiteral("empty list"), QVariantList{}},
        {QStringLiteral("variant list"),
         QVariantList{1, 2.5, QStringLiteral("x"), QByteArray("y")}},
        {QStringLiteral("date"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)},
        {QStringLiteral("deep/er/still/key"),
         QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}},
        {QStringLiteral("General/odd group"), QStringLiteral("kept apart from the plain keys")},
        {QStringLiteral("key with = and ; and #"), QStringLiteral("value")},
        {QStringLiteral("Ключ"), QStringLiteral("значение")},
    };
}

} // namespace

class tst_PreferencesFile : public QObject {
    Q_OBJECT

private slots:
    void writesWhatQSettingsWrites();
    void valuesSurviveTheFile();
    void saveCutShortKeepsTheOldFile_data();
    void saveCutShortKeepsTheOldFile();
    void fullFileSystemIsNamed();
};

// The file is the one QSettings itself would write, byte for byte, and reads
// back the same: every file written before stays readable, and the other way.
void tst_PreferencesFile::writesWhatQSettingsWrites()
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("plumet.conf"));
    const QString theirs = dir.filePath(QStringLiteral("qsettings.conf"));
    const QVariantMap values = valueTable();
    QString error;
    QVERIFY2(PreferencesFile::write(ours, values, &error), qPrintable(error));
    {
        // QSettings writes to disk when it is destroyed at the closing brace, so it must be gone
        // before its bytes are compared.
        QSettings settings(theirs, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    QCOMPARE(contents(ours), contents(theirs));
    // QSettings answers a file it wrote in this process from its memory, with
    // the types it was given; a copy under a fresh name is read from the disk.
    const QString copy = dir.filePath(QStringLiteral("copy.conf"));
    QVERIFY(QFile::copy(theirs, copy));
    QCOMPARE(PreferencesFile::read(ours), PreferencesFile::read(copy));
    QVERIFY(QFile::remove(copy));
    // Keys come back sorted, as QVariantMap keeps them, with grouped keys still carrying their
    // slashes.
    QCOMPARE(PreferencesFile::read(ours).keys(), values.keys());
    // Only the two saved files remain, with the copy removed above and nothing left beside them.
    QCOMPARE(filesIn(dir.path()),
             (QStringList{QStringLiteral("plumet.conf"), QStringLiteral("qsettings.conf")}));
}

void tst_PreferencesFile::valuesSurviveTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plumet.conf"));
    const QVariantMap values = valueTable();
    {
        // This object is destroyed at the closing brace, before reread opens the same path.
        UserDefaults defaults(path);
        QSignalSpy failures(&defaults, &UserDefaults::saveFailed);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            defaults.setValue(it.key(), it.value());
        QCOMPARE(failures.count(), 0);
    }
    UserDefaults reread(path);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant value = it.value();
        const QString key = it.key();
        // Numbers and flags are compared through the typed getters, so 42 given as an int still
        // matches. Lists are compared after toStringList, so the check holds whatever variant type
        // the file gives back.
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            QCOMPARE(reread.integer(key), value.toLongLong());
            break;
        case QMetaType::Double:
            QCOMPARE(reread.real(key), value.toDouble());
            break;
        case QMetaType::Bool:
            QCOMPARE(reread.boolean(key), value.toBool());
            break;
        case QMetaType::QStringList:
            QCOMPARE(reread.value(key).toStringList(), value.toStringList());
            break;
        default:
            QCOMPARE(reread.value(key), value);
        }
    }
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("plumet.conf")});

    // A removed group goes with everything under it, and stays gone.
    reread.remove(QStringLiteral("deep/er"));
    reread.remove(QStringLiteral("numbers"));
    reread.remove(QStringLiteral("numbers/int"));
    QVERIFY(!UserDefaults(path).value(QStringLiteral("numbers/int")).isValid());
    QCOMPARE(UserDefaults(path).integer(QStringLiteral("numbers/negative")), -9007199254740993LL);
}

void tst_PreferencesFile::saveCutShortKeepsTheOldFile_data()
{
    QTest::addColumn<qsizetype>("size");
    // A few hundred bytes more than the disk takes are held in Qt's buffer
    // until the file is closed; a quarter megabyte goes to it as it is written.
    QTest::newRow("buffered") << qsizetype(700);
    // 256 KiB is far beyond the 2048-byte limit set below.
    QTest::newRow("written through") << qsizetype(256 * 1024);
}

// The disk fills while the preferences are written: the file keeps every byte
// it had, nothing is left beside it, and the cause is told once.
void tst_PreferencesFile::saveCutShortKeepsTheOldFile()
{
    QFETCH(qsizetype, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plumet.conf"));
    UserDefaults defaults(path);
    const QStringList drafts{QStringLiteral("/drafts/one.rvp"), QStringLiteral("/drafts/two.rvp")};
    defaults.setValue(QStringLiteral("open_drafts"), drafts);
    defaults.setValue(QStringLiteral("padding"), QString(1300, u'p'));
    const QByteArray old = contents(path);
    // The file must fit under the 2048-byte limit now, yet go past it once a font of 700 or more
    // characters is added to the 1300 of padding.
    QVERIFY(old.size() > 1300 && old.size() < 2048);

    QSignalSpy failures(&defaults, &UserDefaults::saveFailed);
    {
        // The limit lasts until the closing brace, so the checks below see the file as the two
        // failed saves left it.
        const plumet::test::FileSizeLimit limit(2048);
        QVERIFY(limit.isActive());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^The preferences could not be saved.")));
        defaults.setValue(QStringLiteral("font"), QString(size, u'f'));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^The preferences could not be saved.")));
        defaults.setValue(QStringLiteral("size"), 14);
    }
    QCOMPARE(contents(path), old);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("plumet.conf")});
    // There were two failed saves and two warnings, but only one signal.
    QCOMPARE(failures.count(), 1);
    // The message carries the path and the system's text for a write past the size limit.
    const QString said = failures.first().first().toString();
    QVERIFY2(said.contains(path) &&
                 said.contains(QLatin1String("could not be saved: File too large.")),
             qPrintable(said));
    // The old drafts can still be read from the file after the failures.
    QCOMPARE(UserDefaults(path).value(QStringLiteral("open_drafts")).toStringList(), drafts);

    // With room again, the next save writes everything the user set meanwhile.
    defaults.setValue(QStringLiteral("size"), 15);
    // The save succeeds now, so no further signal is raised.
    QCOMPARE(failures.count(), 1);
    UserDefaults reread(path);
    // The font set during the failure was kept in memory and is written by this later save.
    QCOMPARE(reread.string(QStringLiteral("font")).size(), size);
    QCOMPARE(reread.integer(QStringLiteral("size")), 15);
    QCOMPARE(reread.value(QStringLiteral("open_drafts")).toStringList(), drafts);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("plumet.conf")});
}

// On a file system that is really full the cause is said in the system's words.
// A small one is mounted in a mount namespace of the child's own; where that is
// not allowed, the test above stands for it.
void tst_PreferencesFile::fullFileSystemIsNamed()
{
    QTemporaryDir dir;
    int report[2];
    // The child cannot fail the test directly, so it sends one line of findings through this pipe
    // for the parent to check.
    QCOMPARE(::pipe(report), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(report[0]);
        const QByteArray mountPoint = QFile::encodeName(dir.path());
        // Making / private and recursive keeps the tmpfs from spreading to the parent's mounts.
        // Exit code 77 means no small file system could be mounted, and the parent skips. _exit
        // does not run exit handlers or flush stdio inherited from the parent.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        const QString path = dir.filePath(QStringLiteral("plumet.conf"));
        UserDefaults defaults(path);
        defaults.setValue(QStringLiteral("open_drafts"), QStringList{QStringLiteral("/a.rvp")});
        const QByteArray old = contents(path);
        // Unbuffered 1 KiB writes fill the disk until one falls short, so the 8 KiB font that
        // follows has no room.
        QFile filler(dir.filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            ::_exit(3);
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        QString said;
        QObject::connect(&defaults, &UserDefaults::saveFailed,
                         [&said](const QString& message) { said = message; });
        defaults.setValue(QStringLiteral("font"), QString(8 * 1024, u'f'));
        QStringList left = filesIn(dir.path());
        // The line reads kept or changed, then the files left, then the message, separated by
        // bars.
        const QByteArray answer = (contents(path) == old ? "kept|" : "changed|") +
                                  left.join(u',').toUtf8() + '|' + said.toUtf8();
        if (::write(report[1], answer.constData(), size_t(answer.size())) != answer.size())
            ::_exit(4);
        ::_exit(0);
    }
    ::close(report[1]);
    QByteArray answer;
    char buffer[1024];
    // Reading stops at end of file, which comes once the child exits because the parent has closed
    // its own write end. EINTR is retried and any other error stops the loop.
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            answer.append(buffer, got);
        else if (errno != EINTR)
            break;
    }
    ::close(report[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    // The child's 77 means it could not mount, so the test is skipped rather than failed.
    if (WEXITSTATUS(status) == 77)
        QSKIP("no small file system can be mounted here");
    QCOMPARE(WEXITSTATUS(status), 0);
    // entryList sorts by name, so filler comes before plumet.conf, and no temporary file may
    // appear between them.
    QVERIFY2(answer.startsWith("kept|filler,plumet.conf|"), answer.constData());
    QVERIFY2(answer.contains("plumet.conf\" could not be saved: No space left on device."),
             answer.constData());
}

QTEST_GUILESS_MAIN(tst_PreferencesFile)
#include "tst_preferencesfile.moc"
