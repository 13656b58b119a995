#include "AddonManager.h"
#include "AttachmentLibrary.h"
#include "DraftActions.h"
#include "DraftAddonHandler.h"
#include "DraftTesting.h"
#include "DraftWindowLayout.h"
#include "ImageAttachment.h"
#include "LargePost.h"
#include "MovieAttachment.h"
#include "PLUMETAddonObject.h"
#include "PLUMETAddonProtocol.h"
#include "RVDraftWindow.h"
#include "RVTextView.h"
#include "RVURLTool.h"
#include "RichDraftTesting.h"
#include "TKWebView.h"
#include "URLToolPanel.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QWebEngineScript>

using namespace plumet::test;

namespace {

// A menu add-on that hands its text back in capitals at once.
class ShoutAddon : public QObject, public PLUMETAddonProtocol {
    Q_OBJECT
    Q_INTERFACES(PLUMETAddonProtocol)
public:
    QString addonKey() const override { return QStringLiteral("Shout"); }
    int role() const override { return MenuAddon; }
    QString addonDescription() const override { return {}; }
    QWidget* preferencesView() override { return nullptr; }
    void processNotification(int, const QVariant&) override {}
    QString toolbarIcon() const override { return {}; }
    QStringList subActions() const override { return {}; }
    bool requiresFullText() const override { return wholeText; }
    std::unique_ptr<PLUMETAddonObject>
    addonRequested(PLUMETAddonHost* draft, const QString& selection, const QString&) override
    {
        received << selection;
        draft->addonFinished(selection.toUpper());
        return nullptr;
    }

    bool wholeText = false;
    QStringList received;
};

// The keys of the attachments the posts below may hold, found in a library
// that knows a picture and a movie.
const QString ImageKey = QStringLiteral("PICTUREKEY0001");
const QString MovieKey = QStringLiteral("MOVIEKEY0002");

class TwoAttachments : public AttachmentLibrary {
public:
    TwoAttachments()
    {
        auto image = std::make_shared<ImageAttachment>();
        image->setUniqueID(ImageKey);
        // Not uploaded yet: the source view keeps them as their keys too.
        image->setCachedPath(QStringLiteral("/nowhere/a.png"));
        image->setUseScaling(false);
        m_image = image;
        auto movie = std::make_shared<MovieAttachment>();
        movie->setUniqueID(MovieKey);
        m_movie = movie;
    }
    bool isLoaded() const override { return true; }
    AttachmentPtr attachmentForKey(const QString& key) override
    {
        return key == ImageKey ? m_image : key == MovieKey ? m_movie : nullptr;
    }

private:
    AttachmentPtr m_image;
    AttachmentPtr m_movie;
};

} // namespace

// The draft window with the real rich editor: what the user writes there is
// what is saved, and switching to source and back changes no byte.
class tst_DraftRichEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writeSaveSwitchAndBack();
    void untouchedServerPostsKeepTheirBytes_data();
    void untouchedServerPostsKeepTheirBytes();
    void anUntouchedMegabytePostSavesNothing();
    void switchFromTheSourceViewLetsTheUserTypeOn();
    void aRendererThatDiesGetsItsLastTextBack();
    void addonsMenuActsOnTheRichEditor();
    void insertionsInTheContextMenu();
    void linkPanelByKeys_data();
    void linkPanelByKeys();

private:
    std::unique_ptr<DraftWorld> m_world;
};

void tst_DraftRichEditor::init()
{
    UserDefaults::sharedInstance().remove(QStringLiteral("shouldAutoSave"));
    m_world = std::make_unique<DraftWorld>();
    useRealRichEditors();
}

void tst_DraftRichEditor::cleanup()
{
    m_world.reset();
    // Let the closed drafts' renderers end before the next page starts: a page
    // started while its renderer is shutting down may never load.
    QTest::qWait(1000);
}

