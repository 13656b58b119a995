#include "AttachmentListModel.h"
#include "AttachmentTargetMenu.h"
#include "AttachmentsWindow.h"
#include "AttachmentsWindowTesting.h"
#include "MovieAttachment.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "ScreenshotSaver.h"
#include "ThumbnailMaker.h"
#include "UploadRoad.h"
#include "UploaderSettingsHost.h"
#include "UserDefaults.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <sys/stat.h>

using namespace plumet::test;

namespace {

const QString LeftQuote = QStringLiteral("\u201C");
const QString RightQuote = QStringLiteral("\u201D");

QString uploadTitle(const QString& name)
{
    return QStringLiteral("Upload to ") + LeftQuote + name + RightQuote;
}

// The menu as lines: "Title [shortcut]" for targets, "---" for the separator,
// "Account >" for an account followed by "  Blog [shortcut]" lines.
QStringList outline(const AttachmentTargetMenu& menu)
{
    QStringList lines;
    auto line = [](const QAction* item, const QString& indent) {
        QString text = indent + AttachmentTargetMenu::titleOf(item);
        if (!item->shortcut().isEmpty())
            text += QStringLiteral(" [") + item->shortcut().toString() + u']';
        return text;
    };
    for (QAction* item : menu.items()) {
        if (item->isSeparator()) {
            lines << QStringLiteral("---");
        } else if (item->menu()) {
            lines << AttachmentTargetMenu::titleOf(item) + QStringLiteral(" >");
            for (QAction* blog : item->menu()->actions())
                lines << line(blog, QStringLiteral("  "));
        } else {
            lines << line(item, {});
        }
    }
    return lines;
}

QString lastUsedPresetKey()
{
    return QString::fromLatin1(Presets::LastUsedPresetKey);
}

} // namespace

// The attachments window: its target menu and the rules that move the
// selection's destination, adding and dropping files, dragging rows out, the
// uploader's settings tab, and pictures made off the GUI thread.
class tst_AttachmentsWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void targetMenu_data();
    void targetMenu();
    void choosingATargetMovesTheSelection();
    void selectionShowsItsTarget();
    void staleBlog_data();
    void staleBlog();
    void rebuiltOnForceReloadKeepsTheTarget();
    void adding_data();
    void adding();
    void dropsAtARowLandInReverseOrder();
    void filesThatAreNotWhatTheirNamesSayAreRefused();
    void theTitleStretchesAndTheOthersFitTheirWords();
    void dragOutPayload();
    void modelUnderTester();
    void removeDropsTheFileAndTheRow();
    void theOpenDialogTakesSeveralFilesOnly();
    void uploaderSettingsAreCachedAndDisposed();
    void uploadSendsTheSelectionThroughTheQueue();
    void picturesAreNeverDecodedOnTheGuiThread();
    void screenshotWithTargetMenuOpen();

private:
    std::unique_ptr<AttachmentsWindow> makeWindow();
    std::unique_ptr<AttachmentsWorld> m_world;
};

void tst_AttachmentsWindow::init()
{
    m_world = std::make_unique<AttachmentsWorld>();
    QVERIFY(m_world->folder.isValid());
    QVERIFY(m_world->library->isLoaded());
    UserDefaults::sharedInstance().setValue(lastUsedPresetKey(), QVariant());
}

void tst_AttachmentsWindow::cleanup()
{
    m_world.reset();
}

std::unique_ptr<AttachmentsWindow> tst_AttachmentsWindow::makeWindow()
{
    return std::make_unique<AttachmentsWindow>(*m_world->library, *m_world->presets,
                                               m_world->uploaders, m_world->accountsSource());
}

