// The photo browser as the program loads it, from a draft: the bundle answers
// as "Flickr Helper" with its toolbar picture, its sheet opens over the draft
// through the add-on hand-over, and the photo chosen goes in at the caret as
// a linked image, in the HTML source view and in the rich editor.
#include "AddonManager.h"
#include "DraftAddonHandler.h"
#include "DraftTesting.h"
#include "FakeFlickr.h"
#include "FlickrTestDoubles.h"
#include "KeyChain.h"
#include "PluginHostServices.h"
#include "RVDraftWindow.h"
#include "RichDraftTesting.h"
#include "TestSecretService.h"
#include "UserDefaults.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPushButton>
#include <QScreen>

using namespace plumet::test;

namespace {

const QString key = QStringLiteral("Flickr Helper");
const QString nsid = QStringLiteral("12037949754@N01");

PLUMETAddonProtocol* flickrHelper()
{
    return AddonManager::sharedInstance().pluginForKey(key);
}

} // namespace

class tst_FlickrDownDraft : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void bundleAnswersAsLoaded();
    void insertsAtTheCaretInTheSourceView();
    void insertsAtTheCaretInTheRichEditor();
    void sheetKeepsItsSize();

private:
    // Opens the sheet from `draft`, chooses the first photo with the keys and
    // presses Insert.
    bool chooseTheFirstPhoto(Draft* draft);
    QString expectedMarkup() const;

    TestKeyring keyring;
    FakeFlickr fake;
    std::unique_ptr<DraftWorld> m_world;
};

void tst_FlickrDownDraft::initTestCase()
{
    QString error;
    QVERIFY2(keyring.start(&error), qPrintable(error));
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.trustForProcess();
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(
        QStringLiteral("access-secret"), PluginHostServices::keyringService("flickr"), nsid));
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue("rv_flickr_service", fake.serviceSetting({"rest", "photos", "images"}));
    defaults.setValue("flickr_auth_key", FakeFlickr::grantedLogin());
    defaults.setValue("fuflickr_curtype", 0);
    QVERIFY(fake.script(
        "flickr.photos.search",
        {{"<rsp stat=\"ok\"><photos page=\"1\" pages=\"1\">"
          "<photo id=\"2995\" owner=\"12037949754@N01\" secret=\"a1b2c3\" server=\"65535\" "
          "farm=\"66\" title=\"Fish &amp; &quot;Chips&quot;\" />"
          "<photo id=\"2996\" owner=\"12037949754@N01\" secret=\"a1b2c3\" server=\"65535\" "
          "farm=\"66\" title=\"Gulls\" /></photos></rsp>"}}));
    QVERIFY(fake.script("image", {FakeFlickr::picture(jpeg(240, 180))}));
    // Contacts, sets and groups are fetched once signed in; none here.
    for (const char* method :
         {"flickr.contacts.getList", "flickr.photosets.getList", "flickr.groups.pools.getGroups"})
        QVERIFY(fake.script(method, {FakeFlickr::list("")}));
    AddonManager::sharedInstance().setBuiltInFolder(QStringLiteral(PLUMET_PLUGIN_FOLDER));
    AddonManager::sharedInstance().loadPlugins();
    QVERIFY(flickrHelper());
}

void tst_FlickrDownDraft::init()
{
    m_world = std::make_unique<DraftWorld>();
}

void tst_FlickrDownDraft::cleanup()
{
    m_world.reset();
}

QString tst_FlickrDownDraft::expectedMarkup() const
{
    return QStringLiteral("<a href=\"%1\"><img src=\"%2\" height=\"180\" width=\"240\" "
                          "alt=\"Fish &amp; &quot;Chips&quot;\"/></a>")
        .arg(fake.url("/photos/12037949754@N01/2995/").toString(),
             fake.url("/static/65535/2995_a1b2c3_m.jpg").toString());
}

void tst_FlickrDownDraft::bundleAnswersAsLoaded()
{
    PLUMETAddonProtocol* addon = flickrHelper();
    QCOMPARE(addon->role(), int(PLUMETAddonProtocol::MenuAddon));
    QCOMPARE(addon->addonDescription(),
             QStringLiteral("This addon lets you insert Flickr images into your drafts."));
    QVERIFY(!addon->requiresFullText());
    QVERIFY(addon->subActions().isEmpty());
    // The toolbar's picture lies in the bundle and is one Qt reads as it is.
    const QFileInfo icon(addon->toolbarIcon());
    QVERIFY2(icon.isFile(), qPrintable(icon.filePath()));
    QCOMPARE(icon.absolutePath(),
             QStringLiteral(PLUMET_PLUGIN_FOLDER "/flickr-down.addon/Resources"));
    QCOMPARE(QImageReader(icon.filePath()).format(), QByteArray("png"));
    QVERIFY(AddonManager::sharedInstance().toolbarKeys().contains(key));
    QVERIFY(addon->preferencesView());
}

bool tst_FlickrDownDraft::chooseTheFirstPhoto(Draft* draft)
{
    draft->callAddon(key);
    DraftAddonHandler* handler = draft->addonHandler();
    if (!QTest::qWaitFor(
            [&] { return handler->addonSheet() && handler->addonSheet()->isVisible(); },
            PageTimeout)) {
        return false;
    }
    // The sheet opens at the add-on's smallest size or larger.
    if (handler->addonSheet()->width() < 410 || handler->addonSheet()->height() < 350)
        return false;
    QWidget* sheet = handler->addonContainer();
    const auto said = [sheet](const QString& text) {
        for (const QLabel* label : sheet->findChildren<QLabel*>())
            if (label->text() == text)
                return true;
        return false;
    };
    if (!QTest::qWaitFor([&] { return said(QStringLiteral("Photos 1 to 10")); }, 30000))
        return false;
    auto* grid = sheet->findChild<QAbstractScrollArea*>();
    QPushButton* insert = nullptr;
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text() == QLatin1String("Insert"))
            insert = button;
    if (!grid || !insert || insert->isEnabled())
        return false;
    QTest::keyClick(grid, Qt::Key_Right); // from no selection: the first photo
    if (!insert->isEnabled())
        return false;
    QTest::mouseClick(insert, Qt::LeftButton);
    return true;
}

