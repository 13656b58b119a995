#include "Account.h"
#include "ActivityList.h"
#include "Blog.h"
#include "BlogRoads.h"
#include "Draft.h"
#include "DraftActions.h"
#include "DraftController.h"
#include "DraftExtensions.h"
#include "DraftTesting.h"
#include "Entry.h"
#include "EntryFile.h"
#include "PublishHandOver.h"
#include "PublishTesting.h"
#include "RVDraftWindow.h"
#include "RichDraftTesting.h"
#include "StringExtensions.h"
#include "TestSecretService.h"
#include "UserDefaults.h"
#include "WordPressServer.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

using namespace plumet::test;

// A post the user opens and leaves as it is stays what the server holds:
// retrieved from WordPress, opened in a draft, saved and published again
// without a key typed, its post_content is the same bytes as before (read
// inside WordPress, not through a client), its entry is not marked changed,
// and its file is not written again.
class tst_UntouchedPostPeer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void openedSavedAndRepublishedUntouched_data();
    void openedSavedAndRepublishedUntouched();

private:
    // The post's content as WordPress stores it, every byte; null when PHP fails.
    QByteArray storedContent(const QString& postID);
    QString php(const QString& code);

    TestKeyring m_keyring;
    WordPressServer* m_wordpress = nullptr;
    ActivityList* m_list = nullptr;
    BlogRoads* m_roads = nullptr;
};

QString tst_UntouchedPostPeer::php(const QString& code)
{
    QString output;
    if (!m_wordpress->runInWordPress(code, &output))
        qWarning("%s", qPrintable(m_wordpress->problem()));
    return output.trimmed();
}

QByteArray tst_UntouchedPostPeer::storedContent(const QString& postID)
{
    // Base64, so that nothing on the way trims or converts it.
    const QString encoded =
        php(QStringLiteral("echo base64_encode(get_post_field('post_content', %1, 'raw'));")
                .arg(postID));
    return QByteArray::fromBase64(encoded.toLatin1());
}

void tst_UntouchedPostPeer::initTestCase()
{
    QString problem;
    QVERIFY2(m_keyring.start(&problem), qPrintable(problem));
    loadDrivers();
    m_wordpress = new WordPressServer(this);
    QVERIFY2(m_wordpress->start(), qPrintable(m_wordpress->problem()));
    m_list = new ActivityList(this);
    m_list->setRetryInterval(20);
    m_roads = new BlogRoads(*m_list, this);
    ServerRoads::setSharedInstance(m_roads);
    DraftExtensions::sharedInstance().publish = PublishHandOver::publish;
    useRealRichEditors();
    UserDefaults::sharedInstance().setValue(QStringLiteral("num_entries"), 50);
}

void tst_UntouchedPostPeer::cleanupTestCase()
{
    DraftController::cleanUp();
    letDraftsGo();
    DraftExtensions::sharedInstance() = DraftExtensions();
    ServerRoads::setSharedInstance(nullptr);
}

void tst_UntouchedPostPeer::openedSavedAndRepublishedUntouched_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("mode");
    // WordPress hands a post out split at its "more" mark, each half as it
    // stands, and joins the halves it gets back with a bare mark.
    const QString more =
        QStringLiteral("<p>Watch this:</p>\n<iframe src=\"https://video.test/embed/1\"></iframe>"
                       "\n\n<!--more-->\n\n<div class=\"rest\">\n<p>The rest.</p>\n</div>");
    // The block editor's "more" block: the mark with its block comments on
    // lines of their own, blank lines between the blocks.
    const QString blocks =
        QStringLiteral("<!-- wp:paragraph -->\n<p>First.</p>\n<!-- /wp:paragraph -->\n\n"
                       "<!-- wp:more -->\n<!--more-->\n<!-- /wp:more -->\n\n"
                       "<!-- wp:paragraph -->\n<p>Second.</p>\n<!-- /wp:paragraph -->");
    const QString finalLineEnd = QStringLiteral("<p>One.</p>\n<p>Two.</p>\n");
    for (const auto& [name, mode] :
         {std::pair{"rich", int(Draft::RichMode)}, std::pair{"source", int(Draft::SourceMode)}}) {
        QTest::addRow("more mark with blank lines, %s", name) << more << mode;
        QTest::addRow("block editor more block, %s", name) << blocks << mode;
        QTest::addRow("final line end, %s", name) << finalLineEnd << mode;
    }
}

