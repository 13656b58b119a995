#include "DarkPalette.h"
#include "DraftEditor.h"
#include "MediaBrowserView.h"
#include "MediaFixtures.h"
#include "MediaImport.h"
#include "MediaLibraryModel.h"
#include "MediaThumbnailer.h"
#include "ScreenshotSaver.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>

using namespace plumet::test;
using namespace plumet::test::media;
using Kind = MediaLibraryModel::Kind;

namespace {

// An editor of a draft as the browser sees it: it records what it is handed.
class RecordingEditor : public QWidget, public DraftEditor {
public:
    QWidget* editorWidget() override { return this; }
    void commitContent(TextHandler then) override { then({}); }
    void setContent(const QString&) override {}
    void fetchSelection(TextHandler then) override { then({}); }
    void replaceSelection(const QString&) override {}
    void applyCustomTag(const RVTag&) override {}
    void bold() override {}
    void italic() override {}
    void undo() override {}
    void redo() override {}
    void addImportedMedia(const QList<EditorImportItem>& items) override { imports.append(items); }
    QList<QList<EditorImportItem>> imports;
};

QStringList captions(const QList<EditorImportItem>& items)
{
    QStringList list;
    for (const EditorImportItem& item : items)
        list << QFileInfo(item.path).fileName() + QLatin1Char('=') + item.caption;
    return list;
}

} // namespace

class tst_MediaImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pageFollowsMediaTab_data();
    void pageFollowsMediaTab();
    void missingFolderOffersAnother();
    void thumbnailsAreNeverDecodedOnTheGuiThread();
    void posterQueue_data();
    void posterQueue();
    void handOver_data();
    void handOver();
    void songsAndGoneFiles();
    void screenshots();

private:
    void select(const QStringList& names);
    void waitForListing();

    QTemporaryDir m_root;
    QString m_pictures, m_music, m_videos;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<MediaImport> m_window;
};

void tst_MediaImport::initTestCase()
{
    QVERIFY(!imageTool(QStringLiteral("exiftool")).isEmpty());
    QDir root(m_root.path());
    for (const char* name : {"Pictures/Holidays", "Music", "Videos"})
        QVERIFY(root.mkpath(QLatin1String(name)));
    m_pictures = root.filePath(QStringLiteral("Pictures"));
    m_music = root.filePath(QStringLiteral("Music"));
    m_videos = root.filePath(QStringLiteral("Videos"));
    const QDir pictures(m_pictures);
    QVERIFY(photoLikePicture(1600, 1200).save(pictures.filePath("sunset.jpg"), "JPEG"));
    QVERIFY(setCaption(pictures.filePath("sunset.jpg"), QStringLiteral("Sunset over the bay")));
    QVERIFY(filled(400, 300, QColor(70, 140, 90)).save(pictures.filePath("plan.png"), "PNG"));
    QVERIFY(writeText(pictures.filePath("notes.jpg"), "words"));
    for (int i = 1; i <= 40; ++i)
        QVERIFY(filled(640, 480, QColor::fromHsv(i * 9, 120, 210))
                    .save(pictures.filePath(QStringLiteral("photo %1.jpg").arg(i)), "JPEG"));
    const QDir videos(m_videos);
    QVERIFY(
        ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=320x240:rate=10", "-pix_fmt",
                "yuv420p", "-metadata", "title=Harbour at dawn", videos.filePath("harbour.mp4")}));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=160x120:rate=10", "-pix_fmt",
                    "yuv420p", videos.filePath("second.mp4")}));
    QVERIFY(writeText(videos.filePath("broken.mp4"), "not a movie at all"));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-metadata",
                    "artist=The Testers", "-metadata", "title=Sine Song",
                    QDir(m_music).filePath("song.mp3")}));
}

void tst_MediaImport::init()
{
    static int n = 0;
    m_defaults = std::make_unique<UserDefaults>(
        m_root.filePath(QStringLiteral("defaults-%1.conf").arg(++n)));
    m_defaults->setValue(QStringLiteral("media_root_photos"), m_pictures);
    m_defaults->setValue(QStringLiteral("media_root_audio"), m_music);
    m_defaults->setValue(QStringLiteral("media_root_movies"), m_videos);
    m_window = std::make_unique<MediaImport>(nullptr, m_defaults.get());
    m_window->browser()->thumbnails()->setCacheFolder(
        m_root.filePath(QStringLiteral("thumbnails-%1").arg(n)));
    m_window->setPosterPacing(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    m_window->resize(900, 600);
}

void tst_MediaImport::cleanup()
{
    MediaThumbnailer::setDecodeObserver({});
    m_window.reset();
}

void tst_MediaImport::waitForListing()
{
    MediaLibraryModel* model = m_window->browser()->model();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isListing(), 30000);
}

