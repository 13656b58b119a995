/*
 * Manages a picture attachment from its source file to the copy that is uploaded. setFilePath
 * copies the attached file into the media cache under the attachment's unique ID. The picture is
 * opened lazily into ImageObject processors: one for measuring and converting, one for the
 * thumbnail. The converted copy is made either at once by cachedPath or on another thread through
 * convertedCopyMaker and adoptConvertedCopy. Every setting change bumps m_settingsChanges, which
 * lets a copy begun under older settings be told apart and refused; resetImage also drops the copy
 * and the markup so both are made again.
 */
#include "ImageAttachment.h"

#include "ImageMarkup.h"
#include "ImageObject.h"
#include "MediaCache.h"
#include "ModelLog.h"
#include "RecordArchiving.h"
#include "RecordKeyOrder.h"
#include "StringExtensions.h"
#include "Template.h"
#include "WebPicture.h"

#include <QFileInfo>

using StoredValue::fromOptional;
using StoredValue::fromText;

namespace {

// adaptToSize scales only pictures whose longer side is past this. For example, 1200×800 gets
// width 480, and the ratio rule in setScaledWidth then gives height 480/1200×800 = 320.
constexpr int AutomaticScaleLimit = 480;

// Indexed by conversionFormat(). Each lookup checks the range and skips the null entry, so for
// that format the processor keeps its own save type.
const char* const saveTypes[] = {"public.jpeg", "public.png",       "com.adobe.pdf",
                                 nullptr,       "public.jpeg-2000", "com.compuserve.gif"};

} // namespace

ImageAttachment::ImageAttachment(QObject* parent) : MediaAttachment(parent) {}

// Only the converted copy is removed here; the cache copy named by filePath() stays.
ImageAttachment::~ImageAttachment()
{
    // The converted copy belongs to this attachment and goes with it.
    if (!m_cachedPath.isEmpty())
        MediaCache::removeOwnedFile(m_cachedPath);
}

// The thumbnail defaults each new picture starts with. thumbObject falls back to the same height
// of 100 when none is stored.
void ImageAttachment::initWithPath(const QString& path)
{
    Attachment::initWithPath(path);
    setFileType(ImageFile);
    setThumbQuality(0.9);
    setThumbSuffix(QStringLiteral("-tm"));
    setThumbHeight(100);
}

// --- files ---

void ImageAttachment::setFilePath(const QString& path)
{
    // Pictures of another file are of no use any more.
    ++m_settingsChanges;
    // The counter just bumped makes adoptConvertedCopy refuse a copy that a background maker began
    // for the old file. The open pictures and the remembered unreadable path belonged to that file
    // as well.
    m_image.reset();
    dropThumbObject();
    m_unreadablePath.clear();
    if (path.isEmpty()) {
        // Only the cache copy this attachment made goes; a stored path naming
        // anything else leaves that file where it is.
        if (!filePath().isEmpty())
            MediaCache::removeOwnedFile(filePath());
        Attachment::setFilePath(QString());
        return;
    }
    // With no cache folder there is nowhere to copy to, so the path is kept as given.
    const QString cache = MediaCache::folder();
    const QString suffix = QFileInfo(path).suffix();
    // The cache's own copy (as every picture of a library read is) is
    // recognised without making its path.
    const auto isOwnCopy = [&] {
        const QString& id = uniqueID();
        QStringView rest(path);
        // The folder must be followed by '/', so a sibling folder whose name merely starts with
        // the cache's, such as "/c/media2" against "/c/media", does not match.
        if (!rest.startsWith(cache) || rest.size() <= cache.size() || rest[cache.size()] != u'/')
            return false;
        rest = rest.sliced(cache.size() + 1);
        if (!rest.startsWith(id))
            return false;
        rest = rest.sliced(id.size());
        // What is left must be exactly the ID plus the source's suffix. With ID "abc" and suffix
        // "jpg", "abc.jpg" matches but "abc-tm.jpg" does not.
        return suffix.isEmpty() ? rest.isEmpty()
                                : rest.size() == suffix.size() + 1 && rest.front() == u'.' &&
                                      rest.sliced(1) == suffix;
    };
    if (cache.isEmpty() || isOwnCopy()) {
        Attachment::setFilePath(path);
        return;
    }
    // Named the way isOwnCopy checks, so setting this path again later copies nothing.
    const QString target =
        cache + u'/' + uniqueID() + (suffix.isEmpty() ? QString() : u'.' + suffix);
    if (!QFileInfo(path).isFile()) {
        // Nothing to copy: keep the path, which at least says what was attached.
        qCInfo(lcModel) << "Attached picture" << path << "is missing; not copied into the cache.";
        Attachment::setFilePath(path);
        return;
    }
    QString error;
    if (!MediaCache::copyFile(path, target, &error)) {
        // Keeping the source's path keeps the picture: a path to a cache file
        // that was never written would lose the attachment at the next start.
        qCWarning(lcModel) << "Could not copy the attached picture into the cache:" << error;
        Attachment::setFilePath(path);
        return;
    }
    Attachment::setFilePath(target);
}

