/*
 * Builds the Thumbnail and Box pages that the picture and movie settings views both add, plus the
 * layout helpers those views use. Each page is a scroll area from formPage wrapping a QFormLayout,
 * filled with fields made by the caller's SettingsFields. Every field pairs a key with a read and
 * a write function over a MediaAttachment, so the same page serves both kinds of attachment.
 * Optional settings pass through the small converters below, which map an unset value to an
 * invalid QVariant and back. percentOf is the one conversion from a stored 0 to 1 quality to the 0
 * to 100 the fields show.
 */
#include "MediaSettingsPages.h"

#include "ColorButton.h"
#include "MediaAttachment.h"
#include "SettingsFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

using Side = MediaAttachment::Side;

// Unset becomes an invalid QVariant, and intOrNone maps an invalid one back to nullopt. The
// margins, paddings and border use this pair.
QVariant optionalInt(const std::optional<int>& value)
{
    return value ? QVariant(*value) : QVariant();
}

std::optional<int> intOrNone(const QVariant& value)
{
    return value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt;
}

// A percent field over a quality of 0 to 1.
QVariant percent(const std::optional<double>& quality)
{
    // Example: 0.7 shows as 70, and 70 written back through quality() is 0.7.
    return quality ? QVariant(MediaSettingsPages::percentOf(*quality)) : QVariant();
}

std::optional<double> quality(const QVariant& percent)
{
    return percent.isValid() ? std::optional<double>(percent.toInt() / 100.0) : std::nullopt;
}

} // namespace

// Both edits are capped at 70 pixels wide. The stretch at the end keeps the pair at the left of
// its row instead of spreading it across.
QWidget* MediaSettingsPages::sizePair(QLineEdit* width, QLineEdit* height)
{
    auto* pair = new QWidget;
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    width->setMaximumWidth(70);
    height->setMaximumWidth(70);
    // The pair shares one label: each side says what it is itself.
    width->setAccessibleName(QObject::tr("Width"));
    height->setAccessibleName(QObject::tr("Height"));
    row->addWidget(width);
    row->addWidget(new QLabel(QStringLiteral("×")));
    row->addWidget(height);
    row->addStretch();
    return pair;
}

int MediaSettingsPages::percentOf(double quality)
{
    // Rounds to the nearest whole percent rather than truncating: 0.126 gives 12.6, which becomes
    // 13.
    return int(std::lround(quality * 100.0));
}

QWidget* MediaSettingsPages::formPage(QFormLayout** form)
{
    // The scroll area is what is returned and added as the tab, and it takes ownership of the
    // inner page and its form.
    auto* scroll = new QScrollArea;
    // Resizable with no horizontal bar: the page takes the viewport's width and long rows wrap,
    // while a tall page scrolls down.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    scroll->setWidget(page);
    *form = layout;
    return scroll;
}

QWidget* MediaSettingsPages::thumbnailPage(SettingsFields& fields, bool offersSwitch)
{
    QFormLayout* form = nullptr;
    QWidget* page = formPage(&form);
    // Without the switch, makes is always true, so the gated fields below stay enabled whatever
    // thumbCreate holds. With the switch, they follow thumbCreate.
    const SettingsFields::Test makes = [offersSwitch](MediaAttachment& a) {
        return !offersSwitch || a.thumbCreate();
    };

    if (offersSwitch) {
        form->addRow(fields.check(
            QStringLiteral("thumbCreate"), QObject::tr("Make a thumbnail"),
            [](MediaAttachment& a) { return QVariant(a.thumbCreate()); },
            [](MediaAttachment& a, const QVariant& v) { a.setThumbCreate(v.toBool()); }));
    }

    // The stored size, read without the getters' storing of a default.
    QLineEdit* width = fields.integer(
        QStringLiteral("thumbWidth"), 1, 10000,
        [](MediaAttachment& a) { return QVariant(a.storedThumbWidth().value_or(100)); },
        [](MediaAttachment& a, const QVariant& v) { a.setThumbWidth(v.toInt()); }, false);
    QLineEdit* height = fields.integer(
        QStringLiteral("thumbHeight"), 1, 10000,
        [](MediaAttachment& a) { return QVariant(a.storedThumbHeight().value_or(100)); },
        [](MediaAttachment& a, const QVariant& v) { a.setThumbHeight(v.toInt()); }, false);
    // The size, quality and name fields are all enabled by the same test.
    fields.enableWhen(width, makes);
    fields.enableWhen(height, makes);
    form->addRow(QObject::tr("Size:"), sizePair(width, height));

    // ::quality names the helper above, because inside this initializer quality already means the
    // field being declared. An invalid value clears the stored quality.
    QLineEdit* quality = fields.integer(
        QStringLiteral("thumbQuality"), 0, 100,
        [](MediaAttachment& a) { return percent(a.thumbQuality()); },
        [](MediaAttachment& a, const QVariant& v) { a.setThumbQuality(::quality(v)); }, true);
    fields.enableWhen(quality, makes);
    form->addRow(QObject::tr("Quality (%):"), quality);

    QLineEdit* prefix = fields.text(
        QStringLiteral("thumbPrefix"), [](MediaAttachment& a) { return QVariant(a.thumbPrefix()); },
        [](MediaAttachment& a, const QVariant& v) { a.setThumbPrefix(v.toString()); });
    QLineEdit* suffix = fields.text(
        QStringLiteral("thumbSuffix"), [](MediaAttachment& a) { return QVariant(a.thumbSuffix()); },
        [](MediaAttachment& a, const QVariant& v) { a.setThumbSuffix(v.toString()); });
    QLineEdit* folder = fields.text(
        QStringLiteral("thumbDestination"),
        [](MediaAttachment& a) { return QVariant(a.thumbDestination()); },
        [](MediaAttachment& a, const QVariant& v) { a.setThumbDestination(v.toString()); });
    for (QLineEdit* edit : {prefix, suffix, folder})
        fields.enableWhen(edit, makes);
    form->addRow(QObject::tr("Name prefix:"), prefix);
    form->addRow(QObject::tr("Name suffix:"), suffix);
    form->addRow(QObject::tr("Server folder:"), folder);
    return page;
}

