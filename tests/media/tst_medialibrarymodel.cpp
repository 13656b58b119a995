#include "FreedesktopThumbnails.h"
#include "MediaCaptions.h"
#include "MediaFixtures.h"
#include "MediaLibraryModel.h"
#include "MediaThumbnailer.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace plumet::test;
using namespace plumet::test::media;
using Kind = MediaLibraryModel::Kind;

Q_DECLARE_METATYPE(MediaLibraryModel::Kind)

// One folder of the user's, of every kind a folder holds, listed, read for
// thumbnails and captions, and cached as the desktop shares thumbnails.
class tst_MediaLibraryModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eachFileAsTheBrowserShowsIt_data();
    void eachFileAsTheBrowserShowsIt();
    void listsInNaturalOrderInBatches();
    void rowsDragOutAsAddresses();
    void stateToldWhileListingIsKept();
    void cachedThumbnailsAreSharedAndStaleOnesIgnored();
    void embeddedPreviewIsTakenUpright();
    void homeFolderListsItsOwnFilesOnly();

private:
    QString file(const QString& name) const { return m_folder.filePath(name); }
    MediaThumbnailer::File described(const QString& name, Kind kind) const;

    QTemporaryDir m_folder;
    QTemporaryDir m_cache;
};

MediaThumbnailer::File tst_MediaLibraryModel::described(const QString& name, Kind kind) const
{
    const QFileInfo info(file(name));
    return {info.filePath(), info.lastModified(), QStringLiteral("image/jpeg"), kind};
}

void tst_MediaLibraryModel::initTestCase()
{
    QVERIFY(!imageTool(QStringLiteral("exiftool")).isEmpty());
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty());
    // A photo with its caption in XMP and IPTC, one with IPTC alone.
    QVERIFY(filled(800, 600, QColor(200, 120, 40)).save(file("sunset.jpg"), "JPEG"));
    QVERIFY(setCaption(file("sunset.jpg"), QStringLiteral("Sunset over the bay"),
                       QStringLiteral("IPTC words")));
    QVERIFY(filled(640, 480, QColor(40, 120, 200)).save(file("harbour.jpeg"), "JPEG"));
    QVERIFY(setCaption(file("harbour.jpeg"), {}, QStringLiteral("Boats in the harbour")));
    QVERIFY(filled(300, 200, Qt::darkGreen).save(file("plan.png"), "PNG"));
    // Not what its name says.
    QVERIFY(writeText(file("notes.jpg"), "These are words, not a picture.\n"));
    // Cut short half way through its pixels.
    QVERIFY(photoLikePicture(1200, 900).save(file("cut.jpg"), "JPEG"));
    {
        QFile cut(file("cut.jpg"));
        QVERIFY(cut.open(QIODevice::ReadWrite));
        QVERIFY(cut.resize(cut.size() / 2));
    }
    // 30000 × 30000 by its header: 900 million pixels.
    QVERIFY(writeText(file("giant.png"), pngHeaderOnly(30000, 30000)));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=320x240:rate=10", "-pix_fmt",
                    "yuv420p", "-metadata", "title=Harbour at dawn", file("harbour.mp4")}));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-metadata",
                    "artist=The Testers", "-metadata", "title=Sine Song", file("song.mp3")}));
    QVERIFY(symlinkTo(QStringLiteral("loop.jpg"), file("loop.jpg")));
    QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("inside.jpg")));
    QVERIFY(filled(10, 10, Qt::red).save(file(".hidden.png"), "PNG"));
}

void tst_MediaLibraryModel::eachFileAsTheBrowserShowsIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<QString>("caption");
    QTest::newRow("captioned JPEG")
        << "sunset.jpg" << Kind::Photos << true << true << "Sunset over the bay";
    QTest::newRow("IPTC caption") << "harbour.jpeg" << Kind::Photos << true << true
                                  << "Boats in the harbour";
    QTest::newRow("PNG") << "plan.png" << Kind::Photos << true << true << "plan";
    QTest::newRow("text named .jpg") << "notes.jpg" << Kind::Photos << true << false << "notes";
    QTest::newRow("truncated JPEG") << "cut.jpg" << Kind::Photos << true << false << "cut";
    QTest::newRow("giant PNG header") << "giant.png" << Kind::Photos << true << false << "giant";
    QTest::newRow("movie") << "harbour.mp4" << Kind::Movies << true << true << "Harbour at dawn";
    QTest::newRow("tagged MP3") << "song.mp3" << Kind::Audio << true << false
                                << "The Testers \"Sine Song\"";
    QTest::newRow("symlink loop") << "loop.jpg" << Kind::Photos << false << false << "";
    QTest::newRow("folder named .jpg") << "inside.jpg" << Kind::Photos << false << false << "";
    QTest::newRow("hidden file") << ".hidden.png" << Kind::Photos << false << false << "";
}

