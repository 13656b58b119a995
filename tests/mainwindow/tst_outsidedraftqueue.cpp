#include "Account.h"
#include "AccountList.h"
#include "Blog.h"
#include "BlogChooser.h"
#include "BlogController.h"
#include "DarkPalette.h"
#include "DraftRegistry.h"
#include "Entry.h"
#include "OutsideDraftQueue.h"
#include "Ping.h"
#include "RecordingDrafts.h"
#include "ScreenshotSaver.h"
#include "Template.h"
#include "UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace plumet::test;

namespace {

QString blogThis(const QString& title, const QString& trackback = {})
{
    QString url = QStringLiteral("plumet3:?t=%1&u=https%3A%2F%2Fpage.example%2F&s=words")
                      .arg(QString::fromUtf8(QUrl::toPercentEncoding(title)));
    if (!trackback.isEmpty())
        url += QStringLiteral("&p=") + QString::fromUtf8(QUrl::toPercentEncoding(trackback));
    return url;
}

QStringList titles(const QList<Entry*>& entries)
{
    QStringList list;
    for (Entry* entry : entries)
        list << entry->title();
    return list;
}

bool hasPing(const Entry* entry, const QString& address)
{
    const PingList pings = entry->pingUris();
    return std::any_of(pings.cbegin(), pings.cend(),
                       [&](const PingPtr& ping) { return ping && ping->address() == address; });
}

} // namespace

class tst_OutsideDraftQueue : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void twoRequestsAreAskedOneAfterTheOther();
    void cancelDropsOnlyThatOne();
    void digitKeyChoosesAtOnce();
    void withoutABlogRequestsWaitForOne();
    void anAccountsBlogsArrivingLaterCount();
    void requestsWaitForTheDraftWindows();
    void trackbackIsSentOnlyWhileTicked_data();
    void trackbackIsSentOnlyWhileTicked();
    void textsAndItemsShareTheLine();
    void tooLargeIsSaidOnce();
    void screenshots();

private:
    std::shared_ptr<Account> addAccount(const QString& title, int blogs);
    void make();
    BlogChooser* waitForChooser();

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AccountList> m_list;
    std::unique_ptr<RecordingDrafts> m_drafts;
    std::unique_ptr<BlogController> m_window;
};

std::shared_ptr<Account> tst_OutsideDraftQueue::addAccount(const QString& title, int blogs)
{
    auto account = Account::create();
    account->setTitle(title);
    account->setUrl(QStringLiteral("http://example.org/xmlrpc.php"));
    for (int i = 0; i < blogs; ++i) {
        auto blog = std::make_shared<Blog>();
        blog->setUniqueID(QString::number(i + 1));
        blog->setTitle(QStringLiteral("%1 blog %2").arg(title).arg(i + 1));
        account->addBlog(blog);
    }
    m_list->insertAccount(account, -1);
    return account;
}

void tst_OutsideDraftQueue::init()
{
    static int n = 0;
    m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("%1.conf").arg(++n)));
    m_list = std::make_unique<AccountList>();
    m_drafts = std::make_unique<RecordingDrafts>();
    DraftRegistry::setSharedInstance(m_drafts.get());
}