void tst_AttachmentsWindow::targetMenu_data()
{
    QTest::addColumn<QStringList>("uploaders");
    // "title:u:n": an account that takes uploads (u = 1) with n blogs.
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing") << QStringList() << QStringList() << QStringList();
    QTest::newRow("no uploaders: no separator")
        << QStringList() << QStringList{"Home:1:2"}
        << QStringList{"Home >", "  Home Blog 1 [Ctrl+1]", "  Home Blog 2 [Ctrl+2]"};
    QTest::newRow("uploaders only") << QStringList{"Zeta", "alpha"} << QStringList()
                                    << QStringList{"alpha [Ctrl+1]", "Zeta [Ctrl+2]", "---"};
    QTest::newRow("accounts without blogs or without upload")
        << QStringList{"Photos"} << QStringList{"Empty:1:0", "NoUpload:0:2", "Rock & Roll:1:1"}
        << QStringList{"Photos [Ctrl+1]", "---", "Rock & Roll >", "  Rock & Roll Blog 1 [Ctrl+2]"};
    QTest::newRow("eleven targets share one count")
        << QStringList{"A", "B", "C"} << QStringList{"One:1:4", "Skipped:0:3", "Two:1:4"}
        << QStringList{"A [Ctrl+1]",
                       "B [Ctrl+2]",
                       "C [Ctrl+3]",
                       "---",
                       "One >",
                       "  One Blog 1 [Ctrl+4]",
                       "  One Blog 2 [Ctrl+5]",
                       "  One Blog 3 [Ctrl+6]",
                       "  One Blog 4 [Ctrl+7]",
                       "Two >",
                       "  Two Blog 1 [Ctrl+8]",
                       "  Two Blog 2 [Ctrl+9]",
                       "  Two Blog 3",
                       "  Two Blog 4"};
}

void tst_AttachmentsWindow::targetMenu()
{
    QFETCH(QStringList, uploaders);
    QFETCH(QStringList, accounts);
    QFETCH(QStringList, expected);
    for (const QString& key : uploaders)
        m_world->addUploader(key);
    // Each account row reads "title:takes uploads (1 or 0):number of blogs".
    for (const QString& row : accounts) {
        const QStringList parts = row.split(u':');
        m_world->addAccount(parts[0], parts[1] == QLatin1String("1"), parts[2].toInt());
    }
    auto window = makeWindow();
    QCOMPARE(outline(*window->targetMenu()), expected);
    // The shortcuts work in the window, the menu closed; names show as they are.
    for (QAction* item : window->targetMenu()->targetItems()) {
        QCOMPARE(QString(item->text()).replace(QStringLiteral("&&"), QStringLiteral("&")),
                 AttachmentTargetMenu::titleOf(item));
        if (!item->shortcut().isEmpty())
            QVERIFY(window->actions().contains(item));
    }
    QVERIFY(!window->targetMenu()->selectedItem());
    QVERIFY(window->targetMenu()->uploadTitle().isEmpty());
}

void tst_AttachmentsWindow::choosingATargetMovesTheSelection()
{
    m_world->addUploader(QStringLiteral("Photos"), true);
    m_world->addAccount(QStringLiteral("Home"), true, 2);
    auto window = makeWindow();
    const QString picture = m_world->picture(QStringLiteral("a.png"));
    window->addFiles({picture, picture, picture});
    window->selectRows({0, 2});
    AttachmentTargetMenu& menu = *window->targetMenu();
    QVERIFY(!window->uploadButton()->isEnabled());

    QAction* blog = menu.targetItems().at(2);
    QCOMPARE(AttachmentTargetMenu::titleOf(blog), QStringLiteral("Home Blog 2"));
    blog->trigger();
    const QList<AttachmentPtr>& rows = m_world->library->attachments();
    for (int row : {0, 2}) {
        QCOMPARE(rows[row]->accountID(), m_world->accounts[0]->accountID());
        QCOMPARE(rows[row]->blogID(), QStringLiteral("Home-blog2"));
    }
    QVERIFY(rows[1]->accountID().isEmpty());
    QCOMPARE(window->uploadButton()->text(), uploadTitle(QStringLiteral("Home Blog 2")));
    QVERIFY(window->uploadButton()->isEnabled());
    QVERIFY(blog->isChecked());
    QVERIFY(menu.selectedItem()->menu());
    QVERIFY(menu.selectedItem()->isChecked());
    // This blog system takes a folder.
    QVERIFY(menu.canSpecifyUploadDirectory());
    QVERIFY(window->folderField()->isEnabled());
    QVERIFY(!window->uploaderButton()->isEnabled());

    QAction* uploader = menu.targetItems().at(0);
    uploader->trigger();
    for (int row : {0, 2}) {
        QCOMPARE(rows[row]->accountID(), QStringLiteral("Photos"));
        QVERIFY(rows[row]->blogID().isEmpty());
    }
    QVERIFY(!blog->isChecked());
    QVERIFY(uploader->isChecked());
    QCOMPARE(window->uploadButton()->text(), uploadTitle(QStringLiteral("Photos")));
    QVERIFY(menu.canSpecifyUploadDirectory());
    QVERIFY(window->uploaderButton()->isEnabled());
}

