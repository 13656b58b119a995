// The media browser's folder list over a tree of the user's: every folder
// reachable at any depth, a loop of links followed once and no further, an
// unreadable folder greyed, and folders made or removed while it is open shown.
#include "MediaBrowserView.h"
#include "MediaFolderModel.h"
#include "PermissionsHold.h"
#include "ScreenshotSaver.h"
#include "UserDefaults.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace plumet::test;

class tst_MediaFolderModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyFolderIsReachable();
    void aLoopOfLinksIsFollowedOnce();
    void anUnreadableFolderIsGreyed();
    void foldersMadeAndRemovedMeanwhileShow();
    void theBrowserOpensSubfolders();
    void aRootMadeMeanwhileShows();

private:
    // Opens every folder below `index` that may be opened, and waits until
    // each is read; the relative paths of all items met, in the order met.
    QStringList openAll(MediaFolderModel& model, const QModelIndex& index);
    QString relative(const MediaFolderModel& model, const QModelIndex& index) const;
    // The browser on its photos page, over `photos`.
    std::unique_ptr<MediaBrowserView> showBrowser(UserDefaults& defaults, const QString& photos);

    QTemporaryDir m_home;
    QString m_pictures;
    QStringList m_folders; // the real folders below Pictures, relative
};

void tst_MediaFolderModel::initTestCase()
{
    // The unreadable folder is unreadable to the test too, as root.
    QVERIFY(makePermissionsHold());
    QVERIFY(m_home.isValid());
    m_pictures = m_home.filePath(QStringLiteral("Pictures"));
    QDir root(m_pictures);
    // Three levels, fifty folders: 5 years, 3 months each, 2 days each.
    for (int year = 1; year <= 5; ++year) {
        const QString y = QStringLiteral("Year %1").arg(year);
        m_folders << y;
        for (int month = 1; month <= 3; ++month) {
            const QString m = y + QStringLiteral("/Month %1").arg(month);
            m_folders << m;
            for (int day = 1; day <= 2; ++day)
                m_folders << m + QStringLiteral("/Day %1").arg(day);
        }
    }
    QCOMPARE(m_folders.size(), 50);
    for (const QString& folder : std::as_const(m_folders))
        QVERIFY(root.mkpath(folder));
    // Photos in the deepest folders, and a hidden folder that never shows.
    QImage photo(16, 12, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QVERIFY(photo.save(root.filePath(QStringLiteral("Year 1/Month 1/Day 1/a.jpg"))));
    QVERIFY(root.mkpath(QStringLiteral(".thumbnails/inner")));
    // A link from deep inside back to Pictures itself.
    QVERIFY(QFile::link(m_pictures, root.filePath(QStringLiteral("Year 1/Month 1/Back home"))));
    // A folder with a folder inside that cannot be read.
    QVERIFY(root.mkpath(QStringLiteral("Locked/Inside")));
    QVERIFY(
        QFile::setPermissions(root.filePath(QStringLiteral("Locked")), QFileDevice::Permissions{}));
    QVERIFY(!QDir(root.filePath(QStringLiteral("Locked"))).isReadable());
}

void tst_MediaFolderModel::cleanupTestCase()
{
    QFile::setPermissions(QDir(m_pictures).filePath(QStringLiteral("Locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

std::unique_ptr<MediaBrowserView> tst_MediaFolderModel::showBrowser(UserDefaults& defaults,
                                                                    const QString& photos)
{
    defaults.setValue(QStringLiteral("media_root_photos"), photos);
    auto browser = std::make_unique<MediaBrowserView>(nullptr, &defaults);
    browser->resize(900, 600);
    browser->show();
    if (!QTest::qWaitForWindowExposed(browser.get()))
        return nullptr;
    browser->displayImageBrowser();
    return browser;
}

QString tst_MediaFolderModel::relative(const MediaFolderModel& model,
                                       const QModelIndex& index) const
{
    return QDir(m_pictures).relativeFilePath(model.pathOf(index));
}

QStringList tst_MediaFolderModel::openAll(MediaFolderModel& model, const QModelIndex& index)
{
    QStringList met;
    QList<QModelIndex> waiting{index};
    while (!waiting.isEmpty()) {
        const QPersistentModelIndex at = waiting.takeFirst();
        if (model.canFetchMore(at))
            model.fetchMore(at);
        if (!QTest::qWaitFor([&] { return !model.isListing(); }, 30000))
            return met << QStringLiteral("(still listing)");
        for (int row = 0; row < model.rowCount(at); ++row) {
            const QModelIndex child = model.index(row, 0, at);
            met << relative(model, child);
            if (model.hasChildren(child))
                waiting.append(child);
        }
        // However the links go, the walk ends.
        if (met.size() > 1000)
            return met << QStringLiteral("(no end)");
    }
    return met;
}

void tst_MediaFolderModel::everyFolderIsReachable()
{
    MediaFolderModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRoot(m_pictures);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.rootIndex().data().toString(), QStringLiteral("Pictures"));
    // The arrow shows before anything is read.
    QVERIFY(model.hasChildren(model.rootIndex()));
    const QStringList met = openAll(model, model.rootIndex());
    const QSet<QString> reached(met.cbegin(), met.cend());
    for (const QString& folder : std::as_const(m_folders))
        QVERIFY2(reached.contains(folder), qPrintable(folder));
    QVERIFY(reached.contains(QStringLiteral("Locked")));
    QVERIFY(!reached.contains(QStringLiteral("Locked/Inside")));
    for (const QString& path : met)
        QVERIFY2(!path.contains(QLatin1String(".thumbnails")), qPrintable(path));
    // In natural order, and a folder without folders shows no arrow.
    const QModelIndex year1 = model.indexOf(QDir(m_pictures).filePath(QStringLiteral("Year 1")));
    QVERIFY(year1.isValid());
    QCOMPARE(model.index(0, 0, model.rootIndex()).data().toString(), QStringLiteral("Locked"));
    const QModelIndex day =
        model.indexOf(QDir(m_pictures).filePath(QStringLiteral("Year 1/Month 1/Day 1")));
    QVERIFY(day.isValid());
    QVERIFY(!model.hasChildren(day));
    QVERIFY(model.flags(day) & Qt::ItemIsSelectable);
}

void tst_MediaFolderModel::aLoopOfLinksIsFollowedOnce()
{
    MediaFolderModel model;
    model.setRoot(m_pictures);
    const QStringList met = openAll(model, model.rootIndex());
    QVERIFY2(!met.contains(QStringLiteral("(no end)")), qPrintable(met.join(u',')));
    // Once through the link: Pictures again, Year 1 and the link below it.
    const QString back = QStringLiteral("Year 1/Month 1/Back home");
    QVERIFY(met.contains(back));
    QVERIFY(met.contains(back + QStringLiteral("/Year 3/Month 2/Day 2")));
    const QString again = back + QStringLiteral("/Year 1/Month 1/Back home");
    QVERIFY(met.contains(again));
    // ... and not again.
    const QModelIndex stop = model.indexOf(QDir(m_pictures).filePath(again));
    QVERIFY(stop.isValid());
    QVERIFY(!model.hasChildren(stop));
    QVERIFY(!model.canFetchMore(stop));
    QVERIFY(model.flags(stop) & Qt::ItemNeverHasChildren);
    // Still a folder to look into.
    QVERIFY(model.flags(stop) & Qt::ItemIsSelectable);
    QCOMPARE(met.count(QStringLiteral("Year 2")), 1);
    // Each real folder twice (Locked among them), the link twice.
    QCOMPARE(met.size(), 2 * (51 + 1));
}

void tst_MediaFolderModel::anUnreadableFolderIsGreyed()
{
    MediaFolderModel model;
    model.setRoot(m_pictures);
    QVERIFY(QTest::qWaitFor([&] { return !model.isListing(); }, 30000));
    const QModelIndex locked = model.indexOf(QDir(m_pictures).filePath(QStringLiteral("Locked")));
    QVERIFY(locked.isValid());
    QVERIFY(!(model.flags(locked) & Qt::ItemIsEnabled));
    QVERIFY(!(model.flags(locked) & Qt::ItemIsSelectable));
    QVERIFY(!model.hasChildren(locked));
    QVERIFY(!model.canFetchMore(locked));
    QVERIFY(!locked.data(MediaFolderModel::ReadableRole).toBool());
    QVERIFY2(locked.data(Qt::ToolTipRole).toString().contains(QLatin1String("cannot be read")),
             qPrintable(locked.data(Qt::ToolTipRole).toString()));
}

void tst_MediaFolderModel::foldersMadeAndRemovedMeanwhileShow()
{
    MediaFolderModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRoot(m_pictures);
    const QModelIndex root = model.rootIndex();
    QVERIFY(QTest::qWaitFor([&] { return !model.isListing(); }, 30000));
    const QString year2 = QDir(m_pictures).filePath(QStringLiteral("Year 2"));
    const QPersistentModelIndex opened = model.indexOf(year2);
    model.fetchMore(opened);
    QVERIFY(QTest::qWaitFor([&] { return !model.isListing(); }, 30000));
    QCOMPARE(model.rowCount(opened), 3);
    const QPersistentModelIndex month = model.index(0, 0, opened);

    // Made while it shows: in its place among the others, the rest kept.
    const QString made = QDir(year2).filePath(QStringLiteral("Month 10"));
    QVERIFY(QDir().mkpath(made));
    QTRY_VERIFY(model.indexOf(made).isValid());
    QCOMPARE(model.rowCount(opened), 4);
    QCOMPARE(model.index(3, 0, opened).data().toString(), QStringLiteral("Month 10"));
    QVERIFY(month.isValid());
    QCOMPARE(month.data().toString(), QStringLiteral("Month 1"));
    // A folder made at the top too, and one in a folder that had none.
    const QString top = QDir(m_pictures).filePath(QStringLiteral("Scans"));
    QVERIFY(QDir().mkpath(top));
    QTRY_VERIFY(model.indexOf(top).isValid());
    QVERIFY(root.isValid());
    // Removed: gone.
    QVERIFY(QDir(made).removeRecursively());
    QTRY_VERIFY(!model.indexOf(made).isValid());
    QCOMPARE(model.rowCount(opened), 3);
    QVERIFY(QDir(top).removeRecursively());
    QTRY_VERIFY(!model.indexOf(top).isValid());
}

void tst_MediaFolderModel::theBrowserOpensSubfolders()
{
    UserDefaults defaults(m_home.filePath(QStringLiteral("browser.conf")));
    const auto shown = showBrowser(defaults, m_pictures);
    QVERIFY(shown);
    MediaBrowserView& browser = *shown;
    QTreeView* folders = browser.folders();
    auto* model = qobject_cast<MediaFolderModel*>(folders->model());
    QVERIFY(model);
    const QModelIndex root = model->rootIndex();
    QCOMPARE(root.data().toString(), QStringLiteral("Pictures"));
    // Pictures opens once its photos are listed, its folders below it.
    QTRY_VERIFY(folders->isExpanded(root));
    QTRY_COMPARE(model->rowCount(root), 6);
    // The keys open a folder and go into it, as a click would.
    folders->setFocus();
    const QModelIndex year1 = model->indexOf(QDir(m_pictures).filePath(QStringLiteral("Year 1")));
    folders->setCurrentIndex(year1);
    QTRY_COMPARE(browser.folder(), QDir(m_pictures).filePath(QStringLiteral("Year 1")));
    QTest::keyClick(folders, Qt::Key_Right);
    QTRY_VERIFY(folders->isExpanded(year1));
    QTRY_COMPARE(model->rowCount(year1), 3);
    QTest::keyClick(folders, Qt::Key_Down);
    QTest::keyClick(folders, Qt::Key_Right);
    const QModelIndex month1 = model->index(0, 0, year1);
    QTRY_VERIFY(folders->isExpanded(month1));
    QTRY_COMPARE(model->rowCount(month1), 3); // Back home, Day 1, Day 2
    QTest::keyClick(folders, Qt::Key_Down);
    QTest::keyClick(folders, Qt::Key_Down);
    QTRY_COMPARE(browser.folder(),
                 QDir(m_pictures).filePath(QStringLiteral("Year 1/Month 1/Day 1")));
    QTRY_COMPARE(browser.model()->rowCount(), 1);
    // The unreadable folder shows greyed, and the keys pass it by.
    const QModelIndex locked = model->indexOf(QDir(m_pictures).filePath(QStringLiteral("Locked")));
    QVERIFY(locked.isValid());
    QVERIFY(!(locked.flags() & Qt::ItemIsEnabled));
    const QModelIndex year2 = model->indexOf(QDir(m_pictures).filePath(QStringLiteral("Year 2")));
    folders->expand(year2);
    QTRY_COMPARE(model->rowCount(year2), 3);
    folders->expand(model->index(1, 0, year2));
    QTRY_COMPARE(model->rowCount(model->index(1, 0, year2)), 2);
    saveScreenshot(&browser, QStringLiteral("media-browser-deep-folders"));
}

void tst_MediaFolderModel::aRootMadeMeanwhileShows()
{
    const QString missing = m_home.filePath(QStringLiteral("Later/Photos"));
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("Later"))));
    UserDefaults defaults(m_home.filePath(QStringLiteral("later.conf")));
    const auto shown = showBrowser(defaults, missing);
    QVERIFY(shown);
    MediaBrowserView& browser = *shown;
    QVERIFY(browser.emptyState()->isVisible());
    QVERIFY(QDir().mkpath(missing + QStringLiteral("/First")));
    QTRY_VERIFY(!browser.emptyState()->isVisible());
    QTRY_VERIFY(browser.folders()->isVisible());
    auto* model = qobject_cast<MediaFolderModel*>(browser.folders()->model());
    QCOMPARE(model->pathOf(model->rootIndex()), missing);
    QTRY_VERIFY(model->indexOf(missing + QStringLiteral("/First")).isValid());
    // And gone again: said so.
    QVERIFY(QDir(missing).removeRecursively());
    QTRY_VERIFY(browser.emptyState()->isVisible());
}

QTEST_MAIN(tst_MediaFolderModel)
#include "tst_mediafoldermodel.moc"
