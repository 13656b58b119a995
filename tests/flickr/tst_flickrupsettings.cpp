// The Flickr uploader's panel: tag completion and its history, menus from the
// caches or a download, choices that stay, and the login's buttons: the
// browser's grant coming back by itself, a typed code (right and wrong),
// Cancel while Flickr is asked, a refused first step, a keyring that refuses,
// and Revoke then a new login; a login made or revoked in the photo browser's
// settings seen here when shown again, and the other way round. Screenshots
// of the login's steps in a light and a dark palette.
#include "BrowserCatcher.h"
#include "DarkPalette.h"
#include "FUFlickrToken.h"
#include "FakeFlickr.h"
#include "FlickrDownSettings.h"
#include "FlickrTestDoubles.h"
#include "FlickrUpSettings.h"
#include "KeyChain.h"
#include "PLUMETPreferences.h"
#include "PluginHostServices.h"
#include "ScreenshotSaver.h"
#include "TestSecretService.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

namespace {

const QString nsid = QStringLiteral("12037949754@N01");

QStringList itemsOf(const QComboBox* menu)
{
    QStringList items;
    for (int i = 0; i < menu->count(); ++i)
        items << menu->itemText(i);
    return items;
}

PLUMETHostServices* host()
{
    return &PluginHostServices::sharedInstance();
}

QString keyringItem()
{
    return KeyChain::sharedInstance().genericPassword(
        PluginHostServices::keyringService(QStringLiteral("flickr")), nsid);
}

// A panel with its login, shown as the host shows it.
struct Panel {
    FUFlickrToken token;
    FlickrUpSettings settings;
    QWidget* view = nullptr;

    Panel(PLUMETHostServices* services, PLUMETPreferences* preferences,
          const QVariantMap& chosen = {})
        : token(services, preferences), settings(token, services, preferences, chosen)
    {
        view = settings.view();
        view->resize(480, 230);
        view->show();
    }
};

} // namespace

class tst_FlickrUpSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void tagsCompleteFromTheirHistory();
    void completerFinishesTheTagAfterAComma();
    void menusComeFromTheCachesAndChoicesStay();
    void menusComeFromADownloadWithoutCaches();
    void typedCodeSignsInWithTheMenusFilled_data();
    void typedCodeSignsInWithTheMenusFilled();
    void wrongCodeIsSaidAndFinishStays();
    void loopbackGrantReachesThePanel();
    void revokeThenANewLoginRebuildsTheMenus();
    void refusedFirstStepIsAlerted();
    void keyringRefusalLeavesThePanelSignedOut();
    void cancelWhileFlickrIsAsked();
    void loginOfTheOtherBundleShowsWhenShown();
    void buildWithoutAKeySaysSo();

private:
    // Asks for a code, reads it off the page the browser got and types it in.
    bool typeTheCode(Panel& panel, const plumet::test::BrowserCatcher& catcher,
                     const QString& code = QString());
    void signInStored();

    plumet::test::TestKeyring keyring;
    FakeFlickr fake;
    plumet::test::MapPreferences preferences;
    plumet::test::PageBrowser browser;
    QStringList alerts;
};

void tst_FlickrUpSettings::initTestCase()
{
    QString error;
    QVERIFY2(keyring.start(&error), qPrintable(error));
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.trustForProcess();
}

void tst_FlickrUpSettings::init()
{
    alerts.clear();
    preferences.values = {
        {"rv_flickr_service",
         fake.serviceSetting({"request_token", "authorize", "access_token", "rest"})},
        {"fuflickr_sets", QVariantMap{{"beach", "1"}, {"Alps", "2"}, {"city", "3"}}},
        {"fuflickr_groups", QVariantMap{{"Dogs", "34@N00"}, {"cats", "35@N00"}}}};
    KeyChain::sharedInstance().removeGenericPassword(
        PluginHostServices::keyringService(QStringLiteral("flickr")), nsid);
}

bool tst_FlickrUpSettings::typeTheCode(Panel& panel, const plumet::test::BrowserCatcher& catcher,
                                       const QString& code)
{
    const qsizetype pages = catcher.opened().size();
    QTest::mouseClick(panel.settings.codeButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return panel.token.waitsForTypedCode(); }, 20000) ||
        catcher.opened().size() != pages + 1 || !panel.settings.codeField()->isVisible() ||
        panel.settings.authorizeButton()->text() != QLatin1String("Finish"))
        return false;
    const QString shown = QString::fromUtf8(browser.fetch(catcher.opened().last()));
    QTest::keyClicks(panel.settings.codeField(), code.isNull() ? shown : code);
    return true;
}