QWidget* MediaSettingsPages::boxPage(SettingsFields& fields)
{
    QFormLayout* form = nullptr;
    QWidget* page = formPage(&form);

    form->addRow(QObject::tr("Float:"),
                 fields.choice(
                     QStringLiteral("floatOption"),
                     {QObject::tr("None"), QObject::tr("Left"), QObject::tr("Right")},
                     [](MediaAttachment& a) {
                         // Unset, 0 and below show None, 1 shows Left, and every value from 2 up
                         // shows Right, so a stored 5 shows Right. A choice writes its index, 0 to
                         // 2.
                         const int option = a.floatOption().value_or(0);
                         return QVariant(option <= 0 ? 0 : (option == 1 ? 1 : 2));
                     },
                     [](MediaAttachment& a, const QVariant& v) { a.setFloatOption(v.toInt()); }));
    QLineEdit* className = fields.text(
        QStringLiteral("className"), [](MediaAttachment& a) { return QVariant(a.className()); },
        [](MediaAttachment& a, const QVariant& v) { a.setClassName(v.toString().trimmed()); });
    className->setToolTip(QObject::tr("A class replaces the style below."));
    form->addRow(QObject::tr("Class:"), className);

    // Margins and paddings, a column a side; an empty field is no setting.
    auto* sides = new QWidget;
    // Row 0 holds the side names, and rows 1 and 2 hold the margins and paddings. Column 0 holds
    // the row labels, and columns 1 to 4 hold the sides.
    auto* grid = new QGridLayout(sides);
    grid->setContentsMargins(0, 0, 0, 0);
    const QStringList sideNames{QObject::tr("Top"), QObject::tr("Right"), QObject::tr("Bottom"),
                                QObject::tr("Left")};
    const char* const marginKeys[] = {"marginTop", "marginRight", "marginBottom", "marginLeft"};
    const char* const paddingKeys[] = {"paddingTop", "paddingRight", "paddingBottom",
                                       "paddingLeft"};
    grid->addWidget(new QLabel(QObject::tr("Margin")), 1, 0);
    grid->addWidget(new QLabel(QObject::tr("Padding")), 2, 0);
    for (int s = 0; s < 4; ++s) {
        // The index is cast to Side, so the enum's values 0 to 3 must follow the Top, Right,
        // Bottom, Left order of sideNames and both key lists.
        const auto side = Side(s);
        auto* name = new QLabel(sideNames[s]);
        name->setAlignment(Qt::AlignCenter);
        grid->addWidget(name, 0, s + 1);
        // Margins may be negative, down to -9999; paddings start at 0.
        QLineEdit* margin = fields.integer(
            QString::fromLatin1(marginKeys[s]), -9999, 9999,
            [side](MediaAttachment& a) { return optionalInt(a.margin(side)); },
            [side](MediaAttachment& a, const QVariant& v) { a.setMargin(side, intOrNone(v)); },
            true);
        QLineEdit* padding = fields.integer(
            QString::fromLatin1(paddingKeys[s]), 0, 9999,
            [side](MediaAttachment& a) { return optionalInt(a.padding(side)); },
            [side](MediaAttachment& a, const QVariant& v) { a.setPadding(side, intOrNone(v)); },
            true);
        for (QLineEdit* edit : {margin, padding}) {
            edit->setMinimumWidth(36);
            // Each edit is named by its side, since grid cells have no form label of their own.
            edit->setAccessibleName(sideNames[s]);
        }
        grid->addWidget(margin, 1, s + 1);
        grid->addWidget(padding, 2, s + 1);
    }
    form->addRow(sides);

    // Widths from 13 up are written as 1 pixel: the field stops at 12.
    form->addRow(QObject::tr("Border (px):"),
                 fields.integer(
                     QStringLiteral("border"), 0, 12,
                     [](MediaAttachment& a) { return optionalInt(a.border()); },
                     [](MediaAttachment& a, const QVariant& v) { a.setBorder(intOrNone(v)); },
                     true));
    QStringList words;
    // Eight styles, by index: the choice's index is the stored type, and an unset type shows as
    // the first.
    for (int type = 0; type < 8; ++type)
        words << MediaAttachment::borderStyleWord(type);
    form->addRow(QObject::tr("Border type:"),
                 fields.choice(
                     QStringLiteral("borderType"), words,
                     [](MediaAttachment& a) { return QVariant(a.borderType().value_or(0)); },
                     [](MediaAttachment& a, const QVariant& v) { a.setBorderType(v.toInt()); }));
    form->addRow(QObject::tr("Border colour:"),
                 fields.color(
                     QStringLiteral("borderColor"), QObject::tr("Border Colour"),
                     [](MediaAttachment& a) {
                         // Black when none is set, as the style writes it.
                         return QVariant(a.borderColor().value_or(rv::Color()).toQColor());
                     },
                     [](MediaAttachment& a, const QVariant& v) {
                         // The picked colour is always written, so this field cannot return the
                         // border to unset.
                         a.setBorderColor(rv::Color::fromQColor(v.value<QColor>()));
                     }));
    return page;
}