void tst_UntouchedPostPeer::openedSavedAndRepublishedUntouched()
{
    QFETCH(QString, content);
    QFETCH(int, mode);
    UserDefaults::sharedInstance().setValue(QStringLiteral("usesHTMLEditor"), mode);

    const QString postID = php(QStringLiteral("echo wp_insert_post(wp_slash(['post_title' => "
                                              "'Untouched', 'post_content' => base64_decode('%1'),"
                                              " 'post_status' => 'publish']));")
                                   .arg(QString::fromLatin1(content.toUtf8().toBase64())));
    QVERIFY2(postID.toInt() > 0, qPrintable(postID + m_wordpress->logs()));
    const QByteArray before = storedContent(postID);
    QCOMPARE(QString::fromUtf8(before), content);

    const BlogSetup setup =
        makeBlog(QStringLiteral("Wordpress"), m_wordpress->xmlrpcUrl(), m_wordpress->username(),
                 m_wordpress->password(), QStringLiteral("1"));
    QVERIFY(setup.blog->retrieveEntries());
    QTRY_VERIFY_WITH_TIMEOUT(setup.blog->entryWithID(postID) && !setup.account->isCritical(),
                             120000);
    const EntryPtr entry = setup.blog->entryWithID(postID);
    QCOMPARE(entry->flag(), 0);
    // Written as the autosave writes a blog's entries.
    QString error;
    QVERIFY2(setup.blog->save(&error) && setup.blog->flush(&error), qPrintable(error));
    const QString file = setup.account->accountDirectory() + QLatin1Char('/') +
                         rv::MD5(setup.blog->uniqueID()) + QLatin1Char('/') +
                         EntryFile::fileName(*entry);
    QFile stored(file);
    QVERIFY2(stored.open(QIODevice::ReadOnly), qPrintable(file));
    const QByteArray fileBytes = stored.readAll();
    stored.close();
    const QDateTime written = QFileInfo(file).fileTime(QFileDevice::FileModificationTime);

    DraftController& drafts = DraftController::sharedInstance();
    Draft* draft = drafts.openDraft(entry);
    QVERIFY(draft);
    // Closed before the blog goes, whatever the end of the test.
    const auto closeDraft = qScopeGuard([&] {
        if (Draft* still = drafts.draftForEntry(entry.get()))
            drafts.close(still);
        letDraftsGo();
    });
    QCOMPARE(draft->mode(), mode);
    draft->window()->resize(820, 640);
    QVERIFY(QTest::qWaitForWindowExposed(draft->window()));
    if (mode == Draft::RichMode) {
        TKWebView* rich = richView(draft);
        QVERIFY(rich);
        QVERIFY(QTest::qWaitFor([&] { return rich->contentPage()->isReady(); }, PageTimeout));
    }

    // Save (the File menu's, Ctrl+S) without a key typed.
    QAction* save = nullptr;
    for (QAction* action : draft->window()->findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(QKeySequence::Save))
            save = action;
    QVERIFY(save);
    save->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!draft->committer().busy(), PageTimeout);
    QCOMPARE(entry->flag(), 0);
    QVERIFY(!draft->window()->isWindowModified());
    QVERIFY(!draft->needsSave());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), fileBytes);
    stored.close();
    QCOMPARE(QFileInfo(file).fileTime(QFileDevice::FileModificationTime), written);

    // Published again, as it stands.
    PublishWatch watch(m_roads->publishing());
    const QPointer<Draft> publishing(draft);
    draft->actions().publishAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(watch.outcome().ended || (publishing && publishing->sheet()),
                             PageTimeout);
    // The blog's warnings, if any, are answered as the user goes on.
    if (!watch.outcome().ended && publishing && publishing->sheet())
        QVERIFY2(clickButton(publishing->sheet(), QStringLiteral("Continue publish")),
                 qPrintable(plainText(publishing->sheet()->text())));
    QTRY_VERIFY_WITH_TIMEOUT(watch.outcome().ended, 120000);
    QVERIFY2(watch.outcome().state == Job::State::Finished, qPrintable(watch.outcome().message));
    QVERIFY(watch.outcome().edit);
    QCOMPARE(storedContent(postID), before);
    QCOMPARE(entry->flag(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!setup.account->isCritical(), 60000);
}

int main(int argc, char** argv)
{
    plumet::test::ensurePrivateSessionBus(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_UntouchedPostPeer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_untouchedpostpeer.moc"
