#include "KilledChild.h"
#include "NotificationCenter.h"
#include "RVTagTool.h"
#include "ScreenshotSaver.h"
#include "TagEditorWindow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace plumet::test;

namespace {

const char ChildPath[] = "PLUMET_TAGTOOL_CHILD_PATH";

RVTagPtr tag(const QString& title, const QString& element)
{
    RVTagPtr made = RVTag::create();
    made->setTitle(title);
    made->setOpenTag(element);
    made->closeTag();
    return made;
}

QStringList titles(const QList<RVTagPtr>& tags)
{
    QStringList result;
    for (const RVTagPtr& t : tags)
        result.append(t->title());
    return result;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList itemTitles(const QMenu& menu)
{
    QStringList result;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator())
            result.append(action->text());
    }
    return result;
}

// Edits a tag again and again, each edit saved as soon as the event loop
// runs, and says "ready" once fifty edits are in; the test then kills it in
// the middle of whatever it is doing.
int childEditsUntilKilled(const QString& path)
{
    RVTagTool store(path);
    store.setSaveDelay(0);
    const RVTagPtr edited = tag(QStringLiteral("edit 0"), QStringLiteral("b"));
    store.setCustomTags({edited, tag(QStringLiteral("Second"), QStringLiteral("i"))});
    for (int i = 1;; ++i) {
        edited->setTitle(QStringLiteral("edit %1").arg(i));
        QCoreApplication::processEvents();
        if (i == 50) {
            QFile out;
            out.open(stdout, QIODevice::WriteOnly);
            out.write("ready\n");
            out.flush();
        }
    }
}

} // namespace

class tst_RVTagTool : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void missingFileGivesNoTags();
    void roundTripThroughTheFile();
    void anEditIsSavedSoonAfter();
    void quitSavesAndEndsTheSharedStore();
    void killedWhileEditingTheFileIsWhole();
    void unreadableFileIsKeptAside();
    void menuListsTitledTagsWithTheirShortcuts();
    void quitWithoutChangesLeavesTheFileAlone();
    void fileReplacedOnDiskIsKeptAsideBeforeTheNextSave();
    void unwritableFileIsSaidAndTriedAgain();
    void collidingShortcutsAreNotBound();
    void aFieldBeingTypedAtQuitIsSaved();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void tst_RVTagTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("customtags.plist"));
}

void tst_RVTagTool::cleanup()
{
    m_dir.reset();
}

void tst_RVTagTool::missingFileGivesNoTags()
{
    RVTagTool store(m_path);
    QVERIFY(store.customTags().isEmpty());
    QVERIFY(!QFile::exists(m_path));
    QVERIFY(store.loadReport().isEmpty());
}

void tst_RVTagTool::roundTripThroughTheFile()
{
    {
        RVTagTool store(m_path);
        RVTagPtr note = tag(QStringLiteral("Note"), QStringLiteral("span"));
        note->setAttributes(
            RVAttributeList{RVAttribute::create(QStringLiteral("class"), QStringLiteral("n"))});
        store.setCustomTags({tag(QStringLiteral("Bold"), QStringLiteral("strong")), note});
        QString error;
        QVERIFY2(store.saveTags(&error), qPrintable(error));
    }
    RVTagTool reread(m_path);
    QCOMPARE(titles(reread.customTags()),
             (QStringList{QStringLiteral("Bold"), QStringLiteral("Note")}));
    QCOMPARE(reread.customTags().at(1)->markupString(QStringLiteral("x"), QString()),
             QStringLiteral("<span class=\"n\">x</span>"));
}