void tst_FlickrUpSettings::signInStored()
{
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(
        QStringLiteral("access-secret"), PluginHostServices::keyringService("flickr"), nsid));
    preferences.values.insert("flickr_auth_key", FakeFlickr::grantedLogin());
}

void tst_FlickrUpSettings::tagsCompleteFromTheirHistory()
{
    FUFlickrToken token(host(), &preferences);
    {
        FlickrUpSettings panel(token, host(), &preferences, {});
        QCOMPARE(panel.completions("b"), QStringList{"blog"});
        QCOMPARE(panel.completions("PU"), QStringList{"puppy"});
        panel.view();
        panel.tagsField()->setText(QStringLiteral("beach, new york ,"));
        emit panel.tagsField()->textEdited(panel.tagsField()->text());
        QCOMPARE(panel.settings().value("fuflickr_tags").toStringList(),
                 (QStringList{"beach", "new york"}));
        panel.willDispose(nullptr);
    }
    QCOMPARE(preferences.values.value("fuflickr_tags_history").toStringList(),
             (QStringList{"blog", "plumet", "puppy", "beach", "new york"}));
    FlickrUpSettings next(token, host(), &preferences, {});
    QCOMPARE(next.completions("B"), (QStringList{"blog", "beach"}));
}

void tst_FlickrUpSettings::completerFinishesTheTagAfterAComma()
{
    Panel panel(host(), &preferences);
    QLineEdit* tags = panel.settings.tagsField();
    auto* completer = tags->findChild<QCompleter*>();
    QVERIFY(completer);
    tags->setFocus();
    QTest::keyClicks(tags, QStringLiteral("beach, PU"));
    QTRY_VERIFY(completer->popup()->isVisible());
    QCOMPARE(completer->completionCount(), 1);
    QCOMPARE(completer->currentCompletion(), QStringLiteral("puppy"));
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(tags->text(), QStringLiteral("beach, puppy"));
    QCOMPARE(panel.settings.settings().value("fuflickr_tags").toStringList(),
             (QStringList{"beach", "puppy"}));
}

void tst_FlickrUpSettings::menusComeFromTheCachesAndChoicesStay()
{
    signInStored();
    const qsizetype requests = fake.log().size();
    Panel panel(host(), &preferences, {{"fuflickr_setid", "3"}});
    // The keyring answers later: until then the button is there but does nothing.
    QCOMPARE(panel.token.state(), FUFlickrToken::State::Loading);
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Authorize…"));
    QVERIFY(!panel.settings.authorizeButton()->isEnabled());
    QCOMPARE(panel.settings.statusLabel()->text(),
             QStringLiteral("Reading the Flickr login from the keyring…"));
    QTRY_VERIFY(panel.token.isSignedIn());
    QVERIFY(panel.settings.authorizeButton()->isEnabled());
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Revoke"));
    QVERIFY(!panel.settings.codeButton()->isVisible());
    QCOMPARE(panel.settings.statusLabel()->text(), QStringLiteral("Authorized as photofan"));
    QCOMPARE(itemsOf(panel.settings.setMenu()), (QStringList{"No set", "Alps", "beach", "city"}));
    QCOMPARE(panel.settings.setMenu()->currentText(), QStringLiteral("city"));
    QCOMPARE(itemsOf(panel.settings.groupMenu()), (QStringList{"No group", "cats", "Dogs"}));
    QCOMPARE(fake.log().size(), requests); // no download with the caches there

    QComboBox* sets = panel.settings.setMenu();
    sets->setCurrentIndex(1);
    emit sets->activated(1);
    QCOMPARE(panel.settings.settings().value("fuflickr_setid").toString(), QStringLiteral("2"));
    // The first item chooses nothing: the choice stays, and the menu shows it.
    sets->setCurrentIndex(0);
    emit sets->activated(0);
    QCOMPARE(panel.settings.settings().value("fuflickr_setid").toString(), QStringLiteral("2"));
    QCOMPARE(sets->currentText(), QStringLiteral("Alps"));

    QComboBox* groups = panel.settings.groupMenu();
    groups->setCurrentIndex(2);
    emit groups->activated(2);
    QCOMPARE(panel.settings.settings().value("fuflickr_groupid").toString(),
             QStringLiteral("34@N00"));
    groups->setCurrentIndex(0);
    emit groups->activated(0);
    QCOMPARE(panel.settings.settings().value("fuflickr_groupid").toString(),
             QStringLiteral("34@N00"));
    QCOMPARE(groups->currentText(), QStringLiteral("Dogs"));
}

