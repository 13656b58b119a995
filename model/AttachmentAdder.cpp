#include "AttachmentAdder.h"

#include "Attachment.h"
#include "AttachmentController.h"
#include "FileKinds.h"
#include "ImageAttachment.h"
#include "ImageObject.h"
#include "MediaAttachment.h"
#include "Presets.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariantMap>
#include <typeinfo>

AttachmentAdder::AttachmentAdder(AttachmentController& library, PresetLookup presets)
    : m_library(library), m_presets(std::move(presets))
{
    if (!m_presets)
        m_presets = [](const Attachment& attachment) {
            return Presets::sharedInstance().lastUsedPresetFor(attachment);
        };
}

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("AttachmentAdder", text);
}

// The file's name as the sentences show it.
QString shownName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// A file named as a picture, a movie or a sound that holds none: sent under
// its name it would reach the blog as what it is not, or be turned away there.
QString mislabelled(const QString& path)
{
    const QString name = shownName(path);
    const QMimeType type = cutils::mimeTypeForFile(path, QMimeDatabase::MatchContent);
    const QString holds = type.isValid() && !type.isDefault() ? type.comment() : QString();
    switch (cutils::contentByName(path)) {
    case cutils::FileContent::Picture:
        return holds.isEmpty()
                   ? tr("\u201c%1\u201d is named as a picture, but holds none.").arg(name)
                   : tr("\u201c%1\u201d is named as a picture, but holds a %2.").arg(name, holds);
    case cutils::FileContent::Movie:
        return holds.isEmpty()
                   ? tr("\u201c%1\u201d is named as a movie, but holds none.").arg(name)
                   : tr("\u201c%1\u201d is named as a movie, but holds a %2.").arg(name, holds);
    case cutils::FileContent::Sound:
        return holds.isEmpty()
                   ? tr("\u201c%1\u201d is named as a sound, but holds none.").arg(name)
                   : tr("\u201c%1\u201d is named as a sound, but holds a %2.").arg(name, holds);
    default:
        return {};
    }
}

} // namespace

QString AttachmentAdder::refusalFor(const QString& path)
{
    const QString name = shownName(path);
    switch (cutils::fileContent(path)) {
    case cutils::FileContent::Missing:
        return tr("\u201c%1\u201d was not found.").arg(name);
    case cutils::FileContent::NotAFile:
        return tr("\u201c%1\u201d is no file that can be attached.").arg(name);
    case cutils::FileContent::Unreadable:
        return tr("\u201c%1\u201d cannot be read.").arg(name);
    case cutils::FileContent::Empty:
        return tr("\u201c%1\u201d is empty: there is nothing in it to attach.").arg(name);
    case cutils::FileContent::Other:
        return mislabelled(path);
    case cutils::FileContent::Picture:
    case cutils::FileContent::Movie:
    case cutils::FileContent::Sound:
        break;
    }
    return {};
}

QString AttachmentAdder::refusalOf(const Attachment& attachment, const QString& path)
{
    const auto* image = dynamic_cast<const ImageAttachment*>(&attachment);
    if (!image || image->width() > 0)
        return {};
    // The reader names what is wrong where it can tell: the type, the size, the damage.
    if (QString why = ImageObject::refusalFor(image->filePath(), shownName(path)); !why.isEmpty())
        return why;
    return tr("\u201c%1\u201d could not be read as a picture: it is damaged, or larger than the "
              "%2 megapixels pictures may have.")
        .arg(shownName(path))
        .arg(ImageObject::MaxPixels / 1000000);
}

AttachmentPtr AttachmentAdder::makeAttachment(const QString& path, QString* refusal) const
{
    if (const QString why = refusalFor(path); !why.isEmpty()) {
        if (refusal)
            *refusal = why;
        return nullptr;
    }
    const AttachmentPtr attachment = Attachment::attachmentWithPath(path);
    if (!attachment)
        return nullptr;
    if (const QString why = refusalOf(*attachment, path); !why.isEmpty()) {
        // Its copy in the media cache goes with it.
        attachment->setFilePath(QString());
        if (refusal)
            *refusal = why;
        return nullptr;
    }
    prepare(*attachment);
    return attachment;
}

void AttachmentAdder::prepare(Attachment& attachment) const
{
    auto* media = dynamic_cast<MediaAttachment*>(&attachment);
    std::shared_ptr<MediaAttachment> preset = media && m_presets ? m_presets(attachment) : nullptr;
    // Image presets for pictures, movie presets for movies.
    if (preset && typeid(*preset) != typeid(attachment))
        preset.reset();
    if (preset)
        media->applyPreset(*preset);
    else if (auto* image = dynamic_cast<ImageAttachment*>(&attachment))
        image->adaptToSize();
}

AttachmentPtr AttachmentAdder::addOneFile(const QString& path, int row, QString* refusal)
{
    QString why;
    const AttachmentPtr attachment = makeAttachment(path, &why);
    if (!attachment) {
        if (const AttachmentPtr known = m_library.attachmentForKey(path))
            return known;
        if (refusal)
            *refusal = why;
        return nullptr;
    }
    m_library.insertAttachment(row, attachment);
    return attachment;
}

QList<AttachmentPtr> AttachmentAdder::addFiles(const QStringList& paths, int row,
                                               QStringList* refusals)
{
    QList<AttachmentPtr> added;
    for (const QString& path : paths) {
        QString refusal;
        const AttachmentPtr attachment = makeAttachment(path, &refusal);
        if (!attachment) {
            if (refusals && !refusal.isEmpty())
                refusals->append(refusal);
            continue;
        }
        m_library.insertAttachment(row, attachment);
        added.append(attachment);
    }
    finishAddFile();
    return added;
}

QList<AttachmentPtr> AttachmentAdder::addFromMediaItems(const QVariantList& items,
                                                        QStringList* refusals)
{
    QList<AttachmentPtr> added;
    for (const QVariant& item : items) {
        const QVariantMap fields = item.toMap();
        QString refusal;
        const AttachmentPtr attachment =
            makeAttachment(fields.value(QStringLiteral("ImagePath")).toString(), &refusal);
        if (!attachment) {
            if (refusals && !refusal.isEmpty())
                refusals->append(refusal);
            continue;
        }
        const QVariant caption = fields.value(QStringLiteral("Caption"));
        if (caption.isValid())
            attachment->setAlt(caption.toString());
        added.append(attachment);
    }
    m_library.addAttachments(added);
    finishAddFile();
    return added;
}

void AttachmentAdder::finishAddFile()
{
    m_library.saveAttachments();
}
