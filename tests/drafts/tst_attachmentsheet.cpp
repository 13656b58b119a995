// The draft's attachment sheet: its destination, the uploader's settings and
// the manual upload through the real road to uploader plug-ins of the test.
#include "Account.h"
#include "AttachmentSheet.h"
#include "AttachmentTargetMenu.h"
#include "AttachmentUploads.h"
#include "Blog.h"
#include "DriverProfile.h"
#include "ImageAttachment.h"
#include "ImageSettingsView.h"
#include "MovieAttachment.h"
#include "PLUMETUploaderProtocol.h"
#include "PLUMETUploaderSettings.h"
#include "PosterFrameSheet.h"
#include "ScreenshotSaver.h"
#include "UploadRoad.h"
#include "UploaderManager.h"
#include "UploaderSettingsHost.h"
#include "XmlRpcDriver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace plumet::test;

namespace {

// An uploader that answers as the test says: at once with or without a
// thumbnail's address, with an error, or not until the test answers.
class ScriptedUploader : public QObject, public PLUMETUploaderProtocol {
    Q_OBJECT
    Q_INTERFACES(PLUMETUploaderProtocol)
public:
    // Picks how uploadData replies. Never only reports a status and keeps the callbacks in held,
    // so the upload stays open until the test calls them or the sheet cancels.
    enum class Answer { WithThumbnail, WithoutThumbnail, Error, Never };

    // The settings object handed out on each uploaderRequested call. willDispose records the owner
    // it is given in the uploader's disposedBy, which the settings test compares with the draft.
    class Settings : public PLUMETUploaderSettings {
    public:
        // The label is reached through a QPointer. If the label was already destroyed, for
        // instance by a widget it was placed in, the pointer reads null and the delete in the
        // destructor does nothing.
        explicit Settings(ScriptedUploader& owner) : m_owner(owner), m_view(new QLabel("Album")) {}
        ~Settings() override { delete m_view.data(); }
        void setSettings(const QVariantMap& settings) override { m_settings = settings; }
        QVariantMap settings() const override { return m_settings; }
        QWidget* view() override { return m_view; }
        void willDispose(QObject* owner) override { m_owner.disposedBy.append(owner); }

    private:
        ScriptedUploader& m_owner;
        QVariantMap m_settings;
        QPointer<QLabel> m_view;
    };

    // folders is what canSpecifyDestinationPath reports. The shelf is built with true.
    ScriptedUploader(const QString& key, bool folders) : m_key(key), m_folders(folders) {}
    QString uploaderKey() const override { return m_key; }
    QString uploaderDescription() const override { return m_key; }
    bool canSpecifyDestinationPath() const override { return m_folders; }
    // The count lets the settings test check that two attachments for the same uploader lead to
    // one request, not one per attachment.
    std::unique_ptr<PLUMETUploaderSettings> uploaderRequested(const QVariantMap&) override
    {
        ++requested;
        return std::make_unique<Settings>(*this);
    }
    // Each call counts one upload, records the request's name and keeps the callbacks in held, so
    // a Never answer can still be finished late by the test.
    void uploadData(const QVariantMap& request, Callbacks callbacks) override
    {
        ++uploads;
        names.append(request.value(QStringLiteral("name")).toString());
        held = callbacks;
        const QString url = QStringLiteral("https://shelf.example/%1").arg(uploads);
        switch (answer) {
        case Answer::WithThumbnail:
            callbacks.success({{QStringLiteral("url"), url},
                               {QStringLiteral("thumburl"), url + QStringLiteral("-tm")}});
            break;
        case Answer::WithoutThumbnail:
            callbacks.success({{QStringLiteral("url"), url}});
            break;
        case Answer::Error:
            callbacks.error(QStringLiteral("The shelf is full"));
            break;
        case Answer::Never:
            // The status callback may be empty, so it is checked before the call.
            if (callbacks.status)
                callbacks.status(QStringLiteral("Waiting for the shelf"));
            break;
        }
    }
    void cancel() override { ++cancelled; }