void tst_FlickrUpSettings::menusComeFromADownloadWithoutCaches()
{
    signInStored();
    preferences.values.remove("fuflickr_sets");
    preferences.values.remove("fuflickr_groups");
    QVERIFY(fake.script("flickr.photosets.getList",
                        {{"<rsp stat=\"ok\"><photosets><photoset id=\"5\"><title>Zoo</title>"
                          "<description /></photoset></photosets></rsp>"}}));
    QVERIFY(fake.script("flickr.groups.pools.getGroups",
                        {{"<rsp stat=\"ok\"><groups><group nsid=\"77@N01\" name=\"Birds\" />"
                          "</groups></rsp>"}}));
    Panel panel(host(), &preferences);
    QTRY_COMPARE_WITH_TIMEOUT(itemsOf(panel.settings.setMenu()), (QStringList{"No set", "Zoo"}),
                              20000);
    QTRY_COMPARE_WITH_TIMEOUT(itemsOf(panel.settings.groupMenu()),
                              (QStringList{"No group", "Birds"}), 20000);
    QCOMPARE(preferences.values.value("fuflickr_sets").toMap(), (QVariantMap{{"Zoo", "5"}}));
    QCOMPARE(preferences.values.value("fuflickr_groups").toMap(),
             (QVariantMap{{"Birds", "77@N01"}}));
}

void tst_FlickrUpSettings::typedCodeSignsInWithTheMenusFilled_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void tst_FlickrUpSettings::typedCodeSignsInWithTheMenusFilled()
{
    QFETCH(bool, dark);
    std::optional<plumet::test::DarkPaletteScope> palette;
    if (dark)
        palette.emplace();
    const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    plumet::test::BrowserCatcher catcher;
    Panel panel(host(), &preferences);
    panel.settings.setAlertHook([this](const QString& text) { alerts << text; });
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Authorize…"));
    QCOMPARE(panel.settings.codeButton()->text(), QStringLiteral("Use a Code…"));
    QVERIFY(!panel.settings.codeField()->isVisible());
    QCOMPARE(itemsOf(panel.settings.setMenu()), QStringList{"No set"});
    PLUMET_VERIFY_READABLE(panel.view);
    plumet::test::saveScreenshot(panel.view, "flickr-settings-signed-out" + suffix);

    QVERIFY(typeTheCode(panel, catcher));
    QCOMPARE(panel.settings.codeButton()->text(), QStringLiteral("Cancel"));
    PLUMET_VERIFY_READABLE(panel.view);
    plumet::test::saveScreenshot(panel.view, "flickr-settings-finish" + suffix);

    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel.token.isSignedIn(), 20000);
    QCOMPARE(panel.settings.statusLabel()->text(), QStringLiteral("Authorized as photofan."));
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Revoke"));
    QVERIFY(!panel.settings.codeField()->isVisible());
    QVERIFY(!panel.settings.codeButton()->isVisible());
    QCOMPARE(itemsOf(panel.settings.setMenu()), (QStringList{"No set", "Alps", "beach", "city"}));
    QCOMPARE(itemsOf(panel.settings.groupMenu()), (QStringList{"No group", "cats", "Dogs"}));
    QVERIFY(alerts.isEmpty());
    QCOMPARE(keyringItem(), QStringLiteral("access-secret"));
    PLUMET_VERIFY_READABLE(panel.view);
    plumet::test::saveScreenshot(panel.view, "flickr-settings-signed-in" + suffix);
}

void tst_FlickrUpSettings::wrongCodeIsSaidAndFinishStays()
{
    plumet::test::BrowserCatcher catcher;
    Panel panel(host(), &preferences);
    panel.settings.setAlertHook([this](const QString& text) { alerts << text; });
    QVERIFY(typeTheCode(panel, catcher, QStringLiteral("wrong")));
    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(alerts.size(), 1, 20000);
    // The code was refused: being logged in has nothing to do with it.
    QCOMPARE(alerts.first(),
             QStringLiteral("Flickr did not accept the code. Check it against the one Flickr's "
                            "page shows, and type it again."));
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Finish"));
    QVERIFY(panel.settings.codeField()->isVisible());
    QVERIFY(!panel.token.isSignedIn());
}