void tst_DraftRichEditor::writeSaveSwitchAndBack()
{
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(
        blog, "Post",
        "<blockquote><p>A quote.</p></blockquote><p>A first line with <a "
        "href=\"https://example.org/?a=1&amp;b=2\" title=\"Say &quot;hi&quot;\">a link</a> "
        "&amp; &lt;entities&gt;.</p>");
    entry->setEditMode(Draft::RichMode);
    Draft* draft = openDraftWindow(entry);
    QVERIFY(draft);
    TKWebView* rich = richView(draft);

    // The user clicks after the first line and writes on.
    QVERIFY(focusInPage(rich, caretAtTheEnd()));
    QWidget* keys = rich->focusProxy();
    QTest::keyClick(keys, Qt::Key_Return);
    QTest::keyClicks(keys, QStringLiteral("Then "));
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.includes('Then')")));
    rich->styleBar()->button(EditorFormat::Bold)->click();
    QVERIFY(waitFor(rich, QStringLiteral("document.queryCommandState('bold')")));
    QTRY_VERIFY_WITH_TIMEOUT(rich->styleBar()->isOn(EditorFormat::Bold), PageTimeout);
    QTest::keyClicks(keys, QStringLiteral("bold words"));
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.endsWith('words')")));
    rich->styleBar()->button(EditorFormat::Bold)->click();
    QVERIFY(waitFor(rich, QStringLiteral("!document.queryCommandState('bold')")));
    // The Format menu's italic toggles the style where the caret is.
    QVERIFY(draft->actions().italicAction()->isEnabled());
    QVERIFY(!draft->actions().closeTagAction()->isEnabled());
    draft->actions().italicAction()->trigger();
    QVERIFY(waitFor(rich, QStringLiteral("document.queryCommandState('italic')")));
    QTest::keyClicks(keys, QStringLiteral("slanted"));
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.endsWith('slanted')")));
    QTRY_VERIFY_WITH_TIMEOUT(rich->selectionState().italic, PageTimeout);
    draft->actions().italicAction()->trigger();
    QVERIFY(waitFor(rich, QStringLiteral("!document.queryCommandState('italic')")));
    QTest::keyClicks(keys, QStringLiteral(" and a list:"));
    QTest::keyClick(keys, Qt::Key_Return);
    QTest::keyClicks(keys, QStringLiteral("one"));
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.endsWith('one')")));
    rich->styleBar()->button(EditorFormat::BulletedList)->click();
    QVERIFY(waitFor(rich, QStringLiteral("!!document.querySelector('#plumetcontent ul')")));
    QTest::keyClick(keys, Qt::Key_Return);
    QTest::keyClicks(keys, QStringLiteral("two"));
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.endsWith('two')")));
    QTRY_VERIFY_WITH_TIMEOUT(draft->window()->isWindowModified(), PageTimeout);
    // The page reports the caret's list state on its own time.
    QTRY_VERIFY_WITH_TIMEOUT(rich->styleBar()->isOn(EditorFormat::BulletedList), PageTimeout);
    saveScreenGrab(draft->window(), QStringLiteral("rich-editor-draft"));

    draft->saveDocument();
    QTRY_VERIFY_WITH_TIMEOUT(!draft->window()->isWindowModified(), PageTimeout);
    const std::optional<QString> saved = DraftWorld::storedBody(blog, entry->uniqueID());
    QVERIFY(saved);
    QVERIFY2(saved->contains(QStringLiteral("<strong>bold words</strong><em>slanted</em> and")),
             qPrintable(*saved));
    QVERIFY2(saved->contains(QStringLiteral("<li>two</li>")), qPrintable(*saved));
    QVERIFY2(!saved->contains(QStringLiteral("<div")), qPrintable(*saved));
    QVERIFY2(saved->contains(QStringLiteral("<a href=\"https://example.org/?a=1&amp;b=2\" "
                                            "title=\"Say &quot;hi&quot;\">a link</a> &amp; "
                                            "&lt;entities&gt;.")),
             qPrintable(*saved));
    QVERIFY2(saved->contains(QStringLiteral("<blockquote>")), qPrintable(*saved));
    QVERIFY2(saved->contains(QStringLiteral("<p>A quote.</p>")), qPrintable(*saved));
    QCOMPARE(entry->body(), *saved);

    // To source and back: the same bytes each way.
    draft->switchEditor(Draft::SourceMode);
    QTRY_COMPARE_WITH_TIMEOUT(draft->mode(), int(Draft::SourceMode), PageTimeout);
    QCOMPARE(sourceView(draft)->string(), *saved);
    draft->switchEditor(Draft::RichMode);
    QTRY_COMPARE_WITH_TIMEOUT(draft->mode(), int(Draft::RichMode), PageTimeout);
    QVERIFY(QTest::qWaitFor([&] { return rich->contentPage()->isReady(); }, PageTimeout));
    std::optional<QString> again;
    rich->commitContent([&](const QString& text) { again = text; });
    QTRY_VERIFY_WITH_TIMEOUT(again.has_value(), PageTimeout);
    QCOMPARE(*again, *saved);
    draft->saveDocument();
    QTRY_COMPARE_WITH_TIMEOUT(DraftWorld::storedBody(blog, entry->uniqueID()), saved, PageTimeout);
}