void tst_OutsideDraftQueue::make()
{
    m_window = std::make_unique<BlogController>(*m_list, nullptr, m_defaults.get());
    m_window->resize(700, 480);
    m_window->start();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_OutsideDraftQueue::cleanup()
{
    m_window.reset();
    DraftRegistry::setSharedInstance(nullptr);
    m_list.reset();
}

BlogChooser* tst_OutsideDraftQueue::waitForChooser()
{
    if (!QTest::qWaitFor([this] { return m_window->blogChooser() != nullptr; }))
        return nullptr;
    return m_window->blogChooser();
}

void tst_OutsideDraftQueue::twoRequestsAreAskedOneAfterTheOther()
{
    auto account = addAccount(QStringLiteral("Home"), 2);
    make();
    m_window->newDraftWithUrl(blogThis(QStringLiteral("First page")));
    BlogChooser* first = waitForChooser();
    QVERIFY(first);
    QVERIFY(first->waitingLabel()->isHidden());
    // The second click comes while the first chooser asks: it waits its turn.
    m_window->newDraftWithUrl(blogThis(QStringLiteral("Second page")));
    QCOMPARE(m_window->blogChooser(), first);
    QVERIFY(first->waitingLabel()->isVisible());
    QCOMPARE(first->waitingLabel()->text(), QStringLiteral("1 more waiting"));
    QCOMPARE(m_window->outsideDrafts()->size(), 2);

    first->menu()->setCurrentIndex(1);
    first->accept();
    QCOMPARE(titles(m_drafts->opened), QStringList{QStringLiteral("First page")});
    QCOMPARE(static_cast<EntryOwner*>(m_drafts->opened.first()->parentBlog()),
             static_cast<EntryOwner*>(account->blogs()[1].get()));
    QVERIFY(m_drafts->opened.first()->isNew());

    // The next one asks once the first is gone (a new sheet may well be
    // made where the first one was: its address tells nothing).
    const QPointer<BlogChooser> firstAlive(first);
    BlogChooser* second = nullptr;
    QTRY_VERIFY(!firstAlive && (second = m_window->blogChooser()));
    QVERIFY(second->waitingLabel()->isHidden());
    second->accept();
    QCOMPARE(titles(m_drafts->opened),
             QStringList({QStringLiteral("First page"), QStringLiteral("Second page")}));
    QCOMPARE(m_window->outsideDrafts()->size(), 0);
}

void tst_OutsideDraftQueue::cancelDropsOnlyThatOne()
{
    addAccount(QStringLiteral("Home"), 1);
    make();
    for (const char* title : {"One", "Two", "Three"})
        m_window->newDraftWithUrl(blogThis(QString::fromLatin1(title)));
    BlogChooser* chooser = waitForChooser();
    QCOMPARE(chooser->waitingLabel()->text(), QStringLiteral("2 more waiting"));
    const QPointer<BlogChooser> rejected(chooser);
    chooser->reject();
    QTRY_VERIFY(!rejected && m_window->blogChooser());
    QCOMPARE(m_window->blogChooser()->waitingLabel()->text(), QStringLiteral("1 more waiting"));
    m_window->blogChooser()->accept();
    QTRY_VERIFY(m_window->blogChooser());
    m_window->blogChooser()->accept();
    QCOMPARE(titles(m_drafts->opened),
             QStringList({QStringLiteral("Two"), QStringLiteral("Three")}));
}

void tst_OutsideDraftQueue::digitKeyChoosesAtOnce()
{
    auto first = addAccount(QStringLiteral("First"), 2);
    auto second = addAccount(QStringLiteral("Second"), 2);
    make();
    m_window->newDraftWithUrl(blogThis(QStringLiteral("Keyed")));
    BlogChooser* chooser = waitForChooser();
    QVERIFY(chooser);
    QVERIFY(QTest::qWaitForWindowActive(chooser));
    QTest::keyClick(chooser->menu(), Qt::Key_3);
    QCOMPARE(m_drafts->opened.size(), 1);
    QCOMPARE(static_cast<EntryOwner*>(m_drafts->opened.first()->parentBlog()),
             static_cast<EntryOwner*>(second->blogs()[0].get()));
    QTRY_VERIFY(!m_window->blogChooser());
}

void tst_OutsideDraftQueue::withoutABlogRequestsWaitForOne()
{
    make();
    m_window->newDraftWithUrl(blogThis(QStringLiteral("Early")));
    m_window->newDraftWithUrl(blogThis(QStringLiteral("Earlier still")));
    QMessageBox* notice = m_window->outsideDrafts()->noBlogNotice();
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("There is no blog to post to yet. Add an account, and "
                                            "the post will wait for it."));
    QVERIFY(!m_window->blogChooser());
    QCOMPARE(m_window->outsideDrafts()->size(), 2);
    saveScreenshot(notice, QStringLiteral("outside-draft-no-blog"));

    // An account with its blog arrives: the notice goes, the chooser asks.
    addAccount(QStringLiteral("New"), 1);
    BlogChooser* chooser = waitForChooser();
    QVERIFY(chooser);
    QTRY_VERIFY(!m_window->outsideDrafts()->noBlogNotice());
    QCOMPARE(chooser->waitingLabel()->text(), QStringLiteral("1 more waiting"));
    chooser->accept();
    QTRY_VERIFY(m_window->blogChooser());
    m_window->blogChooser()->accept();
    QCOMPARE(titles(m_drafts->opened),
             QStringList({QStringLiteral("Early"), QStringLiteral("Earlier still")}));
}

