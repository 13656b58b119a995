/*
 * Exercises the four plug-in managers against bundles assembled at run time in temporary built-in
 * and user folders, each around a copy of a prebuilt fixture library. A test builds bundles with
 * makeBundle, points a manager at both folders through Folders::point, calls loadPlugins (or
 * loadFormatters), then reads the keys, instances, display names and load errors the manager kept.
 * A refused bundle is expected to add a load error naming it and to log a warning, which the tests
 * announce with QTest::ignoreMessage before loading. Add-on notifications are recorded on the
 * application object, which QTEST_GUILESS_MAIN provides.
 */
#include "AddonManager.h"
#include "FormatterManager.h"
#include "PluginBundles.h"
#include "PluginHostServices.h"
#include "PluginManager.h"
#include "UploaderManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

namespace {

// Maps a fixture name to its shared library under the build-time PLUMET_FIXTURE_PLUGINS folder,
// e.g. "fixture_formatter" gives ".../libfixture_formatter.so".
QString fixtureLibrary(const QString& name)
{
    return QStringLiteral(PLUMET_FIXTURE_PLUGINS "/lib%1.so").arg(name);
}

// Assembles NAME in `folder` as a bundle around a copy of a fixture library.
QString makeBundle(const QString& folder, const QString& name, const QString& fixture,
                   const QString& principalClass, QVariantMap plistChanges = {})
{
    // An empty fixture name passes an empty library path, which the "library missing" row and
    // refusalLeavesOtherBundlesLoaded use to get a bundle without its library; the result is used
    // as the bundle's folder path.
    return plumet::test::makePluginBundle(folder, name,
                                          fixture.isEmpty() ? QString() : fixtureLibrary(fixture),
                                          principalClass, plistChanges);
}

// Two empty folders standing for the built-in and the user's plug-in folders.
struct Folders {
    // Declared before builtIn and user because their initialisers call root.filePath, and members
    // are built in declaration order; the QTemporaryDir deletes both folders and every bundle in
    // them when a test's Folders goes out of scope.
    QTemporaryDir root;
    QString builtIn = root.filePath(QStringLiteral("builtin"));
    QString user = root.filePath(QStringLiteral("user"));
    // Both folders are created up front, so a test that puts no bundle in one of them still points
    // its manager at an existing, empty folder.
    Folders()
    {
        QDir().mkpath(builtIn);
        QDir().mkpath(user);
    }
    // Works with any manager that has setBuiltInFolder and setUserFolder; call it before
    // loadPlugins or loadFormatters.
    template <class Manager> void point(Manager& manager) const
    {
        manager.setBuiltInFolder(builtIn);
        manager.setUserFolder(user);
    }
};

} // namespace

class tst_PluginManagers : public QObject {
    Q_OBJECT

private slots:
    void userBlogSystemReplacesBuiltInOne();
    void keysSortCaseInsensitively();
    void onlyTheExactExtensionCounts();
    void refusesBundlesItCannotTrust_data();
    void refusesBundlesItCannotTrust();
    void refusesLibraryOfAnotherKind();
    void refusalLeavesOtherBundlesLoaded();
    void userFolderDefaultsToSupportFolder();
    void lookUpsOfUnknownKeys();
    void displayNameComesFromTheBundle();
    void shippedBlogSystemsAreNamedAsTheirMakersDo_data();
    void shippedBlogSystemsAreNamedAsTheirMakersDo();
    void userAddonWinsOnlyOverSameFileName();
    void eventsReachEventAddonsLaterInKeyOrder();
    void formatterForFormatAndFailedFormatting();
    void uploaderLoads();
};

// Both fixtures yield the key Fake; the user's bundle must replace the built-in one even though
// the two bundle file names differ, leaving one key, the user's instance and no load error.
void tst_PluginManagers::userBlogSystemReplacesBuiltInOne()
{
    Folders folders;
    makeBundle(folders.builtIn, QStringLiteral("fake.blogsystem"),
               QStringLiteral("fixture_blog_builtin"), QStringLiteral("FakeBlogSystem"));
    makeBundle(folders.user, QStringLiteral("mine.blogsystem"), QStringLiteral("fixture_blog_user"),
               QStringLiteral("FakeBlogSystem"));
    PluginManager manager;
    folders.point(manager);
    manager.loadPlugins();

    QCOMPARE(manager.loadErrors(), QStringList());
    QCOMPARE(manager.pluginKeys(), QStringList{QStringLiteral("Fake")});
    QVERIFY(manager.pluginForKey(QStringLiteral("Fake")));
    QCOMPARE(manager.pluginForKey(QStringLiteral("Fake"))->pluginDescription(),
             QStringLiteral("user"));
    // A driver without page builders offers no pages.
    QVERIFY(!manager.pageBuilderForKey(QStringLiteral("Fake")));
}