// A copy still on disk is reused. With no source, the stale value comes back as it is. Otherwise
// the conversion runs here, on the calling thread, into a new name in the cache folder.
QString ImageAttachment::cachedPath() const
{
    if (!m_cachedPath.isEmpty() && QFileInfo::exists(m_cachedPath))
        return m_cachedPath;
    if (filePath().isEmpty())
        return m_cachedPath;
    ImageObject* picture = image();
    if (!picture)
        return {};
    applySaveSettings(*picture);
    const QString made = picture->saveWithFilename(MediaCache::newFileName(), MediaCache::folder());
    if (made.isEmpty())
        qCWarning(lcModel) << "Could not write the converted copy of" << fileName();
    if (!made.isEmpty()) {
        // Set directly rather than through setCachedPath: the previous copy is already absent from
        // disk, and the change is only counted, not announced.
        m_cachedPath = made;
        countQuietChange();
    }
    return made;
}

// Replacing a copy deletes the old file through MediaCache; setting the same path again keeps it.
// resetImage passes an empty path, which deletes the current copy.
void ImageAttachment::setCachedPath(const QString& path)
{
    if (!m_cachedPath.isEmpty() && m_cachedPath != path)
        MediaCache::removeOwnedFile(m_cachedPath);
    m_cachedPath = path;
    Attachment::setCachedPath(path); // announces
}

// Gives nothing when there is no source, a copy is already on disk or there is no cache folder.
// Otherwise the pair carries the work and the current settings count for adoptConvertedCopy.
ImageAttachment::CopyMaker ImageAttachment::convertedCopyMaker() const
{
    if (filePath().isEmpty() || (!m_cachedPath.isEmpty() && QFileInfo::exists(m_cachedPath)))
        return {};
    const QString folder = MediaCache::folder();
    if (folder.isEmpty())
        return {};
    // Plain values only: the pool's processor is its own, the record stays here.
    struct Plan {
        QString source, folder, name, saveType;
        bool scales = false;
        int width = 0, height = 0;
        QVariant sharpenRadius, sharpenIntensity, quality, interlaced;
        bool keepsLocation = false;
    } plan;
    plan.source = filePath();
    plan.folder = folder;
    plan.name = MediaCache::newFileName();
    // conversionFormat() may open the picture and fix the format on this thread before the plan
    // leaves it.
    const int format = conversionFormat();
    if (format >= 0 && format < int(std::size(saveTypes)) && saveTypes[format])
        plan.saveType = QString::fromLatin1(saveTypes[format]);
    // Scaling needs both sizes, as in configureImage. The sizes are still passed, as 0 when unset,
    // so the worker never reads the optionals.
    plan.scales = useScaling() && m_scaledWidth && m_scaledHeight;
    plan.width = m_scaledWidth.value_or(0);
    plan.height = m_scaledHeight.value_or(0);
    if (m_sharpenRadius && m_sharpenIntensity) {
        plan.sharpenRadius = *m_sharpenRadius;
        plan.sharpenIntensity = *m_sharpenIntensity;
    }
    plan.quality = fromOptional(m_conversionQuality);
    plan.interlaced = fromOptional(m_conversionInterlaced);
    plan.keepsLocation = keepsPictureLocation();
    // Repeats configureImage and applySaveSettings on a picture of the worker's own, in the same
    // order: intensity before radius. An unreadable source gives an empty path.
    return {[plan] {
                ImageObject picture;
                if (!picture.setImagePath(plan.source))
                    return QString();
                picture.setScales(plan.scales, plan.width, plan.height);
                if (plan.sharpenRadius.isValid()) {
                    picture.setSharpenIntensity(plan.sharpenIntensity);
                    picture.setSharpenRadius(plan.sharpenRadius);
                }
                if (!plan.saveType.isEmpty())
                    picture.setSaveType(plan.saveType);
                picture.setQuality(plan.quality);
                picture.setInterlaced(plan.interlaced);
                picture.setKeepsLocation(plan.keepsLocation);
                return picture.saveWithFilename(plan.name, plan.folder);
            },
            m_settingsChanges};
}

