#include "AccountArrayController.h"
#include "AccountList.h"
#include "ActivityList.h"
#include "Attachment.h"
#include "AttachmentController.h"
#include "AttachmentUploads.h"
#include "BlogController.h"
#include "DraftActions.h"
#include "DraftPeerTesting.h"
#include "DraftWindowLayout.h"
#include "DropFixtures.h"
#include "RVDraftWindow.h"
#include "RichDraftTesting.h"
#include "RichDrops.h"
#include "RichEditorPane.h"
#include "RichStyleBar.h"
#include "TKWebView.h"
#include "UploadRoad.h"

#include <QAction>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineScript>

using namespace plumet::test;

// The main road, whole: a new draft opened with the main window's New Draft,
// written in the rich editor, Publish, the warnings answered, the window
// gone, and the post on WordPress exactly as the rich editor's serializer
// wrote it.
class tst_DraftPublishPeer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void writeInTheRichEditorAndPublish();
    void dropAPngAndAJpegAndPublish();

private:
    DraftPeerWorld m_peer;
};

void tst_DraftPublishPeer::initTestCase()
{
    QString problem;
    QVERIFY2(m_peer.start(this, &problem), qPrintable(problem));
    useRealRichEditors();
}

void tst_DraftPublishPeer::cleanupTestCase()
{
    m_peer.stop();
}

