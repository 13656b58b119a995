// What a drop or a paste on the HTML source view becomes in the stored post.
#include "AttachmentController.h"
#include "AttachmentImport.h"
#include "DropFixtures.h"
#include "EditorDrops.h"
#include "ImageAttachment.h"
#include "MovieAttachment.h"
#include "PictureDownloads.h"
#include "PropertyList.h"
#include "RVTextView.h"
#include "ScreenshotSaver.h"
#include "TestDraftHost.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace plumet::test;

class tst_SourceViewDrops : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void linkMarkup_data();
    void linkMarkup();
    void dropsAndPastes_data();
    void dropsAndPastes();
    void oneImportIsOneUndoAndTheSheetOpensForTheFirst();
    void aDroppedRunMovesToTheDropPoint();
    void theFrameShowsWhileADropIsOver();

private:
    // Sends a drag over the view and drops `data` at `position`.
    bool drop(QMimeData* data, int position);
    QPoint pointOf(int position) const;

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<DropFixtures> m_files;
    std::unique_ptr<AttachmentController> m_library;
    std::unique_ptr<TestDraftHost> m_host;
    std::unique_ptr<RVTextView> m_view;
    plumet::test::PictureDownloads m_downloads{{24, 16}, Qt::magenta};
};

void tst_SourceViewDrops::initTestCase()
{
    for (const char* tool : {"convert", "ffmpeg"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
    }
}

void tst_SourceViewDrops::init()
{
    UserDefaults::sharedInstance().setValue(QStringLiteral("attachment_sheet_on_add"), false);
    m_folder = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<DropFixtures>(m_folder->path());
    m_library = std::make_unique<AttachmentController>(m_folder->filePath("attachments.plist"));
    m_library->loadAttachments();
    m_library->finishLoading();
    AttachmentLibrary::setSharedInstance(m_library.get());
    MediaDownloads::setSharedInstance(&m_downloads);
    m_host = std::make_unique<TestDraftHost>();
    m_view = std::make_unique<RVTextView>();
    m_view->setDraft(m_host.get());
    m_view->resize(640, 360);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_SourceViewDrops::cleanup()
{
    m_view.reset();
    m_host.reset();
    AttachmentLibrary::setSharedInstance(nullptr);
    MediaDownloads::setSharedInstance(nullptr);
    m_library.reset();
    m_files.reset();
    m_folder.reset();
}

QPoint tst_SourceViewDrops::pointOf(int position) const
{
    QTextCursor at(m_view->document());
    at.setPosition(position);
    return m_view->cursorRect(at).center();
}

bool tst_SourceViewDrops::drop(QMimeData* data, int position)
{
    std::unique_ptr<QMimeData> owned(data);
    const QPoint point = pointOf(position);
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &move);
    QDropEvent dropped(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &dropped);
    return dropped.isAccepted() && dropped.dropAction() != Qt::IgnoreAction;
}

void tst_SourceViewDrops::linkMarkup_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("expected");
    const EditorDrops::StoredPost post{QStringLiteral("abc"), QStringLiteral("42")};
    QTest::newRow("stored post, plain title")
        << EditorDrops::storedPostLink(post, QStringLiteral("My post"))
        << "<a href=\"x-blogpost://abc@42\">My post</a>";
    // A dragged title is words, never markup.
    QTest::newRow("stored post, title with markup")
        << EditorDrops::storedPostLink(post, QStringLiteral("A \"b\" <i>c</i> & d"))
        << "<a href=\"x-blogpost://abc@42\">A &quot;b&quot; &lt;i&gt;c&lt;/i&gt; &amp; d</a>";
    // An address keeps its "&" (it came encoded); a quote cannot end the value.
    QTest::newRow("titled link")
        << EditorDrops::titledLink(QStringLiteral("http://e.example/?a=1&amp;b=\"2\""),
                                   QStringLiteral("Say \"hi\" <now>"))
        << "<a href=\"http://e.example/?a=1&amp;b=&quot;2&quot;\" title=\"Say &quot;hi&quot; "
           "&lt;now>\">Say &quot;hi&quot; &lt;now&gt;</a>";
}

void tst_SourceViewDrops::linkMarkup()
{
    QFETCH(QString, markup);
    QFETCH(QString, expected);
    QCOMPARE(markup, expected);
}