// A result is kept only under unchanged settings, for a file the cache owns, and when no copy is
// already on disk. For example, work taken at count 5 after a quality change moved it to 6 is
// refused and its file removed. The current copy itself is never deleted here.
bool ImageAttachment::adoptConvertedCopy(const QString& path, quint64 settings)
{
    const bool usable = !path.isEmpty() && settings == m_settingsChanges &&
                        MediaCache::isOwnedFile(path) &&
                        (m_cachedPath.isEmpty() || !QFileInfo::exists(m_cachedPath));
    if (!usable) {
        if (!path.isEmpty() && path != m_cachedPath)
            MediaCache::removeOwnedFile(path);
        return false;
    }
    setCachedPath(path);
    return true;
}

// --- the picture ---

std::shared_ptr<ImageObject> ImageAttachment::openPicture() const
{
    if (filePath().isEmpty() || filePath() == m_unreadablePath)
        return nullptr;
    auto picture = std::make_shared<ImageObject>();
    if (!picture->setImagePath(filePath())) {
        qCWarning(lcModel) << "Cannot read the picture" << filePath() << ":"
                           << picture->errorString();
        m_unreadablePath = filePath();
        return nullptr;
    }
    return picture;
}

// Opened once and configured with scaling and sharpening. While the source is unreadable it stays
// null, and openPicture's memory of the failure keeps the retries cheap.
ImageObject* ImageAttachment::image() const
{
    if (!m_image) {
        m_image = openPicture();
        if (m_image)
            configureImage(*m_image);
    }
    return m_image.get();
}

// Kept apart from image(), so scaling it to thumbnail size leaves the converting picture's
// settings alone.
ImageObject* ImageAttachment::thumbObject() const
{
    if (!m_thumbObject) {
        m_thumbObject = openPicture();
        if (m_thumbObject) {
            // The processor's sizes are those shown, already upright: the
            // height alone sets the scale when no width is stored.
            m_thumbObject->setScales(true, storedThumbWidth().value_or(0),
                                     storedThumbHeight().value_or(100));
        }
    }
    return m_thumbObject.get();
}

// Sharpening is applied only when both values are set; otherwise the picture keeps whatever it
// already had.
void ImageAttachment::configureImage(ImageObject& picture) const
{
    if (useScaling() && m_scaledWidth && m_scaledHeight)
        picture.setScales(true, *m_scaledWidth, *m_scaledHeight);
    else
        picture.setScales(false, 0, 0);
    if (m_sharpenRadius && m_sharpenIntensity) {
        picture.setSharpenIntensity(*m_sharpenIntensity);
        picture.setSharpenRadius(*m_sharpenRadius);
    }
}