void tst_FlickrUpSettings::loopbackGrantReachesThePanel()
{
    plumet::test::BrowserCatcher catcher;
    Panel panel(host(), &preferences);
    panel.settings.setAlertHook([this](const QString& text) { alerts << text; });
    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(panel.token.state(), FUFlickrToken::State::AwaitingGrant, 20000);
    QCOMPARE(catcher.opened().size(), 1);
    // Nothing to type on this road; the code's road stays on offer.
    QVERIFY(!panel.settings.codeField()->isVisible());
    QCOMPARE(panel.settings.codeButton()->text(), QStringLiteral("Use a Code Instead"));
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Cancel"));

    QUrl callback;
    browser.fetch(catcher.opened().first(), &callback);
    QCOMPARE(callback.host(), QStringLiteral("127.0.0.1"));
    browser.fetch(callback);
    QTRY_VERIFY_WITH_TIMEOUT(panel.token.isSignedIn(), 20000);
    QCOMPARE(panel.settings.statusLabel()->text(), QStringLiteral("Authorized as photofan."));
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Revoke"));
    QCOMPARE(itemsOf(panel.settings.groupMenu()), (QStringList{"No group", "cats", "Dogs"}));
    QVERIFY(alerts.isEmpty());
}

void tst_FlickrUpSettings::revokeThenANewLoginRebuildsTheMenus()
{
    signInStored();
    plumet::test::BrowserCatcher catcher;
    Panel panel(host(), &preferences);
    QTRY_VERIFY(panel.token.isSignedIn());
    QCOMPARE(itemsOf(panel.settings.setMenu()), (QStringList{"No set", "Alps", "beach", "city"}));

    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    QVERIFY(!panel.token.isSignedIn());
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Authorize…"));
    QCOMPARE(panel.settings.statusLabel()->text(), QString());
    QVERIFY(!preferences.values.contains("flickr_auth_key"));
    QTRY_COMPARE(keyringItem(), QString());

    // Another account's lists by the time the user signs in again.
    preferences.values.insert("fuflickr_sets", QVariantMap{{"Zoo", "5"}});
    preferences.values.insert("fuflickr_groups", QVariantMap{{"Birds", "77@N01"}});
    QVERIFY(typeTheCode(panel, catcher));
    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel.token.isSignedIn(), 20000);
    QCOMPARE(itemsOf(panel.settings.setMenu()), (QStringList{"No set", "Zoo"}));
    QCOMPARE(itemsOf(panel.settings.groupMenu()), (QStringList{"No group", "Birds"}));
}

void tst_FlickrUpSettings::refusedFirstStepIsAlerted()
{
    QVariantMap service = preferences.values.value("rv_flickr_service").toMap();
    service.insert("request_token", fake.url("/services/oauth/gone").toString());
    preferences.values.insert("rv_flickr_service", service);
    plumet::test::BrowserCatcher catcher;
    Panel panel(host(), &preferences);
    panel.settings.setAlertHook([this](const QString& text) { alerts << text; });
    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(alerts.size(), 1, 20000);
    QCOMPARE(alerts.first(),
             QStringLiteral("Authorization failed with message: \"Flickr answered with HTTP "
                            "status 404.\". Try logging into Flickr first, before authorizing "
                            "plumet."));
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Authorize…"));
    QVERIFY(catcher.opened().isEmpty());
}

void tst_FlickrUpSettings::keyringRefusalLeavesThePanelSignedOut()
{
    plumet::test::RefusingKeyring refusing(*host());
    plumet::test::BrowserCatcher catcher;
    Panel panel(&refusing, &preferences);
    panel.settings.setAlertHook([this](const QString& text) { alerts << text; });
    QVERIFY(typeTheCode(panel, catcher));
    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(panel.token.state(), FUFlickrToken::State::SignedOut, 20000);
    QCOMPARE(panel.settings.statusLabel()->text(),
             QStringLiteral("The keyring did not store the Flickr login: the keyring is locked"));
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Authorize…"));
    QCOMPARE(alerts.size(), 1);
    QVERIFY(alerts.first().contains("the keyring is locked"));
    // Nothing of the login was kept anywhere.
    QVERIFY(!preferences.values.contains("flickr_auth_key"));
    QCOMPARE(keyringItem(), QString());
    QCOMPARE(panel.token.keys().token, QString());
}

