#include "AccountList.h"
#include "ActivityList.h"
#include "Attachment.h"
#include "ImageAttachment.h"
#include "MediaAttachment.h"
#include "PublicFetch.h"
#include "PublishTesting.h"
#include "TestSecretService.h"
#include "UploadJob.h"
#include "UploadQueue.h"
#include "UploadRoad.h"
#include "WordPressPeer.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The attachments window's queue against WordPress on the real upload road:
// two pictures made here and a plain file go up one after another, each
// fetched back from the blog as it was sent; then, a file gone before its
// turn, the queue stops there and the attachment after it stays as it was.
using namespace plumet::test;

namespace {

constexpr int QueueLimitMs = 120000;

// A small photo-like JPEG: a gradient with a mark of its own.
QByteArray jpeg(int width, int height, QRgb mark)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QPainter(&image).fillRect(width / 4, height / 4, width / 2, height / 2, QColor(mark));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QByteArray formatOf(const QByteArray& bytes, QSize* size = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (size)
        *size = reader.size();
    return reader.format();
}

} // namespace

class tst_UploadQueuePeer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void threeGoUpInOrder();
    void aFileGoneStopsTheQueueThere();

private:
    bool writeFile(const QString& path, const QByteArray& bytes);
    AttachmentPtr attach(const QString& path);
    int mediaOnServer()
    {
        return m_peer
            .php(QStringLiteral("echo count(get_posts(['post_type' => 'attachment', "
                                "'numberposts' => -1, 'post_status' => 'any']));"))
            .toInt();
    }

    WordPressPeer m_peer;
    QTemporaryDir m_files;
    ActivityList* m_list = nullptr;
    AccountList* m_accounts = nullptr;
    UploadRoad* m_road = nullptr;
    BlogSetup m_setup;
    // The three of the first run, kept for the second.
    QList<AttachmentPtr> m_three;
    QList<QByteArray> m_bytes;
};

void tst_UploadQueuePeer::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.start(this, &error), qPrintable(error));
    QVERIFY(m_files.isValid());
    m_setup = m_peer.blog();
    m_accounts = new AccountList(this);
    m_accounts->insertAccount(m_setup.account, -1);
    m_list = new ActivityList(this);
    m_road = new UploadRoad(*m_list, this);
    m_road->setAccountList(m_accounts);
}

bool tst_UploadQueuePeer::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

AttachmentPtr tst_UploadQueuePeer::attach(const QString& path)
{
    AttachmentPtr attachment = Attachment::attachmentWithPath(path);
    if (!attachment)
        return nullptr;
    attachment->setAccountID(m_setup.account->accountID());
    attachment->setBlogID(m_setup.blog->uniqueID());
    return attachment;
}

void tst_UploadQueuePeer::threeGoUpInOrder()
{
    const QString first = m_files.filePath(QStringLiteral("Harbour.jpg"));
    const QString plain = m_files.filePath(QStringLiteral("notes.txt"));
    const QString second = m_files.filePath(QStringLiteral("Lighthouse.jpg"));
    m_bytes = {jpeg(320, 240, qRgb(200, 30, 30)), QByteArray("Notes for the trip.\n").repeated(50),
               jpeg(400, 300, qRgb(30, 30, 200))};
    QVERIFY(writeFile(first, m_bytes.at(0)));
    QVERIFY(writeFile(plain, m_bytes.at(1)));
    QVERIFY(writeFile(second, m_bytes.at(2)));
    m_three = {attach(first), attach(plain), attach(second)};
    for (const AttachmentPtr& attachment : m_three)
        QVERIFY(attachment);
    QVERIFY(m_three.at(0)->isMediaAttachment());
    QVERIFY(!m_three.at(1)->isMediaAttachment());
    // The last one takes a thumbnail along: a second pass of its own.
    const auto lighthouse = std::dynamic_pointer_cast<ImageAttachment>(m_three.at(2));
    QVERIFY(lighthouse);
    lighthouse->adaptToSize();
    lighthouse->setThumbCreate(true);

    UploadQueue queue(*m_road);
    QStringList order;
    connect(&queue, &UploadQueue::uploadStarted, this,
            [&](const AttachmentPtr& attachment) { order << attachment->fileName(); });
    int jobs = 0;
    connect(&queue, &UploadQueue::jobStarted, this, [&] { ++jobs; });
    QSignalSpy ended(&queue, &UploadQueue::ended);
    const int before = mediaOnServer();
    queue.start(m_three);
    QVERIFY(ended.wait(QueueLimitMs));
    QVERIFY2(queue.errorMessage().isEmpty(), qPrintable(queue.errorMessage()));
    QCOMPARE(queue.state(), UploadQueue::State::Idle);
    QCOMPARE(order, (QStringList{"Harbour.jpg", "notes.txt", "Lighthouse.jpg"}));
    QVERIFY(!m_road->uploadOf(m_three.at(2).get()));
    // The picture and its thumbnail go in one job, in two requests.
    QCOMPARE(jobs, 3);
    QCOMPARE(mediaOnServer(), before + 4);

    // Each is on the blog as it was sent.
    for (int i = 0; i < 3; ++i) {
        const AttachmentPtr& attachment = m_three.at(i);
        QVERIFY2(!attachment->uploadPath().isEmpty(), qPrintable(attachment->fileName()));
        QVERIFY2(attachment->uploadComplete(), qPrintable(attachment->fileName()));
        const Fetched fetched = fetch(attachment->uploadPath());
        QCOMPARE(fetched.status, 200);
        // A picture the processor had to scale or convert is a JPEG made here.
        const auto image = std::dynamic_pointer_cast<ImageAttachment>(attachment);
        if (image && (image->useScaling() || image->needsConversion()))
            QCOMPARE(formatOf(fetched.body), QByteArray("jpeg"));
        else
            QVERIFY2(fetched.body == m_bytes.at(i), qPrintable(attachment->uploadPath()));
    }
    QVERIFY(m_three.at(1)->uploadPath().endsWith(QLatin1String("/notes.txt")));
    QVERIFY(fetch(m_three.at(0)->uploadPath()).type.startsWith("image/jpeg"));
    // The thumbnail was made here: a JPEG, smaller than the picture.
    QVERIFY2(!lighthouse->thumbPath().isEmpty(), "no thumbnail address");
    const Fetched thumbnail = fetch(lighthouse->thumbPath());
    QCOMPARE(thumbnail.status, 200);
    QVERIFY2(thumbnail.type.startsWith("image/jpeg"), thumbnail.type.constData());
    QSize size;
    QCOMPARE(formatOf(thumbnail.body, &size), QByteArray("jpeg"));
    QVERIFY2(size.height() > 0 && size.height() < 300, qPrintable(QString::number(size.height())));
}

