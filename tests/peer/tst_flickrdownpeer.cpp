#include "AccountArrayController.h"
#include "AccountList.h"
#include "ActivityList.h"
#include "AddonManager.h"
#include "BlogController.h"
#include "DraftActions.h"
#include "DraftAddonHandler.h"
#include "DraftPeerTesting.h"
#include "DraftWindowLayout.h"
#include "FakeFlickr.h"
#include "FlickrTestDoubles.h"
#include "KeyChain.h"
#include "PluginHostServices.h"
#include "RVDraftWindow.h"
#include "RichDraftTesting.h"
#include "TKWebView.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace plumet::test;

namespace {

const QString nsid = QStringLiteral("12037949754@N01");

} // namespace

// A Flickr photo into a post on WordPress: a new draft in the rich editor,
// Flickr Helper from the program's own bundle on the fake Flickr service, the
// photo chosen and inserted, Publish, and the linked image on WordPress as the
// add-on wrote it.
class tst_FlickrDownPeer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void insertedPhotoIsPublishedIntact();

private:
    DraftPeerWorld m_peer;
    FakeFlickr m_flickr;
};

void tst_FlickrDownPeer::initTestCase()
{
    QString problem;
    QVERIFY2(m_peer.start(this, &problem), qPrintable(problem));
    useRealRichEditors();
    QVERIFY2(m_flickr.start(&problem), qPrintable(problem));
    m_flickr.trustForProcess();
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(
        QStringLiteral("access-secret"), PluginHostServices::keyringService("flickr"), nsid));
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue("rv_flickr_service", m_flickr.serviceSetting({"rest", "photos", "images"}));
    defaults.setValue("flickr_auth_key", FakeFlickr::grantedLogin());
    defaults.setValue("fuflickr_curtype", 0);
    defaults.setValue("flickrdown_size", 2);
    QVERIFY(m_flickr.script(
        "flickr.photos.search",
        {{"<rsp stat=\"ok\"><photos page=\"1\" pages=\"1\"><photo id=\"2995\" "
          "owner=\"12037949754@N01\" secret=\"a1b2c3\" server=\"65535\" farm=\"66\" "
          "title=\"Gulls &amp; &lt;terns&gt;\" /></photos></rsp>"}}));
    QVERIFY(m_flickr.script("image", {FakeFlickr::picture(jpeg(240, 160))}));
    QVERIFY(m_flickr.script("image:2995_a1b2c3.jpg", {FakeFlickr::picture(jpeg(500, 333))}));
    for (const char* method :
         {"flickr.contacts.getList", "flickr.photosets.getList", "flickr.groups.pools.getGroups"})
        QVERIFY(m_flickr.script(method, {FakeFlickr::list("")}));
    AddonManager::sharedInstance().setBuiltInFolder(QStringLiteral(PLUMET_PLUGIN_FOLDER));
    AddonManager::sharedInstance().loadPlugins();
    QVERIFY(AddonManager::sharedInstance().pluginForKey(QStringLiteral("Flickr Helper")));
}

void tst_FlickrDownPeer::cleanupTestCase()
{
    m_peer.stop();
}

void tst_FlickrDownPeer::insertedPhotoIsPublishedIntact()
{
    UserDefaults::sharedInstance().setValue(QStringLiteral("usesHTMLEditor"), 0);
    const BlogSetup setup = m_peer.blog();
    DraftController& drafts = DraftController::sharedInstance();
    AccountList accounts;
    accounts.insertAccount(setup.account, -1);
    BlogController window(accounts);
    auto closeWindow = qScopeGuard([&] { window.cleanUp(); });
    window.start();
    window.outline()->select(setup.blog.get());
    window.action(QStringLiteral("new"))->trigger();
    QCOMPARE(drafts.listOfDrafts().size(), 1);
    Draft* draft = drafts.listOfDrafts().first();
    const EntryPtr entry = draft->entry();
    draft->window()->resize(820, 640);
    QVERIFY(QTest::qWaitForWindowExposed(draft->window()));
    TKWebView* rich = richView(draft);
    QVERIFY(rich);
    QVERIFY(QTest::qWaitFor([&] { return rich->contentPage()->isReady(); }, PageTimeout));
    draft->layout().titleField()->setFocus();
    draft->layout().titleField()->selectAll();
    QTest::keyClicks(draft->layout().titleField(), QStringLiteral("Birds of the harbour"));
    rich->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return rich->focusProxy() && rich->focusProxy()->hasFocus(); },
                            PageTimeout));
    evaluate(rich, QStringLiteral("(function(){var d=document.getElementById('plumetcontent');"
                                  "d.focus();var r=document.createRange();"
                                  "r.selectNodeContents(d);r.collapse(false);"
                                  "getSelection().removeAllRanges();getSelection().addRange(r);"
                                  "return true;})()"));
    QTest::keyClicks(rich->focusProxy(), QStringLiteral("Seen today: "));
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.includes('today:')")));

    // Add-ons → Flickr Helper, the first photo, Insert.
    draft->callAddon(QStringLiteral("Flickr Helper"));
    DraftAddonHandler* handler = draft->addonHandler();
    QVERIFY(QTest::qWaitFor(
        [&] { return handler->addonSheet() && handler->addonSheet()->isVisible(); }, PageTimeout));
    QWidget* sheet = handler->addonContainer();
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const QLabel* label : sheet->findChildren<QLabel*>())
                if (label->text() == QLatin1String("Photos 1 to 10"))
                    return true;
            return false;
        },
        PageTimeout));
    QTest::keyClick(sheet->findChild<QAbstractScrollArea*>(), Qt::Key_Right);
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text() == QLatin1String("Insert"))
            QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(waitFor(rich, QStringLiteral("!!document.querySelector('#plumetcontent a img')")));

    const QString markup =
        QStringLiteral("<a href=\"%1\"><img src=\"%2\" height=\"333\" width=\"500\" "
                       "alt=\"Gulls &amp; &lt;terns&gt;\" /></a>")
            .arg(m_flickr.url("/photos/12037949754@N01/2995/").toString(),
                 m_flickr.url("/static/65535/2995_a1b2c3.jpg").toString());
    PublishWatch watch(*m_peer.road);
    draft->actions().publishAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(draft->sheet(), PageTimeout);
    QVERIFY(clickButton(draft->sheet(), QStringLiteral("Continue publish")));
    QTRY_VERIFY_WITH_TIMEOUT(watch.outcome().ended, PageTimeout);
    QVERIFY2(watch.outcome().state == Job::State::Finished, qPrintable(watch.outcome().message));
    QString problem;
    const QVariantMap post = m_peer.serverPost(entry->uniqueID(), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString body = post.value(QStringLiteral("description")).toString();
    QVERIFY2(body.contains(markup), qPrintable(body));
    QVERIFY2(body.contains(QStringLiteral("Seen today:")), qPrintable(body));
}

int main(int argc, char** argv)
{
    plumet::test::ensurePrivateSessionBus(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_FlickrDownPeer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_flickrdownpeer.moc"