void tst_DraftRichEditor::untouchedServerPostsKeepTheirBytes_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("entities as text")
        << "<p>Write &lt;script&gt; and &amp;amp; as &quot;text&quot;.</p>\n<p>Second</p>";
    QTest::newRow("the author's nbsp") << "<p>10&nbsp;km&nbsp; away</p>\n<p>Second</p>";
    QTest::newRow("nested lists")
        << "<ul>\n  <li>a\n    <ol><li>b</li></ol>\n  </li>\n</ul>\n<p>Second</p>";
    QTest::newRow("a table") << "<table><tr><td>x</td></tr></table>\n<p>Second</p>";
    QTest::newRow("pre with a leading newline and blank lines")
        << "<pre>\nline one\n\n\nline two</pre>\n<p>Second</p>";
    QTest::newRow("comments and block-editor comments")
        << "<!-- wp:paragraph -->\n<p>One</p>\n<!-- /wp:paragraph -->\n<p>Second</p>";
    QTest::newRow("single-quoted attributes and br forms")
        << "<p class='intro'>a<br>b<BR/>c<br /></p>\n<p>Second</p>";
    QTest::newRow("a script inside a div")
        << "<div class=\"x\"><script>if (a && b) go('</p>');</script></div>\n<p>Second</p>";
    QTest::newRow("an iframe") << "<iframe src=\"https://example.org/v\" width='5'></iframe>\n"
                                  "<p>Second</p>";
    QTest::newRow("a more tag") << "<p>Intro</p>\n<!--more-->\n<p>Second</p>";
    // Attachments are shown as their markup, stored as their keys.
    QTest::newRow("an image key in its own paragraph")
        << "<P class='pic'>PICTUREKEY0001</P>\n<p>Second</p>";
    QTest::newRow("a key inside a paragraph with text")
        << "<p>Look:<BR>PICTUREKEY0001, there&nbsp;it is.</p>\n<p>Second</p>";
    QTest::newRow("two keys in one block")
        << "<div class='pair'>PICTUREKEY0001 and MOVIEKEY0002<br></div>\n<p>Second</p>";
    QTest::newRow("a movie key") << "MOVIEKEY0002\n<p class='x'>Intro</p>\n<p>Second</p>";
    QTest::newRow("a key between blocks") << "<p class='x'>One</p>\nPICTUREKEY0001\n<p>Second</p>";
}