    // These are public so the tests can set and read them. init resets all of them but held, which
    // keeps the last upload's callbacks.
    Answer answer = Answer::WithThumbnail;
    int requested = 0;
    int uploads = 0;
    int cancelled = 0;
    QStringList names;
    QList<QObject*> disposedBy;
    Callbacks held;

private:
    QString m_key;
    bool m_folders;
};

// Builds a blog-system profile whose upload and folder flags say whether it takes uploads and a
// destination directory. One driver gets both flags and the other gets neither.
DriverProfile uploadProfile(const QString& key, bool upload, bool folder)
{
    DriverProfile profile;
    profile.key = key;
    profile.description = "A test blog system";
    profile.protocolVersion = QStringLiteral("1");
    profile.supportsUpload = upload;
    profile.canSpecifyUploadDirectory = folder;
    return profile;
}

} // namespace

// init gives each test function a freshly shown main window and a fresh UploadRoad. The uploader,
// the two drivers and the draft object live for the whole run.
class tst_AttachmentSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void destinations_data();
    void destinations();
    void segmentsFollowTheKind();
    void uploaderSettingsAreKeptPerUploaderAndDisposed();
    void uploadEndsTheSheet();
    void aThumbnailWithoutItsAddressIsSentOnceMore();
    void aFailureShowsItsWordsAndKeepsTheAddresses();
    void cancelStopsTheTransferAndKeepsTheAddresses();
    void closingTheDraftStopsItsUpload();
    void posterFrameSheetForAMovie();

private:
    std::shared_ptr<ImageAttachment> picture(const QString& name);
    AttachmentSheet* makeSheet(QList<Account*> accounts = {});

    // Pictures and the movie are written here and removed with the directory.
    QTemporaryDir m_folder;
    XmlRpcDriver m_uploads{uploadProfile(QStringLiteral("UploadSystem"), true, true)};
    XmlRpcDriver m_noUploads{uploadProfile(QStringLiteral("NoUploadSystem"), false, false)};
    std::unique_ptr<ScriptedUploader> m_shelf;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<UploadRoad> m_road;
    // m_draft is passed to every sheet as its draft. The settings test expects it to be the owner
    // given to willDispose.
    QObject m_draft;
    // The sheet only gets raw Account pointers, so the shared pointers stay here until cleanup.
    QList<std::shared_ptr<Account>> m_accounts;
};

void tst_AttachmentSheet::initTestCase()
{
    // The one uploader of this test's registry.
    m_shelf = std::make_unique<ScriptedUploader>(QStringLiteral("Shelf"), true);
    // Registers the shelf under the "test" source. The unique_ptr keeps it alive for the run,
    // since the manager is given a raw pointer.
    UploaderManager::sharedInstance().registerPlugin(m_shelf.get(), QStringLiteral("test"));
    // Resolves plugin keys to the two drivers. Any other key yields nullptr.
    Account::setPluginLookup([this](const QString& key) -> PLUMETPluginProtocol* {
        if (key == m_uploads.pluginKey())
            return &m_uploads;
        if (key == m_noUploads.pluginKey())
            return &m_noUploads;
        return nullptr;
    });
}

void tst_AttachmentSheet::init()
{
    // The one ScriptedUploader is shared by every test function, so its answer and counters go
    // back to their starting values here.
    m_shelf->answer = ScriptedUploader::Answer::WithThumbnail;
    m_shelf->uploads = m_shelf->cancelled = m_shelf->requested = 0;
    m_shelf->names.clear();
    m_shelf->disposedBy.clear();
    m_window = std::make_unique<QMainWindow>();
    m_window->resize(720, 560);
    m_window->show();
    // The window must be exposed before sheets are shown over it, so visibility and geometry
    // checks mean something.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_road = std::make_unique<UploadRoad>();
}