// Bundle and fixture names follow the key, e.g. "beta" makes beta.blogsystem around
// libfixture_blog_beta.so, whose key is expected to be "beta"; the keys must come back as Alpha,
// beta, gamma.
void tst_PluginManagers::keysSortCaseInsensitively()
{
    Folders folders;
    for (const QString& key :
         {QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("gamma")})
        makeBundle(folders.builtIn, key + QStringLiteral(".blogsystem"),
                   QStringLiteral("fixture_blog_") + key, QStringLiteral("FakeBlogSystem"));
    PluginManager manager;
    folders.point(manager);
    manager.loadPlugins();
    QCOMPARE(manager.pluginKeys(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"),
                                                QStringLiteral("gamma")}));
}

// Only a folder named with exactly ".blogsystem" is a candidate: a different case and an extra
// suffix are passed over, as is a stray README, and none of them adds a load error.
void tst_PluginManagers::onlyTheExactExtensionCounts()
{
    Folders folders;
    makeBundle(folders.builtIn, QStringLiteral("fake.BlogSystem"),
               QStringLiteral("fixture_blog_builtin"), QStringLiteral("FakeBlogSystem"));
    makeBundle(folders.builtIn, QStringLiteral("fake.blogsystem.old"),
               QStringLiteral("fixture_blog_builtin"), QStringLiteral("FakeBlogSystem"));
    // Opening for writing creates an empty README beside the bundles.
    QFile readme(QDir(folders.builtIn).filePath(QStringLiteral("README")));
    QVERIFY(readme.open(QIODevice::WriteOnly));
    PluginManager manager;
    folders.point(manager);
    manager.loadPlugins();
    QVERIFY(manager.pluginKeys().isEmpty());
    QVERIFY(manager.loadErrors().isEmpty()); // ignored, not refused
}

// Each row names the fixture to copy, the principal class written into the bundle, extra
// Info.plist entries, and text the single load error must contain.
void tst_PluginManagers::refusesBundlesItCannotTrust_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("principalClass");
    QTest::addColumn<QVariantMap>("plistChanges");
    QTest::addColumn<QString>("reason");

    QTest::newRow("library fails to load")
        << "fixture_unloadable"
        << "UnloadablePlugin" << QVariantMap() << "can't be loaded";
    QTest::newRow("metadata names another class")
        << "fixture_blog_builtin"
        << "Wordpress" << QVariantMap() << "holds \"FakeBlogSystem\"";
    // CFBundleExecutable names a path that climbs out of the bundle, which must not be followed.
    QTest::newRow("library outside the bundle")
        << "fixture_blog_builtin"
        << "FakeBlogSystem" << QVariantMap{{"CFBundleExecutable", "../../libplugin.so"}}
        << "names no library";
    QTest::newRow("library missing") << ""
                                     << "FakeBlogSystem" << QVariantMap() << "is missing";
    QTest::newRow("no principal class") << "fixture_blog_builtin"
                                        << "" << QVariantMap() << "names no principal class";
}

