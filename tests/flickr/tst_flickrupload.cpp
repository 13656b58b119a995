// A picture attachment to Flickr the way the program sends it: the flickr-up
// bundle loaded from the build's plug-ins folder as the program loads it,
// handed the program's preferences and services, and called by the upload
// road with the attachment's bytes; the fake service takes it, and the post's
// published markup names the addresses Flickr answered. A build without a
// Flickr key of its own lists the destination disabled, saying why.
#include "ActivityList.h"
#include "AttachmentTargetMenu.h"
#include "CertificateTrustStore.h"
#include "FakeFlickr.h"
#include "FlickrTestDoubles.h"
#include "ImageAttachment.h"
#include "Job.h"
#include "KeyChain.h"
#include "PluginHostServices.h"
#include "TestSecretService.h"
#include "TestSupport.h"
#include "UploadJob.h"
#include "UploadRoad.h"
#include "UploaderManager.h"
#include "UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

namespace {

const QString nsid = QStringLiteral("12037949754@N01");

using plumet::test::sizesAnswer;

} // namespace

class tst_FlickrUpload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pictureGoesUpAndIntoThePost();
    void buildWithoutAKeyOffersNoDestination();

private:
    plumet::test::TestKeyring keyring;
    FakeFlickr fake;
};

void tst_FlickrUpload::initTestCase()
{
    QString error;
    QVERIFY2(keyring.start(&error), qPrintable(error));
    QVERIFY2(fake.start(&error), qPrintable(error));
    // Trusted as the user trusts a certificate for plumet, not for the process.
    const QUrl service = fake.url("/");
    QVERIFY2(CertificateTrustStore::sharedInstance().trust(
                 service.host(), service.port(),
                 CertificateTrustStore::fingerprint(fake.certificate()), &error),
             qPrintable(error));

    // Signed in as the panel leaves it: the login's public part a
    // preference, its secret in the keyring.
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue("rv_flickr_service", fake.serviceSetting({"rest", "upload", "photos"}));
    defaults.setValue("flickr_auth_key", FakeFlickr::grantedLogin());
    defaults.setValue("fuflickr_groups", QVariantMap{{"Dogs", "34@N00"}});
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(
        QStringLiteral("access-secret"), PluginHostServices::keyringService("flickr"), nsid));

    UploaderManager& uploaders = UploaderManager::sharedInstance();
    uploaders.setBuiltInFolder(QStringLiteral(PLUMET_PLUGIN_FOLDER));
    uploaders.setUserFolder(QString());
    uploaders.loadPlugins();
    QCOMPARE(uploaders.loadErrors(), QStringList());
    QVERIFY(uploaders.pluginForKey(QStringLiteral("Flickr")));
}

