/*
 * Builds the settings panel for picture attachments: two text rows above a tab widget of Size,
 * Format, Thumbnail and Box pages. Every field is made through one SettingsFields object, which is
 * given a key, a read function and a write function over a MediaAttachment. The read and write
 * lambdas here cast that attachment to an ImageAttachment with picture(). setAttachments hands the
 * non-null pictures to the fields, refresh asks them to read again, and the fields'
 * attachmentChanged signal is passed straight on as the view's own. The pages are built once, in
 * the constructor, so every field exists before any attachment is set.
 */
#include "ImageSettingsView.h"

#include "ImageAttachment.h"
#include "MediaSettingsPages.h"
#include "SettingsFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Casts with no check. This holds only because setAttachments takes ImageAttachment pointers, so
// every attachment the fields hold is a picture.
ImageAttachment& picture(MediaAttachment& attachment)
{
    return static_cast<ImageAttachment&>(attachment);
}

// An unset value becomes an invalid QVariant, and realOrNone below turns an invalid one back into
// nullopt, so the two make a round trip.
QVariant optionalReal(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

std::optional<double> realOrNone(const QVariant& value)
{
    return value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// The picture's processor takes the unsharp mask as a pair, and a value
// stored alone is lost when the processor is set up again (its scaling sets a
// mask of its own). An edit of one value stores the other too: the one in
// use, else the mask's usual value. There is no emptying them: the picture
// reads them back from its processor, which always has a mask of its own.
void setSharpening(ImageAttachment& image, const QVariant& value, bool radius)
{
    // Example: with nothing stored, setting the radius to 3 first stores the intensity 0.5 and
    // then the radius 3. If the intensity was already 1.2, 1.2 is stored again beside the new
    // radius.
    if (radius) {
        image.setSharpenIntensity(image.sharpenIntensity().value_or(0.5));
        image.setSharpenRadius(value.toDouble());
    } else {
        image.setSharpenRadius(image.sharpenRadius().value_or(2.5));
        image.setSharpenIntensity(value.toDouble());
    }
}

} // namespace

// The fields object is parented to the view, and the tab widget is reparented to it when the
// layout adds it. The pages are built here, in the order their tabs show.
ImageSettingsView::ImageSettingsView(QWidget* parent)
    : QWidget(parent), m_fields(new SettingsFields(this)), m_tabs(new QTabWidget)
{
    auto* layout = new QVBoxLayout(this);
    // No outer margin; the text rows get their own inset below instead.
    layout->setContentsMargins(0, 0, 0, 0);

    // What the picture says, the settings used most, above the pages.
    auto* texts = new QFormLayout;
    texts->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // alt lives on MediaAttachment itself, so it needs no cast. longdesc belongs to a picture and
    // goes through picture().
    texts->addRow(tr("Alternative text:"),
                  m_fields->text(
                      QStringLiteral("alt"), [](MediaAttachment& a) { return QVariant(a.alt()); },
                      [](MediaAttachment& a, const QVariant& v) { a.setAlt(v.toString()); }));
    texts->addRow(
        tr("Long description:"),
        m_fields->text(
            QStringLiteral("longdesc"),
            [](MediaAttachment& a) { return QVariant(picture(a).longdesc()); },
            [](MediaAttachment& a, const QVariant& v) { picture(a).setLongdesc(v.toString()); }));
    texts->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // Inset as the pages below are.
    const int inset = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    // Bottom inset 0, so the text rows sit right on the tabs.
    texts->setContentsMargins(inset, inset, inset, 0);
    layout->addLayout(texts);

    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(true);
    // Thumbnail is passed true, so it offers the "Make a thumbnail" switch that gates its other
    // fields.
    m_tabs->addTab(sizePage(), tr("Size"));
    m_tabs->addTab(formatPage(), tr("Format"));
    m_tabs->addTab(MediaSettingsPages::thumbnailPage(*m_fields, true), tr("Thumbnail"));
    m_tabs->addTab(MediaSettingsPages::boxPage(*m_fields), tr("Box"));
    // Stretch factor 1: the tabs take any height the text rows do not need.
    layout->addWidget(m_tabs, 1);

    // Forwards each change from the fields as this view's own signal, with the same attachment.
    connect(m_fields, &SettingsFields::attachmentChanged, this,
            &ImageSettingsView::attachmentChanged);
}

ImageSettingsView::~ImageSettingsView() = default;

QWidget* ImageSettingsView::sizePage()
{
    QFormLayout* form = nullptr;
    QWidget* page = MediaSettingsPages::formPage(&form);
    // Gates both scaled sides: they are enabled only while the picture's scaling is on.
    const auto scales = [](MediaAttachment& a) { return picture(a).useScaling(); };

    form->addRow(m_fields->check(
        QStringLiteral("useScaling"), tr("Scale the picture for the web"),
        [](MediaAttachment& a) { return QVariant(picture(a).useScaling()); },
        [](MediaAttachment& a, const QVariant& v) { picture(a).setUseScaling(v.toBool()); }));
    // Read as stored, or the natural size, without storing it: showing a
    // picture changes nothing.
    QLineEdit* width = m_fields->integer(
        QStringLiteral("scaledWidth"), 1, 100000,
        [](MediaAttachment& a) {
            // Example: a 1600×1200 picture with no stored scaled width shows 1600, and nothing is
            // written until the field is edited.
            return QVariant(picture(a).storedScaledWidth().value_or(int(a.width())));
        },
        [](MediaAttachment& a, const QVariant& v) { picture(a).setScaledWidth(v.toInt()); }, false);
    QLineEdit* height = m_fields->integer(
        QStringLiteral("scaledHeight"), 1, 100000,
        [](MediaAttachment& a) {
            return QVariant(picture(a).storedScaledHeight().value_or(int(a.height())));
        },
        [](MediaAttachment& a, const QVariant& v) { picture(a).setScaledHeight(v.toInt()); },
        false);
    m_fields->enableWhen(width, scales);
    m_fields->enableWhen(height, scales);
    form->addRow(tr("Scaled to:"), MediaSettingsPages::sizePair(width, height));
    auto* ratio = new QLabel(tr("Width and height keep the picture's proportions."));
    ratio->setWordWrap(true);
    ratio->setForegroundRole(QPalette::PlaceholderText);
    form->addRow(ratio);

    // The size the post shows the picture at, as the editor sets it when the
    // picture is resized by hand; each side on its own.
    QLineEdit* shownWidth = m_fields->integer(
        QStringLiteral("width"), 1, 100000,
        [](MediaAttachment& a) { return QVariant(int(a.width())); },
        [](MediaAttachment& a, const QVariant& v) {
            // Each side is written with the other read back as it is now, so an edit of one keeps
            // the other. For example, a 640×480 picture whose width is set to 320 gets
            // setManualDimensions(320, 480).
            picture(a).setManualDimensions(v.toInt(), int(a.height()));
        },
        false);
    QLineEdit* shownHeight = m_fields->integer(
        QStringLiteral("height"), 1, 100000,
        [](MediaAttachment& a) { return QVariant(int(a.height())); },
        [](MediaAttachment& a, const QVariant& v) {
            picture(a).setManualDimensions(int(a.width()), v.toInt());
        },
        false);
    form->addRow(tr("Dimensions:"), MediaSettingsPages::sizePair(shownWidth, shownHeight));
    return page;
}

QWidget* ImageSettingsView::formatPage()
{
    QFormLayout* form = nullptr;
    QWidget* page = MediaSettingsPages::formPage(&form);

    // In the order of the stored numbers.
    form->addRow(
        tr("Format:"),
        m_fields->choice(
            QStringLiteral("conversionFormat"),
            {tr("JPEG"), tr("PNG"), tr("PDF"), tr("Keep the format"), tr("JPEG 2000"), tr("GIF")},
            [](MediaAttachment& a) { return QVariant(picture(a).conversionFormat()); },
            [](MediaAttachment& a, const QVariant& v) {
                // The combo's index is stored as it is, so index 3, "Keep the format", stores 3.
                // The list order above must follow the stored numbers.
                picture(a).setConversionFormat(v.toInt());
            }));
    form->addRow(tr("Quality (%):"),
                 m_fields->integer(
                     QStringLiteral("conversionQuality"), 0, 100,
                     [](MediaAttachment& a) {
                         const auto quality = picture(a).conversionQuality();
                         // Quality is kept as 0 to 1 and shown as a percent: 0.85 shows as 85, and
                         // 85 written back is 0.85. An empty field's invalid value writes nullopt,
                         // clearing it.
                         return quality ? QVariant(MediaSettingsPages::percentOf(*quality))
                                        : QVariant();
                     },
                     [](MediaAttachment& a, const QVariant& v) {
                         picture(a).setConversionQuality(
                             v.isValid() ? std::optional<double>(v.toInt() / 100.0) : std::nullopt);
                     },
                     true));
    QCheckBox* interlaced = m_fields->check(
        QStringLiteral("conversionInterlaced"), tr("Interlaced"),
        [](MediaAttachment& a) {
            // An unset value shows unchecked. The box is enabled only while supportsInterlace
            // holds for the picture.
            return QVariant(picture(a).conversionInterlaced().value_or(false));
        },
        [](MediaAttachment& a, const QVariant& v) {
            picture(a).setConversionInterlaced(v.toBool());
        });
    m_fields->enableWhen(interlaced,
                         [](MediaAttachment& a) { return picture(a).supportsInterlace(); });
    form->addRow(interlaced);

    // Every real field shows two decimals. emptyClears defaults to true, so only the fields that
    // pass false keep an empty entry from clearing.
    const auto real = [this](const char* key, double min, double max, auto read, auto write,
                             bool emptyClears = true) {
        return m_fields->real(QString::fromLatin1(key), min, max, 2, read, write, emptyClears);
    };
    // The sharpening fields pass false for emptyClears, since setSharpening always writes a pair
    // and the pair cannot be emptied.
    form->addRow(
        tr("Sharpen radius:"),
        real(
            "sharpenRadius", 0, 100,
            [](MediaAttachment& a) { return optionalReal(picture(a).sharpenRadius()); },
            [](MediaAttachment& a, const QVariant& v) { setSharpening(picture(a), v, true); },
            false));
    form->addRow(
        tr("Sharpen intensity:"),
        real(
            "sharpenIntensity", 0, 10,
            [](MediaAttachment& a) { return optionalReal(picture(a).sharpenIntensity()); },
            [](MediaAttachment& a, const QVariant& v) { setSharpening(picture(a), v, false); },
            false));
    // Exposure and saturation can be cleared: an empty field's invalid value becomes nullopt
    // through realOrNone.
    form->addRow(
        tr("Exposure:"),
        real(
            "exposure", -10, 10,
            [](MediaAttachment& a) { return optionalReal(picture(a).exposure()); },
            [](MediaAttachment& a, const QVariant& v) { picture(a).setExposure(realOrNone(v)); }));
    form->addRow(tr("Saturation:"),
                 real(
                     "saturation", 0, 2,
                     [](MediaAttachment& a) { return optionalReal(picture(a).saturation()); },
                     [](MediaAttachment& a, const QVariant& v) {
                         picture(a).setSaturation(realOrNone(v));
                     }));
    return page;
}

// m_images keeps the list as given, null entries included, and it is what attachments() returns.
// Only the non-null pictures reach the fields.
void ImageSettingsView::setAttachments(const QList<std::shared_ptr<ImageAttachment>>& images)
{
    m_images = images;
    QList<std::shared_ptr<MediaAttachment>> media;
    media.reserve(images.size());
    for (const auto& image : images) {
        if (image)
            media << image;
    }
    m_fields->setAttachments(media);
}

void ImageSettingsView::refresh()
{
    // Only the fields read again; m_images is left as it is.
    m_fields->refresh();
}