void tst_UploadQueuePeer::aFileGoneStopsTheQueueThere()
{
    if (m_three.size() != 3 || m_three.at(2)->uploadPath().isEmpty())
        QSKIP("needs the first run's uploads");
    struct Addresses {
        QString upload, thumb;
    };
    auto addressesOf = [](const AttachmentPtr& attachment) {
        const auto media = std::dynamic_pointer_cast<MediaAttachment>(attachment);
        return Addresses{attachment->uploadPath(), media ? media->thumbPath() : QString()};
    };
    const Addresses firstBefore = addressesOf(m_three.at(0));
    const Addresses plainBefore = addressesOf(m_three.at(1));
    const Addresses thirdBefore = addressesOf(m_three.at(2));

    UploadQueue queue(*m_road);
    QStringList order;
    connect(&queue, &UploadQueue::uploadStarted, this,
            [&](const AttachmentPtr& attachment) { order << attachment->fileName(); });
    // The plain file is removed once the first is up: before its turn.
    connect(&queue, &UploadQueue::uploadDone, this, [&](const AttachmentPtr& attachment) {
        if (attachment == m_three.at(0))
            QFile::remove(m_three.at(1)->filePath());
    });
    QSignalSpy ended(&queue, &UploadQueue::ended);
    const int before = mediaOnServer();
    queue.start(m_three);
    QTRY_COMPARE_WITH_TIMEOUT(queue.state(), UploadQueue::State::Failed, QueueLimitMs);
    QVERIFY(!queue.errorMessage().isEmpty());
    QVERIFY(queue.errorMessage() != UploadQueue::unknownErrorText());
    qInfo("The queue stopped with: %s", qPrintable(queue.errorMessage()));
    QVERIFY(!QFile::exists(m_three.at(1)->filePath()));
    // The failure emptied the queue: nothing after it can start.
    QVERIFY(queue.pending().isEmpty());
    QCOMPARE(order, (QStringList{"Harbour.jpg", "notes.txt"}));
    // Only the first went up again, under a name of its own.
    QCOMPARE(mediaOnServer(), before + 1);
    const Addresses firstAfter = addressesOf(m_three.at(0));
    QVERIFY(!firstAfter.upload.isEmpty());
    QVERIFY2(firstAfter.upload != firstBefore.upload, qPrintable(firstAfter.upload));
    QCOMPARE(fetch(firstAfter.upload).body, m_bytes.at(0));
    // The one that failed and the one never sent keep the addresses they had.
    QCOMPARE(m_three.at(1)->uploadPath(), plainBefore.upload);
    QCOMPARE(m_three.at(2)->uploadPath(), thirdBefore.upload);
    QCOMPARE(addressesOf(m_three.at(2)).thumb, thirdBefore.thumb);
    QCOMPARE(fetch(plainBefore.upload).status, 200);
    QCOMPARE(ended.size(), 0);
    queue.dismiss();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(queue.state(), UploadQueue::State::Idle);
}

PLUMET_SECRET_SERVICE_TEST_MAIN(tst_UploadQueuePeer)
#include "tst_uploadqueuepeer.moc"