void tst_OutsideDraftQueue::anAccountsBlogsArrivingLaterCount()
{
    auto account = addAccount(QStringLiteral("Empty"), 0);
    make();
    m_window->newDraftWithUrl(blogThis(QStringLiteral("Patient")));
    QVERIFY(m_window->outsideDrafts()->noBlogNotice());
    // The notice is said once per wait, however many come.
    QMessageBox* notice = m_window->outsideDrafts()->noBlogNotice();
    notice->close();
    m_window->newDraftWithUrl(blogThis(QStringLiteral("Patient too")));
    QTRY_VERIFY(!m_window->outsideDrafts()->noBlogNotice());
    // The account's refresh finds its blog.
    auto blog = std::make_shared<Blog>();
    blog->setUniqueID(QStringLiteral("7"));
    blog->setTitle(QStringLiteral("Found"));
    account->addBlog(blog);
    BlogChooser* chooser = waitForChooser();
    QVERIFY(chooser);
    chooser->accept();
    QCOMPARE(static_cast<EntryOwner*>(m_drafts->opened.first()->parentBlog()),
             static_cast<EntryOwner*>(blog.get()));
}

void tst_OutsideDraftQueue::requestsWaitForTheDraftWindows()
{
    DraftRegistry::setSharedInstance(nullptr);
    addAccount(QStringLiteral("Home"), 1);
    make();
    m_window->newDraftWithUrl(blogThis(QStringLiteral("Before the drafts")));
    QVERIFY(!m_window->blogChooser());
    DraftRegistry::setSharedInstance(m_drafts.get());
    m_window->outsideDrafts()->askNext();
    BlogChooser* chooser = waitForChooser();
    QVERIFY(chooser);
    chooser->accept();
    QCOMPARE(titles(m_drafts->opened), QStringList{QStringLiteral("Before the drafts")});
}

void tst_OutsideDraftQueue::trackbackIsSentOnlyWhileTicked_data()
{
    QTest::addColumn<QString>("trackback");
    QTest::addColumn<bool>("untick");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("sent");
    const QString address = QStringLiteral("http://tb.example/trackback/42");
    QTest::newRow("ticked") << address << false << true << true;
    QTest::newRow("unticked") << address << true << true << false;
    QTest::newRow("none asked") << QString() << false << false << false;
    // Not a web address: never offered, never sent.
    QTest::newRow("not web") << QStringLiteral("javascript:alert(1)") << false << false << false;
}