void tst_AttachmentsWindow::selectionShowsItsTarget()
{
    m_world->addUploader(QStringLiteral("Photos"));
    m_world->addAccount(QStringLiteral("Home"), true, 2);
    auto window = makeWindow();
    const QString picture = m_world->picture(QStringLiteral("a.png"));
    const QList<AttachmentPtr> added = window->addFiles({picture, picture, picture});
    added[0]->setAccountID(m_world->accounts[0]->accountID());
    added[0]->setBlogID(QStringLiteral("Home-blog1"));
    added[1]->setAccountID(QStringLiteral("Photos"));
    AttachmentTargetMenu& menu = *window->targetMenu();

    window->selectRows({int(m_world->library->attachments().indexOf(added[0]))});
    QCOMPARE(menu.uploadTitle(), uploadTitle(QStringLiteral("Home Blog 1")));
    QVERIFY(menu.targetItems().at(1)->isChecked());
    window->selectRows({int(m_world->library->attachments().indexOf(added[1]))});
    QCOMPARE(menu.uploadTitle(), uploadTitle(QStringLiteral("Photos")));
    QVERIFY(menu.targetItems().at(0)->isChecked());
    QVERIFY(!menu.targetItems().at(1)->isChecked());
    // No destination yet: nothing shown, nothing to upload to.
    window->selectRows({int(m_world->library->attachments().indexOf(added[2]))});
    QVERIFY(!menu.selectedItem());
    QVERIFY(menu.uploadTitle().isEmpty());
    QVERIFY(!window->uploadButton()->isEnabled());
}

void tst_AttachmentsWindow::staleBlog_data()
{
    QTest::addColumn<bool>("withUploaders");
    QTest::addColumn<bool>("accountGone");
    QTest::addColumn<bool>("firstUnusable");
    QTest::newRow("blog gone, uploaders") << true << false << false;
    QTest::newRow("account gone, uploaders") << true << true << false;
    QTest::newRow("blog gone, no uploaders") << false << false << false;
    QTest::newRow("blog gone, the first uploader unusable") << true << false << true;
}

void tst_AttachmentsWindow::staleBlog()
{
    QFETCH(bool, withUploaders);
    QFETCH(bool, accountGone);
    QFETCH(bool, firstUnusable);
    if (withUploaders) {
        m_world->addUploader(QStringLiteral("Zeta"));
        m_world->addUploader(QStringLiteral("Beta"));
    }
    if (firstUnusable)
        m_world->addUploader(QStringLiteral("Alpha")).unavailable =
            QStringLiteral("Alpha has no key.");
    Account& home = m_world->addAccount(QStringLiteral("Home"), true, 1);
    auto window = makeWindow();
    const AttachmentPtr added =
        window->addFiles({m_world->picture(QStringLiteral("a.png"))}).first();
    const QString accountID = accountGone ? QStringLiteral("gone-account") : home.accountID();
    added->setAccountID(accountID);
    added->setBlogID(QStringLiteral("deleted-blog"));
    window->selectRows({0});
    if (withUploaders) {
        // The first usable uploader in the menu's order.
        QCOMPARE(added->accountID(), QStringLiteral("Beta"));
        QVERIFY(added->blogID().isEmpty());
        QCOMPARE(window->uploadButton()->text(), uploadTitle(QStringLiteral("Beta")));
        QCOMPARE(window->targetMenu()->selectedUploaderKey(), QStringLiteral("Beta"));
    } else {
        QCOMPARE(added->accountID(), accountID);
        QCOMPARE(added->blogID(), QStringLiteral("deleted-blog"));
        QVERIFY(!window->targetMenu()->selectedItem());
        QVERIFY(!window->uploadButton()->isEnabled());
    }
    // The unusable one is listed, disabled, with its reason.
    for (QAction* item : window->targetMenu()->targetItems()) {
        const bool unusable = firstUnusable && AttachmentTargetMenu::titleOf(item) == "Alpha";
        QCOMPARE(item->isEnabled(), !unusable);
        if (unusable)
            QCOMPARE(item->toolTip(), QStringLiteral("Alpha has no key."));
    }
}