void tst_MediaImport::select(const QStringList& names)
{
    waitForListing();
    MediaLibraryModel* model = m_window->browser()->model();
    QItemSelectionModel* selection = m_window->browser()->grid()->selectionModel();
    selection->clearSelection();
    for (const QString& name : names) {
        const int row = model->rowOf(QDir(model->folder()).filePath(name));
        QVERIFY2(row >= 0, qPrintable(name));
        selection->select(model->index(row), QItemSelectionModel::Select);
    }
}

void tst_MediaImport::pageFollowsMediaTab_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("tab");
    QTest::newRow("unset") << QVariant() << Kind::Photos << 1;
    QTest::newRow("0 audio") << QVariant(0) << Kind::Audio << 0;
    QTest::newRow("1 photos") << QVariant(1) << Kind::Photos << 1;
    QTest::newRow("2 movies") << QVariant(2) << Kind::Movies << 2;
    QTest::newRow("5 movies") << QVariant(5) << Kind::Movies << 2;
}

void tst_MediaImport::pageFollowsMediaTab()
{
    QFETCH(QVariant, stored);
    QFETCH(Kind, kind);
    QFETCH(int, tab);
    m_window.reset();
    if (stored.isValid())
        m_defaults->setValue(QStringLiteral("media_tab"), stored);
    else
        m_defaults->setValue(QStringLiteral("media_tab"), QVariant());
    m_window = std::make_unique<MediaImport>(nullptr, m_defaults.get());
    QCOMPARE(m_window->browser()->kind(), kind);
    QCOMPARE(m_window->tabs()->currentIndex(), tab);
    // A click on another tab is kept.
    m_window->tabs()->setCurrentIndex((tab + 1) % 3);
    QCOMPARE(m_defaults->value(QStringLiteral("media_tab")).toInt(), (tab + 1) % 3);
}

void tst_MediaImport::missingFolderOffersAnother()
{
    m_defaults->setValue(QStringLiteral("media_root_photos"), QString());
    m_window = std::make_unique<MediaImport>(nullptr, m_defaults.get());
    // The test's home has no Pictures folder.
    QVERIFY(!QFileInfo::exists(MediaLibraryModel::defaultRoot(Kind::Photos)));
    m_window->changeTab(1);
    MediaBrowserView* browser = m_window->browser();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(browser->emptyState()->isVisible());
    QCOMPARE(browser->emptyState()->findChild<QLabel*>(QStringLiteral("mediaEmptyText"))->text(),
             QStringLiteral("There is no Pictures folder."));
    auto* add = browser->emptyState()->findChild<QPushButton*>(QStringLiteral("addMediaFolder"));
    QVERIFY(add && add->isVisible());
    QCOMPARE(add->text(), QStringLiteral("Add Folder…"));
    saveScreenshot(m_window.get(), QStringLiteral("media-browser-empty"));
    {
        DarkPaletteScope dark;
        m_window->setPalette(darkPalette());
        saveScreenshot(m_window.get(), QStringLiteral("media-browser-empty-dark"));
        PLUMET_VERIFY_READABLE(m_window.get());
        m_window->setPalette(QPalette());
    }
    // The folder the user picks is shown, and kept.
    browser->addFolder(m_pictures);
    QVERIFY(!browser->emptyState()->isVisible());
    waitForListing();
    QVERIFY(browser->model()->rowCount() > 40);
    QCOMPARE(m_defaults->string(QStringLiteral("media_root_photos")), QDir::cleanPath(m_pictures));
}