void tst_OutsideDraftQueue::trackbackIsSentOnlyWhileTicked()
{
    QFETCH(QString, trackback);
    QFETCH(bool, untick);
    QFETCH(bool, shown);
    QFETCH(bool, sent);
    addAccount(QStringLiteral("Home"), 1);
    make();
    m_window->newDraftWithUrl(blogThis(QStringLiteral("Pinged"), trackback));
    BlogChooser* chooser = waitForChooser();
    QVERIFY(chooser);
    QCOMPARE(chooser->trackbackBox()->isVisible(), shown);
    if (shown) {
        QVERIFY(chooser->trackbackBox()->isChecked());
        QVERIFY(chooser->trackbackBox()->text().startsWith(QStringLiteral("Send a trackback to ")));
        QCOMPARE(chooser->trackbackBox()->toolTip(), trackback);
    }
    if (untick)
        chooser->trackbackBox()->click();
    chooser->accept();
    QCOMPARE(m_drafts->opened.size(), 1);
    const PingList pings = m_drafts->opened.first()->pingUris();
    const bool anyPing = std::any_of(pings.cbegin(), pings.cend(), [](const PingPtr& ping) {
        return ping && !ping->address().isEmpty();
    });
    QCOMPARE(anyPing, sent);
    if (sent)
        QVERIFY(hasPing(m_drafts->opened.first(), trackback));
}

void tst_OutsideDraftQueue::textsAndItemsShareTheLine()
{
    addAccount(QStringLiteral("Home"), 1);
    make();
    m_window->newDraftWithItem({{QStringLiteral("title"), QStringLiteral("From the reader")}});
    QMimeData text;
    text.setText(QStringLiteral("sent <text>"));
    m_window->newDraftWithPasteboard(&text);
    m_window->newDraftWithUrl(blogThis(QStringLiteral("From the browser")));
    // Nothing usable asks nothing.
    m_window->newDraftWithItem({{QStringLiteral("sourceName"), QStringLiteral("only a name")}});
    QCOMPARE(m_window->outsideDrafts()->size(), 3);
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY(m_window->blogChooser());
        m_window->blogChooser()->accept();
        QCOMPARE(m_drafts->opened.size(), i + 1);
    }
    QCOMPARE(m_drafts->opened[0]->title(), QStringLiteral("From the reader"));
    QVERIFY(m_drafts->opened[1]->title().startsWith(QStringLiteral("Untitled ")));
    QVERIFY(m_drafts->opened[1]->body().contains(QStringLiteral("sent &lt;text&gt;")));
    QCOMPARE(m_drafts->opened[2]->title(), QStringLiteral("From the browser"));
}

void tst_OutsideDraftQueue::tooLargeIsSaidOnce()
{
    make();
    m_window->refuseTooLargeDraft();
    m_window->refuseTooLargeDraft();
    const auto notices = m_window->findChildren<QMessageBox*>(QStringLiteral("tooLargeNotice"));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first()->text(),
             QStringLiteral("The text sent to plumet is too large; nothing was made."));
    QVERIFY(notices.first()->isVisible());
    QVERIFY(!m_window->blogChooser());
}

void tst_OutsideDraftQueue::screenshots()
{
    addAccount(QStringLiteral("Home"), 3);
    addAccount(QStringLiteral("Work"), 1);
    make();
    m_window->newDraftWithUrl(
        blogThis(QStringLiteral("A page"), QStringLiteral("https://blog.example/2024/05/a-post/"
                                                          "trackback/")));
    m_window->newDraftWithUrl(blogThis(QStringLiteral("Another page")));
    BlogChooser* chooser = waitForChooser();
    QVERIFY(chooser);
    QVERIFY(QTest::qWaitForWindowExposed(chooser));
    saveScreenshot(chooser, QStringLiteral("outside-draft-chooser"));
    {
        DarkPaletteScope dark;
        chooser->setPalette(darkPalette());
        saveScreenshot(chooser, QStringLiteral("outside-draft-chooser-dark"));
        PLUMET_VERIFY_READABLE(chooser);
    }
    const QPointer<BlogChooser> rejected(chooser);
    chooser->reject();
    QTRY_VERIFY(!rejected && m_window->blogChooser());
    m_window->blogChooser()->reject();
}

QTEST_MAIN(tst_OutsideDraftQueue)
#include "tst_outsidedraftqueue.moc"