void tst_AttachmentsWindow::rebuiltOnForceReloadKeepsTheTarget()
{
    m_world->addAccount(QStringLiteral("Home"), true, 2);
    auto window = makeWindow();
    window->addFiles({m_world->picture(QStringLiteral("a.png"))});
    window->selectRows({0});
    window->targetMenu()->targetItems().at(1)->trigger();
    m_world->addUploader(QStringLiteral("Photos"));
    m_world->addAccount(QStringLiteral("Work"), true, 1);
    NotificationCenter::sharedInstance().post(QStringLiteral("forceReload"));
    QCOMPARE(outline(*window->targetMenu()),
             (QStringList{"Photos [Ctrl+1]", "---", "Home >", "  Home Blog 1 [Ctrl+2]",
                          "  Home Blog 2 [Ctrl+3]", "Work >", "  Work Blog 1 [Ctrl+4]"}));
    QAction* kept = window->targetMenu()->targetItems().at(2);
    QVERIFY(kept->isChecked());
    QCOMPARE(window->uploadButton()->text(), uploadTitle(QStringLiteral("Home Blog 2")));

    // A selection whose destinations differ keeps them through a reload:
    // only the user's choice moves them.
    const AttachmentPtr other =
        window->addFiles({m_world->picture(QStringLiteral("b.png"))}).first();
    other->setAccountID(QStringLiteral("Photos"));
    window->selectRows({0, 1});
    QCOMPARE(window->uploadButton()->text(), uploadTitle(QStringLiteral("Home Blog 2")));
    NotificationCenter::sharedInstance().post(QStringLiteral("forceReload"));
    QCOMPARE(other->accountID(), QStringLiteral("Photos"));
    QVERIFY(other->blogID().isEmpty());
    QCOMPARE(m_world->library->attachments().first()->blogID(), QStringLiteral("Home-blog2"));
    QVERIFY(window->targetMenu()->targetItems().at(2)->isChecked());
    // Only the items of the new menu are the window's shortcuts.
    int shortcuts = 0;
    for (QAction* action : window->actions())
        shortcuts += action->shortcut().isEmpty() ? 0 : 1;
    QCOMPARE(shortcuts, 4);
}

void tst_AttachmentsWindow::adding_data()
{
    QTest::addColumn<QString>("lastUsed"); // the kind of preset "lastUsedPreset" names
    QTest::addColumn<bool>("scaled");      // fitted to the web's width (adaptToSize)
    QTest::addColumn<int>("thumbHeight");
    QTest::newRow("no preset") << "" << true << 100;
    QTest::newRow("image preset") << "image" << false << 150;
    QTest::newRow("movie preset: the picture is fitted") << "movie" << true << 100;
    QTest::newRow("unknown preset name") << "unknown" << true << 100;
}

void tst_AttachmentsWindow::adding()
{
    QFETCH(QString, lastUsed);
    QFETCH(bool, scaled);
    QFETCH(int, thumbHeight);
    auto imagePreset = std::make_shared<ImageAttachment>();
    imagePreset->setThumbHeight(150);
    imagePreset->setUseScaling(false);
    auto moviePreset = std::make_shared<MovieAttachment>();
    moviePreset->setThumbHeight(150);
    m_world->presets->addPreset(QStringLiteral("image"), *imagePreset);
    m_world->presets->addPreset(QStringLiteral("movie"), *moviePreset);
    UserDefaults::sharedInstance().setValue(lastUsedPresetKey(), lastUsed);
    auto window = makeWindow();
    const QList<AttachmentPtr> added =
        window->addFiles({m_world->picture(QStringLiteral("wide.png"), 1600, 1200)});
    QCOMPARE(added.size(), 1);
    auto* image = dynamic_cast<ImageAttachment*>(added.first().get());
    QVERIFY(image);
    QCOMPARE(image->useScaling(), scaled);
    if (scaled)
        QCOMPARE(image->scaledWidth(), 480);
    QCOMPARE(image->thumbHeight(), thumbHeight);
    QCOMPARE(window->model()->rowCount(), 1);
}

