// What drops, pastes, attachments and links make of the rich editor's post.
#include "Attachment.h"
#include "AttachmentController.h"
#include "DraftEditorHost.h"
#include "DropFixtures.h"
#include "EditorDrops.h"
#include "Entry.h"
#include "ImageAttachment.h"
#include "ImageTestTools.h"
#include "MediaCache.h"
#include "MovieAttachment.h"
#include "PropertyList.h"
#include "RecordingEditorHost.h"
#include "RichAttachmentMarkup.h"
#include "RichAttachments.h"
#include "RichDrops.h"
#include "ScreenshotSaver.h"
#include "TKWebView.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineScript>

using namespace plumet::test;

namespace {

constexpr int PageTimeout = 60000;

QVariant evaluate(TKWebView& view, const QString& script)
{
    const auto answer = std::make_shared<std::optional<QVariant>>();
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                               [answer](const QVariant& value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, PageTimeout))
        qWarning() << "no answer to" << script;
    return answer->value_or(QVariant());
}

// Two clicks as a hand makes them: QTest spaces its clicks a double-click
// interval apart, which the engine counts as two single clicks.
void doubleClick(QWidget* target, const QPoint& point)
{
    static ulong stamp = 1000000;
    stamp += 10000;
    const QPointF local(point);
    const QPointF global(target->mapToGlobal(point));
    for (int click = 0; click < 2; ++click) {
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        press.setTimestamp(stamp += 20);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        release.setTimestamp(stamp += 20);
        QApplication::sendEvent(target, &release);
    }
}

// The context menu shown, if any.
QMenu* shownMenu()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<QMenu*>(widget); shown && shown->isVisible())
            return shown;
    }
    return nullptr;
}

QString serialized(TKWebView& view)
{
    std::optional<RichHtmlSerializer::Result> result;
    view.plainSource([&](const PageAnswer<RichHtmlSerializer::Result>& r) { result = r.value; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, PageTimeout))
        qWarning() << "the editor did not answer";
    return result ? result->html : QString();
}

} // namespace

class tst_RichDrops : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void imageStyle_data();
    void imageStyle();
    void aBlankSourceLoadsAsOnePlaceholderParagraph();
    void dropsAndPastes_data();
    void dropsAndPastes();
    void onlyOurKindsOfDropAreTaken();
    void resizeKeepsSizesUpTo2049();
    void settingsChangesUpdateTheElement();
    void aPlainPictureDoubleClickedBecomesATemporaryAttachment();
    void linksAreMadeWrappedAndUpdated();
    void editLinkOpensTheToolOnTheLink();
    void moviesShowAPicture();
    void transparentLogosShowAsTheyLook();

private:
    bool load(const QString& source);
    QPoint endOfFirstParagraph();
    void dropAt(QMimeData* data, const QPoint& point);
    QVariantMap mediaState() { return evaluate(*m_view, "plumet.editorMediaState()").toMap(); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<DropFixtures> m_files;
    std::unique_ptr<AttachmentController> m_library;
    std::unique_ptr<RecordingEditorHost> m_host;
    std::unique_ptr<TKWebView> m_view;
};