void tst_RVTagTool::anEditIsSavedSoonAfter()
{
    RVTagTool store(m_path);
    store.setSaveDelay(50);
    const RVTagPtr bold = tag(QStringLiteral("Bold"), QStringLiteral("strong"));
    store.setCustomTags({bold});
    QTRY_VERIFY(!store.hasUnsavedChanges());
    QCOMPARE(titles(RVTagTool(m_path).customTags()), QStringList{QStringLiteral("Bold")});

    bold->setTitle(QStringLiteral("Strong"));
    QVERIFY(store.hasUnsavedChanges());
    QTRY_VERIFY(!store.hasUnsavedChanges());
    QCOMPARE(titles(RVTagTool(m_path).customTags()), QStringList{QStringLiteral("Strong")});

    RVAttributePtr attribute = RVAttribute::create(QStringLiteral("class"), QStringLiteral("a"));
    bold->setAttributes(RVAttributeList{attribute});
    QTRY_VERIFY(!store.hasUnsavedChanges());
    attribute->setTagValue(QStringLiteral("b"));
    QTRY_VERIFY(!store.hasUnsavedChanges());
    QCOMPARE(RVTagTool(m_path).customTags().first()->attributes().first()->tagValue(),
             QStringLiteral("b"));
}

void tst_RVTagTool::quitSavesAndEndsTheSharedStore()
{
    QVERIFY(!RVTagTool::instanceExists());
    RVTagTool& shared = RVTagTool::sharedInstance();
    QVERIFY(RVTagTool::instanceExists());
    QCOMPARE(&RVTagTool::sharedInstance(), &shared);
    QCOMPARE(shared.path(), RVTagTool::defaultPath());
    QVERIFY(shared.path().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    QFile::remove(shared.path());
    shared.setSaveDelay(60 * 60 * 1000);
    shared.setCustomTags({tag(QStringLiteral("At quit"), QStringLiteral("q"))});
    QVERIFY(shared.hasUnsavedChanges());
    QPointer<RVTagTool> going(&shared);

    NotificationCenter::sharedInstance().post(QStringLiteral("goingToQuitNotification"));
    QVERIFY(!RVTagTool::instanceExists());
    QCOMPARE(titles(RVTagTool(RVTagTool::defaultPath()).customTags()),
             QStringList{QStringLiteral("At quit")});
    QTRY_VERIFY(going.isNull());
    QFile::remove(RVTagTool::defaultPath());
}

void tst_RVTagTool::killedWhileEditingTheFileIsWhole()
{
    for (int round = 0; round < 3; ++round) {
        QFile::remove(m_path);
        plumet::test::killChildWhenReady(ChildPath, m_path, round * 7);
        if (QTest::currentTestFailed())
            return;

        RVTagTool reread(m_path);
        const QStringList read = titles(reread.customTags());
        QCOMPARE(read.size(), 2);
        QVERIFY2(read.first().startsWith(QStringLiteral("edit ")), qPrintable(read.first()));
        QVERIFY(read.first().mid(5).toInt() >= 49);
        QCOMPARE(read.last(), QStringLiteral("Second"));
        // A kill between the temporary's creation and its rename may leave the
        // temporary behind (where the file system has no unnamed temporaries);
        // what matters is that the real file is whole, and nothing else appears.
        QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
        QVERIFY(left.removeOne(QStringLiteral("customtags.plist")));
        static const QRegularExpression temporary(QStringLiteral("^customtags\\.plist\\.\\w{6}$"));
        for (const QString& name : left)
            QVERIFY2(temporary.match(name).hasMatch(), qPrintable(name));
    }
}

void tst_RVTagTool::unreadableFileIsKeptAside()
{
    QFile broken(m_path);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("bplist00 this is no archive");
    broken.close();
    RVTagTool store(m_path);
    QVERIFY(store.customTags().isEmpty());
    QVERIFY(!QFile::exists(m_path));
    const QStringList kept = QDir(m_dir->path()).entryList(QDir::Files);
    QCOMPARE(kept.size(), 1);
    // Named for why it was set aside, and when.
    QVERIFY2(kept.first().startsWith(QStringLiteral("customtags.plist.unreadable-")),
             qPrintable(kept.first()));
    // Kept for the program to tell the user where the file went.
    QVERIFY2(store.loadReport().contains(kept.first()), qPrintable(store.loadReport()));
    QString report;
    store.loadTags(&report);
    QVERIFY(report.isEmpty()); // nothing there any more
}

void tst_RVTagTool::menuListsTitledTagsWithTheirShortcuts()
{
    RVTagTool store(m_path);
    RVTagPtr bold = tag(QStringLiteral("Bold"), QStringLiteral("strong"));
    bold->setShortcut(QString(QChar(0x2318)) + QChar(0x21E7) + QStringLiteral("B"));
    // A tag read from a file without a title gets no item.
    auto untitled = std::make_shared<RVTag>();
    untitled->setOpenTag(QStringLiteral("i"));
    store.setCustomTags({bold, untitled});
    QMenu menu;
    store.loadUI(&menu);
    // The tags, then always the way to the tag editor.
    QCOMPARE(itemTitles(menu),
             (QStringList{QStringLiteral("Bold"), QStringLiteral("Edit Custom Tags…")}));
    QCOMPARE(menu.actions().first()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    bold->setTitle(QStringLiteral("Strong"));
    QCOMPARE(itemTitles(menu).first(), QStringLiteral("Strong"));

    // None: the menu says so and still leads to the editor, whatever the focus.
    store.setCustomTags({});
    emit menu.aboutToShow();
    QCOMPARE(itemTitles(menu), (QStringList{QStringLiteral("No custom tags yet"),
                                            QStringLiteral("Edit Custom Tags…")}));
    QVERIFY(!menu.actions().first()->isEnabled());
    QAction* edit = menu.actions().last();
    QVERIFY(edit->isEnabled());
    edit->trigger();
    QVERIFY(store.window() && store.window()->isVisible());
    store.window()->close();
}

void tst_RVTagTool::quitWithoutChangesLeavesTheFileAlone()
{
    {
        RVTagTool store(m_path);
        store.setCustomTags({tag(QStringLiteral("Bold"), QStringLiteral("strong"))});
        QVERIFY(store.saveTags());
    }
    const QByteArray before = readAll(m_path);
    const QDateTime written = QFileInfo(m_path).lastModified();
    {
        RVTagTool store(m_path);
        QVERIFY(!store.hasUnsavedChanges());
        store.cleanUp();
    }
    QCOMPARE(readAll(m_path), before);
    QCOMPARE(QFileInfo(m_path).lastModified(), written);
}

void tst_RVTagTool::fileReplacedOnDiskIsKeptAsideBeforeTheNextSave()
{
    RVTagTool store(m_path);
    store.setSaveDelay(60 * 60 * 1000);
    const RVTagPtr bold = tag(QStringLiteral("Bold"), QStringLiteral("strong"));
    store.setCustomTags({bold});
    QVERIFY(store.saveTags());

    // A backup restored while the program runs.
    {
        RVTagTool other(m_dir->filePath(QStringLiteral("backup.plist")));
        other.setCustomTags({tag(QStringLiteral("From the backup"), QStringLiteral("em"))});
        QVERIFY(other.saveTags());
    }
    const QByteArray backup = readAll(m_dir->filePath(QStringLiteral("backup.plist")));
    QVERIFY(QFile::remove(m_path));
    QVERIFY(QFile::copy(m_dir->filePath(QStringLiteral("backup.plist")), m_path));
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("backup.plist"))));

    QSignalSpy said(&store, &RVTagTool::fileMovedAside);
    bold->setTitle(QStringLiteral("Strong"));
    store.cleanUp();
    QCOMPARE(said.size(), 1);
    QCOMPARE(titles(RVTagTool(m_path).customTags()), QStringList{QStringLiteral("Strong")});
    QStringList others = QDir(m_dir->path()).entryList(QDir::Files);
    QVERIFY(others.removeOne(QStringLiteral("customtags.plist")));
    QCOMPARE(others.size(), 1);
    QCOMPARE(readAll(m_dir->filePath(others.first())), backup);
    // Named for why it was set aside: it was replaced, not unreadable.
    static const QRegularExpression replacedName(
        QStringLiteral("^customtags\\.plist\\.replaced-\\d{4}-\\d{2}-\\d{2}-\\d{6}$"));
    QVERIFY2(replacedName.match(others.first()).hasMatch(), qPrintable(others.first()));
    const QString message = said.first().first().toString();
    QVERIFY2(message.contains(others.first()), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("replaced by another program")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("could not be read")), qPrintable(message));

    // Our own writes are no replacement: the next save keeps nothing aside.
    RVTagTool again(m_path);
    again.customTags().first()->setTitle(QStringLiteral("Bold again"));
    QSignalSpy quiet(&again, &RVTagTool::fileMovedAside);
    QVERIFY(again.saveTags());
    QVERIFY(again.saveTags());
    QCOMPARE(quiet.size(), 0);
}

