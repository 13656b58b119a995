// Pictures without a file of their own each get a private folder in the media
// cache, keep the name they are shown under, and only such files are removed.
#include "DroppedPicture.h"
#include "MediaCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class tst_DroppedPicture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void timeStampedNameIsLocalMinute();
    void twoPicturesOfOneMinuteKeepTheirOwnFiles();
    void folderIsPrivateAndNameIsLastComponent();
    void removeTakesOnlyDroppedFiles();
};

void tst_DroppedPicture::initTestCase()
{
    // The test's own home (set by the test runner), never the user's.
    QVERIFY(qEnvironmentVariableIsSet("PLUMET_TEST_DATA"));
    QVERIFY(!MediaCache::folder().isEmpty());
}

void tst_DroppedPicture::timeStampedNameIsLocalMinute()
{
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 59));
    QCOMPARE(DroppedPicture::timeStampedName(when), QStringLiteral("202603070905.jpg"));
}

void tst_DroppedPicture::twoPicturesOfOneMinuteKeepTheirOwnFiles()
{
    const QString name = DroppedPicture::timeStampedName();
    const QString first = DroppedPicture::write("first", name);
    const QString second = DroppedPicture::write("second", name);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY(first != second);
    QCOMPARE(QFileInfo(first).fileName(), name);
    QCOMPARE(QFileInfo(second).fileName(), name);
    QFile a(first), b(second);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), QByteArray("first"));
    QCOMPARE(b.readAll(), QByteArray("second"));
}

void tst_DroppedPicture::folderIsPrivateAndNameIsLastComponent()
{
    QString error;
    const QString path = DroppedPicture::write("x", QStringLiteral("../../evil.png"), &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("evil.png"));
    QVERIFY(DroppedPicture::isDroppedFile(path));
    const QFileInfo folder(QFileInfo(path).absolutePath());
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                     QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
}

void tst_DroppedPicture::removeTakesOnlyDroppedFiles()
{
    const QString path = DroppedPicture::write("x", QStringLiteral("a.jpg"));
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(DroppedPicture::remove(path));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!DroppedPicture::remove(path));

    // A file the user owns elsewhere, or one planted beside the dropped
    // folders, stays.
    QTemporaryDir outside;
    const QString own = outside.filePath(QStringLiteral("mine.jpg"));
    QFile file(own);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!DroppedPicture::isDroppedFile(own));
    QVERIFY(!DroppedPicture::remove(own));
    QVERIFY(QFileInfo::exists(own));
    const QString beside = MediaCache::realFolder() + QStringLiteral("/dropped/beside.jpg");
    QFile planted(beside);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.close();
    QVERIFY(!DroppedPicture::remove(beside));
    QVERIFY(QFileInfo::exists(beside));
    QFile::remove(beside);
}

QTEST_GUILESS_MAIN(tst_DroppedPicture)
#include "tst_droppedpicture.moc"