void tst_RichDrops::initTestCase()
{
    for (const char* tool : {"convert", "ffmpeg"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
    }
    m_view = std::make_unique<TKWebView>();
    m_view->resize(760, 520);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_RichDrops::init()
{
    UserDefaults::sharedInstance().setValue(QStringLiteral("attachment_sheet_on_add"), false);
    m_folder = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<DropFixtures>(m_folder->path());
    m_library = std::make_unique<AttachmentController>(m_folder->filePath("attachments.plist"));
    m_library->loadAttachments();
    m_library->finishLoading();
    AttachmentLibrary::setSharedInstance(m_library.get());
    m_host = std::make_unique<RecordingEditorHost>();
    m_view->setDraft(m_host.get());
}

void tst_RichDrops::cleanup()
{
    m_view->setDraft(nullptr);
    m_view->attachments()->stopFollowingAll();
    AttachmentLibrary::setSharedInstance(nullptr);
    m_host.reset();
    m_library.reset();
    m_files.reset();
    m_folder.reset();
}

bool tst_RichDrops::load(const QString& source)
{
    QSignalSpy ready(m_view->contentPage(), &WebContentPage::documentReady);
    m_view->setSource(source, {});
    return ready.wait(PageTimeout);
}

QPoint tst_RichDrops::endOfFirstParagraph()
{
    const QVariantList box =
        evaluate(*m_view,
                 "(function(){var p=document.querySelector('#plumetcontent p');"
                 "var r=document.createRange();r.selectNodeContents(p);"
                 "var b=r.getBoundingClientRect();return [b.right-1,b.top+b.height/2];})()")
            .toList();
    return box.size() == 2 ? QPoint(box[0].toInt(), box[1].toInt()) : QPoint();
}

void tst_RichDrops::dropAt(QMimeData* data, const QPoint& point)
{
    std::unique_ptr<QMimeData> owned(data);
    QWidget* target = m_view->focusProxy();
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent dropped(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

void tst_RichDrops::imageStyle_data()
{
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("floating");
    QTest::addColumn<QString>("expected");
    // A wide border is drawn 1 pixel wide; no type is dotted.
    QTest::newRow("border 20, no type") << 20 << -1 << 0 << "border:1px #000000 dotted;";
    QTest::newRow("border 3, double, left")
        << 3 << 3 << 1 << "float:left; border:3px #000000 double;";
    QTest::newRow("float right") << 0 << -1 << 2 << "float:right;";
}

void tst_RichDrops::imageStyle()
{
    QFETCH(int, border);
    QFETCH(int, type);
    QFETCH(int, floating);
    QFETCH(QString, expected);
    ImageAttachment image;
    if (border > 0)
        image.setBorder(border);
    if (type >= 0)
        image.setBorderType(type);
    image.setFloatOption(floating);
    QCOMPARE(RichAttachmentMarkup::imageStyle(image), expected);
}

void tst_RichDrops::aBlankSourceLoadsAsOnePlaceholderParagraph()
{
    QVERIFY(load(QStringLiteral("  \n\t ")));
    QCOMPARE(evaluate(*m_view, "document.getElementById('plumetcontent').innerHTML").toString(),
             QStringLiteral("<p>&nbsp;</p>"));
}

void tst_RichDrops::dropsAndPastes_data()
{
    // What is dropped or pasted on "<p>Hello</p>" at the end of "Hello"; the
    // post afterwards with {1} for the new attachment's key, and its kind.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("told");
    QTest::newRow("ImageMagick JPEG") << "jpeg"
                                      << "<p>Hello{1}</p>"
                                      << "image" << false;
    QTest::newRow("ImageMagick PNG") << "png"
                                     << "<p>Hello{1}</p>"
                                     << "image" << false;
    QTest::newRow("ffmpeg movie") << "movie"
                                  << "<p>Hello{1}</p>"
                                  << "movie" << false;
    QTest::newRow("PDF") << "pdf"
                         << "<p>Hello{1}</p>"
                         << "file" << false;
    QTest::newRow("folder") << "folder"
                            << "<p>Hello</p>"
                            << "" << true;
    QTest::newRow("entry file below 42")
        << "entry"
        << "<p>Hello<a href=\"x-blogpost://0f1e2d@42\">0f1e2d.plumet</a></p>"
        << "" << false;
    QTest::newRow("stored post, one @") << "blogpost1"
                                        << "<p>Hello<a href=\"x-blogpost://abc@acct\">A "
                                           "&quot;quoted&quot; &lt;b&gt;title&lt;/b&gt;</a></p>"
                                        << "" << false;
    QTest::newRow("stored post, two @") << "blogpost2"
                                        << "<p>Hello</p>"
                                        << "" << false;
    QTest::newRow("image data") << "data"
                                << "<p>Hello{1}</p>"
                                << "image" << false;
    QTest::newRow("attachments window row") << "row"
                                            << "<p>Hello{1}</p>"
                                            << "image" << false;
    QTest::newRow("pasted screenshot") << "paste"
                                       << "<p>Hello{1}</p>"
                                       << "image" << false;
    // Copied in a file manager: the files' addresses, and their paths as
    // words. The Edit menu's Paste, the key and the editor's menu alike.
    QTest::newRow("pasted file, Edit menu") << "paste-file-menu"
                                            << "<p>Hello{1}</p>"
                                            << "image" << false;
    QTest::newRow("pasted file, Ctrl+V") << "paste-file-key"
                                         << "<p>Hello{1}</p>"
                                         << "image" << false;
    QTest::newRow("pasted file, context menu") << "paste-file-context"
                                               << "<p>Hello{1}</p>"
                                               << "image" << false;
    QTest::newRow("words named as a picture") << "mislabelled"
                                              << "<p>Hello</p>"
                                              << "" << true;
}

void tst_RichDrops::dropsAndPastes()
{
    QFETCH(QString, what);
    QFETCH(QString, after);
    QFETCH(QString, kind);
    QFETCH(bool, told);
    QVERIFY(load(QStringLiteral("<p>Hello</p>")));
    const QPoint point = endOfFirstParagraph();
    QImage screenshot(64, 48, QImage::Format_RGB32);
    screenshot.fill(Qt::darkYellow);
    QMimeData* data = nullptr;
    if (what == "jpeg")
        data = DropFixtures::filesData({m_files->magickPicture("photo.jpg")});
    else if (what == "png")
        data = DropFixtures::filesData({m_files->magickPicture("drawing.png")});
    else if (what == "movie")
        data = DropFixtures::filesData({m_files->movie()});
    else if (what == "pdf")
        data = DropFixtures::filesData({m_files->pdf()});
    else if (what == "folder")
        data = DropFixtures::filesData({m_files->folder()});
    else if (what == "entry")
        data = DropFixtures::filesData({m_files->entryFile("42", "0f1e2d")});
    else if (what == "blogpost1")
        data = DropFixtures::addressData("x-blogpost://abc@acct", "A \"quoted\" <b>title</b>");
    else if (what == "blogpost2")
        data = DropFixtures::addressData("x-blogpost://a@b@c", "Nothing");
    else if (what == "data")
        data = DropFixtures::pictureData(screenshot);
    else if (what == "row") {
        auto known = std::make_shared<ImageAttachment>();
        known->initWithPath(m_files->magickPicture("known.png"));
        m_library->addAttachment(known);
        data = new QMimeData;
        data->setData(
            QString::fromLatin1(EditorDrops::AttachmentItemType),
            PropertyList::write(QVariantList{known->uniqueID()}, PropertyList::Format::Binary));
    } else if (what == "mislabelled") {
        data = DropFixtures::filesData({m_files->text(QStringLiteral("notes.jpg"))});
    }
    if (what.startsWith(QLatin1String("paste"))) {
        if (what == "paste") {
            // A picture without words: the engine would put its bytes in the post.
            QApplication::clipboard()->setImage(screenshot);
        } else {
            const QString photo = m_files->magickPicture("copied.jpg");
            QMimeData* copied = DropFixtures::filesData({photo});
            copied->setText(photo);
            QApplication::clipboard()->setMimeData(copied);
        }
        m_view->setFocus();
        QTRY_VERIFY(m_view->focusProxy()->hasFocus());
        QPointer<QMenu> menu;
        QPointer<QAction> contextPaste;
        if (what == "paste-file-context") {
            QTest::mouseClick(m_view->focusProxy(), Qt::RightButton, {}, point);
            QVERIFY(QTest::qWaitFor([&] { return (menu = shownMenu()) != nullptr; }, PageTimeout));
            for (QAction* action : menu->actions()) {
                if (action->text().remove(u'&') == QLatin1String("Paste"))
                    contextPaste = action;
            }
            QVERIFY(contextPaste);
            QVERIFY(contextPaste->isEnabled());
            // Ours, not the engine's, which would paste the path as words.
            QVERIFY(contextPaste != m_view->pageAction(QWebEnginePage::Paste));
        }
        evaluate(*m_view, "(function(){var p=document.querySelector('#plumetcontent p');"
                          "var r=document.createRange();r.selectNodeContents(p);r.collapse(false);"
                          "getSelection().removeAllRanges();getSelection().addRange(r);})()");
        if (what == "paste") {
            m_view->triggerPageAction(QWebEnginePage::Paste);
        } else if (what == "paste-file-menu") {
            m_view->triggerEditAction(ContentView::EditAction::Paste);
        } else if (what == "paste-file-key") {
            QTest::keyClick(m_view->focusProxy(), Qt::Key_V, Qt::ControlModifier);
        } else {
            // As a menu does: the item acts, the menu closes.
            QVERIFY(contextPaste);
            contextPaste->trigger();
            menu->close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_host->added.isEmpty(), PageTimeout);
    } else {
        QVERIFY(data);
        dropAt(data, point);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_view->drops()->pendingImports(), 0, PageTimeout);
    QCOMPARE(m_host->added.size(), kind.isEmpty() ? 0 : 1);
    if (!kind.isEmpty()) {
        const AttachmentPtr& added = m_host->added.first();
        after.replace(QStringLiteral("{1}"), added->uniqueID());
        const QString addedKind = dynamic_cast<ImageAttachment*>(added.get())   ? "image"
                                  : dynamic_cast<MovieAttachment*>(added.get()) ? "movie"
                                                                                : "file";
        QCOMPARE(addedKind, kind);
        QVERIFY(!m_host->temporaries.contains(added->uniqueID()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(serialized(*m_view), after, PageTimeout);
    // No file's address or path went in as words.
    QVERIFY(!serialized(*m_view).contains(QLatin1String("file:")));
    QVERIFY(!serialized(*m_view).contains(m_folder->path()));
    QCOMPARE(!m_host->messages.isEmpty(), told);
    if (kind == "image" || kind == "movie") {
        // Its picture shows.
        QTRY_VERIFY_WITH_TIMEOUT(mediaState().value("shown").toInt() == 1, PageTimeout);
    }
}

void tst_RichDrops::onlyOurKindsOfDropAreTaken()
{
    QVERIFY(load(QStringLiteral("<p>Hello</p>")));
    std::unique_ptr<QMimeData> data(DropFixtures::filesData({m_files->pdf()}));
    QDragEnterEvent outside(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton,
                            Qt::NoModifier);
    QVERIFY(m_view->drops()->dragEvent(&outside));
    QVERIFY(outside.isAccepted());
    // Read-only, a drop of ours is refused.
    m_view->setEditable(false);
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton,
                            Qt::NoModifier);
    QVERIFY(m_view->drops()->dragEvent(&refused));
    QVERIFY(!refused.isAccepted());
    m_view->setEditable(true);
    // Words are the engine's.
    std::unique_ptr<QMimeData> words(new QMimeData);
    words->setText(QStringLiteral("words"));
    QDragEnterEvent text(QPoint(5, 5), Qt::CopyAction, words.get(), Qt::LeftButton, Qt::NoModifier);
    QVERIFY(!m_view->drops()->dragEvent(&text));
}

void tst_RichDrops::resizeKeepsSizesUpTo2049()
{
    auto image = std::make_shared<ImageAttachment>();
    image->initWithPath(m_files->magickPicture("wide.png", "3000x2000"));
    image->setUseScaling(false);
    m_host->attachments.append(image);
    QVERIFY(load(QStringLiteral("<p>%1</p>").arg(image->uniqueID())));
    RichAttachments* attachments = m_view->attachments();
    attachments->resized(image->uniqueID(), 2050, 1367);
    QVERIFY(!image->useScaling());
    attachments->resized(image->uniqueID(), 2049, 1366);
    QVERIFY(image->useScaling());
    QCOMPARE(image->scaledWidth(), 2049);
    // The element follows the attachment.
    QTRY_COMPARE_WITH_TIMEOUT(
        evaluate(*m_view, QStringLiteral("document.getElementById('%1').getAttribute('width')")
                              .arg(image->uniqueID()))
            .toString(),
        QStringLiteral("2049"), PageTimeout);
    // With a thumbnail, its width.
    image->setThumbCreate(true);
    QVERIFY(RichAttachments::storeSize(*image, 150, 100));
    QCOMPARE(image->thumbWidth(), 150);
    QVERIFY(!RichAttachments::storeSize(*image, 0, 100));
    // The handles: a click on the picture shows them, outside the post.
    m_view->attachments()->resized(image->uniqueID(), 400, 267);
    const QPoint centre = [&] {
        const QVariantList box =
            evaluate(*m_view, QStringLiteral("(function(){var r=document.getElementById('%1')"
                                             ".getBoundingClientRect();return [r.left+20,"
                                             "r.top+20];})()")
                                  .arg(image->uniqueID()))
                .toList();
        return QPoint(box.value(0).toInt(), box.value(1).toInt());
    }();
    QTest::mouseClick(m_view->focusProxy(), Qt::LeftButton, {}, centre);
    QTRY_COMPARE_WITH_TIMEOUT(mediaState().value("handles").toInt(), 4, PageTimeout);
    saveScreenGrab(m_view.get(), QStringLiteral("rich-editor-resize-handles"));
    QCOMPARE(serialized(*m_view), QStringLiteral("<p>%1</p>").arg(image->uniqueID()));
    // The picture clicked is the selected attachment the draft's commands act on.
    QTRY_COMPARE_WITH_TIMEOUT(m_view->selectedAttachmentKey(), image->uniqueID(), PageTimeout);
    evaluate(*m_view, "getSelection().removeAllRanges(); plumet.editorHideHandles()");
    QTRY_COMPARE_WITH_TIMEOUT(m_view->selectedAttachmentKey(), QString(), PageTimeout);
}

void tst_RichDrops::settingsChangesUpdateTheElement()
{
    auto image = std::make_shared<ImageAttachment>();
    image->initWithPath(m_files->magickPicture("photo.png", "300x200"));
    m_host->attachments.append(image);
    QVERIFY(load(QStringLiteral("<p>%1</p>").arg(image->uniqueID())));
    image->setBorder(20);
    image->setFloatOption(2);
    const QString style = QStringLiteral("document.getElementById('%1').getAttribute('style')")
                              .arg(image->uniqueID());
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(*m_view, style).toString(),
                              QStringLiteral("float:right; border:1px #000000 dotted;"),
                              PageTimeout);
    // While the source view shows the post, the page is left alone.
    m_host->entry->setEditMode(1);
    image->setBorder(2);
    QCOMPARE(evaluate(*m_view, style).toString(),
             QStringLiteral("float:right; border:1px #000000 dotted;"));
    m_host->entry->setEditMode(0);
}

void tst_RichDrops::aPlainPictureDoubleClickedBecomesATemporaryAttachment()
{
    const QString picture = m_files->magickPicture("plain.png", "80x60");
    const QString address = QUrl::fromLocalFile(picture).toString();
    QVERIFY(load(QStringLiteral("<p><img src=\"%1\" width=\"80\" height=\"60\" alt=\"Plain\" "
                                "style=\"border: 3px dashed rgb(255, 0, 0); float: left; "
                                "margin-top: 4px\"></p>")
                     .arg(address)));
    const QVariantList box =
        evaluate(*m_view,
                 "(function(){var r=document.querySelector('#plumetcontent img')"
                 ".getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()")
            .toList();
    doubleClick(m_view->focusProxy(), QPoint(box.value(0).toInt(), box.value(1).toInt()));
    QTRY_COMPARE_WITH_TIMEOUT(m_host->sheets.size(), 1, PageTimeout);
    const QString key = m_host->sheets.first();
    QVERIFY(m_host->temporaries.contains(key));
    auto image = std::dynamic_pointer_cast<ImageAttachment>(m_host->attachmentForKey(key));
    QVERIFY(image);
    QCOMPARE(image->uploadPath(), address);
    QCOMPARE(image->fileName(), QStringLiteral("plain.png"));
    QCOMPARE(int(image->width()), 80);
    QCOMPARE(image->alt(), QStringLiteral("Plain"));
    QCOMPARE(image->border(), std::optional<int>(3));
    QCOMPARE(image->borderType(), std::optional<int>(1));
    QCOMPARE(image->floatOption(), std::optional<int>(1));
    QCOMPARE(image->margin(MediaAttachment::Top), std::optional<int>(4));
    QVERIFY(image->borderColor());
    // Written out, it is its finished markup, and the draft lets it go.
    std::optional<QString> stored;
    m_view->source([&](const PageAnswer<QString>& text) { stored = text.value; });
    QTRY_VERIFY_WITH_TIMEOUT(stored.has_value(), PageTimeout);
    QVERIFY2(stored->contains(QStringLiteral("alt=\"Plain\"")), qPrintable(*stored));
    QVERIFY(!stored->contains(key));
    QVERIFY(!m_host->temporaries.contains(key));
}

void tst_RichDrops::linksAreMadeWrappedAndUpdated()
{
    QVERIFY(load(QStringLiteral("<p>Hello world</p>")));
    const EditorLink link{QStringLiteral("http://e.example/?a=1&amp;b=2"),
                          {{QStringLiteral("title"), QStringLiteral("Say \"hi\"")},
                           {QStringLiteral("target"), QStringLiteral("_blank")}}};
    // The selected word wrapped.
    evaluate(*m_view, "(function(){var t=document.querySelector('#plumetcontent p').firstChild;"
                      "var r=document.createRange();r.setStart(t,6);r.setEnd(t,11);"
                      "getSelection().removeAllRanges();getSelection().addRange(r);})()");
    m_view->insertURL(link, QStringLiteral("ignored"));
    QTRY_COMPARE_WITH_TIMEOUT(serialized(*m_view),
                              QStringLiteral("<p>Hello <a href=\"http://e.example/?a=1&amp;b=2\" "
                                             "title=\"Say &quot;hi&quot;\" target=\"_blank\">"
                                             "world</a></p>"),
                              PageTimeout);
    // The caret in that link: the link takes the new address.
    evaluate(*m_view, "(function(){var t=document.querySelector('#plumetcontent a').firstChild;"
                      "var r=document.createRange();r.setStart(t,2);r.collapse(true);"
                      "getSelection().removeAllRanges();getSelection().addRange(r);})()");
    m_view->insertURL({QStringLiteral("https://other.example/"), {}}, QString());
    QTRY_VERIFY_WITH_TIMEOUT(
        serialized(*m_view).contains(QStringLiteral("href=\"https://other.example/\"")),
        PageTimeout);
    QCOMPARE(serialized(*m_view).count(QStringLiteral("<a ")), 1);
    // Nothing selected: a new link holding the text.
    evaluate(*m_view, "(function(){var p=document.querySelector('#plumetcontent p');"
                      "var r=document.createRange();r.selectNodeContents(p);r.collapse(false);"
                      "getSelection().removeAllRanges();getSelection().addRange(r);})()");
    m_view->insertURL({QStringLiteral("mailto:me@e.example"), {}}, QStringLiteral("mail &amp; me"));
    QTRY_VERIFY_WITH_TIMEOUT(serialized(*m_view).contains(QStringLiteral("mailto")), PageTimeout);
    QVERIFY2(serialized(*m_view).endsWith(
                 QStringLiteral("<a href=\"mailto:me@e.example\">mail &amp; me</a></p>")),
             qPrintable(serialized(*m_view)));
}

void tst_RichDrops::editLinkOpensTheToolOnTheLink()
{
    QVERIFY(load(QStringLiteral(
        "<p>See <a href=\"https://e.example/\" title=\"There\" rel=\"me\">this</a></p>")));
    const QVariantList box =
        evaluate(*m_view,
                 "(function(){var r=document.querySelector('#plumetcontent a')"
                 ".getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()")
            .toList();
    QTest::mouseClick(m_view->focusProxy(), Qt::RightButton, {},
                      QPoint(box.value(0).toInt(), box.value(1).toInt()));
    QMenu* menu = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (menu = shownMenu()) != nullptr; }, PageTimeout));
    QAction* edit = nullptr;
    for (QAction* item : menu->actions()) {
        if (item->text() == QStringLiteral("Edit Link…"))
            edit = item;
    }
    QVERIFY(edit);
    QVERIFY(edit->isEnabled());
    // As a menu does: it closes, then the item acts.
    menu->close();
    edit->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_host->edited.size(), 1, PageTimeout);
    QCOMPARE(m_host->edited.first().value("href").toString(), QStringLiteral("https://e.example/"));
    QCOMPARE(m_host->edited.first().value("rel").toString(), QStringLiteral("me"));
    QCOMPARE(evaluate(*m_view, "getSelection().toString()").toString(), QStringLiteral("this"));
}

void tst_RichDrops::moviesShowAPicture()
{
    auto movie = std::make_shared<MovieAttachment>();
    movie->initWithPath(m_files->movie());
    auto gone = std::make_shared<MovieAttachment>();
    gone->setUniqueID(QStringLiteral("GONEMOVIE"));
    gone->setFileName(QStringLiteral("holiday.mov"));
    m_host->attachments << movie << gone;
    QVERIFY(load(QStringLiteral("<p>%1</p><p>GONEMOVIE</p>").arg(movie->uniqueID())));
    // The movie's thumbnail; a drawn placeholder without the file. Each
    // carries the key, so the post keeps it.
    QTRY_COMPARE_WITH_TIMEOUT(mediaState().value("shown").toInt(), 2, PageTimeout);
    const QString source =
        evaluate(*m_view, "document.getElementById('GONEMOVIE').getAttribute('src')").toString();
    QVERIFY(source.startsWith(QStringLiteral("data:image/png")));
    QCOMPARE(serialized(*m_view),
             QStringLiteral("<p>%1</p><p>GONEMOVIE</p>").arg(movie->uniqueID()));
}

// Logos as image editors export them: transparency, and gamma and
// chromaticity chunks. The picture the editor shows (and the blog gets) has
// the logo's colours and transparency, not stripes: with sRGB's own gamma
// and primaries as they are, with others converted to sRGB.
void tst_RichDrops::transparentLogosShowAsTheyLook()
{
    const QImage logo =
        transparentLogo(200, 200).convertToFormat(QImage::Format_RGBA8888); // straight
    const struct {
        const char* name;
        double gamma;
        const Chromaticities* primaries;
        int allowed; // per channel, where the logo is at least a quarter opaque
    } kinds[] = {{"logo-srgb.png", 2.2, &sRgbChromaticities, 2},
                 {"logo-wide.png", 1.8, &wideChromaticities, 60}};
    QStringList keys;
    for (const auto& kind : kinds) {
        const QString path = m_folder->filePath(QString::fromLatin1(kind.name));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngWithGamma(logo, 1.0 / kind.gamma, kind.primaries));
        file.close();
        auto image = std::make_shared<ImageAttachment>();
        image->initWithPath(path);
        image->setConversionFormat(ImageAttachment::Png);
        const QImage shown = QImage(image->cachedPath()).convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(shown.size(), logo.size());
        int worst = 0, alphaOff = 0;
        for (int y = 0; y < logo.height(); ++y) {
            const uchar* a = logo.constScanLine(y);
            const uchar* b = shown.constScanLine(y);
            for (int x = 0; x < logo.width() * 4; x += 4) {
                alphaOff = std::max(alphaOff, std::abs(a[x + 3] - b[x + 3]));
                if (a[x + 3] >= 64)
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(a[x + c] - b[x + c]));
            }
        }
        QVERIFY2(alphaOff <= 1, qPrintable(QString::number(alphaOff)));
        QVERIFY2(
            worst <= kind.allowed,
            qPrintable(
                QStringLiteral("%1 off by %2").arg(QString::fromLatin1(kind.name)).arg(worst)));
        m_host->attachments << image;
        keys << image->uniqueID();
    }
    QVERIFY(load(QStringLiteral("<p>%1 %2</p>").arg(keys.at(0), keys.at(1))));
    QTRY_COMPARE_WITH_TIMEOUT(mediaState().value("shown").toInt(), 2, PageTimeout);
    saveScreenGrab(m_view.get(), QStringLiteral("rich-editor-transparent-logos"));
}

QTEST_MAIN(tst_RichDrops)
#include "tst_richdrops.moc"