// Shares the format lookup with convertedCopyMaker: an out-of-range or null entry leaves the
// picture's own save type.
void ImageAttachment::applySaveSettings(ImageObject& picture) const
{
    const int format = conversionFormat();
    if (format >= 0 && format < int(std::size(saveTypes)) && saveTypes[format])
        picture.setSaveType(QString::fromLatin1(saveTypes[format]));
    picture.setQuality(fromOptional(m_conversionQuality));
    picture.setInterlaced(fromOptional(m_conversionInterlaced));
    picture.setKeepsLocation(keepsPictureLocation());
}

QSize ImageAttachment::thumbnailSourceSize() const
{
    // The picture's own size: width() may be the size the user gave it by
    // hand, and is the best guess only while the file is not at hand.
    const ImageObject* picture = m_thumbObject ? m_thumbObject.get() : image();
    // An open thumbnail picture is measured first, so asking for the size does not open a second
    // processor.
    return picture ? QSize(picture->imageWidth(), picture->imageHeight())
                   : MediaAttachment::thumbnailSourceSize();
}

// A stored width wins. Then an already open thumbnail picture is read before image() would open
// the main one.
double ImageAttachment::width() const
{
    if (const auto stored = storedWidth())
        return *stored;
    if (m_thumbObject)
        return m_thumbObject->imageWidth();
    const ImageObject* picture = image();
    return picture ? picture->imageWidth() : 0;
}

double ImageAttachment::height() const
{
    if (const auto stored = storedHeight())
        return *stored;
    const ImageObject* picture = image();
    return picture ? picture->imageHeight() : 0;
}

int ImageAttachment::conversionFormat() const
{
    if (!m_conversionFormat) {
        // The picture's own type, when it is one of those written; else one
        // every browser shows: PNG when the picture has transparency to keep.
        const ImageObject* picture = image();
        const QString type = picture ? picture->saveType() : QString();
        int format =
            picture && picture->metadata().value(QStringLiteral("HasAlpha")).toBool() ? Png : Jpeg;
        // A later match overwrites the alpha-based guess. A picture of type "public.png" gets
        // index 1; a type missing from the table keeps the guess.
        for (int i = 0; i < int(std::size(saveTypes)); ++i)
            if (saveTypes[i] && type == QLatin1String(saveTypes[i]))
                format = i;
        // Computed once: the guess is kept and counted as a change, so later calls return it
        // unchanged.
        m_conversionFormat = format;
        countQuietChange();
    }
    return *m_conversionFormat;
}

// While the picture is open its value wins and is written back to the field, so the two stay
// equal.
std::optional<double> ImageAttachment::sharpenRadius() const
{
    if (m_image)
        m_sharpenRadius = realFrom(m_image->sharpenRadius());
    return m_sharpenRadius;
}

std::optional<double> ImageAttachment::sharpenIntensity() const
{
    if (m_image)
        m_sharpenIntensity = realFrom(m_image->sharpenIntensity());
    return m_sharpenIntensity;
}

// Both the field and any open picture take the value. resetImage then reconfigures the picture and
// drops the copy made with the old value.
void ImageAttachment::setSharpenRadius(std::optional<double> radius)
{
    m_sharpenRadius = radius;
    if (m_image)
        m_image->setSharpenRadius(fromOptional(radius));
    announce(QStringLiteral("sharpenRadius"));
    resetImage();
}

void ImageAttachment::setSharpenIntensity(std::optional<double> intensity)
{
    m_sharpenIntensity = intensity;
    if (m_image)
        m_image->setSharpenIntensity(fromOptional(intensity));
    announce(QStringLiteral("sharpenIntensity"));
    resetImage();
}