void tst_SourceViewDrops::dropsAndPastes_data()
{
    // What is dropped (or pasted), on which text, where; the stored post
    // afterwards with {1}, {2} for the keys of the new attachments, and the
    // kinds of those attachments.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("told");

    const QString hello = QStringLiteral("<p>Hello</p>");
    const int end = int(hello.size());
    QTest::newRow("ImageMagick JPEG") << "jpeg" << hello << end << hello + "\n{1}\n"
                                      << QStringList{"image"} << false;
    QTest::newRow("ImageMagick PNG") << "png" << hello << end << hello + "\n{1}\n"
                                     << QStringList{"image"} << false;
    QTest::newRow("ffmpeg movie") << "movie" << hello << end << hello + "\n{1}\n"
                                  << QStringList{"movie"} << false;
    QTest::newRow("PDF") << "pdf" << hello << end << hello + "\n{1}\n"
                         << QStringList{"file"} << false;
    QTest::newRow("folder") << "folder" << hello << end << hello << QStringList{} << true;
    QTest::newRow("picture and folder") << "jpeg+folder" << hello << end << hello + "\n{1}\n"
                                        << QStringList{"image"} << true;
    QTest::newRow("entry file below 42")
        << "entry" << hello << end << hello + "<a href=\"x-blogpost://0f1e2d@42\">0f1e2d.plumet</a>"
        << QStringList{} << false;
    QTest::newRow("stored post, one @")
        << "blogpost1" << hello << end
        << hello +
               "<a href=\"x-blogpost://abc@acct\">A &quot;quoted&quot; &lt;b&gt;title&lt;/b&gt;</a>"
        << QStringList{} << false;
    QTest::newRow("stored post, two @")
        << "blogpost2" << hello << end << hello << QStringList{} << false;
    QTest::newRow(".Jpg is no picture")
        << "Jpg" << hello << end << hello + "http://e.example/pics/a.Jpg" << QStringList{} << false;
    QTest::newRow("titled link")
        << "titled" << hello << end
        << hello + "<a href=\"http://e.example/page\" title=\"A &quot;page&quot;\">A "
                   "&quot;page&quot;</a>"
        << QStringList{} << false;
    QTest::newRow("picture address") << "address" << hello << end << hello + "\n{1}\n"
                                     << QStringList{"image"} << false;
    QTest::newRow("image data") << "data" << hello << end << hello + "\n{1}\n"
                                << QStringList{"image"} << false;
    QTest::newRow("attachments window row") << "row" << hello << end << hello + "\n{1}\n"
                                            << QStringList{"image"} << false;
    QTest::newRow("the caret in a run") << "jpeg"
                                        << "<p>{0}</p>" << 5 << "<p>{0}</p>\n{1}\n"
                                        << QStringList{"image"} << false;
    QTest::newRow("pasted screenshot") << "paste-picture" << hello << end << hello + "\n{1}\n"
                                       << QStringList{"image"} << false;
    QTest::newRow("pasted picture with words")
        << "paste-picture-text" << hello << end << hello + "words" << QStringList{} << false;
    // Copied in a file manager: the files' addresses, and their paths as words.
    QTest::newRow("pasted files") << "paste-files" << hello << end << hello + "\n{1}\n\n{2}\n"
                                  << QStringList{"image", "file"} << false;
    QTest::newRow("pasted files, Ctrl+V")
        << "paste-files-key" << hello << end << hello + "\n{1}\n\n{2}\n"
        << QStringList{"image", "file"} << false;
    QTest::newRow("pasted entry file")
        << "paste-entry" << hello << end
        << hello + "<a href=\"x-blogpost://0f1e2d@42\">0f1e2d.plumet</a>" << QStringList{} << false;
    QTest::newRow("words named as a picture")
        << "mislabelled" << hello << end << hello << QStringList{} << true;
}

