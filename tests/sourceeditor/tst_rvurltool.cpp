#include "KilledChild.h"
#include "NotificationCenter.h"
#include "PlistUid.h"
#include "PropertyList.h"
#include "RVTextView.h"
#include "RVURLTool.h"
#include "ScreenshotSaver.h"
#include "StringExtensions.h"
#include "TestSupport.h"
#include "URLCompletionModel.h"
#include "URLHistoryModel.h"
#include "URLToolPanel.h"
#include "UserDefaults.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace plumet::test;

namespace {

const char ChildPath[] = "PLUMET_URLTOOL_CHILD_PATH";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A keyed archive as a plain tree: references resolved, each object's class
// as its chain of names; what the file says, whatever the order of objects.
QVariant resolved(const QVariantList& objects, const QVariant& value, int depth = 0)
{
    if (depth > 32)
        return {};
    if (value.metaType() == QMetaType::fromType<PlistUid>())
        return resolved(objects, objects.value(qsizetype(value.value<PlistUid>().value)),
                        depth + 1);
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it.key() == QLatin1String("$class"))
                it.value() = objects.value(qsizetype(it.value().value<PlistUid>().value))
                                 .toMap()
                                 .value(QStringLiteral("$classes"));
            else
                it.value() = resolved(objects, it.value(), depth + 1);
        }
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list.append(resolved(objects, element, depth + 1));
        return list;
    }
    return value;
}

QVariant archiveTree(const QByteArray& bytes)
{
    const QVariantMap archive = PropertyList::read(bytes).toMap();
    const QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
    return resolved(objects, archive.value(QStringLiteral("$top")).toMap().value("root"));
}

// Edits a link's title again and again, each edit saved as soon as the event
// loop runs, and says "ready" once fifty are in; the test kills it then.
int childEditsUntilKilled(const QString& path)
{
    RVURLTool tool(path);
    tool.setSaveDelay(0);
    const RVURLPtr edited = tool.findOrAdd(QStringLiteral("example.org/edited"), true);
    tool.findOrAdd(QStringLiteral("example.org/second"), true)->setTitle(QStringLiteral("Second"));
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

class tst_RVURLTool : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void findOrAdd_data();
    void findOrAdd();
    void clipboardAddressIsTakenAsDelivered();
    void completion_data();
    void completion();
    void completionRowsAreWholeAddresses();
    void fixtureReadAndWrittenBackEqual();
    void anEditIsSavedAndAKillKeepsIt();
    void unreadableFileIsMovedAsideAndSaidOnce();
    void quitSavesAndEndsTheSharedTool();
    void layouts();
    void attributeListShowsOneToFiveRows();
    void insertWrapsTheSourceSelection();
    void typedTextIsEncodedAndNoDraftOnlyCloses();
    void closingDraftIsDroppedAsTarget();
    void editingAnExistingLink();
    void fieldCompletesFromTheHistory();
    void historyDoubleClickSelects();
    void hiddenNeverClosedAndOpensOverTheDraft();
    void hidesWhenTheFocusLeaves();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void tst_RVURLTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("url_list.plist"));
    UserDefaults& defaults = UserDefaults::sharedInstance();
    for (const char* key : {"url_tool_target", "last_url_atts", "url_tool_advanced"})
        defaults.remove(QString::fromLatin1(key));
    RVURLTool::setFrontMostTarget({});
}

void tst_RVURLTool::cleanup()
{
    m_dir.reset();
}

void tst_RVURLTool::findOrAdd_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("addScheme");
    QTest::addColumn<QString>("href"); // null: no link
    QTest::addColumn<bool>("added");
    QTest::newRow("no colon gets http")
        << "new.example.com" << true << "http://new.example.com" << true;
    QTest::newRow("again in another case")
        << "WWW.Example.COM" << true << "http://www.example.com" << false;
    QTest::newRow("with the scheme, any case")
        << "HTTP://www.example.com" << true << "http://www.example.com" << false;
    QTest::newRow("a colon anywhere: no prefix")
        << "mailto:me@example.org" << true << "mailto:me@example.org" << true;
    QTest::newRow("clipboard form: as it is") << "example.net" << false << "example.net" << true;
    QTest::newRow("blank") << "  " << true << QString() << false;
}