void tst_AttachmentsWindow::dropsAtARowLandInReverseOrder()
{
    auto window = makeWindow();
    QStringList before;
    for (int i = 0; i < 4; ++i)
        before << m_world->picture(QStringLiteral("old%1.png").arg(i));
    window->addFiles(before);
    const QString folder = m_world->folder.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    const QString fifo = m_world->folder.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QStringList dropped{m_world->picture(QStringLiteral("x.png")),
                              folder,
                              m_world->picture(QStringLiteral("y.png")),
                              fifo,
                              QStringLiteral("/dev/zero"),
                              m_world->folder.filePath(QStringLiteral("missing.png")),
                              m_world->picture(QStringLiteral("z.png"))};
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : dropped)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    AttachmentListModel& model = *window->model();
    QVERIFY(model.canDropMimeData(&data, Qt::CopyAction, 2, 0, {}));
    QVERIFY(model.dropMimeData(&data, Qt::CopyAction, 2, 0, {}));
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row, 0)).toString();
    QCOMPARE(names, (QStringList{"old0.png", "old1.png", "z.png", "y.png", "x.png", "old2.png",
                                 "old3.png"}));

    // On a row (no row between): above it. Below every row: after them.
    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(m_world->picture(QStringLiteral("on.png")))});
    QVERIFY(model.dropMimeData(&one, Qt::CopyAction, -1, -1, model.index(1, 0)));
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("on.png"));
    QVERIFY(model.dropMimeData(&one, Qt::CopyAction, -1, -1, {}));
    QCOMPARE(model.data(model.index(model.rowCount() - 1, 0)).toString(), QStringLiteral("on.png"));

    // Neither our own rows nor anything without files.
    QMimeData rows;
    rows.setData(
        AttachmentListModel::ItemMimeType,
        PropertyList::write(QVariantList{QStringLiteral("KEY")}, PropertyList::Format::Binary));
    QVERIFY(!model.canDropMimeData(&rows, Qt::CopyAction, 0, 0, {}));
    QMimeData text;
    text.setText(QStringLiteral("/etc/passwd"));
    QVERIFY(!model.dropMimeData(&text, Qt::CopyAction, 0, 0, {}));
    QCOMPARE(model.rowCount(), 9);
}

// A drop that holds a file whose name lies: it is named, with the reason,
// over the window; the others go in.
void tst_AttachmentsWindow::filesThatAreNotWhatTheirNamesSayAreRefused()
{
    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QString notes = m_world->folder.filePath(QStringLiteral("notes.jpg"));
    {
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all\n");
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(notes),
                  QUrl::fromLocalFile(m_world->picture(QStringLiteral("real.png")))});
    QVERIFY(window->model()->dropMimeData(&data, Qt::CopyAction, 0, 0, {}));
    QCOMPARE(window->model()->rowCount(), 1);
    QCOMPARE(window->model()->data(window->model()->index(0, 0)).toString(),
             QStringLiteral("real.png"));
    QMessageBox* alert = nullptr;
    QTRY_VERIFY((alert = window->findChild<QMessageBox*>(QStringLiteral("addRefusedAlert"))) &&
                alert->isVisible());
    QVERIFY2(alert->informativeText().contains(
                 QStringLiteral("\u201cnotes.jpg\u201d is named as a picture, but holds a")),
             qPrintable(alert->informativeText()));
    alert->close();
}

void tst_AttachmentsWindow::theTitleStretchesAndTheOthersFitTheirWords()
{
    // A QuickTime movie's head: the kind's words are long.
    const QString movie = m_world->folder.filePath(QStringLiteral("harbour.mov"));
    {
        QFile file(movie);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\0\0\0\x14"
                              "ftypqt  \0\0\0\0qt  ",
                              20) +
                   QByteArray(200, '\0'));
    }
    auto window = makeWindow();
    const QList<AttachmentPtr> added =
        window->addFiles({m_world->picture(QStringLiteral("garden.png")), movie});
    QCOMPARE(added.size(), 2);
    window->resize(720, 640);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTableView* table = window->table();
    QHeaderView* header = table->horizontalHeader();
    const QFontMetrics metrics(table->font());
    const QString kind = window->model()
                             ->data(window->model()->index(1, AttachmentListModel::KindColumn))
                             .toString();
    QCOMPARE(kind, QStringLiteral("QuickTime video"));
    // Each column holds its widest words whole; the title takes the rest.
    QTRY_VERIFY(header->sectionSize(AttachmentListModel::KindColumn) >
                metrics.horizontalAdvance(kind));
    const QString size = window->model()
                             ->data(window->model()->index(0, AttachmentListModel::SizeColumn))
                             .toString();
    QVERIFY(header->sectionSize(AttachmentListModel::SizeColumn) > metrics.horizontalAdvance(size));
    QVERIFY(header->sectionSize(AttachmentListModel::FileColumn) >
            header->sectionSize(AttachmentListModel::KindColumn) +
                header->sectionSize(AttachmentListModel::SizeColumn));
    QCOMPARE(header->length(), table->viewport()->width());
    // Wider, only the title grows.
    const int kindWidth = header->sectionSize(AttachmentListModel::KindColumn);
    const int fileWidth = header->sectionSize(AttachmentListModel::FileColumn);
    window->resize(900, 640);
    QTRY_VERIFY(header->sectionSize(AttachmentListModel::FileColumn) > fileWidth);
    QCOMPARE(header->sectionSize(AttachmentListModel::KindColumn), kindWidth);
    QTRY_VERIFY(window->thumbnails()->hasPicture(added.first()->uniqueID()));
    saveScreenshot(window.get(), QStringLiteral("attachments-window-columns"));
}