void tst_SourceViewDrops::dropsAndPastes()
{
    QFETCH(QString, what);
    QFETCH(QString, before);
    QFETCH(int, at);
    QFETCH(QString, after);
    QFETCH(QStringList, kinds);
    QFETCH(bool, told);

    // An attachment already in the post, for the caret inside its run.
    const AttachmentPtr present = m_host->addAttachment(QStringLiteral("present.txt"));
    before.replace(QStringLiteral("{0}"), present->uniqueID());
    after.replace(QStringLiteral("{0}"), present->uniqueID());
    m_view->setString(before);
    m_host->added.clear();
    QTextCursor caret(m_view->document());
    caret.setPosition(at);
    m_view->setTextCursor(caret);

    QImage screenshot(64, 48, QImage::Format_RGB32);
    screenshot.fill(Qt::darkYellow);
    QMimeData* data = nullptr;
    bool paste = false;
    if (what == "jpeg") {
        data = DropFixtures::filesData({m_files->magickPicture("photo.jpg")});
    } else if (what == "png") {
        data = DropFixtures::filesData({m_files->magickPicture("drawing.png")});
    } else if (what == "movie") {
        data = DropFixtures::filesData({m_files->movie()});
    } else if (what == "pdf") {
        data = DropFixtures::filesData({m_files->pdf()});
    } else if (what == "folder") {
        data = DropFixtures::filesData({m_files->folder()});
    } else if (what == "jpeg+folder") {
        data = DropFixtures::filesData({m_files->folder(), m_files->magickPicture("photo.jpg")});
    } else if (what == "entry") {
        data = DropFixtures::filesData({m_files->entryFile("42", "0f1e2d")});
    } else if (what == "blogpost1") {
        data = DropFixtures::addressData("x-blogpost://abc@acct", "A \"quoted\" <b>title</b>");
    } else if (what == "blogpost2") {
        data = DropFixtures::addressData("x-blogpost://a@b@c", "Nothing");
    } else if (what == "Jpg") {
        data = DropFixtures::addressData("http://e.example/pics/a.Jpg");
    } else if (what == "titled") {
        data = DropFixtures::titledAddressData("http://e.example/page", "A \"page\"");
    } else if (what == "address") {
        data = DropFixtures::addressData("http://e.example/pics/My Cat.PNG");
    } else if (what == "data") {
        data = DropFixtures::pictureData(screenshot);
    } else if (what == "row") {
        auto known = std::make_shared<ImageAttachment>();
        known->initWithPath(m_files->magickPicture("known.png"));
        m_library->addAttachment(known);
        data = new QMimeData;
        data->setData(
            QString::fromLatin1(EditorDrops::AttachmentItemType),
            PropertyList::write(QVariantList{known->uniqueID()}, PropertyList::Format::Binary));
    } else if (what == "paste-files" || what == "paste-files-key") {
        paste = true;
        const QStringList files{m_files->magickPicture("photo.jpg"), m_files->pdf()};
        data = DropFixtures::filesData(files);
        data->setText(files.join(u'\n'));
    } else if (what == "paste-entry") {
        paste = true;
        data = DropFixtures::filesData({m_files->entryFile("42", "0f1e2d")});
    } else if (what == "mislabelled") {
        data = DropFixtures::filesData({m_files->text(QStringLiteral("notes.jpg"))});
    } else if (what == "paste-picture" || what == "paste-picture-text") {
        paste = true;
        data = DropFixtures::pictureData(screenshot);
        if (what == "paste-picture-text")
            data->setText(QStringLiteral("words"));
    }
    QVERIFY(data);
    if (paste) {
        QApplication::clipboard()->setMimeData(data);
        if (what.endsWith(QLatin1String("-key"))) {
            m_view->setFocus();
            QTest::keyClick(m_view.get(), Qt::Key_V, Qt::ControlModifier);
        } else {
            m_view->paste();
        }
    } else {
        drop(data, at);
    }
    QTRY_COMPARE(m_view->pendingImports(), 0);

    QCOMPARE(m_host->added.size(), kinds.size());
    for (int i = 0; i < kinds.size(); ++i) {
        const AttachmentPtr& added = m_host->added.at(i);
        after.replace(QStringLiteral("{%1}").arg(i + 1), added->uniqueID());
        const QString kind = dynamic_cast<ImageAttachment*>(added.get())   ? "image"
                             : dynamic_cast<MovieAttachment*>(added.get()) ? "movie"
                                                                           : "file";
        QCOMPARE(kind, kinds.at(i));
        // Each one went into the library.
        QVERIFY(m_library->attachmentForKey(added->uniqueID()));
    }
    QCOMPARE(m_view->string(), after);
    QVERIFY(!m_view->string().contains(QLatin1String("file:")));
    QCOMPARE(!m_host->messages.isEmpty(), told);
    if (what == "mislabelled")
        QVERIFY2(m_host->messages.join(u' ').contains(QLatin1String("is named as a picture")),
                 qPrintable(m_host->messages.join(u' ')));
    if (what == "address") {
        QCOMPARE(m_downloads.asked.size(), 1);
        QCOMPARE(m_host->added.first()->fileName(), QStringLiteral("_pics_My-Cat.PNG"));
    }
    if (what == "data" || what == "paste-picture")
        QVERIFY(m_host->added.first()->fileName().endsWith(QLatin1String(".jpg")));
}