void tst_FlickrDownDraft::insertsAtTheCaretInTheSourceView()
{
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(blog, "Post", "<p>Before after</p>");
    Draft* draft = DraftController::sharedInstance().openDraft(entry);
    QVERIFY(draft);
    draft->window()->show();
    RVTextView* view = sourceView(draft);
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(10); // after "<p>Before "
    view->setTextCursor(cursor);
    QVERIFY(chooseTheFirstPhoto(draft));
    const QString expected = "<p>Before " + expectedMarkup() + "after</p>";
    QTRY_COMPARE_WITH_TIMEOUT(view->string(), expected, 30000);
    QVERIFY(draft->addonHandler()->runningAddon().isNull());
    draft->window()->close();
}

void tst_FlickrDownDraft::insertsAtTheCaretInTheRichEditor()
{
    useRealRichEditors();
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(blog, "Post", "<p>Before after</p>");
    entry->setEditMode(Draft::RichMode);
    Draft* draft = DraftController::sharedInstance().openDraft(entry);
    QVERIFY(draft);
    draft->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(draft->window()));
    TKWebView* rich = richView(draft);
    QVERIFY(rich);
    QVERIFY(QTest::qWaitFor([&] { return rich->contentPage()->isReady(); }, PageTimeout));
    rich->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return rich->focusProxy() && rich->focusProxy()->hasFocus(); },
                            PageTimeout));
    // The caret after "Before ".
    evaluate(rich, QStringLiteral("(function(){var d=document.getElementById('plumetcontent');"
                                  "d.focus();var t=d.firstChild.firstChild;"
                                  "var r=document.createRange();r.setStart(t,7);r.collapse(true);"
                                  "getSelection().removeAllRanges();getSelection().addRange(r);"
                                  "return true;})()"));
    QVERIFY(chooseTheFirstPhoto(draft));
    QVERIFY(waitFor(rich, QStringLiteral("!!document.querySelector('#plumetcontent p a img')")));
    const QVariantList found =
        evaluate(rich, QStringLiteral("(function(){var a=document.querySelector('#plumetcontent "
                                      "p a');var i=a.querySelector('img');return "
                                      "[a.getAttribute('href'),i.getAttribute('src'),"
                                      "i.getAttribute('width'),i.getAttribute('height'),"
                                      "i.getAttribute('alt'),a.previousSibling.textContent,"
                                      "a.nextSibling.textContent];})()"))
            .toList();
    QCOMPARE(found.size(), 7);
    QCOMPARE(found[0].toString(), fake.url("/photos/12037949754@N01/2995/").toString());
    QCOMPARE(found[1].toString(), fake.url("/static/65535/2995_a1b2c3_m.jpg").toString());
    QCOMPARE(found[2].toString(), QStringLiteral("240"));
    QCOMPARE(found[3].toString(), QStringLiteral("180"));
    QCOMPARE(found[4].toString(), QStringLiteral("Fish & \"Chips\""));
    // The editor keeps the space before the link as a non-breaking one.
    QCOMPARE(found[5].toString().trimmed(), QStringLiteral("Before"));
    QCOMPARE(found[6].toString(), QStringLiteral("after"));
    // What goes to the blog when the draft is published: the same markup, in
    // the serializer's hand (a space before an empty element's end).
    std::optional<QString> written;
    rich->commitContent([&](const QString& text) { written = text; });
    QTRY_VERIFY_WITH_TIMEOUT(written.has_value(), PageTimeout);
    QCOMPARE(written->trimmed(),
             "<p>Before " +
                 expectedMarkup().replace(QStringLiteral("\"/>"), QStringLiteral("\" />")) +
                 "after</p>");
    draft->window()->close();
}

void tst_FlickrDownDraft::sheetKeepsItsSize()
{
    // Larger than the two thirds of the 800 × 800 test screen a dialog is
    // usually held to.
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue("flickrdownw", 620);
    defaults.setValue("flickrdownh", 560);
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    Draft* draft = DraftController::sharedInstance().openDraft(
        DraftWorld::addEntry(blog, "Post", "<p>Body</p>"));
    draft->window()->show();
    RVTextView* view = sourceView(draft);
    const auto open = [&] {
        view->setFocus();
        if (!QTest::qWaitFor([&] { return view->hasFocus(); }, PageTimeout))
            return false;
        draft->callAddon(key);
        return QTest::qWaitFor(
            [&] {
                return draft->addonHandler()->addonSheet() &&
                       draft->addonHandler()->addonSheet()->isVisible();
            },
            PageTimeout);
    };
    QVERIFY(open());
    QDialog* sheet = draft->addonHandler()->addonSheet();
    QCOMPARE(sheet->size(), QSize(620, 560));

    // Made smaller, then closed with Escape: that size is kept, and the
    // sheet opens at it again.
    sheet->resize(520, 430);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(defaults.value("flickrdownw").toInt(), 520);
    QCOMPARE(defaults.value("flickrdownh").toInt(), 430);
    QVERIFY(open());
    QCOMPARE(sheet->size(), QSize(520, 430));
    draft->window()->close();
}

int main(int argc, char** argv)
{
    plumet::test::ensurePrivateSessionBus(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_FlickrDownDraft test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_flickrdowndraft.moc"