void tst_FlickrUpSettings::cancelWhileFlickrIsAsked()
{
    plumet::test::BrowserCatcher catcher;
    Panel panel(host(), &preferences);
    panel.settings.setAlertHook([this](const QString& text) { alerts << text; });
    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    QCOMPARE(panel.token.state(), FUFlickrToken::State::RequestingToken);
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(panel.settings.statusLabel()->text(), QStringLiteral("Talking to Flickr…"));
    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    // Stopped at once: its answer, when it comes, is dropped with the request.
    QCOMPARE(panel.token.state(), FUFlickrToken::State::SignedOut);
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Authorize…"));
    QCOMPARE(panel.settings.statusLabel()->text(), QString());

    // Cancel while the code is exchanged goes back to Finish, the code still there.
    QVERIFY(typeTheCode(panel, catcher));
    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    QCOMPARE(panel.token.state(), FUFlickrToken::State::ExchangingToken);
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    QCOMPARE(panel.token.state(), FUFlickrToken::State::AwaitingGrant);
    QCOMPARE(panel.settings.authorizeButton()->text(), QStringLiteral("Finish"));
    QVERIFY(!panel.settings.codeField()->text().isEmpty());
    // And the code's own Cancel leaves the login signed out.
    QTest::mouseClick(panel.settings.codeButton(), Qt::LeftButton);
    QCOMPARE(panel.token.state(), FUFlickrToken::State::SignedOut);
    QVERIFY(!panel.settings.codeField()->isVisible());
    QVERIFY(alerts.isEmpty());
    QVERIFY(catcher.opened().size() == 1);
}

void tst_FlickrUpSettings::loginOfTheOtherBundleShowsWhenShown()
{
    // Each bundle has its login of its own; they share the stored one.
    Panel uploader(host(), &preferences);
    QCOMPARE(uploader.settings.authorizeButton()->text(), QStringLiteral("Authorize…"));
    uploader.view->hide();

    // The photo browser's settings: Authorize, and the browser's grant.
    plumet::test::BrowserCatcher catcher;
    FUFlickrToken browserLogin(host(), &preferences);
    FlickrDownSettings browserSettings(browserLogin, &preferences);
    QWidget* browserView = browserSettings.view();
    browserView->show();
    QTest::mouseClick(browserSettings.authButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(browserLogin.state(), FUFlickrToken::State::AwaitingGrant, 20000);
    QUrl callback;
    browser.fetch(catcher.opened().first(), &callback);
    browser.fetch(callback);
    QTRY_VERIFY_WITH_TIMEOUT(browserLogin.isSignedIn(), 20000);
    browserView->hide();

    // The uploader's panel shown again shows that login, its menus filled.
    uploader.view->show();
    QTRY_COMPARE_WITH_TIMEOUT(uploader.settings.authorizeButton()->text(), QStringLiteral("Revoke"),
                              20000);
    QCOMPARE(uploader.settings.statusLabel()->text(), QStringLiteral("Authorized as photofan"));
    QCOMPARE(itemsOf(uploader.settings.setMenu()),
             (QStringList{"No set", "Alps", "beach", "city"}));

    // Revoked there, the photo browser's page shown again is signed out.
    QTest::mouseClick(uploader.settings.authorizeButton(), Qt::LeftButton);
    QVERIFY(!uploader.token.isSignedIn());
    browserView->show();
    QTRY_COMPARE_WITH_TIMEOUT(browserSettings.authButton()->text(), QStringLiteral("Authorize…"),
                              20000);
    QCOMPARE(browserSettings.authText()->text(), QStringLiteral("Not logged in."));
    QVERIFY(!browserLogin.isSignedIn());
}

void tst_FlickrUpSettings::buildWithoutAKeySaysSo()
{
    // The service as a build without a key of its own has it: the placeholder.
    QVariantMap service = preferences.values.value("rv_flickr_service").toMap();
    service.remove("key");
    service.remove("secret");
    preferences.values.insert("rv_flickr_service", service);
    signInStored(); // even a login kept from before cannot be used
    const qsizetype requests = fake.log().size();
    Panel panel(host(), &preferences);
    panel.settings.setAlertHook([this](const QString& text) { alerts << text; });
    QTRY_COMPARE(panel.settings.statusLabel()->text(),
                 QStringLiteral("This build of plumet has no Flickr API key, so it cannot use "
                                "Flickr."));
    QVERIFY(panel.settings.statusLabel()->isVisible());
    QVERIFY(!panel.settings.authorizeButton()->isEnabled());
    QVERIFY(!panel.settings.codeButton()->isEnabled());
    QVERIFY(!panel.settings.codeField()->isVisible());
    QTest::mouseClick(panel.settings.authorizeButton(), Qt::LeftButton);
    // Nothing asked of Flickr, nothing blamed on the user.
    QCOMPARE(fake.log().size(), requests);
    QVERIFY(alerts.isEmpty());
    PLUMET_VERIFY_READABLE(panel.view);
    plumet::test::saveScreenshot(panel.view, "flickr-settings-without-a-key");
}

PLUMET_SECRET_SERVICE_WIDGETS_TEST_MAIN(tst_FlickrUpSettings)
#include "tst_flickrupsettings.moc"
