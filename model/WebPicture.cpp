#include "WebPicture.h"

#include "DroppedPicture.h"
#include "ImageAttachment.h"
#include "MediaDownloads.h"
#include "ModelLog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

namespace WebPicture {

void load(const QUrl& url, QObject* context, ImageAttachment::Loaded done)
{
    MediaDownloads* downloads = MediaDownloads::sharedInstance();
    if (!url.isValid() || url.isEmpty() || !downloads) {
        done(nullptr, url.isValid()
                          ? QStringLiteral("Pictures cannot be fetched from the web here.")
                          : QStringLiteral("No address to fetch a picture from."));
        return;
    }
    QPointer<QObject> guard(context);
    downloads->fetch(url, MediaDownloads::TimeOutSeconds, MediaDownloads::MaxBytes, context,
                     [url, guard, done](const QByteArray& bytes, const QString& error) {
                         if (!guard)
                             return;
                         if (bytes.isEmpty()) {
                             done(nullptr,
                                  error.isEmpty() ? QStringLiteral("Nothing came back.") : error);
                             return;
                         }
                         QString reason;
                         auto image = fromBytes(url, bytes, &reason);
                         done(image, reason);
                     });
}

std::shared_ptr<ImageAttachment> fromBytes(const QUrl& url, const QByteArray& bytes, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        qCWarning(lcModel) << "No picture attached from the web:" << reason;
        return std::shared_ptr<ImageAttachment>();
    };
    if (bytes.size() > MediaDownloads::MaxBytes)
        return fail(QStringLiteral("the picture is larger than 50 MB"));
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format.isEmpty() || !reader.canRead())
        return fail(QStringLiteral("%1 is not a picture").arg(url.toDisplayString()));

    // The bytes as received, under the address's name, in a folder of their
    // own in the media cache that only this user can enter; copied into the
    // cache proper by setFilePath, and the folder goes.
    auto image = std::make_shared<ImageAttachment>();
    const QString extension =
        format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format);
    // The extension says what the bytes are, whatever the address says.
    const QString given = QFileInfo(url.path()).completeBaseName();
    QString why;
    const QString source = DroppedPicture::write(
        bytes, (given.isEmpty() ? image->uniqueID() : given) + u'.' + extension, &why);
    if (source.isEmpty())
        return fail(why);
    image->initWithPath(source);
    // Unless the cache copy failed: then the download is the picture.
    if (image->filePath() != source)
        DroppedPicture::remove(source);
    image->setUploadPath(url.toString(QUrl::FullyEncoded));
    const QString name = QFileInfo(url.path()).fileName();
    image->setFileName(name.isEmpty() ? url.toString(QUrl::FullyEncoded) : name);
    return image;
}

} // namespace WebPicture