void tst_DraftRichEditor::untouchedServerPostsKeepTheirBytes()
{
    QFETCH(QString, body);
    TwoAttachments library;
    AttachmentLibrary::setSharedInstance(&library);
    const auto cleanUp = qScopeGuard([] { AttachmentLibrary::setSharedInstance(nullptr); });
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(blog, "Post", body);
    QStringList keys;
    for (const QString& key : {ImageKey, MovieKey}) {
        if (body.contains(key))
            keys.append(key);
    }
    if (!keys.isEmpty())
        entry->setAttachments(keys);
    entry->setFlag(0); // on the server
    entry->setEditMode(Draft::RichMode);
    QVERIFY(blog.save(*entry));
    Draft* draft = openDraftWindow(entry);
    QVERIFY(draft);
    TKWebView* rich = richView(draft);
    // Each attachment is shown as its element, not its key.
    for (const QString& key : std::as_const(keys))
        QVERIFY2(waitFor(rich, QStringLiteral("!!document.getElementById('%1')").arg(key)),
                 qPrintable(key));
    const QString file = blog.entryFilePath(*entry);
    QVERIFY(QFile::remove(file));

    // Open, save, to source and back, save: nothing is written or marked.
    draft->saveDocument();
    draft->switchEditor(Draft::SourceMode);
    QTRY_COMPARE_WITH_TIMEOUT(draft->mode(), int(Draft::SourceMode), PageTimeout);
    QCOMPARE(sourceView(draft)->string(), body);
    draft->switchEditor(Draft::RichMode);
    QTRY_COMPARE_WITH_TIMEOUT(draft->mode(), int(Draft::RichMode), PageTimeout);
    QVERIFY(QTest::qWaitFor([&] { return rich->contentPage()->isReady(); }, PageTimeout));
    std::optional<bool> needed;
    draft->determineIfSaveIsNeeded([&](bool result) { needed = result; });
    QTRY_VERIFY_WITH_TIMEOUT(needed.has_value(), PageTimeout);
    QVERIFY(!*needed);
    QVERIFY(!QFile::exists(file));
    QVERIFY(!entry->hasFlag(Entry::ChangedLocally));
    QCOMPARE(entry->body(), body);

    // The user edits the last paragraph: only its bytes change.
    evaluate(rich, QStringLiteral("(function(){var d=document.getElementById('plumetcontent');"
                                  "var p=d.lastElementChild;p.firstChild.appendData(' edited');"
                                  "d.dispatchEvent(new InputEvent('input'));return true;})()"));
    QTRY_VERIFY_WITH_TIMEOUT(draft->window()->isWindowModified(), PageTimeout);
    draft->saveDocument();
    QString expected = body;
    expected.replace(QStringLiteral("<p>Second</p>"), QStringLiteral("<p>Second edited</p>"));
    QTRY_COMPARE_WITH_TIMEOUT(DraftWorld::storedBody(blog, entry->uniqueID()),
                              std::optional<QString>(expected), PageTimeout);
}

// A long post from the server, opened and saved without a key typed: no byte
// is written and nothing is marked changed.
void tst_DraftRichEditor::anUntouchedMegabytePostSavesNothing()
{
    const QString body = makePost(1024 * 1024);
    QVERIFY(body.toUtf8().size() >= 1024 * 1024);
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(blog, "Post", body);
    entry->setFlag(0); // on the server
    entry->setEditMode(Draft::RichMode);
    QVERIFY(blog.save(*entry));
    const QString file = blog.entryFilePath(*entry);
    Draft* draft = openDraftWindow(entry);
    QVERIFY(draft);
    // Any write from here on would bring the file back.
    QVERIFY(QFile::remove(file));

    draft->saveDocument();
    // Asked after the save, answered once the save has run.
    std::optional<bool> needed;
    draft->determineIfSaveIsNeeded([&](bool result) { needed = result; });
    QTRY_VERIFY_WITH_TIMEOUT(needed.has_value(), PageTimeout);
    QVERIFY(!*needed);
    QVERIFY(!QFile::exists(file));
    QVERIFY(!draft->window()->isWindowModified());
    QVERIFY(!entry->needsSave());
    QVERIFY(!entry->hasFlag(Entry::ChangedLocally));
    QCOMPARE(entry->body(), body);
}

void tst_DraftRichEditor::switchFromTheSourceViewLetsTheUserTypeOn()
{
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(blog, "Post", "<p>Typed in source.</p>");
    entry->setEditMode(Draft::SourceMode);
    Draft* draft = openDraftWindow(entry);
    QVERIFY(draft);
    sourceView(draft)->setFocus();
    QTRY_VERIFY(sourceView(draft)->hasFocus());

    // The user switches with the keys in the source view and types on, with
    // no click: the keys go to the end of the post.
    draft->switchEditor(Draft::RichMode);
    QTRY_COMPARE_WITH_TIMEOUT(draft->mode(), int(Draft::RichMode), PageTimeout);
    TKWebView* rich = richView(draft);
    QVERIFY(rich);
    QVERIFY(pageHasFocus(rich));
    QTest::keyClicks(rich->focusProxy(), QStringLiteral(" And on."));
    QVERIFY(waitFor(rich, QStringLiteral("document.getElementById('plumetcontent').innerText"
                                         ".trim() === 'Typed in source. And on.'")));
}