void tst_MediaImport::thumbnailsAreNeverDecodedOnTheGuiThread()
{
    std::atomic<int> onGui{0};
    std::atomic<int> elsewhere{0};
    QThread* gui = QThread::currentThread();
    MediaThumbnailer::setDecodeObserver(
        [&](const QString&) { (QThread::currentThread() == gui ? onGui : elsewhere)++; });
    m_window->changeTab(1);
    m_window->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    waitForListing();
    MediaBrowserView* browser = m_window->browser();
    const QList<int> wanted = browser->wantedRows();
    QVERIFY(wanted.size() >= 8);
    MediaLibraryModel* model = browser->model();
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(wanted.cbegin(), wanted.cend(),
                    [model](int row) {
                        return model->index(row).data(MediaLibraryModel::StateRole).toInt() !=
                               int(MediaLibraryModel::Thumbnail::Waiting);
                    }),
        30000);
    // The mistyped one shows its icon; the photos their pictures.
    const int notes = model->rowOf(QDir(m_pictures).filePath(QStringLiteral("notes.jpg")));
    QCOMPARE(model->index(notes).data(MediaLibraryModel::StateRole).toInt(),
             int(MediaLibraryModel::Thumbnail::Failed));
    QVERIFY(!browser->thumbnails()->cached(QDir(m_pictures).filePath("photo 1.jpg")).isNull());
    // Scrolled to the end and back: still none on the GUI thread.
    browser->grid()->scrollToBottom();
    browser->grid()->scrollToTop();
    QTRY_VERIFY(browser->thumbnails()->pool().activeThreadCount() == 0);
    QCOMPARE(onGui.load(), 0);
    QVERIFY(elsewhere.load() > 0);
}

void tst_MediaImport::posterQueue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("duplicates") << "duplicates";
    QTest::newRow("failing file") << "failing";
    QTest::newRow("hidden tab") << "hidden";
}

void tst_MediaImport::posterQueue()
{
    QFETCH(QString, kind);
    const QDir videos(m_videos);
    const QString harbour = videos.filePath(QStringLiteral("harbour.mp4"));
    const QString second = videos.filePath(QStringLiteral("second.mp4"));
    const QString broken = videos.filePath(QStringLiteral("broken.mp4"));
    // The photos show: the browser asks for no poster by itself.
    m_window->changeTab(1);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    MediaLibraryModel* model = m_window->browser()->model();
    const auto state = [this, model](const QString& path) {
        waitForListing();
        return MediaLibraryModel::Thumbnail(
            model->index(model->rowOf(path)).data(MediaLibraryModel::StateRole).toInt());
    };

    if (kind == QLatin1String("duplicates")) {
        m_window->requestImageForMovieFile(harbour);
        m_window->requestImageForMovieFile(harbour);
        m_window->requestImageForMovieFile(second);
        QCOMPARE(m_window->movieQueue(), QStringList({harbour, second}));
        m_window->changeTab(2);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->movieQueue().isEmpty() && !m_window->posterPassBusy(),
                                 30000);
    } else if (kind == QLatin1String("failing")) {
        // A file with no poster leaves the queue, and the next one still comes.
        m_window->requestImageForMovieFile(broken);
        m_window->requestImageForMovieFile(second);
        m_window->changeTab(2);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->movieQueue().isEmpty() && !m_window->posterPassBusy(),
                                 30000);
        QCOMPARE(state(broken), MediaLibraryModel::Thumbnail::Failed);
        QCOMPARE(state(second), MediaLibraryModel::Thumbnail::Shown);
    } else {
        // Asked while another page shows: the pass stops, busy no more, and
        // takes up the queue when the movies show again.
        m_window->requestImageForMovieFile(harbour);
        QTRY_VERIFY(!m_window->posterPassBusy());
        QCOMPARE(m_window->movieQueue(), QStringList{harbour});
        m_window->changeTab(2);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->movieQueue().isEmpty() && !m_window->posterPassBusy(),
                                 30000);
        // Closed and opened again: a request made meanwhile is taken up.
        m_window->hide();
        m_window->requestImageForMovieFile(second);
        QTRY_VERIFY(m_window->movieQueue().isEmpty() || !m_window->posterPassBusy());
        m_window->showWindow();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->movieQueue().isEmpty() && !m_window->posterPassBusy(),
                                 30000);
    }
    QTRY_COMPARE(state(harbour), MediaLibraryModel::Thumbnail::Shown);
    QVERIFY(!m_window->browser()->thumbnails()->cached(harbour).isNull());
}

void tst_MediaImport::handOver_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("delegate") << "delegate";
    QTest::newRow("front draft") << "front";
    QTest::newRow("closed draft") << "closed";
    QTest::newRow("none") << "none";
}