void tst_AttachmentsWindow::dragOutPayload()
{
    auto window = makeWindow();
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << m_world->picture(QStringLiteral("p%1.png").arg(i));
    const QList<AttachmentPtr> added = window->addFiles(paths);
    window->selectRows({3, 1});
    // What the view hands over: every cell of the rows, in any order.
    QModelIndexList indexes = window->table()->selectionModel()->selectedIndexes();
    std::reverse(indexes.begin(), indexes.end());
    std::unique_ptr<QMimeData> data(window->model()->mimeData(indexes));
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList{AttachmentListModel::ItemMimeType});
    const QByteArray bytes = data->data(AttachmentListModel::ItemMimeType);
    QVERIFY(bytes.startsWith("bplist00"));
    QCOMPARE(PropertyList::read(bytes),
             QVariant(QVariantList{added[1]->uniqueID(), added[3]->uniqueID()}));
    QCOMPARE(AttachmentListModel::keysOfPayload(data.get()),
             (QStringList{added[1]->uniqueID(), added[3]->uniqueID()}));
    QVERIFY(!window->model()->mimeData({}));
}

void tst_AttachmentsWindow::modelUnderTester()
{
    const QString picture = m_world->picture(QStringLiteral("a.png"));
    m_world->library->addAttachment(m_world->image(picture));
    AttachmentListModel model(*m_world->library);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_world->library->addAttachments({m_world->image(picture), m_world->image(picture)});
    m_world->library->insertAttachment(1, m_world->image(picture));
    m_world->library->insertAttachment(-1, m_world->image(picture));
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.attachmentAt(1), m_world->library->attachments().at(1));
    m_world->library->removeAttachment(m_world->library->attachments().at(2));
    m_world->library->removeAttachment(m_world->library->attachments().at(0));
    QCOMPARE(model.rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(model.attachmentAt(row), m_world->library->attachments().at(row));
    model.refresh(1);
    model.refresh(7);

    // The window's model, with its pictures, through drops and removal.
    auto window = makeWindow();
    QAbstractItemModelTester windowTester(window->model(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(picture)});
    QVERIFY(window->model()->dropMimeData(&data, Qt::CopyAction, 1, 0, {}));
    window->selectRows({0, 1});
    window->removeSelected();
    QCOMPARE(window->model()->rowCount(), 3);
}

void tst_AttachmentsWindow::removeDropsTheFileAndTheRow()
{
    auto window = makeWindow();
    const QList<AttachmentPtr> added = window->addFiles(
        {m_world->picture(QStringLiteral("a.png")), m_world->picture(QStringLiteral("b.png"))});
    window->selectRows({0});
    QVERIFY(window->posterFrameAction() && !window->posterFrameAction()->isEnabled());
    window->removeSelected();
    QCOMPARE(m_world->library->attachments(), QList<AttachmentPtr>{added[1]});
    QVERIFY(added[0]->filePath().isEmpty());
    QCOMPARE(window->model()->rowCount(), 1);
    QVERIFY(!window->uploadButton()->isEnabled());
}

void tst_AttachmentsWindow::theOpenDialogTakesSeveralFilesOnly()
{
    auto window = makeWindow();
    window->show();
    window->selectFiles();
    auto* dialog = window->findChild<QFileDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    const QStringList chosen{m_world->picture(QStringLiteral("a.png")),
                             m_world->picture(QStringLiteral("b.png"))};
    m_world->library->addAttachment(m_world->image(chosen.first()));
    emit dialog->filesSelected(chosen);
    // Appended, in the order chosen.
    QCOMPARE(window->model()->rowCount(), 3);
    QCOMPARE(window->model()->data(window->model()->index(1, 0)).toString(),
             QStringLiteral("a.png"));
    QCOMPARE(window->model()->data(window->model()->index(2, 0)).toString(),
             QStringLiteral("b.png"));
    dialog->reject();
    QTRY_VERIFY(!window->findChild<QFileDialog*>());
}