// An orientation other than 1, the EXIF value for upright, needs the pixels turned.
bool ImageAttachment::needsConversion() const
{
    ImageObject* picture = image();
    if (!picture)
        return false;
    // Asked before the converted copy exists, the type must already be the one
    // the copy will have.
    applySaveSettings(*picture);
    // A source that tells where it was taken goes through the conversion,
    // which leaves that out.
    return picture->utiChanged() || picture->orientation() != 1 ||
           (picture->hasLocation() && !picture->keepsLocation());
}

// The order matters: the count goes up before the copy is deleted, so a copy still being made is
// refused on arrival; the markup is cleared so it is built from the new copy.
void ImageAttachment::resetImage()
{
    ++m_settingsChanges;
    if (m_image)
        configureImage(*m_image);
    setCachedPath(QString());
    setMarkup(QString());
}

// Made once and kept. It uses a picture of its own, so image()'s scaling stays untouched. For
// example, an 800-high picture at size 64 is scaled to height 64; one no taller than size keeps
// its own size.
QImage ImageAttachment::cellImageForSize(int size) const
{
    if (storedCell().isNull()) {
        const auto picture = openPicture();
        if (!picture)
            return Attachment::cellImageForSize(size);
        // Shown sizes are upright already: the height is the one shown.
        if (picture->imageHeight() > size)
            picture->setScales(true, 0, size);
        keepCell(picture->createImage());
    }
    return storedCell();
}

// --- from the web ---

void ImageAttachment::initWithURL(const QUrl& url, QObject* context, Loaded done)
{
    WebPicture::load(url, context, std::move(done));
}

std::shared_ptr<ImageAttachment>
ImageAttachment::fromDownload(const QUrl& url, const QByteArray& bytes, QString* error)
{
    return WebPicture::fromBytes(url, bytes, error);
}

// --- settings ---

void ImageAttachment::setManualDimensions(int width, int height)
{
    setWidth(width);
    setHeight(height);
}

// Only the markup depends on this text, so the converted copy is kept.
void ImageAttachment::setLongdesc(const QString& text)
{
    m_longdesc = text;
    announce(QStringLiteral("longdesc"));
    setMarkup(QString());
}

// The interlace option depends on the format, so its availability is announced as well.
void ImageAttachment::setConversionFormat(std::optional<int> format)
{
    m_conversionFormat = format;
    announce(QStringLiteral("conversionFormat"));
    announce(QStringLiteral("supportsInterlace"));
    resetImage();
}

void ImageAttachment::setConversionInterlaced(std::optional<bool> interlaced)
{
    m_conversionInterlaced = interlaced;
    announce(QStringLiteral("conversionInterlaced"));
    resetImage();
}

void ImageAttachment::setConversionQuality(std::optional<double> quality)
{
    m_conversionQuality = quality;
    announce(QStringLiteral("conversionQuality"));
    resetImage();
}

void ImageAttachment::setUseScaling(std::optional<bool> scaling)
{
    m_useScaling = scaling;
    announce(QStringLiteral("useScaling"));
    resetImage();
}

int ImageAttachment::scaledHeight() const
{
    if (!m_scaledHeight) {
        m_scaledHeight = int(height());
        countQuietChange();
    }
    return *m_scaledHeight;
}

int ImageAttachment::scaledWidth() const
{
    if (!m_scaledWidth) {
        m_scaledWidth = int(width());
        countQuietChange();
    }
    return *m_scaledWidth;
}

// A missing or nonpositive height turns scaling off and leaves the stored sizes as they were.
// Otherwise the width follows the picture's ratio and is truncated. For example, 1200×800 at
// height 400 gets width 400/800×1200 = 600.
void ImageAttachment::setScaledHeight(std::optional<int> height)
{
    const int v = height.value_or(0);
    if (v < 1) {
        setUseScaling(false);
        return;
    }
    m_scaledHeight = v;
    announce(QStringLiteral("scaledHeight"));
    // While an archive is read both sizes count as zero, so the archived width is kept instead of
    // being recomputed.
    const double h = m_readingArchive ? 0 : this->height(), w = m_readingArchive ? 0 : width();
    if (h > 0 && w > 0 && !filePath().isEmpty()) {
        m_scaledWidth = int(float(v) / float(h) * float(w));
        announce(QStringLiteral("scaledWidth"));
    }
    resetImage();
}