void tst_MediaImport::handOver()
{
    QFETCH(QString, target);
    auto delegate = std::make_unique<RecordingEditor>();
    RecordingEditor front;
    int broughtForward = 0;
    const bool hasFront = target == QLatin1String("front");
    m_window->setFrontDraft({[hasFront] { return hasFront; },
                             [&front, &broughtForward]() -> DraftEditor* {
                                 ++broughtForward;
                                 return &front;
                             }});
    if (target == QLatin1String("delegate") || target == QLatin1String("closed"))
        m_window->setDelegate(delegate.get());
    if (target == QLatin1String("closed"))
        delegate.reset(); // the draft closed since
    m_window->changeTab(1);
    m_window->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    select({QStringLiteral("sunset.jpg"), QStringLiteral("plan.png")});
    QVERIFY(m_window->hasSelection());
    QPushButton* import = m_window->importButton();
    if (target == QLatin1String("closed") || target == QLatin1String("none")) {
        QTRY_VERIFY(!import->isEnabled());
        QVERIFY(m_window->note()->isVisible());
        QCOMPARE(m_window->note()->text(), QStringLiteral("Open a draft to import into"));
        m_window->import();
        QVERIFY(m_window->isVisible());
        QCOMPARE(front.imports.size(), 0);
        return;
    }
    QVERIFY(import->isEnabled());
    QVERIFY(!m_window->note()->isVisible());
    import->click();
    RecordingEditor* taker = target == QLatin1String("delegate") ? delegate.get() : &front;
    QTRY_COMPARE(taker->imports.size(), 1);
    QCOMPARE(captions(taker->imports.first()),
             QStringList({QStringLiteral("sunset.jpg=Sunset over the bay"),
                          QStringLiteral("plan.png=plan")}));
    QVERIFY(!m_window->isVisible());
    if (target == QLatin1String("front")) {
        QCOMPARE(broughtForward, 1);
        // The front draft served one import: it is no delegate now.
        QVERIFY(!m_window->delegate());
    } else {
        QCOMPARE(broughtForward, 0);
        QCOMPARE(m_window->delegate(), delegate.get());
    }
}

void tst_MediaImport::songsAndGoneFiles()
{
    RecordingEditor editor;
    m_window->setDelegate(&editor);
    m_window->changeTab(0);
    m_window->showWindow();
    select({QStringLiteral("song.mp3")});
    m_window->import();
    QTRY_COMPARE(editor.imports.size(), 1);
    QCOMPARE(editor.imports.first().first().caption, QStringLiteral("The Testers \"Sine Song\""));

    // A photo removed after it was listed is left out and named.
    const QString doomed = QDir(m_pictures).filePath(QStringLiteral("photo 40.jpg"));
    const QString kept = QDir(m_pictures).filePath(QStringLiteral("photo 39.jpg"));
    QFile::copy(doomed, doomed + QStringLiteral(".keep"));
    m_window->changeTab(1);
    m_window->showWindow();
    select({QStringLiteral("photo 39.jpg"), QStringLiteral("photo 40.jpg")});
    QVERIFY(QFile::remove(doomed));
    m_window->import();
    QTRY_COMPARE(editor.imports.size(), 2);
    QCOMPARE(editor.imports.last().size(), 1);
    QCOMPARE(editor.imports.last().first().path, kept);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->note()->isVisible());
    QVERIFY2(m_window->note()->text().contains(QStringLiteral("photo 40.jpg")),
             qPrintable(m_window->note()->text()));
    QVERIFY(QFile::rename(doomed + QStringLiteral(".keep"), doomed));
}

void tst_MediaImport::screenshots()
{
    RecordingEditor editor;
    m_window->setDelegate(&editor);
    const QStringList names{"audio", "photos", "movies"};
    for (int tab = 0; tab < 3; ++tab) {
        m_window->changeTab(tab);
        m_window->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        waitForListing();
        if (tab == 1)
            select({QStringLiteral("sunset.jpg")});
        MediaBrowserView* browser = m_window->browser();
        const QList<int> wanted = browser->wantedRows();
        MediaLibraryModel* model = browser->model();
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(wanted.cbegin(), wanted.cend(),
                        [model](int row) {
                            return model->index(row).data(MediaLibraryModel::StateRole).toInt() !=
                                   int(MediaLibraryModel::Thumbnail::Waiting);
                        }),
            30000);
        saveScreenshot(m_window.get(), QStringLiteral("media-browser-%1").arg(names[tab]));
        DarkPaletteScope dark;
        m_window->setPalette(darkPalette());
        saveScreenshot(m_window.get(), QStringLiteral("media-browser-%1-dark").arg(names[tab]));
        PLUMET_VERIFY_READABLE(m_window.get());
        m_window->setPalette(QPalette());
    }
}

QTEST_MAIN(tst_MediaImport)
#include "tst_mediaimport.moc"