void tst_AttachmentsWindow::uploaderSettingsAreCachedAndDisposed()
{
    FakeUploader& uploader = m_world->addUploader(QStringLiteral("Photos"));
    m_world->addAccount(QStringLiteral("Home"), true, 1);
    auto window = makeWindow();
    const QString picture = m_world->picture(QStringLiteral("a.png"));
    const QList<AttachmentPtr> added = window->addFiles({picture, picture, picture});
    added[0]->setAccountID(QStringLiteral("Photos"));
    added[0]->setUploaderSettings(QVariantMap{{QStringLiteral("album"), QStringLiteral("Trip")}});
    added[1]->setAccountID(QStringLiteral("Photos"));
    const int first = m_world->library->attachments().indexOf(added[0]);
    const int second = m_world->library->attachments().indexOf(added[1]);
    window->show();

    window->selectRows({first});
    QCOMPARE(window->settingsTabs()->currentIndex(), int(AttachmentsWindow::ImageTab));
    QVERIFY(window->uploaderButton()->isEnabled());
    window->uploaderButton()->click();
    QVERIFY(window->uploaderButton()->isChecked());
    QCOMPARE(window->settingsTabs()->currentIndex(), int(AttachmentsWindow::UploaderTab));
    QCOMPARE(uploader.requested, 1);
    QCOMPARE(uploader.lastSettings.value(QStringLiteral("album")).toString(),
             QStringLiteral("Trip"));
    QWidget* view = uploader.lastObject->view();
    QCOMPARE(view->parentWidget(), window->uploaderSettings());
    QVERIFY(view->isVisible());

    // The user changes the album; it stays with that attachment.
    uploader.lastObject->m_settings.insert(QStringLiteral("album"), QStringLiteral("Home"));
    window->uploaderButton()->click();
    QCOMPARE(window->settingsTabs()->currentIndex(), int(AttachmentsWindow::ImageTab));
    QVERIFY(!view->parentWidget());
    QCOMPARE(added[0]->uploaderSettings().value(QStringLiteral("album")).toString(),
             QStringLiteral("Home"));

    // Another attachment of the same uploader: the same object, its own settings.
    window->selectRows({second});
    window->uploaderButton()->click();
    QCOMPARE(uploader.requested, 1);
    QVERIFY(uploader.lastSettings.isEmpty());
    QCOMPARE(window->settingsTabs()->currentIndex(), int(AttachmentsWindow::UploaderTab));
    // A new selection puts the settings away.
    window->selectRows({first});
    QVERIFY(!window->uploaderButton()->isChecked());
    QCOMPARE(window->settingsTabs()->currentIndex(), int(AttachmentsWindow::ImageTab));
    // Choosing a blog does too, and the button is then off.
    window->uploaderButton()->click();
    window->targetMenu()->targetItems().at(1)->trigger();
    QCOMPARE(window->settingsTabs()->currentIndex(), int(AttachmentsWindow::ImageTab));
    QVERIFY(!window->uploaderButton()->isEnabled());

    QCOMPARE(uploader.disposed, 0);
    window->close();
    QCOMPARE(uploader.disposed, 1);
    QCOMPARE(window->uploaderSettings()->cachedCount(), 0);
    window.reset();
    QCOMPARE(uploader.disposed, 1);
}