// The mirror of setScaledHeight: at width 600, a 1200×800 picture gets height 600/1200×800 = 400.
void ImageAttachment::setScaledWidth(std::optional<int> width)
{
    const int v = width.value_or(0);
    if (v < 1) {
        setUseScaling(false);
        return;
    }
    m_scaledWidth = v;
    announce(QStringLiteral("scaledWidth"));
    const double h = m_readingArchive ? 0 : height(), w = m_readingArchive ? 0 : this->width();
    if (h > 0 && w > 0 && !filePath().isEmpty()) {
        m_scaledHeight = int(float(v) / float(w) * float(h));
        announce(QStringLiteral("scaledHeight"));
    }
    resetImage();
}

void ImageAttachment::setExposure(std::optional<double> exposure)
{
    m_exposure = exposure;
    announce(QStringLiteral("exposure"));
    resetImage();
}

void ImageAttachment::setSaturation(std::optional<double> saturation)
{
    m_saturation = saturation;
    announce(QStringLiteral("saturation"));
    resetImage();
}

void ImageAttachment::adaptToSize()
{
    const int w = int(width()), h = int(height());
    // A square picture takes the width branch, since w >= h. resetImage runs even when neither
    // branch does.
    if (w > AutomaticScaleLimit && w >= h) {
        setUseScaling(true);
        setScaledWidth(AutomaticScaleLimit);
    } else if (h > AutomaticScaleLimit && h > w) {
        setUseScaling(true);
        setScaledHeight(AutomaticScaleLimit);
    }
    resetImage();
}

