// What editors are handed becomes attachments in the order it came, without
// holding the window; what cannot be attached says why and the rest go in.
#include "AttachmentController.h"
#include "AttachmentImport.h"
#include "DroppedPicture.h"
#include "ImageAttachment.h"
#include "ImageTestTools.h"
#include "MediaCache.h"
#include "MediaDownloads.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers each address with the bytes or the error set for it, when the test says.
class HeldDownloads : public MediaDownloads {
public:
    void fetch(const QUrl& url, int timeOut, qint64 maxBytes, QObject* context,
               Fetched done) override
    {
        asked.append(url);
        timeOuts.append(timeOut);
        caps.append(maxBytes);
        waiting.append({url, QPointer<QObject>(context), std::move(done)});
    }
    void answerAll()
    {
        for (auto& [url, context, done] : std::exchange(waiting, {})) {
            if (context)
                done(answers.value(url), errors.value(url));
        }
    }
    QList<QUrl> asked;
    QList<int> timeOuts;
    QList<qint64> caps;
    QHash<QUrl, QByteArray> answers;
    QHash<QUrl, QString> errors;
    struct Waiting {
        QUrl url;
        QPointer<QObject> context;
        Fetched done;
    };
    QList<Waiting> waiting;
};

// The results of an import, in the order they came.
struct Outcome {
    QList<int> order;
    QList<AttachmentImportResult> results;
};

Outcome run(AttachmentImport& import)
{
    Outcome outcome;
    QObject::connect(&import, &AttachmentImport::itemDone,
                     [&](int index, const AttachmentImportResult& result) {
                         outcome.order.append(index);
                         outcome.results.append(result);
                     });
    QSignalSpy finished(&import, &AttachmentImport::finished);
    import.start();
    // Nothing is said before the caller has its answer from start().
    if (!outcome.order.isEmpty())
        qWarning("reported during start()");
    if (!finished.wait(60000))
        qWarning("the import did not finish");
    return outcome;
}

} // namespace

class tst_AttachmentImport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void filesInOrderAndRefusalsInWords();
    void badPicturesAreRefusedNamingTheFileAndWhy();
    void picturesWithoutAFileGetTheirOwnFolder();
    void addressesAreFetchedWithinTheLimits();
    void theConvertedCopyIsMadeOffTheWindow();
    void cancelReportsNothingMore();

private:
    QString picture(const QString& name, int width, int height, const char* format = nullptr);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<AttachmentController> m_library;
};

void tst_AttachmentImport::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_library = std::make_unique<AttachmentController>(
        m_folder->filePath(QStringLiteral("attachments.plist")));
    m_library->loadAttachments();
    m_library->finishLoading();
}

void tst_AttachmentImport::cleanup()
{
    m_library.reset();
    m_folder.reset();
    MediaDownloads::setSharedInstance(nullptr);
}

QString tst_AttachmentImport::picture(const QString& name, int width, int height,
                                      const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = m_folder->filePath(name);
    return image.save(path, format) ? path : QString();
}

void tst_AttachmentImport::filesInOrderAndRefusalsInWords()
{
    const QString photo = picture(QStringLiteral("photo.jpg"), 900, 600);
    const QString drawing = picture(QStringLiteral("drawing.png"), 40, 30);
    const QString folder = m_folder->filePath(QStringLiteral("a folder"));
    QVERIFY(QDir().mkpath(folder));
    const QString broken = m_folder->filePath(QStringLiteral("broken.jpg"));
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xff\xd8\xff\xe0 not a picture after all");
    }
    // Named as a picture, but words.
    const QString notes = m_folder->filePath(QStringLiteral("notes.jpg"));
    {
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain words\n");
    }
    const QString empty = m_folder->filePath(QStringLiteral("empty.png"));
    QVERIFY(QFile(empty).open(QIODevice::WriteOnly));
    auto known = std::make_shared<ImageAttachment>();
    known->initWithPath(drawing);
    m_library->addAttachment(known);
    const QStringList cachedBefore = QDir(MediaCache::folder()).entryList(QDir::Files);

    AttachmentImport import(
        *m_library, {AttachmentImportItem::file(photo, QStringLiteral("A photo")),
                     AttachmentImportItem::file(folder),
                     AttachmentImportItem::text(QStringLiteral("<a>link</a>")),
                     AttachmentImportItem::file(QStringLiteral("/dev/null")),
                     AttachmentImportItem::file(known->uniqueID()),
                     AttachmentImportItem::file(broken), AttachmentImportItem::file(drawing),
                     AttachmentImportItem::file(notes), AttachmentImportItem::file(empty)});
    const Outcome outcome = run(import);
    QCOMPARE(outcome.order, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    const QList<AttachmentImportResult>& r = outcome.results;
    QVERIFY(r[0].attachment);
    QCOMPARE(r[0].attachment->alt(), QStringLiteral("A photo"));
    QVERIFY(r[1].failure.contains(QStringLiteral("a folder")));
    QVERIFY(!r[1].attachment);
    QCOMPARE(r[2].markup, QStringLiteral("<a>link</a>"));
    QVERIFY(!r[3].attachment);
    QVERIFY(!r[3].failure.isEmpty());
    // A key names the library's attachment.
    QCOMPARE(r[4].attachment, AttachmentPtr(known));
    QVERIFY(r[5].failure.contains(QStringLiteral("broken.jpg")));
    QVERIFY(r[6].attachment);
    QVERIFY(r[6].attachment != AttachmentPtr(known));
    // Typed by what they hold: no picture behind a picture's name.
    QVERIFY(!r[7].attachment);
    QVERIFY2(r[7].failure.contains(QStringLiteral("\u201cnotes.jpg\u201d is named as a picture")),
             qPrintable(r[7].failure));
    QVERIFY2(r[8].failure.contains(QStringLiteral("\u201cempty.png\u201d is empty")),
             qPrintable(r[8].failure));
    // The new ones are in the library, in order, and it was saved.
    const QList<AttachmentPtr>& listed = m_library->attachments();
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed[1], r[0].attachment);
    QCOMPARE(listed[2], r[6].attachment);
    QVERIFY(!m_library->hasUnsavedChanges());
    // The refused picture left no copy in the cache.
    QStringList cached = QDir(MediaCache::folder()).entryList(QDir::Files);
    for (const QString& before : cachedBefore)
        cached.removeAll(before);
    for (const QString& name : std::as_const(cached))
        QVERIFY2(!name.endsWith(QLatin1String(".jpg")) ||
                     name.startsWith(r[0].attachment->uniqueID()),
                 qPrintable(name));
}