void tst_RVURLTool::findOrAdd()
{
    QFETCH(QString, typed);
    QFETCH(bool, addScheme);
    QFETCH(QString, href);
    QFETCH(bool, added);
    RVURLTool tool(m_path);
    // A link without an address is skipped, and the earlier rows are there.
    tool.setUrlArray({RVURL::create(), RVURL::create(QStringLiteral("http://www.example.com")),
                      RVURL::create(QStringLiteral("http://WWW.EXAMPLE.COM"))});
    const QList<RVURLPtr> before = tool.urlArray();
    const RVURLPtr found = tool.findOrAdd(typed, addScheme);
    if (href.isNull()) {
        QVERIFY(!found);
        QCOMPARE(tool.urlArray().size(), before.size());
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->href(), href);
    QCOMPARE(tool.urlArray().size(), before.size() + (added ? 1 : 0));
    if (!added)
        QCOMPARE(found, before.at(1)); // the first that matches
}

void tst_RVURLTool::clipboardAddressIsTakenAsDelivered()
{
    RVURLTool tool(m_path);
    QGuiApplication::clipboard()->clear();
    QVERIFY(!tool.urlFromClipboard());
    QGuiApplication::clipboard()->setText(QStringLiteral("example.org/?a=1&b=2"));
    const RVURLPtr link = tool.urlFromClipboard();
    QVERIFY(link);
    QCOMPARE(link->href(), *rv::URLFromClipboardText(QStringLiteral("example.org/?a=1&b=2")));
    QCOMPARE(link->href(), QStringLiteral("http://example.org/?a=1&amp;b=2"));
    QCOMPARE(tool.urlFromClipboard(), link);
}

void tst_RVURLTool::completion_data()
{
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selected");
    const QStringList one{"http://www.example.com/"};
    QTest::newRow("no history") << QStringList{} << "www.ex" << QStringList{} << -1;
    QTest::newRow("scheme and host start: one, pre-selected")
        << one << "http://www.ex" << QStringList{"example.com/"} << 0;
    QTest::newRow("no scheme typed") << one << "www.ex" << QStringList{"example.com/"} << 0;
    QTest::newRow("the other scheme typed")
        << one << "https://www.ex" << QStringList{"example.com/"} << 0;
    QTest::newRow("case counts") << one << "WWW.ex" << QStringList{} << -1;
    QTest::newRow("the scheme alone is not stripped") << one << "http://" << QStringList{} << -1;
    QTest::newRow("an empty partial word needs more")
        << one << "www.example.com/" << QStringList{} << -1;
    QTest::newRow("the whole address is offered as the partial word")
        << one << "www.example.com/x" << QStringList{} << -1;
    QTest::newRow("two: none pre-selected")
        << QStringList{"http://www.example.com/", "", "https://www.exact.org/", "http://other/"}
        << "www.exa" << QStringList{"example.com/", "exact.org/"} << -1;
    QTest::newRow("other schemes stay")
        << QStringList{"mailto:me@example.org"} << "mailto:m" << QStringList{"me@example.org"} << 0;
}

void tst_RVURLTool::completion()
{
    QFETCH(QStringList, history);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    QFETCH(int, selected);
    int chosen = 99;
    QCOMPARE(URLCompletionModel::partialCompletions(
                 history, typed, URLCompletionModel::partialWordStart(typed), &chosen),
             expected);
    QCOMPARE(chosen, selected);
    // The model the field shows offers the same, as whole addresses.
    URLCompletionModel model;
    model.setAddresses(history);
    model.complete(typed);
    QCOMPARE(model.rowCount(), expected.size());
    QCOMPARE(model.selectedIndex(), selected);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString shown = model.index(row).data().toString();
        QVERIFY2(std::any_of(expected.begin(), expected.end(),
                             [&](const QString& rest) { return shown.endsWith(rest); }),
                 qPrintable(shown));
    }
}