void tst_DraftRichEditor::aRendererThatDiesGetsItsLastTextBack()
{
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(blog, "Post", "<p>A first line.</p>");
    entry->setEditMode(Draft::RichMode);
    Draft* draft = openDraftWindow(entry);
    QVERIFY(draft);
    TKWebView* rich = richView(draft);

    QVERIFY(focusInPage(rich, caretAtTheEnd()));
    QString handedOver;
    connect(rich, &TKWebView::contentSnapshotted, this,
            [&](const QString& html) { handedOver = html; });
    QTest::keyClick(rich->focusProxy(), Qt::Key_Return);
    QTest::keyClicks(rich->focusProxy(), QStringLiteral("Written before the crash."));
    // The page passed it on, unasked, as it does after edits.
    QTRY_VERIFY_WITH_TIMEOUT(handedOver.contains(QStringLiteral("before the crash")), PageTimeout);

    // The renderer dies while no road asks the editor for anything.
    const qint64 renderer = rich->page()->renderProcessPid();
    QVERIFY(renderer > 0 && renderer != QCoreApplication::applicationPid());
    QVERIFY(QProcess::execute(QStringLiteral("kill"),
                              {QStringLiteral("-KILL"), QString::number(renderer)}) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        draft->layout().noticeText().contains(QStringLiteral("stopped working")), PageTimeout);
    // The new page shows what was written, not the post as it was loaded.
    QVERIFY(waitFor(rich, QStringLiteral("document.body.innerText.includes('before the crash')")));
    draft->saveDocument();
    QTRY_VERIFY_WITH_TIMEOUT(!draft->window()->isWindowModified(), PageTimeout);
    const std::optional<QString> saved = DraftWorld::storedBody(blog, entry->uniqueID());
    QVERIFY(saved);
    QVERIFY2(saved->contains(QStringLiteral("A first line.")), qPrintable(*saved));
    QVERIFY2(saved->contains(QStringLiteral("Written before the crash.")), qPrintable(*saved));
}

void tst_DraftRichEditor::addonsMenuActsOnTheRichEditor()
{
    static ShoutAddon shout;
    AddonManager::sharedInstance().registerPlugin(&shout, QStringLiteral("test"));
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(blog, "Post", "<p>Body and more</p>");
    entry->setEditMode(Draft::RichMode);
    Draft* draft = openDraftWindow(entry);
    QVERIFY(draft);
    TKWebView* rich = richView(draft);
    QVERIFY(focusInPage(
        rich, QStringLiteral("(function(){var d=document.getElementById('plumetcontent');"
                             "d.focus();var t=d.firstChild.firstChild;"
                             "var r=document.createRange();r.setStart(t,0);r.setEnd(t,4);"
                             "getSelection().removeAllRanges();getSelection().addRange(r);"
                             "return true;})()")));
    const QString content =
        QStringLiteral("document.getElementById('plumetcontent').innerHTML === '%1'");

    // The selection goes over through the menu, the result takes its place.
    QMenu* addons = draft->addonMenu();
    emit addons->aboutToShow();
    QVERIFY(!addons->actions().isEmpty());
    QAction* item = addons->actions().first();
    QVERIFY(item->isEnabled());
    item->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(shout.received, QStringList{QStringLiteral("Body")}, PageTimeout);
    QVERIFY(waitFor(rich, content.arg(QStringLiteral("<p>BODY and more</p>"))));

    // An add-on for the whole text replaces all of it.
    shout.wholeText = true;
    QTRY_VERIFY_WITH_TIMEOUT(draft->addonHandler()->runningAddon().isNull(), PageTimeout);
    emit addons->aboutToShow();
    addons->actions().first()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(shout.received.size(), 2, PageTimeout);
    QCOMPARE(shout.received.last(), QStringLiteral("<p>BODY and more</p>"));
    QVERIFY(waitFor(rich, content.arg(QStringLiteral("<p>BODY AND MORE</p>"))));
    shout.wholeText = false;
}