// Pictures that cannot be read are refused at the add, each in a sentence
// naming the file and why; nothing of them is added, the good one goes in.
void tst_AttachmentImport::badPicturesAreRefusedNamingTheFileAndWhy()
{
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        const QString path = m_folder->filePath(name);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path
                                                                                    : QString();
    };
    const QByteArray png = pngBytes(200, 150);
    QByteArray brokenChunk = png;
    brokenChunk[brokenChunk.indexOf("IDAT") + 20] ^= 0x33;
    const QByteArray huge = plumet::test::pngClaiming(QSize(20000, 15000));
    const QByteArray noPicture = plumet::test::heifWithoutPicture();
    const QString good = picture(QStringLiteral("good.png"), 40, 30);
    const QStringList files{write(QStringLiteral("Logo.png"), brokenChunk),
                            write(QStringLiteral("Huge.png"), huge),
                            write(QStringLiteral("IMG_0002.HEIC"), noPicture),
                            write(QStringLiteral("Cut.png"), png.left(png.size() / 2)), good};
    QList<AttachmentImportItem> items;
    for (const QString& file : files) {
        QVERIFY(!file.isEmpty());
        items << AttachmentImportItem::file(file);
    }
    AttachmentImport import(*m_library, items);
    const Outcome outcome = run(import);
    const QList<AttachmentImportResult>& r = outcome.results;
    QCOMPARE(r.size(), 5);
    QCOMPARE(r[0].failure,
             QStringLiteral("\u201cLogo.png\u201d is damaged: its IDAT chunk is broken."));
    QCOMPARE(r[1].failure, QStringLiteral("\u201cHuge.png\u201d is 20000 × 15000 pixels, more than "
                                          "the 250 megapixels a picture may have."));
    QCOMPARE(r[2].failure, QStringLiteral("\u201cIMG_0002.HEIC\u201d holds no picture."));
    QCOMPARE(
        r[3].failure,
        QStringLiteral("\u201cCut.png\u201d is cut short: the end of its picture is missing."));
    for (int i = 0; i < 4; ++i)
        QVERIFY(!r[i].attachment);
    QVERIFY(r[4].attachment);
    QCOMPARE(m_library->attachments().size(), 1);
}