// Decided by the extension alone; anything not matched is reported as JPEG.
QString ImageAttachment::internetTypeForFile(const QString& path)
{
    const QString extension = QFileInfo(path).suffix();
    if (extension.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("image/png");
    if (extension.compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("image/gif");
    if (extension.startsWith(QLatin1String("tif")))
        return QStringLiteral("image/tiff");
    if (extension.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("application/pdf");
    return QStringLiteral("image/jpeg");
}

// cachedPath() may convert at once. When no copy can be made, JPEG is reported.
QString ImageAttachment::internetType() const
{
    const QString converted = cachedPath();
    return converted.isEmpty() ? QStringLiteral("image/jpeg") : internetTypeForFile(converted);
}

QString ImageAttachment::mainUploadFile(UploadVia via) const
{
    // A source the processor cannot read goes nowhere: the road reports that
    // there is nothing to send (the reason is in the log) rather than put
    // damaged bytes on the blog. A converted copy made earlier still goes.
    if (!filePath().isEmpty() && !image())
        return cachedPath();
    // The uploader, a missing source, scaling or a needed conversion all send the converted copy;
    // otherwise the source file goes as it is.
    if (via == UploadVia::Uploader || filePath().isEmpty() || useScaling() || needsConversion())
        return convertedCopyForUpload();
    return filePath();
}

QString ImageAttachment::convertedCopyForUpload() const
{
    const QString copy = cachedPath();
    if (copy.isEmpty() || !tellsLocationUnwanted(copy))
        return copy;
    // Made before the location was to be left out: made again without it.
    const_cast<ImageAttachment*>(this)->resetImage();
    return cachedPath();
}

// The scaled sizes are sent only while scaling is on, and reading them fixes them if they were
// unset.
QVariantMap ImageAttachment::uploaderFields() const
{
    QVariantMap fields = MediaAttachment::uploaderFields();
    if (useScaling()) {
        fields.insert(QStringLiteral("height"), scaledHeight());
        fields.insert(QStringLiteral("width"), scaledWidth());
    }
    return fields;
}

// --- markup ---

QString ImageAttachment::thumbnailAddress() const
{
    // The order is: no thumbnail wanted, then a stored thumbnail path, then one made from a source
    // that exists. With neither, thumbnails are turned off for this attachment.
    if (!thumbCreate())
        return {};
    if (!thumbPath().isEmpty())
        return attributeAddress(thumbPath());
    if (!filePath().isEmpty() && QFileInfo::exists(filePath())) {
        // A thumbnail that cannot be made leaves the plain picture for now.
        return fileURL(thumbCachedPath());
    }
    const_cast<ImageAttachment*>(this)->setThumbCreate(false);
    return {};
}

QString ImageAttachment::generateMarkup(bool forEditor, const Template* linkTemplate) const
{
    // An uploaded address wins; without one the local converted copy is used, which may be made on
    // this call.
    const QString mainAddress =
        !uploadPath().isEmpty() ? attributeAddress(uploadPath()) : fileURL(cachedPath());
    const QString thumbAddress = thumbnailAddress();
    return forEditor ? ImageMarkup::forEditor(*this, mainAddress, thumbAddress)
                     : ImageMarkup::published(*this, mainAddress, thumbAddress, linkTemplate);
}

// --- presets and copies ---

void ImageAttachment::applyPreset(const MediaAttachment& preset)
{
    MediaAttachment::applyPreset(preset);
    const auto* image = dynamic_cast<const ImageAttachment*>(&preset);
    if (!image)
        return;
    setLongdesc(image->m_longdesc);
    // Without a file only the long description is taken. The format is never taken from a preset.
    // Width is set after height, so the ratio worked from the width is the one that stays.
    if (filePath().isEmpty())
        return;
    setConversionInterlaced(image->m_conversionInterlaced);
    setConversionQuality(image->m_conversionQuality);
    setUseScaling(image->m_useScaling);
    setScaledHeight(image->m_scaledHeight);
    setScaledWidth(image->m_scaledWidth);
    setSharpenRadius(image->m_sharpenRadius);
    setSharpenIntensity(image->m_sharpenIntensity);
    setExposure(image->m_exposure);
    setSaturation(image->m_saturation);
}

// Fields are copied as they are, with nothing announced, no copy dropped and no ratio applied.
void ImageAttachment::createPreset(const MediaAttachment& attachment)
{
    MediaAttachment::createPreset(attachment);
    const auto* image = dynamic_cast<const ImageAttachment*>(&attachment);
    if (!image)
        return;
    m_longdesc = image->m_longdesc;
    m_conversionInterlaced = image->m_conversionInterlaced;
    m_conversionQuality = image->m_conversionQuality;
    m_useScaling = image->m_useScaling;
    m_scaledHeight = image->m_scaledHeight;
    m_scaledWidth = image->m_scaledWidth;
    m_sharpenRadius = image->m_sharpenRadius;
    m_sharpenIntensity = image->m_sharpenIntensity;
    m_exposure = image->m_exposure;
    m_saturation = image->m_saturation;
}

AttachmentPtr ImageAttachment::makeEmpty() const
{
    return std::make_shared<ImageAttachment>();
}

void ImageAttachment::fillCopy(Attachment& copy) const
{
    // Setters are used so the copy announces and resets its own picture. The format is passed as
    // stored, so an unset one stays unset.
    MediaAttachment::fillCopy(copy);
    auto* image = dynamic_cast<ImageAttachment*>(&copy);
    if (!image)
        return;
    image->setLongdesc(m_longdesc);
    image->setConversionFormat(m_conversionFormat);
    image->setConversionInterlaced(m_conversionInterlaced);
    image->setConversionQuality(m_conversionQuality);
    image->setUseScaling(m_useScaling);
    // Taken as they are: the ratio rule has already been applied to them.
    image->m_scaledHeight = m_scaledHeight;
    image->m_scaledWidth = m_scaledWidth;
    image->setSharpenRadius(m_sharpenRadius);
    image->setSharpenIntensity(m_sharpenIntensity);
    image->setExposure(m_exposure);
    image->setSaturation(m_saturation);
}

// --- stored form ---

std::span<const RecordKey<ImageAttachment>> ImageAttachment::imageKeys()
{
    using I = ImageAttachment;
    // Each key names a field, its stored kind and whether it is archived. It reads the field
    // through fromOptional or fromText and writes it through the public setter, so announcing and
    // resetting happen on every write.
    static const std::array<RecordKey<ImageAttachment>, 11> keys{{
        {"longdesc", StoredKind::String, InArchive,
         [](const I& a) { return fromText(a.m_longdesc); },
         [](I& a, const QVariant& v) { a.setLongdesc(v.toString()); }},
        {"conversionFormat", StoredKind::Number, InArchive,
         [](const I& a) { return fromOptional(a.m_conversionFormat); },
         [](I& a, const QVariant& v) { a.setConversionFormat(integerFrom(v)); }},
        {"conversionInterlaced", StoredKind::Number, InArchive,
         [](const I& a) { return fromOptional(a.m_conversionInterlaced); },
         [](I& a, const QVariant& v) { a.setConversionInterlaced(boolFrom(v)); }},
        {"conversionQuality", StoredKind::Number, InArchive,
         [](const I& a) { return fromOptional(a.m_conversionQuality); },
         [](I& a, const QVariant& v) { a.setConversionQuality(realFrom(v)); }},
        {"useScaling", StoredKind::Number, InArchive,
         [](const I& a) { return fromOptional(a.m_useScaling); },
         [](I& a, const QVariant& v) { a.setUseScaling(boolFrom(v)); }},
        {"scaledHeight", StoredKind::Number, InArchive,
         [](const I& a) { return fromOptional(a.m_scaledHeight); },
         [](I& a, const QVariant& v) { a.setScaledHeight(integerFrom(v)); }},
        {"scaledWidth", StoredKind::Number, InArchive,
         [](const I& a) { return fromOptional(a.m_scaledWidth); },
         [](I& a, const QVariant& v) { a.setScaledWidth(integerFrom(v)); }},
        {"sharpenRadius", StoredKind::Number, InArchive,
         [](const I& a) { return fromOptional(a.m_sharpenRadius); },
         [](I& a, const QVariant& v) { a.setSharpenRadius(realFrom(v)); }},
        {"sharpenIntensity", StoredKind::Number, InArchive,
         [](const I& a) { return fromOptional(a.m_sharpenIntensity); },
         [](I& a, const QVariant& v) { a.setSharpenIntensity(realFrom(v)); }},
        {"exposure", StoredKind::Number, InArchive,
         [](const I& a) { return fromOptional(a.m_exposure); },
         [](I& a, const QVariant& v) { a.setExposure(realFrom(v)); }},
        {"saturation", StoredKind::Number, InArchive,
         [](const I& a) { return fromOptional(a.m_saturation); },
         [](I& a, const QVariant& v) { a.setSaturation(realFrom(v)); }},
    }};
    return keys;
}

bool ImageAttachment::setStoredValue(QStringView key, const QVariant& value)
{
    // This class's keys are tried first; a key it does not know goes to MediaAttachment.
    return ::setStoredValue(imageKeys(), *this, key, value) ||
           MediaAttachment::setStoredValue(key, value);
}

void ImageAttachment::encodeWithCoder(KeyedArchiver& coder) const
{
    // Base keys are written first, then this class's table.
    MediaAttachment::encodeWithCoder(coder);
    RecordArchiving::encode<ImageAttachment>(*this, imageKeys(), coder);
}

void ImageAttachment::initWithCoder(KeyedUnarchiver& coder)
{
    // Each key of the table is read through its setter; scaling setters skip the ratio rule while
    // m_readingArchive holds.
    readArchive(*this, imageKeys(), coder);
}