void tst_AttachmentSheet::cleanup()
{
    // The window goes first and takes the sheets parented to it along with it, so no sheet
    // outlives the road it was handed.
    m_window.reset();
    m_road.reset();
    m_accounts.clear();
}

std::shared_ptr<ImageAttachment> tst_AttachmentSheet::picture(const QString& name)
{
    // A 640x480 dark-green image is saved under the given name, overwriting any earlier file of
    // that name. The attachment is then built from that path.
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = m_folder.filePath(name);
    image.save(path);
    auto made = std::make_shared<ImageAttachment>();
    made->initWithPath(path);
    return made;
}

AttachmentSheet* tst_AttachmentSheet::makeSheet(QList<Account*> accounts)
{
    // The account list is captured by value, so the sheet always sees the list it was made with.
    // Parenting to the window lets cleanup delete any sheet a test leaves behind.
    auto* sheet = new AttachmentSheet(
        m_window.get(), [accounts] { return accounts; }, &m_draft);
    sheet->setUploadRoad(m_road.get());
    return sheet;
}

// With no blog account, the ID "Shelf" points at the uploader. "blogs" with "blogs-1" points at
// the blog, whose title forms the caption and whose sheet disables the uploader button.
void tst_AttachmentSheet::destinations_data()
{
    // Accounts there are, the attachment's destination; what the sheet shows.
    QTest::addColumn<bool>("blogAccount");
    QTest::addColumn<QString>("accountID");
    QTest::addColumn<QString>("blogID");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("uploaderButton");
    QTest::newRow("uploader") << false << "Shelf"
                              << ""
                              << "Upload to \u201cShelf\u201d" << true << true;
    QTest::newRow("blog") << true << "blogs"
                          << "blogs-1"
                          << "Upload to \u201cBlog 1\u201d" << true << false;
    // A blog that is gone: the first uploader takes it.
    QTest::newRow("stale blog") << true << "blogs"
                                << "gone"
                                << "Upload to \u201cShelf\u201d" << true << true;
}