void tst_AttachmentImport::picturesWithoutAFileGetTheirOwnFolder()
{
    QImage first(30, 20, QImage::Format_RGB32);
    first.fill(Qt::red);
    QImage second(20, 30, QImage::Format_RGB32);
    second.fill(Qt::blue);
    const QString name = DroppedPicture::timeStampedName();
    AttachmentImport import(*m_library, {AttachmentImportItem::image(first, name),
                                         AttachmentImportItem::image(second, name)});
    const Outcome outcome = run(import);
    QCOMPARE(outcome.results.size(), 2);
    auto a = std::dynamic_pointer_cast<ImageAttachment>(outcome.results[0].attachment);
    auto b = std::dynamic_pointer_cast<ImageAttachment>(outcome.results[1].attachment);
    QVERIFY(a && b);
    // Two pictures of one minute: two pictures, each under the minute's name.
    QCOMPARE(a->fileName(), name);
    QCOMPARE(b->fileName(), name);
    QCOMPARE(int(a->width()), 30);
    QCOMPARE(int(b->width()), 20);
    QVERIFY(a->filePath() != b->filePath());
    // Their own folders went once the attachments had their copies.
    QVERIFY(MediaCache::isOwnedFile(a->filePath()));
    const QDir dropped(MediaCache::folder() + QStringLiteral("/dropped"));
    QVERIFY(dropped.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void tst_AttachmentImport::addressesAreFetchedWithinTheLimits()
{
    HeldDownloads downloads;
    MediaDownloads::setSharedInstance(&downloads);
    const QUrl good(QStringLiteral("http://pictures.example.org/pics/My Cat.PNG"));
    const QUrl page(QStringLiteral("http://pictures.example.org/pics/page.png"));
    const QUrl gone(QStringLiteral("http://pictures.example.org/pics/gone.png"));
    downloads.answers.insert(good, pngBytes(12, 8));
    downloads.answers.insert(page, QByteArray("<html>no</html>"));
    downloads.errors.insert(gone, QStringLiteral("The server answered 404."));
    AttachmentImport import(*m_library, {AttachmentImportItem::web(good, "_pics_My-Cat.PNG"),
                                         AttachmentImportItem::web(page, "_pics_page.png"),
                                         AttachmentImportItem::web(gone, "_pics_gone.png")});
    QSignalSpy done(&import, &AttachmentImport::itemDone);
    QSignalSpy finished(&import, &AttachmentImport::finished);
    import.start();
    QTRY_COMPARE(downloads.waiting.size(), 3);
    // Never read while the window waits; in the media core's limits.
    QVERIFY(done.isEmpty());
    QCOMPARE(downloads.timeOuts, (QList<int>{30, 30, 30}));
    QCOMPARE(downloads.caps.first(), qint64(50) * 1024 * 1024);
    downloads.answerAll();
    QVERIFY(finished.wait(20000));
    QCOMPARE(done.size(), 3);
    const auto first = done[0][1].value<AttachmentImportResult>();
    QVERIFY(first.attachment);
    QCOMPARE(first.attachment->fileName(), QStringLiteral("_pics_My-Cat.PNG"));
    // Fetched, it is a new picture to upload, not a link to the old one.
    QVERIFY(first.attachment->uploadPath().isEmpty());
    const auto second = done[1][1].value<AttachmentImportResult>();
    QVERIFY(!second.attachment);
    QVERIFY(second.failure.contains(QStringLiteral("no picture")));
    const auto third = done[2][1].value<AttachmentImportResult>();
    QVERIFY(!third.attachment);
    QVERIFY(third.failure.contains(QStringLiteral("404")));
}

void tst_AttachmentImport::theConvertedCopyIsMadeOffTheWindow()
{
    const QString photo = picture(QStringLiteral("wide.jpg"), 2400, 1600);
    AttachmentImport import(*m_library, {AttachmentImportItem::file(photo)});
    const Outcome outcome = run(import);
    auto image = std::dynamic_pointer_cast<ImageAttachment>(outcome.results.value(0).attachment);
    QVERIFY(image);
    // Fitted to the web's width, and its copy there when the editor asks.
    QVERIFY(image->useScaling());
    QCOMPARE(image->scaledWidth(), 480);
    QVERIFY(!image->storedCachedPath().isEmpty());
    QVERIFY(MediaCache::isOwnedFile(image->storedCachedPath()));
    QCOMPARE(QImage(image->storedCachedPath()).width(), 480);

    // A copy made for settings that changed meanwhile is not taken.
    const ImageAttachment::CopyMaker stale = [&] {
        image->setCachedPath(QString());
        return image->convertedCopyMaker();
    }();
    QVERIFY(stale);
    image->setScaledWidth(240);
    const QString made = stale.make();
    QVERIFY(!made.isEmpty());
    QVERIFY(!image->adoptConvertedCopy(made, stale.settings));
    QVERIFY(!QFile::exists(made));
    QCOMPARE(QImage(image->cachedPath()).width(), 240);
}

void tst_AttachmentImport::cancelReportsNothingMore()
{
    const QString photo = picture(QStringLiteral("photo.jpg"), 1200, 800);
    const QStringList cachedBefore = QDir(MediaCache::folder()).entryList(QDir::Files);
    AttachmentImport import(*m_library,
                            {AttachmentImportItem::file(photo), AttachmentImportItem::file(photo)});
    QSignalSpy done(&import, &AttachmentImport::itemDone);
    import.start();
    // The first turn hands the first picture's copy to the pool.
    QCoreApplication::processEvents();
    import.cancel();
    // The turns the files would be taken in, and whatever the pool still runs.
    QCoreApplication::processEvents();
    AttachmentImport::pool().waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(done.isEmpty());
    QVERIFY(!import.isFinished());
    // What the pool made for it went with it.
    QStringList cached = QDir(MediaCache::folder()).entryList(QDir::Files);
    for (const QString& before : cachedBefore)
        cached.removeAll(before);
    QVERIFY2(cached.isEmpty(), qPrintable(cached.join(u' ')));
}

QTEST_MAIN(tst_AttachmentImport)
#include "tst_attachmentimport.moc"