void tst_FlickrUpload::pictureGoesUpAndIntoThePost()
{
    QVERIFY(fake.script("upload", {{"<rsp stat=\"ok\"><ticketid>77</ticketid></rsp>"}}));
    QVERIFY(fake.script("flickr.photos.upload.checkTickets",
                        {{"<rsp stat=\"ok\"><uploader><ticket id=\"77\" complete=\"1\" "
                          "photoid=\"2995\" /></uploader></rsp>"}}));
    QVERIFY(fake.script("flickr.photosets.addPhoto", {{"<rsp stat=\"ok\"/>"}}));
    QVERIFY(
        fake.script("flickr.groups.pools.add",
                    {{"<rsp stat=\"fail\"><err code=\"5\" msg=\"Pool limit reached\" /></rsp>"}}));
    QVERIFY(fake.script("flickr.photos.getSizes", {{sizesAnswer}}));

    auto image = std::dynamic_pointer_cast<ImageAttachment>(
        Attachment::attachmentWithPath(plumet::test::testDataPath("model/photo.jpg")));
    QVERIFY(image);
    image->setThumbCreate(true);
    image->setAccountID(QStringLiteral("Flickr")); // an uploader's key, no blog
    image->setUploaderSettings(QVariantMap{{"fuflickr_tags", QStringList{"beach", "new york"}},
                                           {"fuflickr_setid", "721"},
                                           {"fuflickr_groupid", "34@N00"}});

    ActivityList list;
    UploadRoad road(list);
    QString lastStatus;
    std::optional<Job::State> ended;
    connect(&road, &UploadRoad::jobCreated, this, [&](Job* job) {
        QVERIFY(qobject_cast<UploadJob*>(job));
        connect(job, &Job::finished, this, [&, job] {
            lastStatus = job->subStatus();
            ended = job->state();
        });
    });
    bool done = false;
    QString failure;
    road.upload(
        image, [&] { done = true; }, [&](const QString& message) { failure = message; });
    QTRY_VERIFY_WITH_TIMEOUT(done || !failure.isEmpty(), 60000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(ended, std::optional<Job::State>(Job::State::Finished));
    // The photo is up though the group refused it, and the upload's last word says so.
    QCOMPARE(lastStatus, QStringLiteral("Uploaded, but not added to the group “Dogs”: Pool "
                                        "limit reached"));

    // What reached Flickr: the picture's bytes with the attachment's settings.
    QJsonObject upload;
    for (const QJsonValue& entry : fake.log())
        if (entry.toObject().value("method").toString() == "upload")
            upload = entry.toObject();
    QVERIFY(upload.value("problem").isNull());
    // Signed with the login, though the bundle's first call came before the keyring answered.
    QCOMPARE(upload.value("token").toString(), QStringLiteral("72157-access"));
    const QJsonObject fields = upload.value("fields").toObject();
    QCOMPARE(fields.value("title").toString(), QStringLiteral("photo.jpg"));
    QCOMPARE(fields.value("tags").toString(), QStringLiteral("beach \"new york\""));
    QVERIFY(fields.value("photo").toObject().value("bytes").toInt() > 0);

    // The addresses the uploader answered are the attachment's, and the post's.
    QCOMPARE(image->uploadPath(), QStringLiteral("https://live.test/1.jpg"));
    // The thumbnail is drawn 132 × 100 (its file's own size): linked in the next larger size, not
    // stretched from the 100 × 75 one.
    QCOMPARE(image->thumbPath(), QStringLiteral("https://live.test/1_m.jpg"));
    const QString published = image->generateMarkup(false, nullptr);
    QVERIFY2(published.contains("href=\"https://live.test/1.jpg\""), qPrintable(published));
    QVERIFY2(published.contains("src=\"https://live.test/1_m.jpg\""), qPrintable(published));
    QVERIFY2(!published.contains("file:"), qPrintable(published));
    // The picture is shown at the thumbnail's own size, whichever size is linked.
    QVERIFY2(published.contains("width=\"132\" height=\"100\""), qPrintable(published));
}

void tst_FlickrUpload::buildWithoutAKeyOffersNoDestination()
{
    // The service as a build without a key of its own has it: the placeholder.
    UserDefaults& defaults = UserDefaults::sharedInstance();
    const QVariant service = defaults.value("rv_flickr_service");
    const auto restore = qScopeGuard([&] { defaults.setValue("rv_flickr_service", service); });
    QVariantMap placeholder = service.toMap();
    placeholder.remove("key");
    placeholder.remove("secret");
    defaults.setValue("rv_flickr_service", placeholder);
    const QString said =
        QStringLiteral("This build of plumet has no Flickr API key, so it cannot use Flickr.");

    QToolButton button;
    AttachmentTargetMenu menu(UploaderManager::sharedInstance(), {}, &button, nullptr);
    QAction* flickr = nullptr;
    for (QAction* item : menu.targetItems())
        if (AttachmentTargetMenu::titleOf(item) == QLatin1String("Flickr"))
            flickr = item;
    QVERIFY(flickr);
    QVERIFY(!flickr->isEnabled());
    QCOMPARE(flickr->toolTip(), said);
    QVERIFY(menu.menu()->toolTipsVisible());

    // Asked all the same (an attachment that had it before), the uploader
    // refuses in those words and sends nothing.
    const qsizetype requests = fake.log().size();
    std::optional<QString> refused;
    PLUMETUploaderProtocol::Callbacks callbacks;
    callbacks.error = [&](const QString& message) { refused = message; };
    callbacks.success = [&](const QVariantMap&) { refused = QStringLiteral("uploaded"); };
    UploaderManager::sharedInstance().pluginForKey("Flickr")->uploadData(
        {{"type", "image/jpeg"}, {"name", "a.jpg"}, {"bits", QByteArray(100, 'j')}}, callbacks);
    QTRY_VERIFY(refused);
    QCOMPARE(*refused, said);
    QCOMPARE(fake.log().size(), requests);
}

PLUMET_SECRET_SERVICE_WIDGETS_TEST_MAIN(tst_FlickrUpload)
#include "tst_flickrupload.moc"