void tst_RVTagTool::unwritableFileIsSaidAndTriedAgain()
{
    RVTagTool store(m_path);
    store.setSaveDelay(0);
    QSignalSpy failed(&store, &RVTagTool::saveFailed);
    // A folder where the file goes: no one can write it there, root neither.
    QVERIFY(QDir().mkpath(m_path));
    const RVTagPtr bold = tag(QStringLiteral("Bold"), QStringLiteral("strong"));
    store.setCustomTags({bold});
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(store.hasUnsavedChanges());
    QCOMPARE(titles(store.customTags()), QStringList{QStringLiteral("Bold")});
    QVERIFY(QDir().rmdir(m_path));
    bold->setTitle(QStringLiteral("Strong"));
    QTRY_VERIFY(!store.hasUnsavedChanges());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(titles(RVTagTool(m_path).customTags()), QStringList{QStringLiteral("Strong")});
}

void tst_RVTagTool::collidingShortcutsAreNotBound()
{
    // A draft window's Save, and a hand-written file whose tags claim Ctrl+S
    // and, twice, Ctrl+Shift+2.
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
    QAction* save = file->addAction(QStringLiteral("Save"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QSignalSpy saved(save, &QAction::triggered);
    {
        RVTagTool writer(m_path);
        RVTagPtr stealer = tag(QStringLiteral("Stealer"), QStringLiteral("s"));
        stealer->setShortcut(QString::fromUtf8("⌘S"));
        RVTagPtr first = tag(QStringLiteral("First"), QStringLiteral("b"));
        first->setShortcut(QString::fromUtf8("⌘⇧2"));
        RVTagPtr second = tag(QStringLiteral("Second"), QStringLiteral("i"));
        second->setShortcut(QString::fromUtf8("⌘⇧2"));
        writer.setCustomTags({stealer, first, second});
        QVERIFY(writer.saveTags());
    }
    const QByteArray before = readAll(m_path);

    RVTagTool store(m_path);
    QMenu* tags = window.menuBar()->addMenu(QStringLiteral("Custom Tags"));
    store.loadUI(tags);
    // The tags' items, before the way to the tag editor.
    const QList<QAction*> items = tags->actions().mid(0, 3);
    QCOMPARE(tags->actions().size(), 5);
    QVERIFY(items.at(0)->shortcut().isEmpty());
    QCOMPARE(items.at(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));
    QVERIFY(items.at(2)->shortcut().isEmpty());
    QVERIFY(store.shortcutConflict(*store.customTags().at(0)).contains(QLatin1String("Save")));
    QVERIFY(store.shortcutConflict(*store.customTags().at(1)).isEmpty());
    QVERIFY(store.shortcutConflict(*store.customTags().at(2)).contains(QLatin1String("First")));
    // The stored strings stay as they were.
    QCOMPARE(store.customTags().at(0)->shortcut(), QString::fromUtf8("⌘S"));

    // Ctrl+S still saves.
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(saved.size(), 1);
    store.cleanUp();
    QCOMPARE(readAll(m_path), before);
}

void tst_RVTagTool::aFieldBeingTypedAtQuitIsSaved()
{
    RVTagTool store(m_path);
    store.setSaveDelay(60 * 60 * 1000);
    store.setCustomTags({tag(QStringLiteral("Bold"), QStringLiteral("strong"))});
    QVERIFY(store.saveTags());
    store.showWindow();
    auto* title = store.window()->findChild<QLineEdit*>(QStringLiteral("titleField"));
    QVERIFY(title);
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Strong"));
    // Quit with the focus still in the field.
    store.cleanUp();
    QCOMPARE(titles(RVTagTool(m_path).customTags()), QStringList{QStringLiteral("Strong")});
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(ChildPath)) {
        QCoreApplication app(argc, argv);
        return childEditsUntilKilled(qEnvironmentVariable(ChildPath));
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_RVTagTool test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rvtagtool.moc"
