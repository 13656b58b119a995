#include "RichAttachments.h"

#include "Attachment.h"
#include "DraftEditorHost.h"
#include "Entry.h"
#include "ImageAttachment.h"
#include "MediaAttachment.h"
#include "RichAttachmentMarkup.h"
#include "StringExtensions.h"
#include "TKWebView.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

using namespace Qt::StringLiterals;

// The biggest side a picture's handles may give it.
constexpr int MaxResizedSide = 2049;

int borderTypeOf(const QString& style)
{
    static const char* const prefixes[] = {"dotted", "dashed", "solid", "double",
                                           "groove", "ridge",  "inset", "outset"};
    for (int type = 0; type < int(std::size(prefixes)); ++type) {
        if (style.startsWith(QLatin1String(prefixes[type])))
            return type;
    }
    return 2;
}

} // namespace

RichAttachments::RichAttachments(TKWebView& view) : QObject(&view), m_view(view) {}

RichAttachments::~RichAttachments()
{
    stopFollowingAll();
}

int RichAttachments::beginInsert(std::optional<QPointF> point)
{
    const int insertion = ++m_nextInsertion;
    if (point) {
        // The page's coordinates are the view's, less its zoom.
        const double zoom = m_view.zoomFactor() > 0 ? m_view.zoomFactor() : 1.0;
        point = *point / zoom;
    }
    m_view.editorPage()->beginInsert(insertion, point);
    return insertion;
}

void RichAttachments::endInsert(int insertion)
{
    m_view.editorPage()->endInsert(insertion);
}

void RichAttachments::insert(const AttachmentPtr& attachment, int insertion,
                             const QByteArray& preview)
{
    if (!attachment)
        return;
    follow(attachment);
    insertMarkup(RichAttachmentMarkup::element(*attachment, preview), insertion);
}

void RichAttachments::insertMarkup(const QString& markup, int insertion)
{
    m_view.editorPage()->insertAt(insertion, markup);
}

void RichAttachments::followAttachmentsOf(const QString& source)
{
    DraftEditorHost* draft = m_view.draft();
    if (!draft)
        return;
    for (const AttachmentPtr& attachment : draft->allAttachments()) {
        if (attachment && source.contains(attachment->uniqueID()))
            follow(attachment);
    }
}

void RichAttachments::follow(const AttachmentPtr& attachment)
{
    const QString key = attachment->uniqueID();
    if (m_followed.contains(key))
        return;
    Attachment* followed = attachment.get();
    m_followed.insert(key, connect(followed, &ModelRecord::valueChanged, this,
                                   [this, followed](const QString& changed) {
                                       this->changed(followed, changed);
                                   }));
    // An attachment the draft lets go takes its connection along.
    connect(followed, &QObject::destroyed, this, [this, key] { m_followed.remove(key); });
}

void RichAttachments::stopFollowingAll()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_followed))
        disconnect(connection);
    m_followed.clear();
}

void RichAttachments::changed(Attachment* attachment, const QString& key)
{
    if (key != QLatin1String("markup") && key != QLatin1String("cachedPath"))
        return;
    // While the source view shows the post, the page shows nothing.
    DraftEditorHost* draft = m_view.draft();
    Entry* entry = draft ? draft->entryBeingEdited() : nullptr;
    if (entry && entry->editMode() == 1)
        return;
    const QVariantMap values = RichAttachmentMarkup::attributes(*attachment);
    if (!values.isEmpty())
        m_view.editorPage()->updateElement(attachment->uniqueID(), values);
}

bool RichAttachments::storeSize(Attachment& attachment, int width, int height)
{
    auto* media = dynamic_cast<MediaAttachment*>(&attachment);
    if (!media || width < 1 || height < 1 || width > MaxResizedSide || height > MaxResizedSide)
        return false;
    if (media->thumbCreate()) {
        media->setThumbWidth(width);
        return true;
    }
    auto* image = dynamic_cast<ImageAttachment*>(media);
    if (!image)
        return false;
    image->setUseScaling(true);
    image->setScaledWidth(width);
    return true;
}

void RichAttachments::resized(const QString& id, int width, int height)
{
    DraftEditorHost* draft = m_view.draft();
    const AttachmentPtr attachment = draft ? draft->attachmentForKey(id) : nullptr;
    if (!attachment)
        return;
    follow(attachment);
    if (storeSize(*attachment, width, height)) {
        m_view.reportEdit();
        return;
    }
    // Refused: the element shows the attachment's size again.
    m_view.editorPage()->updateElement(id, RichAttachmentMarkup::attributes(*attachment));
}

AttachmentPtr RichAttachments::temporaryImage(const QVariantMap& description)
{
    const QString id = description.value(u"id"_s).toString();
    const QString source = description.value(u"src"_s).toString();
    if (id.isEmpty())
        return nullptr;
    auto image = std::make_shared<ImageAttachment>();
    image->setUniqueID(id);
    image->setUploadPath(source);
    image->setFileName(QUrl(source).fileName());
    image->setFileType(Attachment::ImageFile);
    int width = description.value(u"width"_s).toInt();
    int height = description.value(u"height"_s).toInt();
    if (width <= 0 || height <= 0) {
        width = description.value(u"naturalWidth"_s).toInt();
        height = description.value(u"naturalHeight"_s).toInt();
    }
    image->setManualDimensions(width, height);
    const QString alt = description.value(u"alt"_s).toString();
    if (!alt.isEmpty())
        image->setAlt(alt);
    if (!description.value(u"style"_s).toString().isEmpty()) {
        if (const int border = description.value(u"borderWidth"_s).toInt(); border > 0)
            image->setBorder(border);
        if (const auto colour =
                rv::colorFromCSSColorSpec(description.value(u"borderColor"_s).toString()))
            image->setBorderColor(colour);
        const QString borderStyle = description.value(u"borderStyle"_s).toString();
        if (!borderStyle.isEmpty())
            image->setBorderType(borderTypeOf(borderStyle));
        const QString floating = description.value(u"float"_s).toString();
        image->setFloatOption(floating == "left"_L1 ? 1 : floating == "right"_L1 ? 2 : 0);
        const QVariantList margins = description.value(u"margins"_s).toList();
        const QVariantList paddings = description.value(u"paddings"_s).toList();
        for (int side = 0; side < 4; ++side) {
            if (const int margin = margins.value(side).toInt(); margin > 0)
                image->setMargin(MediaAttachment::Side(side), margin);
            if (const int padding = paddings.value(side).toInt(); padding > 0)
                image->setPadding(MediaAttachment::Side(side), padding);
        }
    }
    return image;
}

void RichAttachments::plainImageDoubleClicked(const QString& json)
{
    DraftEditorHost* draft = m_view.draft();
    const QVariantMap description = QJsonDocument::fromJson(json.toUtf8()).object().toVariantMap();
    const AttachmentPtr image = temporaryImage(description);
    if (!draft || !image)
        return;
    draft->addAttachment(image, true);
    follow(image);
    draft->displayAttachmentSheet(image->uniqueID());
}