void tst_RVURLTool::completionRowsAreWholeAddresses()
{
    URLCompletionModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setAddresses({"https://www.example.com/", "http://www.example.org/", "www.exa.net"});
    model.complete(QStringLiteral("www.exa"));
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows.append(model.index(row).data().toString());
    // Without a typed scheme each keeps its own: taking one never turns an
    // https address into a new http one.
    QCOMPARE(rows,
             (QStringList{"www.exa.net", "https://www.example.com/", "http://www.example.org/"}));
    model.complete(QStringLiteral("http://www.example.c"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("http://www.example.com/"));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

void tst_RVURLTool::fixtureReadAndWrittenBackEqual()
{
    const QString fixture = testDataPath(QStringLiteral("sourceeditor/url_list.plist"));
    QVERIFY(QFile::copy(fixture, m_path));
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    {
        RVURLTool tool(m_path);
        QVERIFY(tool.loadReport().isEmpty());
        const QList<RVURLPtr> links = tool.urlArray();
        QCOMPARE(links.size(), 3);
        QCOMPARE(links.at(0)->href(),
                 QStringLiteral("https://www.example.com/search?q=plumet&amp;lang=en"));
        QVERIFY(links.at(0)->title().isNull());
        QVERIFY(!links.at(0)->storedTarget());
        QCOMPARE(links.at(1)->title(), QStringLiteral("Mail"));
        QCOMPARE(links.at(2)->markupString(QStringLiteral("home")),
                 QStringLiteral("<a href=\"http://plumet.example.org/\" title=\"Plumet "
                                "&quot;home&quot;\" target=\"_blank\" rel=\"nofollow\" "
                                "class=\"ext\">home</a>"));
        // Read through the setters: the last link read set the remembered
        // choices.
        QCOMPARE(UserDefaults::sharedInstance().integer(QStringLiteral("url_tool_target")), 1);
        QCOMPARE(RVURL::create()->attributes().size(), 2);
        QString error;
        QVERIFY2(tool.saveURLs(&error), qPrintable(error));
    }
    const QVariant original = archiveTree(readAll(fixture));
    QCOMPARE(original.toMap().value("NS.objects").toList().size(), 3);
    QCOMPARE(archiveTree(readAll(m_path)), original);
}

void tst_RVURLTool::anEditIsSavedAndAKillKeepsIt()
{
    {
        RVURLTool tool(m_path);
        tool.setSaveDelay(0);
        tool.findOrAdd(QStringLiteral("example.org"), true)->setTitle(QStringLiteral("Org"));
        QVERIFY(tool.hasUnsavedChanges());
        QTRY_VERIFY(!tool.hasUnsavedChanges());
        QCOMPARE(RVURLTool(m_path).urlArray().first()->title(), QStringLiteral("Org"));
    }
    for (int round = 0; round < 3; ++round) {
        QFile::remove(m_path);
        killChildWhenReady(ChildPath, m_path, round * 7);
        if (QTest::currentTestFailed())
            return;
        RVURLTool reread(m_path);
        QVERIFY(reread.loadReport().isEmpty());
        QStringList titles;
        for (const RVURLPtr& link : reread.urlArray())
            titles.append(link->title());
        QCOMPARE(titles.size(), 2);
        // Sorted by title on reading: "edit …" before "Second".
        QVERIFY2(titles.first().startsWith(QLatin1String("edit ")), qPrintable(titles.first()));
        QVERIFY(titles.first().mid(5).toInt() >= 49);
        QCOMPARE(titles.last(), QStringLiteral("Second"));
        QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
        QVERIFY(left.removeOne(QStringLiteral("url_list.plist")));
        static const QRegularExpression temporary(QStringLiteral("^url_list\\.plist\\.\\w{6}$"));
        for (const QString& name : left)
            QVERIFY2(temporary.match(name).hasMatch(), qPrintable(name));
    }
}

void tst_RVURLTool::unreadableFileIsMovedAsideAndSaidOnce()
{
    QFile broken(m_path);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("bplist00 this is no archive");
    broken.close();
    RVURLTool tool(m_path);
    QVERIFY(tool.urlArray().isEmpty());
    QVERIFY(!QFile::exists(m_path));
    const QStringList kept = QDir(m_dir->path()).entryList(QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(tool.loadReport().contains(kept.first()), qPrintable(tool.loadReport()));

    URLToolPanel* panel = tool.panel();
    auto* notice = panel->findChild<QLabel*>(QStringLiteral("notice"));
    tool.showWindow();
    QVERIFY(notice->isVisible());
    QVERIFY(notice->text().contains(kept.first()));
    panel->close();
    tool.showWindow();
    QVERIFY(!notice->isVisible()); // said once
    panel->close();
}

void tst_RVURLTool::quitSavesAndEndsTheSharedTool()
{
    QVERIFY(!RVURLTool::instanceExists());
    RVURLTool& shared = RVURLTool::sharedInstance();
    QCOMPARE(&RVURLTool::sharedInstance(), &shared);
    QVERIFY(shared.path().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    QVERIFY(shared.path().endsWith(QLatin1String("/url_list.plist")));
    QFile::remove(shared.path());
    shared.setSaveDelay(60 * 60 * 1000);
    shared.findOrAdd(QStringLiteral("at-quit.example"), true);
    shared.showWindow();
    QPointer<RVURLTool> going(&shared);
    NotificationCenter::sharedInstance().post(QStringLiteral("goingToQuitNotification"));
    QVERIFY(!RVURLTool::instanceExists());
    QCOMPARE(RVURLTool(RVURLTool::defaultPath()).urlArray().first()->href(),
             QStringLiteral("http://at-quit.example"));
    QTRY_VERIFY(going.isNull());
    QFile::remove(RVURLTool::defaultPath());
}

void tst_RVURLTool::layouts()
{
    RVURLTool tool(m_path);
    URLToolPanel* panel = tool.panel();
    RVTextView view;
    // No text from the draft, options missing: address, text, title, buttons.
    tool.activate({&view, {}}, QString());
    QCOMPARE(panel->windowType(), Qt::Tool);
    QStringList rows;
    for (QWidget* row : panel->shownRows())
        rows.append(row->objectName());
    QCOMPARE(rows, (QStringList{"urlRow", "textRow", "titleRow", "buttonsRow"}));
    QCOMPARE(panel->optionsButton()->text(), QStringLiteral("More Options"));
    const int top = panel->geometry().top();
    const int shortHeight = panel->height();

    // The draft's text, and more options: the text row goes, the advanced
    // section comes, the top edge stays.
    tool.activate({&view, {}}, QStringLiteral("selected"));
    panel->toggleAdvanced();
    QVERIFY(UserDefaults::sharedInstance().boolean(QStringLiteral("url_tool_advanced")));
    rows.clear();
    for (QWidget* row : panel->shownRows())
        rows.append(row->objectName());
    QCOMPARE(rows, (QStringList{"urlRow", "titleRow", "advancedRow", "buttonsRow"}));
    QCOMPARE(panel->optionsButton()->text(), QStringLiteral("Fewer Options"));
    QCOMPARE(panel->geometry().top(), top);
    QVERIFY(panel->height() > shortHeight);
    // The labels of the rows shown line up.
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    int left = -1;
    for (QLabel* label : labels) {
        if (label->buddy() && label->isVisible()) {
            const int edge = label->mapTo(panel, QPoint(label->width(), 0)).x();
            if (left < 0)
                left = edge;
            QCOMPARE(edge, left);
        }
    }
    panel->toggleAdvanced();
    QCOMPARE(panel->optionsButton()->text(), QStringLiteral("More Options"));
    panel->close();
}

void tst_RVURLTool::attributeListShowsOneToFiveRows()
{
    RVURLTool tool(m_path);
    UserDefaults::sharedInstance().setValue(QStringLiteral("url_tool_advanced"), true);
    URLToolPanel* panel = tool.panel();
    RVTextView view;
    QGuiApplication::clipboard()->setText(QStringLiteral("www.example.com/page"));
    tool.activate({&view, {}}, QString());
    QVERIFY(panel->selectedURL());
    QTableView* table = panel->attributeTable();
    const int row = table->verticalHeader()->defaultSectionSize();
    const int frame = 2 * table->frameWidth();
    QCOMPARE(table->height(), row + frame); // none: room for one
    panel->titleField()->setText(QStringLiteral("Example"));
    panel->selectedURL()->setTitle(QStringLiteral("Example"));
    panel->targetBox()->setCurrentIndex(1);
    panel->selectedURL()->setTarget(1);
    // The new row opens for its name; Tab goes on to its value.
    panel->addAttribute();
    QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()) &&
                table->isAncestorOf(QApplication::focusWidget()));
    QPointer<QWidget> nameEditor = QApplication::focusWidget();
    QTest::keyClicks(nameEditor, QStringLiteral("rel"));
    QTest::keyClick(nameEditor, Qt::Key_Tab);
    QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()) &&
                QApplication::focusWidget() != nameEditor &&
                table->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(table->currentIndex().column(), 1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("nofollow"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The delegate commits once the event loop runs.
    QTRY_COMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("nofollow"));
    QCOMPARE(panel->selectedURL()->markupString(QStringLiteral("x")),
             QStringLiteral("<a href=\"http://www.example.com/page\" title=\"Example\" "
                            "target=\"_blank\" rel=\"nofollow\">x</a>"));
    QCOMPARE(table->height(), row + frame);
    saveScreenshot(panel, QStringLiteral("link-tool-one-attribute"));
    const int oneRow = panel->height();

    for (int i = 0; i < 6; ++i)
        panel->addAttribute();
    QCOMPARE(table->height(), 5 * row + frame);
    QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    const int tall = panel->height();
    // The panel grows with its list: the list shows whole, above the buttons.
    QVERIFY(tall > oneRow);
    const int listBottom = table->mapTo(panel, QPoint(0, table->height())).y();
    QVERIFY(listBottom <= panel->findChild<QWidget*>(QStringLiteral("buttonsRow"))->y());
    QVERIFY(panel->findChild<QWidget*>(QStringLiteral("buttonsRow"))->geometry().bottom() <
            panel->height());
    table->setCurrentIndex(table->model()->index(0, 0));
    panel->removeAttribute();
    panel->removeAttribute();
    QCOMPARE(table->height(), 5 * row + frame);
    QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(panel->height(), tall);
    QAbstractItemModel* attributes = table->model();
    for (int r = 0, n = 0; r < attributes->rowCount(); ++r) {
        if (attributes->index(r, 0).data().toString().isEmpty()) {
            attributes->setData(attributes->index(r, 0), QStringLiteral("data-n%1").arg(++n));
            attributes->setData(attributes->index(r, 1), QString::number(n));
        }
    }
    table->setCurrentIndex(attributes->index(0, 0));
    saveScreenshot(panel, QStringLiteral("link-tool-five-attributes"));
    panel->close();
}

void tst_RVURLTool::insertWrapsTheSourceSelection()
{
    RVURLTool tool(m_path);
    RVTextView view;
    view.setString(QStringLiteral("Hello world"));
    view.setSelectedRange(6, 5);
    int calls = 0;
    const RVURLTool::LinkTarget target{&view, [&](const RVURL& link, const QString& text) {
                                           ++calls;
                                           view.insertLink(link.markupStart(), RVURL::markupEnd(),
                                                           text);
                                       }};
    QGuiApplication::clipboard()->clear();
    tool.activate(target, view.selectedMarkup());
    URLToolPanel* panel = tool.panel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->text(), QStringLiteral("world"));
    panel->urlField()->setText(QStringLiteral("example.com/?a=1"));
    panel->add();
    panel->selectedURL()->setTitle(QStringLiteral("Say \"hi\""));
    panel->insertURL();
    QCOMPARE(calls, 1);
    QVERIFY(!panel->isVisible());
    QCOMPARE(view.string(), QStringLiteral("Hello <a href=\"http://example.com/?a=1\" "
                                           "title=\"Say &quot;hi&quot;\">world</a>"));
    QCOMPARE(view.textCursor().position(), view.string().size());
    QCOMPARE(tool.urlArray().size(), 1);
}

void tst_RVURLTool::typedTextIsEncodedAndNoDraftOnlyCloses()
{
    RVURLTool tool(m_path);
    RVTextView view;
    view.setString(QStringLiteral("x"));
    view.setSelectedRange(1, 0);
    const RVURLTool::LinkTarget target{&view, [&](const RVURL& link, const QString& text) {
                                           view.insertLink(link.markupStart(), RVURL::markupEnd(),
                                                           text);
                                       }};
    tool.activate(target, view.selectedMarkup());
    URLToolPanel* panel = tool.panel();
    QVERIFY(panel->text().isNull());
    QVERIFY(panel->textField()->isVisible());
    // An address typed and never entered counts too.
    panel->urlField()->setText(QStringLiteral("a.example"));
    panel->textField()->setText(QStringLiteral("a < b & \"c\""));
    panel->insertURL();
    QCOMPARE(view.string(), QStringLiteral("x<a href=\"http://a.example\">a &lt; b &amp; "
                                           "&quot;c&quot;</a>"));

    // No target and no draft in front: the panel closes, nothing else.
    tool.activate({}, QStringLiteral("t"));
    panel->urlField()->setText(QStringLiteral("b.example"));
    panel->insertURL();
    QVERIFY(!panel->isVisible());
    // No address: nothing is made, the panel stays for one.
    tool.activate(target, QStringLiteral("t"));
    panel->urlField()->clear();
    panel->setSelectedURL(nullptr);
    panel->insertURL();
    QVERIFY(panel->isVisible());
    panel->close();
    QVERIFY(view.string().endsWith(QLatin1String("</a>")));
    QCOMPARE(view.string().count(QLatin1String("<a ")), 1);
}

void tst_RVURLTool::closingDraftIsDroppedAsTarget()
{
    RVURLTool tool(m_path);
    QObject draft, front;
    QStringList got;
    RVURLTool::setFrontMostTarget([&]() -> RVURLTool::LinkTarget {
        return {&front, [&](const RVURL& link, const QString& text) {
                    got.append(QStringLiteral("front ") + link.markupString(text));
                }};
    });
    tool.activate({&draft, [&](const RVURL&, const QString&) { got.append("draft"); }},
                  QStringLiteral("t"));
    URLToolPanel* panel = tool.panel();
    NotificationCenter::sharedInstance().post(QStringLiteral("closingDraft"), &front);
    QCOMPARE(panel->target().owner, &draft); // another draft closing
    NotificationCenter::sharedInstance().post(QStringLiteral("closingDraft"), &draft);
    QVERIFY(!panel->target().owner);
    panel->urlField()->setText(QStringLiteral("c.example"));
    panel->insertURL();
    QCOMPARE(got, QStringList{"front <a href=\"http://c.example\">t</a>"});
    RVURLTool::setFrontMostTarget({});
}

void tst_RVURLTool::editingAnExistingLink()
{
    RVURLTool tool(m_path);
    const RVURLPtr known = tool.findOrAdd(QStringLiteral("http://known.example/"), false);
    QObject draft;
    tool.makeActiveWithURL({&draft, {}}, {{"href", "HTTP://KNOWN.example/"},
                                          {"title", "Known"},
                                          {"target", "_self"},
                                          {"rel", "me"}});
    URLToolPanel* panel = tool.panel();
    QCOMPARE(panel->text(), QStringLiteral("")); // given, empty: no text row
    QVERIFY(!panel->text().isNull());
    QCOMPARE(panel->selectedURL(), known); // changed in place
    QCOMPARE(known->markupString(),
             QStringLiteral("<a href=\"http://known.example/\" title=\"Known\" target=\"_self\" "
                            "rel=\"me\"></a>"));
    QCOMPARE(panel->urlField()->text(), QStringLiteral("http://known.example/"));
    QCOMPARE(panel->targetBox()->currentIndex(), 3);
    tool.makeActiveWithURL({&draft, {}}, {{"title", "no address"}});
    QVERIFY(!panel->selectedURL());
    QCOMPARE(panel->urlField()->text(), QString());
    panel->close();
}

void tst_RVURLTool::fieldCompletesFromTheHistory()
{
    RVURLTool tool(m_path);
    tool.setUrlArray({RVURL::create(QStringLiteral("https://www.example.com/")),
                      RVURL::create(QStringLiteral("http://www.exact.org/"))});
    QObject draft;
    QGuiApplication::clipboard()->clear();
    tool.activate({&draft, {}}, QStringLiteral("t"));
    URLToolPanel* panel = tool.panel();
    panel->activateURLField();
    QTest::keyClicks(panel->urlField(), QStringLiteral("www.exa"));
    QCompleter* completer = panel->completer();
    QTRY_VERIFY(completer->popup()->isVisible());
    QCOMPARE(completer->popup()->model()->rowCount(), 2);
    QVERIFY(!completer->popup()->currentIndex().isValid());
    QTest::keyClicks(panel->urlField(), QStringLiteral("m"));
    QCOMPARE(completer->popup()->model()->rowCount(), 1);
    QCOMPARE(completer->popup()->currentIndex().row(), 0);
    // A new address typed in the meantime is offered at once.
    tool.findOrAdd(QStringLiteral("www.examine.net"), true);
    panel->urlField()->clear();
    QTest::keyClicks(panel->urlField(), QStringLiteral("www.exami"));
    QCOMPARE(completer->popup()->model()->rowCount(), 1);
    QCOMPARE(completer->popup()->model()->index(0, 0).data().toString(),
             QStringLiteral("http://www.examine.net"));
    panel->close();
}

void tst_RVURLTool::historyDoubleClickSelects()
{
    RVURLTool tool(m_path);
    tool.setUrlArray({RVURL::create(QStringLiteral("http://one.example/")),
                      RVURL::create(QStringLiteral("http://two.example/"))});
    QObject draft;
    tool.activate({&draft, {}}, QStringLiteral("t"));
    URLToolPanel* panel = tool.panel();
    panel->showHistory();
    QVERIFY(panel->historyWindow()->isVisible());
    panel->insertURLFromHistory(1);
    QCOMPARE(panel->selectedURL()->href(), QStringLiteral("http://two.example/"));
    QCOMPARE(panel->urlField()->text(), QStringLiteral("http://two.example/"));
    QVERIFY(!panel->historyWindow()->isVisible());
    panel->close();
}

// The panel opens over the draft it serves, and closing only hides it.
void tst_RVURLTool::hiddenNeverClosedAndOpensOverTheDraft()
{
    QWidget draftWindow;
    draftWindow.setGeometry(300, 200, 500, 400);
    draftWindow.show();
    draftWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&draftWindow));
    RVURLTool tool(m_path);
    QObject draft;
    tool.activate({&draft, {}}, QStringLiteral("t"));
    QPointer<URLToolPanel> panel = tool.panel();
    QVERIFY(panel->isVisible());
    QTRY_COMPARE(panel->frameGeometry().center(), draftWindow.frameGeometry().center());
    QCOMPARE(panel->windowHandle()->transientParent(), draftWindow.windowHandle());
    QVERIFY(!panel->close()); // refused: hidden instead
    QVERIFY(panel);
    QVERIFY(!panel->isVisible());
}

void tst_RVURLTool::hidesWhenTheFocusLeaves()
{
    RVURLTool tool(m_path);
    QObject draft;
    tool.activate({&draft, {}}, QStringLiteral("t"));
    URLToolPanel* panel = tool.panel();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    // Its own history list keeps it.
    panel->showHistory();
    QVERIFY(QTest::qWaitForWindowActive(panel->historyWindow()));
    QTest::qWait(20);
    QVERIFY(panel->isVisible());
    panel->historyWindow()->close();
    panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(!panel->isVisible());
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(ChildPath)) {
        QCoreApplication app(argc, argv);
        return childEditsUntilKilled(qEnvironmentVariable(ChildPath));
    }
    QApplication app(argc, argv);
    tst_RVURLTool test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rvurltool.moc"