void tst_PluginManagers::refusesBundlesItCannotTrust()
{
    QFETCH(QString, fixture);
    QFETCH(QString, principalClass);
    QFETCH(QVariantMap, plistChanges);
    QFETCH(QString, reason);

    Folders folders;
    const QString bundle = makeBundle(folders.builtIn, QStringLiteral("odd.blogsystem"), fixture,
                                      principalClass, plistChanges);
    // Confirms the unloadable fixture really was copied as libplugin.so, so this row's error comes
    // from loading the library, not from its absence.
    if (fixture == QLatin1String("fixture_unloadable"))
        QVERIFY(QFile::exists(QDir(bundle).filePath(QStringLiteral("libplugin.so"))));
    PluginManager manager;
    folders.point(manager);
    // The refusal is also logged; ignoreMessage keeps that warning out of the output and fails the
    // test if no warning mentioning the bundle appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("odd\\.blogsystem")));
    manager.loadPlugins();

    QVERIFY(manager.pluginKeys().isEmpty());
    QCOMPARE(manager.loadErrors().size(), 1);
    const QString error = manager.loadErrors().constFirst();
    // The error must quote the bundle's file name and give the row's reason.
    QVERIFY2(error.contains(QLatin1String("\"odd.blogsystem\"")), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void tst_PluginManagers::refusesLibraryOfAnotherKind()
{
    Folders folders;
    // A formatter's library dressed up as a blog system is refused before it
    // is loaded, from the interface id in its metadata.
    makeBundle(folders.builtIn, QStringLiteral("format.blogsystem"),
               QStringLiteral("fixture_formatter"), QStringLiteral("FakeFormatter"));
    // Not a bundle at all: a plain file and a folder without Info.plist.
    QFile file(QDir(folders.user).filePath(QStringLiteral("notes.blogsystem")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a bundle");
    file.close();
    QDir(folders.user).mkdir(QStringLiteral("empty.blogsystem"));

    PluginManager manager;
    folders.point(manager);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("format\\.blogsystem")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("notes\\.blogsystem")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("empty\\.blogsystem")));
    manager.loadPlugins();

    QVERIFY(manager.pluginKeys().isEmpty());
    const QStringList errors = manager.loadErrors();
    QCOMPARE(errors.size(), 3);
    // The built-in refusal is expected first in the list, ahead of both user-folder refusals.
    QVERIFY2(errors.at(0).contains(QLatin1String("another kind")), qPrintable(errors.at(0)));
    QVERIFY2(errors.at(0).contains(QLatin1String("blogsystem")), qPrintable(errors.at(0)));
    // The two user errors are joined because the test does not rely on which of them comes first.
    const QString userErrors = errors.at(1) + errors.at(2);
    QVERIFY2(userErrors.contains(QLatin1String("not a folder")), qPrintable(userErrors));
    QVERIFY2(userErrors.contains(QLatin1String("Info.plist can't be read")),
             qPrintable(userErrors));
}

// A bundle whose libplugin.so is 4096 bytes of 0x7f, not a shared library, is refused as not a
// plumet plug-in while a good bundle beside it still loads as Fake.
void tst_PluginManagers::refusalLeavesOtherBundlesLoaded()
{
    Folders folders;
    // With no fixture the bundle has no library, so the garbage file is written where its library
    // would be.
    QFile garbage(QDir(makeBundle(folders.builtIn, QStringLiteral("junk.blogsystem"), QString(),
                                  QStringLiteral("FakeBlogSystem")))
                      .filePath(QStringLiteral("libplugin.so")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x7f'));
    garbage.close();
    makeBundle(folders.builtIn, QStringLiteral("good.blogsystem"),
               QStringLiteral("fixture_blog_builtin"), QStringLiteral("FakeBlogSystem"));

    PluginManager manager;
    folders.point(manager);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("junk\\.blogsystem")));
    manager.loadPlugins();
    QCOMPARE(manager.pluginKeys(), QStringList{QStringLiteral("Fake")});
    QCOMPARE(manager.loadErrors().size(), 1);
    QVERIFY2(manager.loadErrors().constFirst().contains(QLatin1String("not a plumet plug-in")),
             qPrintable(manager.loadErrors().constFirst()));
}

// Without setUserFolder, the formatter manager's user folder is plumet3/formatters under
// XDG_DATA_HOME and exists once the manager is constructed; the add-on and uploader managers use
// sibling addons and uploaders folders.
void tst_PluginManagers::userFolderDefaultsToSupportFolder()
{
    const QString expected =
        QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("plumet3/formatters"));
    FormatterManager manager;
    QCOMPARE(manager.userFolder(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    AddonManager addons;
    QVERIFY(addons.userFolder().endsWith(QLatin1String("/plumet3/addons")));
    UploaderManager uploaders;
    QVERIFY(uploaders.userFolder().endsWith(QLatin1String("/plumet3/uploaders")));
}

// With both folders set empty, loading finds nothing, and look-ups of an empty or unknown key
// answer null.
void tst_PluginManagers::lookUpsOfUnknownKeys()
{
    PluginManager manager;
    manager.setBuiltInFolder(QString());
    manager.setUserFolder(QString());
    manager.loadPlugins();
    QVERIFY(!manager.pluginForKey(QString()));
    QVERIFY(!manager.pluginForKey(QStringLiteral("Wordpress")));
    QVERIFY(!manager.pageBuilderForKey(QStringLiteral("Wordpress")));
}

void tst_PluginManagers::displayNameComesFromTheBundle()
{
    Folders folders;
    makeBundle(folders.builtIn, QStringLiteral("fake.blogsystem"),
               QStringLiteral("fixture_blog_builtin"), QStringLiteral("FakeBlogSystem"),
               {{QStringLiteral("CFBundleDisplayName"), QStringLiteral(" Fake  Blogs ")}});
    makeBundle(folders.builtIn, QStringLiteral("alpha.blogsystem"),
               QStringLiteral("fixture_blog_Alpha"), QStringLiteral("FakeBlogSystem"));
    PluginManager manager;
    manager.setBuiltInFolder(folders.builtIn);
    manager.setUserFolder(QString());
    manager.loadPlugins();
    // CFBundleDisplayName is trimmed and its inner run of spaces collapsed: " Fake  Blogs "
    // becomes "Fake Blogs".
    QCOMPARE(manager.displayNameForKey(QStringLiteral("Fake")), QStringLiteral("Fake Blogs"));
    // Without one, and for a key no bundle has, the key stands for the name.
    QCOMPARE(manager.displayNameForKey(QStringLiteral("Alpha")), QStringLiteral("Alpha"));
    QCOMPARE(manager.displayNameForKey(QStringLiteral("Gone")), QStringLiteral("Gone"));

    // A user's bundle that takes the key over brings its own name, or none.
    makeBundle(folders.user, QStringLiteral("mine.blogsystem"), QStringLiteral("fixture_blog_user"),
               QStringLiteral("FakeBlogSystem"));
    // A fresh manager over both folders: the user's Fake replaces the built-in one, and since the
    // user's bundle sets no CFBundleDisplayName, the built-in name is not carried over and the key
    // stands for it.
    PluginManager replaced;
    folders.point(replaced);
    replaced.loadPlugins();
    QCOMPARE(replaced.pluginForKey(QStringLiteral("Fake"))->pluginDescription(),
             QStringLiteral("user"));
    QCOMPARE(replaced.displayNameForKey(QStringLiteral("Fake")), QStringLiteral("Fake"));
}

// Rows pair each shipped blog system's key with its expected display name; they differ in spacing
// and case, e.g. key "Wordpress" shows as "WordPress" and "Atom 1.0" as "Atom".
void tst_PluginManagers::shippedBlogSystemsAreNamedAsTheirMakersDo_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("WordPress") << "Wordpress"
                               << "WordPress";
    QTest::newRow("Movable Type 4") << "MovableType 4"
                                    << "Movable Type 4";
    QTest::newRow("TypePad") << "TypePad"
                             << "TypePad";
    QTest::newRow("Movable Type") << "MovableType"
                                  << "Movable Type";
    QTest::newRow("MetaWeblog") << "MetaWeblog"
                                << "MetaWeblog";
    QTest::newRow("Atom") << "Atom 1.0"
                          << "Atom";
}

void tst_PluginManagers::shippedBlogSystemsAreNamedAsTheirMakersDo()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    // Static, so the shipped plug-ins from the build-time PLUMET_PLUGIN_FOLDER are loaded once, on
    // the first data row, and shared by the rest; the manager lives until the program exits.
    static const std::unique_ptr<PluginManager> shipped = [] {
        auto manager = std::make_unique<PluginManager>();
        manager->setBuiltInFolder(QStringLiteral(PLUMET_PLUGIN_FOLDER));
        manager->setUserFolder(QString());
        manager->loadPlugins();
        return manager;
    }();
    // When a key is missing, the failure message lists every load error.
    QVERIFY2(shipped->pluginForKey(key), qPrintable(shipped->loadErrors().join('\n')));
    QCOMPARE(shipped->displayNameForKey(key), name);
}

// A user add-on replaces a built-in one only when both bundles share a file name; when only the
// keys collide, the built-in bundle wins, as the second block shows.
void tst_PluginManagers::userAddonWinsOnlyOverSameFileName()
{
    {
        Folders folders;
        makeBundle(folders.user, QStringLiteral("tool.addon"), QStringLiteral("fixture_addon_user"),
                   QStringLiteral("FakeAddon"));
        makeBundle(folders.builtIn, QStringLiteral("tool.addon"),
                   QStringLiteral("fixture_addon_builtin"), QStringLiteral("FakeAddon"));
        makeBundle(folders.builtIn, QStringLiteral("other.addon"),
                   QStringLiteral("fixture_addon_other"), QStringLiteral("FakeAddon"));
        AddonManager manager;
        folders.point(manager);
        manager.loadPlugins();
        QCOMPARE(manager.pluginKeys(),
                 (QStringList{QStringLiteral("Other"), QStringLiteral("Tool")}));
        QCOMPARE(manager.pluginForKey(QStringLiteral("Tool"))->addonDescription(),
                 QStringLiteral("user"));
        // toolbarKeys follows whichever instance won: the user's Tool is absent from it here,
        // while the built-in Tool appears in the second block.
        QCOMPARE(manager.toolbarKeys(), QStringList{QStringLiteral("Other")});
    }
    {
        // A built-in add-on of another file name with the same key replaces the user's.
        Folders folders;
        makeBundle(folders.user, QStringLiteral("tool.addon"), QStringLiteral("fixture_addon_user"),
                   QStringLiteral("FakeAddon"));
        makeBundle(folders.builtIn, QStringLiteral("shipped-tool.addon"),
                   QStringLiteral("fixture_addon_builtin"), QStringLiteral("FakeAddon"));
        AddonManager manager;
        folders.point(manager);
        manager.loadPlugins();
        QCOMPARE(manager.pluginKeys(), QStringList{QStringLiteral("Tool")});
        QCOMPARE(manager.pluginForKey(QStringLiteral("Tool"))->addonDescription(),
                 QStringLiteral("built-in"));
        QCOMPARE(manager.toolbarKeys(), QStringList{QStringLiteral("Tool")});
    }
}

// Notifications sent to the add-on manager reach only the add-ons that take events, after the call
// returns, in the order sent and, within each, in case-insensitive key order; each event heard is
// recorded as a list in the application's fakeAddonEvents property.
void tst_PluginManagers::eventsReachEventAddonsLaterInKeyOrder()
{
    Folders folders;
    makeBundle(folders.builtIn, QStringLiteral("tool.addon"),
               QStringLiteral("fixture_addon_builtin"), QStringLiteral("FakeAddon"));
    makeBundle(folders.builtIn, QStringLiteral("other.addon"),
               QStringLiteral("fixture_addon_other"), QStringLiteral("FakeAddon"));
    makeBundle(folders.builtIn, QStringLiteral("menu.addon"), QStringLiteral("fixture_addon_menu"),
               QStringLiteral("FakeAddon"));
    AddonManager manager;
    folders.point(manager);
    manager.loadPlugins();
    QCOMPARE(manager.pluginKeys().size(), 3);
    // Clears events left by an earlier run, since the property lives on the shared application
    // object.
    qApp->setProperty("fakeAddonEvents", QVariant());

    const QVariantMap published{{QStringLiteral("title"), QStringLiteral("Post")},
                                {QStringLiteral("isAnEdit"), true}};
    // Sent from a worker and from here; heard later, in order, on the main thread.
    std::thread worker([&manager] {
        // The map's key "2" is recorded as the number 2 alongside its value "Blog".
        manager.processNotification({{QStringLiteral("2"), QStringLiteral("Blog")}});
    });
    worker.join();
    manager.processNotification({{QStringLiteral("0"), published}});
    // Nothing is recorded yet because delivery waits for the main event loop, which QTRY_COMPARE
    // runs while polling until four events (two add-ons times two notifications) arrive or it
    // times out.
    QVERIFY(qApp->property("fakeAddonEvents").toList().isEmpty());
    QTRY_COMPARE(qApp->property("fakeAddonEvents").toList().size(), 4);

    const QVariantList heard = qApp->property("fakeAddonEvents").toList();
    auto event = [&heard](int index) { return heard.at(index).toList(); };
    // Case-insensitive key order ("Other" before "Tool"); the menu add-on hears nothing.
    QCOMPARE(event(0).value(0).toString(), QStringLiteral("Other"));
    QCOMPARE(event(0).value(1).toInt(), 2);
    QCOMPARE(event(0).value(2).toString(), QStringLiteral("Blog"));
    // Event 1 is Tool hearing the same first notification, so every add-on hears one notification
    // before the next is delivered; event 2 is Other hearing the published post.
    QCOMPARE(event(1).value(0).toString(), QStringLiteral("Tool"));
    QCOMPARE(event(2).value(1).toInt(), 0);
    QCOMPARE(event(2).value(2).toMap(), published);
    for (const QVariant& one : heard)
        QVERIFY(one.toList().value(3).toBool());
}

// Loads the fake formatter from the user folder, refuses a path with no bundle, then checks
// look-up by format and formatText's fallbacks.
void tst_PluginManagers::formatterForFormatAndFailedFormatting()
{
    Folders folders;
    makeBundle(folders.user, QStringLiteral("fake.formatter"), QStringLiteral("fixture_formatter"),
               QStringLiteral("FakeFormatter"));
    FormatterManager manager;
    folders.point(manager);
    manager.loadFormatters();
    QCOMPARE(manager.formatterKeys(), QStringList{QStringLiteral("Fake")});
    // Activating a bundle answers its instance, or nothing when it is refused.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("none\\.formatter")));
    // activateFormatter on a path with no bundle answers null, logs a warning naming it, and adds
    // exactly one load error.
    QVERIFY(
        !manager.activateFormatter(QDir(folders.user).filePath(QStringLiteral("none.formatter"))));
    QCOMPARE(manager.loadErrors().size(), 1);

    // A format name the fake accepts, written in mixed case, finds the same instance its key does;
    // an unknown or empty format name finds none.
    PLUMETFormatterProtocol* fake = manager.formatterForFormat(QStringLiteral("My FAKE format"));
    QVERIFY(fake);
    QCOMPARE(fake, manager.formatterForKey(QStringLiteral("Fake")));
    QVERIFY(!manager.formatterForFormat(QStringLiteral("markdown")));
    QVERIFY(!manager.formatterForFormat(QString()));

    // The fake prefixes "<fake>", so "text" becomes "<fake>text".
    QCOMPARE(FormatterManager::formatText(fake, QStringLiteral("text")),
             QStringLiteral("<fake>text"));
    // A formatter that gives nothing back must not empty the post.
    QCOMPARE(FormatterManager::formatText(fake, QStringLiteral("fail")), QStringLiteral("fail"));
    // With no formatter the text passes through unchanged.
    QCOMPARE(FormatterManager::formatText(nullptr, QStringLiteral("plain")),
             QStringLiteral("plain"));
}

// Checks the uploader manager loads the fake, that the fake reports errors through its callbacks
// and holds the shared host services, and that the same library in a .blogsystem bundle is
// refused.
void tst_PluginManagers::uploaderLoads()
{
    Folders folders;
    makeBundle(folders.builtIn, QStringLiteral("fake.uploader"), QStringLiteral("fixture_uploader"),
               QStringLiteral("FakeUploader"));
    // The same library in a bundle of the wrong kind is refused by the blog-system manager.
    makeBundle(folders.builtIn, QStringLiteral("fake.blogsystem"),
               QStringLiteral("fixture_uploader"), QStringLiteral("FakeUploader"));
    UploaderManager uploaders;
    folders.point(uploaders);
    uploaders.loadPlugins();
    QCOMPARE(uploaders.pluginKeys(), QStringList{QStringLiteral("Fake")});

    QString reported;
    PLUMETUploaderProtocol::Callbacks callbacks;
    callbacks.error = [&reported](const QString& message) { reported = message; };
    // The error callback must have run by the time uploadData returns, since reported is compared
    // right after.
    uploaders.pluginForKey(QStringLiteral("Fake"))->uploadData({}, callbacks);
    QCOMPARE(reported, QStringLiteral("fake uploads go nowhere"));
    // The host's services reach a plug-in that asks for them.
    auto* instance = dynamic_cast<QObject*>(uploaders.pluginForKey(QStringLiteral("Fake")));
    QVERIFY(instance);
    QCOMPARE(instance->property("hostServices").value<void*>(),
             static_cast<void*>(&PluginHostServices::sharedInstance()));

    PluginManager blogSystems;
    folders.point(blogSystems);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("fake\\.blogsystem")));
    blogSystems.loadPlugins();
    QVERIFY(blogSystems.pluginKeys().isEmpty());
}

// QTEST_GUILESS_MAIN creates the QCoreApplication that qApp and QTRY_COMPARE's event loop need.
QTEST_GUILESS_MAIN(tst_PluginManagers)
#include "tst_pluginmanagers.moc"