void tst_AttachmentSheet::destinations()
{
    QFETCH(bool, blogAccount);
    QFETCH(QString, accountID);
    QFETCH(QString, blogID);
    QFETCH(QString, caption);
    QFETCH(bool, folder);
    QFETCH(bool, uploaderButton);
    QList<Account*> listed;
    // The account gets the upload-capable driver and a single blog. It is kept in m_accounts so
    // the raw pointer in listed stays valid.
    if (blogAccount) {
        auto account = Account::create();
        account->setTitle(QStringLiteral("Blogs"));
        account->setAccountID(QStringLiteral("blogs"));
        account->setPluginKey(m_uploads.pluginKey());
        auto blog = std::make_shared<Blog>();
        blog->setUniqueID(QStringLiteral("blogs-1"));
        blog->setTitle(QStringLiteral("Blog 1"));
        account->addBlog(blog);
        m_accounts.append(account);
        listed.append(account.get());
    }
    const auto image = picture(QStringLiteral("photo.png"));
    image->setAccountID(accountID);
    image->setBlogID(blogID);
    AttachmentSheet* sheet = makeSheet(listed);
    sheet->display(image);
    QVERIFY(sheet->isVisible());
    // The caption, folder field and buttons are checked on the upload view, not the settings view
    // the picture opens on.
    sheet->uploadSegment()->click();
    QCOMPARE(sheet->uploadTitle(), caption);
    QCOMPARE(sheet->folderField()->isEnabled(), folder);
    QCOMPARE(sheet->uploaderButton()->isEnabled(), uploaderButton);
    QVERIFY(sheet->uploadButton()->isEnabled());
    // Waiting for the resize to finish lets the screenshot show the sheet at its final size.
    QTRY_VERIFY(!sheet->isResizing());
    // Spaces in the data tag become dashes, so the "stale blog" row saves as
    // attachment-sheet-upload-stale-blog.
    saveScreenshot(sheet, QStringLiteral("attachment-sheet-upload-") +
                              QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    sheet->actionButton()->click();
    // The action button closes the sheet without uploading.
    QVERIFY(!sheet->isVisible());
}

// The test expects a picture to open on the settings view at the image tab, with "Done" on the
// action button.
void tst_AttachmentSheet::segmentsFollowTheKind()
{
    AttachmentSheet* sheet = makeSheet();
    const auto image = picture(QStringLiteral("photo.png"));
    sheet->display(image);
    QCOMPARE(sheet->currentView(), AttachmentSheet::View::Settings);
    QVERIFY(sheet->settingsSegment()->isEnabled());
    QCOMPARE(sheet->typeTabs()->currentIndex(), int(AttachmentSheet::ImageTab));
    QCOMPARE(sheet->actionButton()->text(), QStringLiteral("Done"));
    QTRY_VERIFY(!sheet->isResizing());
    saveScreenshot(sheet, QStringLiteral("attachment-sheet-settings-picture"));
    // Its settings are the attachments window's views.
    sheet->imageSettings()->tabs()->setCurrentIndex(3);
    sheet->actionButton()->click();

    // notes.txt is never written. A plain attachment has no settings, so the sheet opens on its
    // upload view with the settings segment disabled.
    auto file = std::make_shared<Attachment>();
    file->initWithPath(m_folder.filePath(QStringLiteral("notes.txt")));
    sheet->display(file);
    QCOMPARE(sheet->currentView(), AttachmentSheet::View::Upload);
    QVERIFY(!sheet->settingsSegment()->isEnabled());
    // Nothing takes uploads here but the shelf; without it nothing would.
    sheet->actionButton()->click();

    // The sheet's height follows the view, its top edge kept.
    sheet->display(image);
    QTRY_VERIFY(sheet->isVisible());
    // Top edge and height are read on the settings view. Switching to the shorter upload view must
    // shrink the height while the top edge stays put.
    const int top = sheet->geometry().top();
    const int settingsHeight = sheet->height();
    sheet->uploadSegment()->click();
    QTRY_VERIFY(sheet->height() < settingsHeight);
    QCOMPARE(sheet->geometry().top(), top);
    sheet->actionButton()->click();
}

void tst_AttachmentSheet::uploaderSettingsAreKeptPerUploaderAndDisposed()
{
    AttachmentSheet* sheet = makeSheet();
    const auto first = picture(QStringLiteral("a.png"));
    const auto second = picture(QStringLiteral("b.png"));
    // Both pictures go to the shelf and open its uploader settings through the uploader button,
    // which switches to the uploader tab of the settings view.
    for (const auto& image : {first, second}) {
        image->setAccountID(QStringLiteral("Shelf"));
        sheet->display(image);
        sheet->uploadSegment()->click();
        sheet->uploaderButton()->click();
        QCOMPARE(sheet->typeTabs()->currentIndex(), int(AttachmentSheet::UploaderTab));
        QCOMPARE(sheet->currentView(), AttachmentSheet::View::Settings);
        // Only the first pass waits for the resize; the screenshot name is the same on both
        // passes.
        if (image == first)
            QTRY_VERIFY(!sheet->isResizing());
        saveScreenshot(sheet, QStringLiteral("attachment-sheet-uploader-settings"));
        sheet->actionButton()->click();
    }
    // One request for two attachments shows the settings are kept per uploader. Disposal comes
    // only when the sheet is deleted, and then once, with the draft as owner.
    QCOMPARE(m_shelf->requested, 1);
    QVERIFY(m_shelf->disposedBy.isEmpty());
    delete sheet;
    QCOMPARE(m_shelf->disposedBy, QList<QObject*>{&m_draft});
}

void tst_AttachmentSheet::uploadEndsTheSheet()
{
    AttachmentSheet* sheet = makeSheet();
    const auto image = picture(QStringLiteral("photo.png"));
    image->setAccountID(QStringLiteral("Shelf"));
    // With thumbnail creation on, a WithThumbnail answer fills both addresses from a single call:
    // the -tm address becomes the thumbnail's.
    image->setThumbCreate(true);
    sheet->display(image);
    sheet->uploadSegment()->click();
    sheet->uploadButton()->click();
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(image->uploadPath(), QStringLiteral("https://shelf.example/1"));
    QCOMPARE(image->thumbPath(), QStringLiteral("https://shelf.example/1-tm"));
    QCOMPARE(m_shelf->uploads, 1);
}

void tst_AttachmentSheet::aThumbnailWithoutItsAddressIsSentOnceMore()
{
    // The uploader gives the picture's address only: the thumbnail goes in
    // one more pass, whose address is the thumbnail's, and no more.
    m_shelf->answer = ScriptedUploader::Answer::WithoutThumbnail;
    AttachmentSheet* sheet = makeSheet();
    const auto image = picture(QStringLiteral("photo.png"));
    image->setAccountID(QStringLiteral("Shelf"));
    image->setThumbCreate(true);
    sheet->display(image);
    sheet->uploadSegment()->click();
    sheet->uploadButton()->click();
    QTRY_VERIFY(!sheet->isVisible());
    // Two calls: the picture's address ends in 1 and the thumbnail's, from the second pass, ends
    // in 2.
    QCOMPARE(m_shelf->uploads, 2);
    QCOMPARE(image->uploadPath(), QStringLiteral("https://shelf.example/1"));
    QCOMPARE(image->thumbPath(), QStringLiteral("https://shelf.example/2"));
}

void tst_AttachmentSheet::aFailureShowsItsWordsAndKeepsTheAddresses()
{
    m_shelf->answer = ScriptedUploader::Answer::Error;
    AttachmentSheet* sheet = makeSheet();
    const auto image = picture(QStringLiteral("photo.png"));
    image->setAccountID(QStringLiteral("Shelf"));
    // The old address must survive the failed upload.
    image->setUploadPath(QStringLiteral("https://old.example/photo.png"));
    sheet->display(image);
    sheet->uploadSegment()->click();
    sheet->uploadButton()->click();
    // QTRY_COMPARE leaves time for the error view to appear, and the message must contain the
    // uploader's own words.
    QTRY_COMPARE(sheet->currentView(), AttachmentSheet::View::Error);
    QVERIFY2(sheet->errorMessage().contains(QStringLiteral("The shelf is full")),
             qPrintable(sheet->errorMessage()));
    QCOMPARE(image->uploadPath(), QStringLiteral("https://old.example/photo.png"));
    QTRY_VERIFY(!sheet->isResizing());
    saveScreenshot(sheet, QStringLiteral("attachment-sheet-error"));
    // Escape is OK here.
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Escape leaves the error view for the settings view and keeps the sheet open.
    QCOMPARE(sheet->currentView(), AttachmentSheet::View::Settings);
    QVERIFY(sheet->isVisible());
    sheet->actionButton()->click();
}

void tst_AttachmentSheet::cancelStopsTheTransferAndKeepsTheAddresses()
{
    m_shelf->answer = ScriptedUploader::Answer::Never;
    AttachmentSheet* sheet = makeSheet();
    const auto image = picture(QStringLiteral("photo.png"));
    image->setAccountID(QStringLiteral("Shelf"));
    image->setUploadPath(QStringLiteral("https://old.example/photo.png"));
    sheet->display(image);
    // The first pass stops the upload with the action button, the second with Escape. Each pass
    // starts a new upload, so the count reaches 1 and then 2.
    for (const bool escape : {false, true}) {
        sheet->uploadSegment()->click();
        sheet->uploadButton()->click();
        QCOMPARE(sheet->currentView(), AttachmentSheet::View::Progress);
        QVERIFY(!sheet->settingsSegment()->isEnabled());
        QCOMPARE(sheet->actionButton()->text(), QStringLiteral("Cancel"));
        // The upload may start after the click returns, hence the polling wait.
        QTRY_VERIFY(m_shelf->uploads == (escape ? 2 : 1));
        if (!escape)
            QTRY_VERIFY(!sheet->isResizing());
        saveScreenshot(sheet, QStringLiteral("attachment-sheet-progress"));
        // Cleared while it goes, back once it stops.
        QVERIFY(image->uploadPath().isEmpty());
        // cancelled grows across the passes, so each pass checks for exactly one more.
        const int cancelledBefore = m_shelf->cancelled;
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->actionButton()->click();
        QCOMPARE(m_shelf->cancelled, cancelledBefore + 1);
        QCOMPARE(image->uploadPath(), QStringLiteral("https://old.example/photo.png"));
        QCOMPARE(sheet->currentView(), AttachmentSheet::View::Settings);
        QVERIFY(sheet->isVisible());
        // A late answer of the stopped upload changes nothing.
        if (m_shelf->held.success)
            m_shelf->held.success({{QStringLiteral("url"), QStringLiteral("https://late/")}});
        QCoreApplication::processEvents();
        QCOMPARE(image->uploadPath(), QStringLiteral("https://old.example/photo.png"));
    }
    sheet->actionButton()->click();
}

void tst_AttachmentSheet::closingTheDraftStopsItsUpload()
{
    m_shelf->answer = ScriptedUploader::Answer::Never;
    AttachmentSheet* sheet = makeSheet();
    const auto image = picture(QStringLiteral("photo.png"));
    image->setAccountID(QStringLiteral("Shelf"));
    sheet->display(image);
    sheet->uploadSegment()->click();
    sheet->uploadButton()->click();
    QTRY_COMPARE(m_shelf->uploads, 1);
    // Deleting the sheet mid-transfer must cancel once, and leave the road with no upload for the
    // image.
    delete sheet;
    QCOMPARE(m_shelf->cancelled, 1);
    QVERIFY(!m_road->uploadOf(image.get()));
}

void tst_AttachmentSheet::posterFrameSheetForAMovie()
{
    const QString path = m_folder.filePath(QStringLiteral("clip.mov"));
    // ffmpeg makes a two-second 100x60 test pattern at ten frames a second. Any nonzero result
    // skips the test, including -2 when the program cannot be started.
    const int made =
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc=duration=2:size=100x60:rate=10", "-pix_fmt", "yuv420p", path});
    if (made != 0)
        QSKIP("ffmpeg could not make the movie");
    auto movie = std::make_shared<MovieAttachment>();
    movie->initWithPath(path);
    AttachmentSheet* sheet = makeSheet();
    sheet->display(movie);
    QCOMPARE(sheet->typeTabs()->currentIndex(), int(AttachmentSheet::MovieTab));
    QTRY_VERIFY(!sheet->isResizing());
    saveScreenshot(sheet, QStringLiteral("attachment-sheet-settings-movie"));
    sheet->choosePosterFrame();
    // The poster-frame sheet is looked up among the sheet's children.
    PosterFrameSheet* poster = sheet->findChild<PosterFrameSheet*>();
    QVERIFY(poster);
    // A movie 100 points wide gets the sheet's narrowest width.
    QTRY_VERIFY(poster->isVisible());
    // The clip is only 100 points wide, so the poster sheet must still be at least 215 wide.
    QVERIFY(poster->width() >= 215);
    saveScreenshot(poster, QStringLiteral("attachment-sheet-poster-frame"));
    // Cancelling the poster sheet leaves the attachment sheet open, and its action button then
    // closes it.
    poster->cancelButton()->click();
    sheet->actionButton()->click();
}

// QTEST_MAIN supplies main, with the application object the widgets need.
QTEST_MAIN(tst_AttachmentSheet)
#include "tst_attachmentsheet.moc"