void tst_AttachmentsWindow::uploadSendsTheSelectionThroughTheQueue()
{
    // The road finds uploaders in the program's registry, which keeps them
    // for the whole run.
    static FakeUploader shared(QStringLiteral("SharedUploader"));
    QVERIFY(UploaderManager::sharedInstance().registerPlugin(&shared, QStringLiteral("test")));
    m_world->addUploader(QStringLiteral("SharedUploader"));
    UploadRoad road;
    auto window = makeWindow();
    window->setUploadRoad(&road);
    QStringList paths;
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        QFile file(m_world->folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("notes");
        paths << file.fileName();
    }
    const QList<AttachmentPtr> added = window->addFiles(paths);
    window->show();
    window->selectRows({0, 2});
    window->targetMenu()->targetItems().first()->trigger();
    QCOMPARE(window->uploadButton()->text(), uploadTitle(QStringLiteral("SharedUploader")));
    window->uploadButton()->click();
    const QList<AttachmentPtr>& rows = m_world->library->attachments();
    QTRY_COMPARE(rows[0]->uploadPath(), QStringLiteral("https://example.org/f"));
    QTRY_COMPARE(rows[2]->uploadPath(), QStringLiteral("https://example.org/f"));
    QVERIFY(rows[1]->uploadPath().isEmpty());
    // The queue's sheet goes when the queue ends.
    QTRY_VERIFY(window->findChildren<QDialog*>().isEmpty());
}

void tst_AttachmentsWindow::picturesAreNeverDecodedOnTheGuiThread()
{
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << m_world->picture(QStringLiteral("p%1.png").arg(i), 640, 480,
                                  QColor::fromHsv(i * 30, 200, 200));
    auto window = makeWindow();
    window->addFiles(paths);
    ThumbnailMaker& pictures = *window->thumbnails();
    const QString firstKey = m_world->library->attachments().first()->uniqueID();
    QCOMPARE(pictures.decodes(), 0);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The rows drawn asked for their pictures; the answers come from the pool.
    QTRY_VERIFY(pictures.hasPicture(firstKey));
    QTRY_COMPARE(pictures.pending(), 0);
    QVERIFY(pictures.decodes() > 0);
    QCOMPARE(pictures.guiThreadDecodes(), 0);
    const QImage shown =
        window->model()->data(window->model()->index(0, 0), Qt::DecorationRole).value<QImage>();
    QCOMPARE(shown.height(), ThumbnailMaker::PictureSize);
    QCOMPARE(shown.width(), 128);
    QVERIFY(shown != ThumbnailMaker::placeholder());
    // Asked again: from the cache, nothing read.
    const int decodes = pictures.decodes();
    window->table()->viewport()->repaint();
    QCOMPARE(pictures.decodes(), decodes);
    // A new poster frame (or any change of the picture) reads it again, off the thread.
    pictures.invalidate(firstKey);
    QCOMPARE(pictures.picture(*m_world->library->attachments().first()),
             ThumbnailMaker::placeholder());
    QTRY_VERIFY(pictures.hasPicture(firstKey));
    QCOMPARE(pictures.decodes(), decodes + 1);
    QCOMPARE(pictures.guiThreadDecodes(), 0);
}

void tst_AttachmentsWindow::screenshotWithTargetMenuOpen()
{
    m_world->addUploader(QStringLiteral("Photos"));
    m_world->addAccount(QStringLiteral("My Weblog"), true, 2);
    m_world->addAccount(QStringLiteral("Work"), true, 1);
    QStringList paths;
    const QStringList names{"harbour at dawn with the fishing boats coming in.png", "garden.png",
                            "cat.png", "bridge.png"};
    for (int i = 0; i < names.size(); ++i)
        paths << m_world->picture(names[i], 400 + 120 * i, 300, QColor::fromHsv(i * 70, 180, 220));
    auto window = makeWindow();
    window->addFiles(paths);
    window->resize(720, 640);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->selectRows({1});
    window->targetMenu()->targetItems().at(1)->trigger();
    const QList<AttachmentPtr>& rows = m_world->library->attachments();
    QTRY_VERIFY(window->thumbnails()->hasPicture(rows.first()->uniqueID()) &&
                window->thumbnails()->hasPicture(rows.last()->uniqueID()));
    QApplication::processEvents();

    // The window and its open menu (a popup of its own) in one picture.
    QMenu* menu = window->targetMenu()->menu();
    const QPoint at =
        window->targetButton()->mapTo(window.get(), QPoint(0, window->targetButton()->height()));
    menu->popup(window->targetButton()->mapToGlobal(QPoint(0, window->targetButton()->height())));
    QTRY_VERIFY(menu->isVisible());
    QImage shot = window->grab().toImage();
    QPainter painter(&shot);
    painter.drawPixmap(at, menu->grab());
    painter.end();
    menu->hide();
    QString folder = qEnvironmentVariable("PLUMET_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("attachments-window.png"))));
}

QTEST_MAIN(tst_AttachmentsWindow)
#include "tst_attachmentswindow.moc"