// The rich editor's own menu on a picture: its sheet and the clipboard
// insertions are not built, so they cannot be chosen.
void tst_DraftRichEditor::insertionsInTheContextMenu()
{
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(
        blog, "Post",
        "<p><img id=\"pic\" width=\"60\" height=\"60\" src=\"data:image/gif;base64,"
        "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\"> words</p>");
    entry->setEditMode(Draft::RichMode);
    Draft* draft = openDraftWindow(entry);
    QVERIFY(draft);
    TKWebView* rich = richView(draft);
    const QVariantList box =
        evaluate(rich, QStringLiteral("(function(){var r=document.getElementById('pic')"
                                      ".getBoundingClientRect();return [r.left+r.width/2,"
                                      "r.top+r.height/2];})()"))
            .toList();
    QCOMPARE(box.size(), 2);
    QTest::mouseClick(rich->focusProxy(), Qt::RightButton, {},
                      QPoint(box[0].toInt(), box[1].toInt()));
    QMenu* menu = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* shown = qobject_cast<QMenu*>(widget); shown && shown->isVisible())
                    menu = shown;
            }
            return menu != nullptr;
        },
        PageTimeout));
    QStringList seen;
    for (QAction* item : menu->actions()) {
        if (item->text() == QLatin1String("Edit Image...") ||
            item->text() == QLatin1String("URL with Clipboard") ||
            item->text() == QLatin1String("Image with Clipboard")) {
            seen << item->text();
            QVERIFY2(item->isEnabled(), qPrintable(item->text()));
        }
    }
    menu->close();
    QCOMPARE(seen.size(), 3);
}

void tst_DraftRichEditor::linkPanelByKeys_data()
{
    QTest::addColumn<bool>("selected"); // the word "words" selected, else the caret at the end
    QTest::addColumn<QString>("post");
    QTest::newRow("a selection, Return in the address")
        << true << "<p>Some <a href=\"http://example.org/a\">words</a> here</p>";
    QTest::newRow("no selection, the text and title by Tab, Return")
        << false
        << "<p>Some words here<a href=\"http://example.org/a\" title=\"About\">there</a></p>";
}

// The link panel from the keys alone: the address typed, Tab through the
// fields in reading order, Return inserts; the post after the keys.
void tst_DraftRichEditor::linkPanelByKeys()
{
    QFETCH(bool, selected);
    QFETCH(QString, post);
    RVURLTool::sharedInstance().setUrlArray({}); // no history to offer
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(blog, "Post", "<p>Some words here</p>");
    entry->setEditMode(Draft::RichMode);
    Draft* draft = openDraftWindow(entry);
    QVERIFY(draft);
    QVERIFY(QTest::qWaitForWindowActive(draft->window()));
    TKWebView* rich = richView(draft);
    rich->setFocus();
    QTRY_VERIFY(draft->focusedEditor() == rich);
    evaluate(rich, selected ? QStringLiteral("(function(){var t=document.getElementById("
                                             "'plumetcontent').querySelector('p').firstChild;"
                                             "var r=document.createRange();r.setStart(t,5);"
                                             "r.setEnd(t,10);getSelection().removeAllRanges();"
                                             "getSelection().addRange(r);})()")
                            : QStringLiteral("(function(){var p=document.getElementById("
                                             "'plumetcontent').querySelector('p');var r=document"
                                             ".createRange();r.selectNodeContents(p);r.collapse("
                                             "false);getSelection().removeAllRanges();"
                                             "getSelection().addRange(r);})()"));
    draft->actions().insertLinkAction()->trigger();
    URLToolPanel* panel = RVURLTool::sharedInstance().panel();
    QTRY_VERIFY(panel->isVisible());
    QTRY_VERIFY(panel->urlField()->hasFocus());
    QTest::keyClicks(panel->urlField(), QStringLiteral("example.org/a"));
    if (!selected) {
        QTest::keyClick(panel->urlField(), Qt::Key_Tab);
        QVERIFY(panel->textField()->hasFocus());
        QTest::keyClicks(panel->textField(), QStringLiteral("there"));
        QTest::keyClick(panel->textField(), Qt::Key_Tab);
        QVERIFY(panel->titleField()->hasFocus());
        QTest::keyClicks(panel->titleField(), QStringLiteral("About"));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!panel->isVisible());
    bool committed = false;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            committed = false;
            draft->commitThen(QStringLiteral("test"), [&] { committed = true; });
            return QTest::qWaitFor([&] { return committed; }, PageTimeout) && entry->body() == post;
        }(),
        PageTimeout);
    DraftController::sharedInstance().close(draft);
}

QTEST_MAIN(tst_DraftRichEditor)
#include "tst_draftricheditor.moc"