void tst_SourceViewDrops::oneImportIsOneUndoAndTheSheetOpensForTheFirst()
{
    UserDefaults::sharedInstance().setValue(QStringLiteral("attachment_sheet_on_add"), true);
    const QString before = QStringLiteral("<p>one</p><p>two</p>");
    m_view->setString(before);
    // "two" selected: it stays selected after the pictures that go before it.
    QTextCursor selection(m_view->document());
    selection.setPosition(13);
    selection.setPosition(16, QTextCursor::KeepAnchor);
    m_view->setTextCursor(selection);
    m_view->addFromiPhoto({{m_files->magickPicture("a.jpg"), QStringLiteral("First")},
                           {m_files->magickPicture("b.png"), QString()}});
    QTRY_COMPARE(m_view->pendingImports(), 0);
    QCOMPARE(m_host->added.size(), 2);
    const QString first = m_host->added.at(0)->uniqueID();
    const QString second = m_host->added.at(1)->uniqueID();
    QCOMPARE(m_host->added.at(0)->alt(), QStringLiteral("First"));
    QCOMPARE(m_view->string(),
             QStringLiteral("<p>one</p><p>\n%1\n\n%2\ntwo</p>").arg(first, second));
    QCOMPARE(m_view->textCursor().selectedText(), QStringLiteral("two"));
    QCOMPARE(m_host->calls, QStringList{"sheet " + first});
    m_view->undo();
    QCOMPARE(m_view->string(), before);
}

void tst_SourceViewDrops::aDroppedRunMovesToTheDropPoint()
{
    const AttachmentPtr moved = m_host->addAttachment(QStringLiteral("moved.txt"));
    const QString key = moved->uniqueID();
    m_view->setString(QStringLiteral("<p>%1</p><p>here</p>").arg(key));
    const int here = int(m_view->shownText().indexOf(QStringLiteral("here")));
    // The run's address, dragged: its key.
    auto* data = new QMimeData;
    data->setUrls({QUrl(key)});
    QVERIFY(drop(data, here));
    QCOMPARE(m_view->string(), QStringLiteral("<p></p><p>%1here</p>").arg(key));
    m_view->undo();
    QCOMPARE(m_view->string(), QStringLiteral("<p>%1</p><p>here</p>").arg(key));
}

void tst_SourceViewDrops::theFrameShowsWhileADropIsOver()
{
    m_view->setString(QStringLiteral("<p>Hello</p>"));
    std::unique_ptr<QMimeData> files(DropFixtures::filesData({m_files->pdf()}));
    const QPoint point = pointOf(3);
    QDragEnterEvent enter(point, Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    const QColor highlight = m_view->palette().color(QPalette::Highlight);
    const QImage framed = m_view->viewport()->grab().toImage();
    QCOMPARE(framed.pixelColor(1, framed.height() / 2), highlight);
    saveScreenshot(m_view.get(), QStringLiteral("source-view-drop-frame"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(m_view->viewport(), &leave);
    const QImage plain = m_view->viewport()->grab().toImage();
    QVERIFY(plain.pixelColor(1, plain.height() / 2) != highlight);
    // Words moved inside the view are the text view's own: no frame.
    std::unique_ptr<QMimeData> words(new QMimeData);
    words->setText(QStringLiteral("words"));
    QDragEnterEvent wordsEnter(point, Qt::MoveAction, words.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &wordsEnter);
    const QImage still = m_view->viewport()->grab().toImage();
    QVERIFY(still.pixelColor(1, still.height() / 2) != highlight);
}

QTEST_MAIN(tst_SourceViewDrops)
#include "tst_sourceviewdrops.moc"
