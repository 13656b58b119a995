// The Flickr uploader's panel: tag completion and its history, menus from the
// caches, a choice that stays, and the login's buttons through a typed code.
#include "BrowserCatcher.h"
#include "FUFlickrToken.h"
#include "FakeFlickr.h"
#include "FlickrUpSettings.h"
#include "KeyChain.h"
#include "PLUMETPreferences.h"
#include "PluginHostServices.h"
#include "ScreenshotSaver.h"
#include "TestSecretService.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class MapPreferences : public PLUMETPreferences {
public:
    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& value) override
    {
        if (value.isValid())
            values.insert(key, value);
        else
            values.remove(key);
    }
    QVariantMap values;
};

const QString nsid = QStringLiteral("12037949754@N01");

QStringList itemsOf(const QComboBox* menu)
{
    QStringList items;
    for (int i = 0; i < menu->count(); ++i)
        items << menu->itemText(i);
    return items;
}

} // namespace

class tst_FlickrUpSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void tagsCompleteFromTheirHistory();
    void menusComeFromTheCachesAndAChoiceStays();
    void wrongCodeIsSaidAndFinishStays();

private:
    plumet::test::TestKeyring keyring;
    FakeFlickr fake;
    MapPreferences preferences;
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
         QVariantMap{{"request_token", fake.url("/services/oauth/request_token").toString()},
                     {"authorize", fake.url("/services/oauth/authorize").toString()},
                     {"access_token", fake.url("/services/oauth/access_token").toString()},
                     {"rest", fake.url("/services/rest/").toString()},
                     {"key", "testkey"},
                     {"secret", "testsecret"}}},
        {"fuflickr_sets", QVariantMap{{"beach", "1"}, {"Alps", "2"}, {"city", "3"}}},
        {"fuflickr_groups", QVariantMap{{"Dogs", "34@N00"}}}};
}

void tst_FlickrUpSettings::tagsCompleteFromTheirHistory()
{
    FUFlickrToken token(&PluginHostServices::sharedInstance(), &preferences);
    {
        FlickrUpSettings panel(token, &PluginHostServices::sharedInstance(), &preferences, {});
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
    FlickrUpSettings next(token, &PluginHostServices::sharedInstance(), &preferences, {});
    QCOMPARE(next.completions("B"), (QStringList{"blog", "beach"}));
}

void tst_FlickrUpSettings::menusComeFromTheCachesAndAChoiceStays()
{
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(
        QStringLiteral("access-secret"), PluginHostServices::keyringService("flickr"), nsid));
    preferences.values.insert(
        "flickr_auth_key",
        QVariantMap{{"token", "72157-access"}, {"nsid", nsid}, {"username", "photofan"}});
    FUFlickrToken token(&PluginHostServices::sharedInstance(), &preferences);
    QTRY_VERIFY(token.isSignedIn());
    const qsizetype requests = fake.log().size();
    FlickrUpSettings panel(token, &PluginHostServices::sharedInstance(), &preferences,
                           {{"fuflickr_setid", "3"}});
    QWidget* view = panel.view();
    view->resize(420, 220);
    view->show();
    QCOMPARE(panel.authorizeButton()->text(), QStringLiteral("Revoke"));
    QCOMPARE(panel.statusLabel()->text(), QStringLiteral("Authorized as photofan"));
    QCOMPARE(itemsOf(panel.setMenu()), (QStringList{"No set", "Alps", "beach", "city"}));
    QCOMPARE(panel.setMenu()->currentText(), QStringLiteral("city"));
    QCOMPARE(itemsOf(panel.groupMenu()), (QStringList{"No group", "Dogs"}));
    QCOMPARE(fake.log().size(), requests); // no download with the caches there
    plumet::test::saveScreenshot(view, "flickr-settings-signed-in");

    panel.setMenu()->setCurrentIndex(1);
    emit panel.setMenu()->activated(1);
    QCOMPARE(panel.settings().value("fuflickr_setid").toString(), QStringLiteral("2"));
    panel.setMenu()->setCurrentIndex(0);
    emit panel.setMenu()->activated(0);
    QCOMPARE(panel.settings().value("fuflickr_setid").toString(), QStringLiteral("2"));
    QCOMPARE(panel.setMenu()->currentText(), QStringLiteral("Alps"));

    QTest::mouseClick(panel.authorizeButton(), Qt::LeftButton);
    QCOMPARE(panel.authorizeButton()->text(), QStringLiteral("Authorize…"));
    QVERIFY(!token.isSignedIn());
    plumet::test::saveScreenshot(view, "flickr-settings-signed-out");
}

void tst_FlickrUpSettings::wrongCodeIsSaidAndFinishStays()
{
    plumet::test::BrowserCatcher catcher;
    FUFlickrToken token(&PluginHostServices::sharedInstance(), &preferences);
    FlickrUpSettings panel(token, &PluginHostServices::sharedInstance(), &preferences, {});
    panel.setAlertHook([this](const QString& text) { alerts << text; });
    QWidget* view = panel.view();
    view->resize(420, 220);
    view->show();
    QVERIFY(!panel.codeField()->isVisible());
    QTest::mouseClick(panel.authorizeButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(panel.authorizeButton()->text(), QStringLiteral("Finish"), 20000);
    QVERIFY(panel.codeField()->isVisible());
    plumet::test::saveScreenshot(view, "flickr-settings-finish");

    // The loopback grant would end it by itself; the typed code does here.
    panel.codeField()->setText(QStringLiteral("wrong"));
    QTest::mouseClick(panel.authorizeButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(alerts.size(), 1, 20000);
    QVERIFY(alerts.first().startsWith("Authorization failed with message: \""));
    QCOMPARE(panel.authorizeButton()->text(), QStringLiteral("Finish"));
}

PLUMET_SECRET_SERVICE_WIDGETS_TEST_MAIN(tst_FlickrUpSettings)
#include "tst_flickrupsettings.moc"