void tst_DraftPublishPeer::writeInTheRichEditorAndPublish()
{
    UserDefaults::sharedInstance().setValue(QStringLiteral("usesHTMLEditor"), 0);
    const BlogSetup setup = m_peer.blog();
    setup.blog->setOption(QStringLiteral("warnOnTitle"), true);
    setup.blog->setOption(QStringLiteral("warnOnCategories"), true);

    // The program's New Draft: the main window's command, the blog selected.
    DraftController& drafts = DraftController::sharedInstance();
    AccountList accounts;
    accounts.insertAccount(setup.account, -1);
    BlogController window(accounts);
    auto closeWindow = qScopeGuard([&] { window.cleanUp(); });
    window.start();
    window.outline()->select(setup.blog.get());
    QAction* newDraft = window.action(QStringLiteral("new"));
    QVERIFY(newDraft && newDraft->isEnabled());
    newDraft->trigger();
    QCOMPARE(drafts.listOfDrafts().size(), 1);
    Draft* draft = drafts.listOfDrafts().first();
    const EntryPtr entry = draft->entry();
    QVERIFY(entry && entry->isNew());
    QVERIFY(setup.blog->entries().contains(entry));
    QVERIFY(entry->title().startsWith(QStringLiteral("Untitled ")));
    QCOMPARE(draft->mode(), int(Draft::RichMode));
    draft->window()->resize(820, 640);
    QVERIFY(QTest::qWaitForWindowExposed(draft->window()));
    TKWebView* rich = richView(draft);
    QVERIFY(rich);
    QVERIFY(QTest::qWaitFor([&] { return rich->contentPage()->isReady(); }, PageTimeout));

    draft->layout().titleField()->setFocus();
    draft->layout().titleField()->selectAll();
    QTest::keyClicks(draft->layout().titleField(), QStringLiteral("A walk by the river"));

    // The caret at the end of the (empty) post.
    QVERIFY(focusInPage(rich,
                        QStringLiteral("(function(){var d=document.getElementById('plumetcontent');"
                                       "d.focus();"
                                       "var r=document.createRange();r.selectNodeContents(d);"
                                       "r.collapse(false);getSelection().removeAllRanges();"
                                       "getSelection().addRange(r);return true;})()")));
    QWidget* keys = rich->focusProxy();
    QTest::keyClicks(keys, QStringLiteral("We didn't walk far."));
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.includes('far.')")));
    QTest::keyClick(keys, Qt::Key_Return);
    QTest::keyClicks(keys, QStringLiteral("The water was "));
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.includes('was')")));
    rich->styleBar()->button(EditorFormat::Bold)->click();
    QVERIFY(waitFor(rich, QStringLiteral("document.queryCommandState('bold')")));
    QTest::keyClicks(keys, QStringLiteral("high"));
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.endsWith('high')")));
    rich->styleBar()->button(EditorFormat::Bold)->click();
    QVERIFY(waitFor(rich, QStringLiteral("!document.queryCommandState('bold')")));
    QTest::keyClicks(keys, QStringLiteral(" that day."));
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.endsWith('day.')")));

    // What the serializer makes of it is what must arrive.
    std::optional<QString> written;
    rich->commitContent([&](const QString& text) { written = text; });
    QTRY_VERIFY_WITH_TIMEOUT(written.has_value(), PageTimeout);
    // Return made a second paragraph (not a line break or a division), the
    // bold words are strong, the apostrophe stays a plain character.
    QCOMPARE(*written, QStringLiteral("<p>We didn't walk far.</p>\n"
                                      "<p>The water was <strong>high</strong> that day.</p>\n"));

    PublishWatch watch(*m_peer.road);
    draft->actions().publishAction()->trigger();
    // No category: the blog warns, and the user goes on.
    QTRY_VERIFY_WITH_TIMEOUT(draft->sheet(), PageTimeout);
    QVERIFY(plainText(draft->sheet()->text()).contains(QStringLiteral("tags or categories")));
    QVERIFY(clickButton(draft->sheet(), QStringLiteral("Continue publish")));
    QVERIFY(!drafts.draftForEntry(entry.get()));
    QTRY_VERIFY_WITH_TIMEOUT(watch.outcome().ended, PageTimeout);
    QVERIFY2(watch.outcome().state == Job::State::Finished, qPrintable(watch.outcome().message));
    // Every byte is the serializer's, its final line break included.
    const QString expected = *written;
    QCOMPARE(entry->body(), expected);

    // Read back through XML-RPC, as any client would.
    QString problem;
    const QVariantMap post = m_peer.serverPost(entry->uniqueID(), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(post.value(QStringLiteral("title")).toString(), QStringLiteral("A walk by the river"));
    QCOMPARE(post.value(QStringLiteral("description")).toString(), expected);
}

// Pictures dropped from the file manager into the rich editor go up with the
// post: the body on the server names their addresses, never their keys.
void tst_DraftPublishPeer::dropAPngAndAJpegAndPublish()
{
    UserDefaults::sharedInstance().setValue(QStringLiteral("usesHTMLEditor"), 0);
    UserDefaults::sharedInstance().setValue(QStringLiteral("attachment_sheet_on_add"), false);
    const BlogSetup setup = m_peer.blog();
    AccountList accounts;
    accounts.insertAccount(setup.account, -1);
    QTemporaryDir folder;
    AttachmentController library(folder.filePath(QStringLiteral("attachments.plist")));
    library.loadAttachments();
    library.finishLoading();
    AttachmentLibrary::setSharedInstance(&library);
    ActivityList list;
    UploadRoad uploads(list);
    uploads.setAccountList(&accounts);
    AttachmentUploads::setSharedInstance(&uploads);
    const auto restore = qScopeGuard([] {
        AttachmentUploads::setSharedInstance(nullptr);
        AttachmentLibrary::setSharedInstance(nullptr);
    });

    DropFixtures files(folder.path());
    const QString png =
        files.magickPicture(QStringLiteral("Harbour.png"), QStringLiteral("320x200"));
    const QString jpeg =
        files.magickPicture(QStringLiteral("Boats.jpg"), QStringLiteral("640x480"));
    QVERIFY(!png.isEmpty() && !jpeg.isEmpty());

    const EntryPtr entry = DraftWorld::addNewEntry(*setup.blog, QStringLiteral("At the harbour"));
    entry->setEditMode(Draft::RichMode);
    Draft* draft = DraftController::sharedInstance().openDraft(entry);
    QVERIFY(draft);
    draft->window()->resize(820, 640);
    draft->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(draft->window()));
    TKWebView* rich = richView(draft);
    QVERIFY(rich);
    QVERIFY(QTest::qWaitFor([&] { return rich->contentPage()->isReady(); }, PageTimeout));

    // The file manager's drag, dropped into the post.
    std::unique_ptr<QMimeData> data(DropFixtures::filesData({png, jpeg}));
    const QPoint point(60, 20);
    QDragEnterEvent enter(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rich->focusProxy(), &enter);
    QDropEvent dropped(QPointF(point), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rich->focusProxy(), &dropped);
    QTRY_COMPARE_WITH_TIMEOUT(entry->attachments().value_or(QStringList()).size(), 2, PageTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(rich->drops()->pendingImports(), 0, PageTimeout);
    const QStringList keys = entry->attachments().value();
    QVERIFY(waitFor(rich, QStringLiteral("plumet.editorMediaState().shown === 2")));

    PublishWatch watch(*m_peer.road);
    draft->actions().publishAction()->trigger();
    // No category: the blog warns, and the user goes on.
    QTRY_VERIFY_WITH_TIMEOUT(draft->sheet(), PageTimeout);
    QVERIFY(clickButton(draft->sheet(), QStringLiteral("Continue publish")));
    QTRY_VERIFY_WITH_TIMEOUT(watch.outcome().ended, PageTimeout);
    QVERIFY2(watch.outcome().state == Job::State::Finished, qPrintable(watch.outcome().message));

    QString problem;
    const QVariantMap post = m_peer.serverPost(entry->uniqueID(), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString body = post.value(QStringLiteral("description")).toString();
    for (const QString& key : keys) {
        const AttachmentPtr attachment = library.attachmentForKey(key);
        QVERIFY(attachment);
        QVERIFY2(!attachment->uploadPath().isEmpty(), qPrintable(attachment->fileName()));
        QVERIFY2(body.contains(attachment->uploadPath()), qPrintable(body));
        QVERIFY2(!body.contains(key), qPrintable(body));
    }
    QVERIFY(body.contains(QStringLiteral("Harbour")));
    QVERIFY(body.contains(QStringLiteral("Boats")));
}

int main(int argc, char** argv)
{
    plumet::test::ensurePrivateSessionBus(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_DraftPublishPeer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_draftpublishpeer.moc"