void tst_MediaLibraryModel::eachFileAsTheBrowserShowsIt()
{
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(bool, listed);
    QFETCH(bool, thumbnail);
    QFETCH(QString, caption);

    const QList<MediaLibraryModel::Row> rows = MediaLibraryModel::list(m_folder.path(), kind);
    const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                  [&](const MediaLibraryModel::Row& r) { return r.name == name; });
    QCOMPARE(row != rows.cend(), listed);
    if (!listed)
        return;
    // Listed as what it is, never as another kind.
    for (const Kind other : {Kind::Audio, Kind::Photos, Kind::Movies}) {
        if (other == kind)
            continue;
        const QList<MediaLibraryModel::Row> elsewhere =
            MediaLibraryModel::list(m_folder.path(), other);
        QVERIFY(std::none_of(elsewhere.cbegin(), elsewhere.cend(),
                             [&](const MediaLibraryModel::Row& r) { return r.name == name; }));
    }

    int decodes = 0;
    MediaThumbnailer::setDecodeObserver([&decodes](const QString&) { ++decodes; });
    const MediaThumbnailer::File described{row->path, QFileInfo(row->path).lastModified(),
                                           row->mimeType, kind};
    QImage made;
    if (kind == Kind::Photos)
        made = MediaThumbnailer::pictureThumbnail(m_cache.path(), described);
    else if (kind == Kind::Movies)
        made = MediaThumbnailer::moviePoster(m_cache.path(), described);
    MediaThumbnailer::setDecodeObserver({});
    QCOMPARE(!made.isNull(), thumbnail);
    if (thumbnail) {
        QVERIFY(made.width() <= MediaThumbnailer::Size && made.height() <= MediaThumbnailer::Size);
        QVERIFY(made.width() == MediaThumbnailer::Size || made.height() == MediaThumbnailer::Size);
    }
    if (name == QLatin1String("giant.png")) {
        // Judged by its header, never decoded.
        QCOMPARE(decodes, 1); // the look into the thumbnail cache
    }
    QCOMPARE(MediaCaptions::of(row->path, kind), caption);
}

void tst_MediaLibraryModel::listsInNaturalOrderInBatches()
{
    QTemporaryDir many;
    const int count = MediaLibraryModel::FirstBatchSize + MediaLibraryModel::BatchSize + 10;
    for (int i = count; i >= 1; --i)
        QVERIFY(writeText(many.filePath(QStringLiteral("Photo %1.JPG").arg(i)), "x"));
    QVERIFY(writeText(many.filePath(QStringLiteral("photo 1a.jpg")), "x"));
    MediaLibraryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy listed(&model, &MediaLibraryModel::listed);
    model.setFolder(many.path(), Kind::Photos);
    QVERIFY(model.isListing());
    QVERIFY(listed.wait(30000));
    QCOMPARE(model.rowCount(), count + 1);
    // The first screenful first, the rest in batches, a turn apart.
    QCOMPARE(inserted.size(), 3);
    QCOMPARE(inserted.first().at(2).toInt(), MediaLibraryModel::FirstBatchSize - 1);
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("Photo 1.JPG"));
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("photo 1a.jpg"));
    QCOMPARE(model.index(2).data().toString(), QStringLiteral("Photo 2.JPG"));
    QCOMPARE(model.index(10).data().toString(), QStringLiteral("Photo 10.JPG"));
    QCOMPARE(model.rowOf(many.filePath(QStringLiteral("Photo 10.JPG"))), 10);

    // Another folder while the first still lists: only the second's rows.
    model.setFolder(m_folder.path(), Kind::Photos);
    model.setFolder(many.path(), Kind::Audio);
    QVERIFY(listed.wait(30000));
    QCOMPARE(model.rowCount(), 0);
}

void tst_MediaLibraryModel::rowsDragOutAsAddresses()
{
    MediaLibraryModel model;
    QSignalSpy listed(&model, &MediaLibraryModel::listed);
    model.setFolder(m_folder.path(), Kind::Photos);
    QVERIFY(listed.wait(30000));
    const int row = model.rowOf(file("sunset.jpg"));
    QVERIFY(row >= 0);
    QVERIFY(model.flags(model.index(row)) & Qt::ItemIsDragEnabled);
    QCOMPARE(model.mimeTypes(), QStringList{QStringLiteral("text/uri-list")});
    std::unique_ptr<QMimeData> dragged(model.mimeData({model.index(row)}));
    QCOMPARE(dragged->urls(), QList<QUrl>{QUrl::fromLocalFile(file("sunset.jpg"))});
    QVERIFY(dragged->hasFormat(QStringLiteral("text/uri-list")));
}

// A movie's poster pass can end before its row has arrived: the outcome
// waits for the row instead of leaving its cell waiting for good.
void tst_MediaLibraryModel::stateToldWhileListingIsKept()
{
    MediaLibraryModel model;
    QSignalSpy listed(&model, &MediaLibraryModel::listed);
    model.setFolder(m_folder.path(), Kind::Photos);
    QVERIFY(model.isListing());
    QCOMPARE(model.rowOf(file("sunset.jpg")), -1);
    model.setThumbnailState(file("sunset.jpg"), MediaLibraryModel::Thumbnail::Failed);
    QVERIFY(listed.wait(30000));
    const int row = model.rowOf(file("sunset.jpg"));
    QVERIFY(row >= 0);
    QCOMPARE(model.index(row).data(MediaLibraryModel::StateRole).toInt(),
             int(MediaLibraryModel::Thumbnail::Failed));
}

void tst_MediaLibraryModel::cachedThumbnailsAreSharedAndStaleOnesIgnored()
{
    QTemporaryDir cache;
    const QString picture = file("plan.png");
    const MediaThumbnailer::File plan = {picture, QFileInfo(picture).lastModified(),
                                         QStringLiteral("image/png"), Kind::Photos};
    const QImage made = MediaThumbnailer::pictureThumbnail(cache.path(), plan);
    QVERIFY(!made.isNull());
    // Written as the standard says, where every desktop program looks.
    const QString stored = FreedesktopThumbnails::thumbnailPath(cache.path(), picture);
    QVERIFY2(stored.contains(QStringLiteral("/normal/")), qPrintable(stored));
    QVERIFY(QFile::exists(stored));
    QCOMPARE(QFileInfo(stored).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    // Every chunk whole, as another program's reader checks it.
    QFile png(stored);
    QVERIFY(png.open(QIODevice::ReadOnly));
    const QByteArray bytes = png.readAll();
    for (qsizetype at = 8; at + 12 <= bytes.size();) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray body = bytes.mid(at + 4, 4 + length);
        QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + at + 8 + length), crc32(body));
        at += 12 + length;
    }
    QCOMPARE(FreedesktopThumbnails::textOf(stored, "Thumb::URI"),
             QUrl::fromLocalFile(picture).toString());
    QCOMPARE(FreedesktopThumbnails::textOf(stored, "Thumb::MTime"),
             QString::number(plan.modified.toSecsSinceEpoch()));

    // Another program's thumbnail of the same file is taken as it is.
    QImage marked = filled(128, 85, Qt::magenta);
    QVERIFY(FreedesktopThumbnails::write(cache.path(), picture, plan.modified, 1,
                                         QStringLiteral("image/png"), marked));
    QCOMPARE(MediaThumbnailer::pictureThumbnail(cache.path(), plan).pixelColor(5, 5),
             QColor(Qt::magenta));
    // Once the file changes, its old thumbnail counts no more.
    MediaThumbnailer::File changed = plan;
    changed.modified = plan.modified.addSecs(60);
    QVERIFY(FreedesktopThumbnails::read(cache.path(), picture, changed.modified).isNull());
    const QImage fresh = MediaThumbnailer::pictureThumbnail(cache.path(), changed);
    QVERIFY(fresh.pixelColor(5, 5) != QColor(Qt::magenta));
    QCOMPARE(FreedesktopThumbnails::textOf(stored, "Thumb::MTime"),
             QString::number(changed.modified.toSecsSinceEpoch()));
}

void tst_MediaLibraryModel::embeddedPreviewIsTakenUpright()
{
    // A large red photo whose camera stored a blue preview, turned a quarter.
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("camera.jpg"));
    const QString preview = folder.filePath(QStringLiteral("preview.jpg"));
    QVERIFY(filled(3000, 2000, Qt::red).save(photo, "JPEG"));
    QImage blue = filled(160, 120, Qt::blue);
    QVERIFY(blue.save(preview, "JPEG"));
    QVERIFY(setExifThumbnail(photo, preview));
    QVERIFY(runImageTool(QStringLiteral("exiftool"),
                         {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                          QStringLiteral("-Orientation#=6"), photo}));
    QTemporaryDir cache;
    QStringList decoded;
    MediaThumbnailer::setDecodeObserver([&decoded](const QString& path) { decoded << path; });
    const QImage made = MediaThumbnailer::pictureThumbnail(
        cache.path(),
        {photo, QFileInfo(photo).lastModified(), QStringLiteral("image/jpeg"), Kind::Photos});
    MediaThumbnailer::setDecodeObserver({});
    QVERIFY(!made.isNull());
    QVERIFY(made.pixelColor(made.width() / 2, made.height() / 2).blue() > 200);
    // Standing: the quarter turn applied.
    QVERIFY2(made.height() > made.width(),
             qPrintable(QStringLiteral("%1x%2").arg(made.width()).arg(made.height())));
    // The cache look-up and the preview; the photo itself never.
    QCOMPARE(decoded.size(), 2);
}

void tst_MediaLibraryModel::homeFolderListsItsOwnFilesOnly()
{
    // Pictures set to the home folder: its own pictures, none of its folders'.
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents/deep/deeper")));
    QVERIFY(filled(10, 10, Qt::red).save(home.filePath(QStringLiteral("top.png")), "PNG"));
    QVERIFY(filled(10, 10, Qt::red)
                .save(home.filePath(QStringLiteral("Documents/deep/deeper/below.png")), "PNG"));
    const QList<MediaLibraryModel::Row> rows = MediaLibraryModel::list(home.path(), Kind::Photos);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().name, QStringLiteral("top.png"));
}

QTEST_MAIN(tst_MediaLibraryModel)
#include "tst_medialibrarymodel.moc"
