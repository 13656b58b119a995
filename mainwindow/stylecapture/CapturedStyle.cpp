#include "CapturedStyle.h"

#include "StringEncoding.h"
#include "StringExtensions.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <array>

namespace CapturedStyle {

namespace {

// Declarations that shape the layout or the behaviour of the page rather
// than the look of its text.
constexpr std::array droppedPrefixes{
    "background-attachment",
    "background-image",
    "background-position",
    "background-repeat",
    "border-collapse",
    "bottom:",
    "box-sizing",
    "caption-side",
    "cursor",
    "direction",
    "display",
    "empty-cells",
    "height:",
    "left:",
    "letter-spacing",
    "max-",
    "min-",
    "opacity",
    "orphans",
    "outline-",
    "overflow",
    "page-break",
    "position",
    "resize",
    "right:",
    "table-layout",
    "top:",
    "unicode-bidi",
    "vertical-align",
    "visibility",
    "white-space",
    "widows",
    "width:",
    "word-",
    "z-index",
    // The engine's logical names for the same sizes and places.
    "block-size:",
    "inline-size:",
    "inset-",
    "inset:",
};

constexpr std::array sides{"bottom", "left", "right", "top"};

const QSet<QString>& genericFamilies()
{
    static const QSet<QString> names{QStringLiteral("serif"),
                                     QStringLiteral("sans-serif"),
                                     QStringLiteral("monospace"),
                                     QStringLiteral("cursive"),
                                     QStringLiteral("fantasy"),
                                     QStringLiteral("system-ui"),
                                     QStringLiteral("ui-serif"),
                                     QStringLiteral("ui-sans-serif"),
                                     QStringLiteral("ui-monospace"),
                                     QStringLiteral("ui-rounded"),
                                     QStringLiteral("math"),
                                     QStringLiteral("emoji"),
                                     QStringLiteral("fangsong"),
                                     QStringLiteral("-apple-system"),
                                     QStringLiteral("blinkmacsystemfont")};
    return names;
}

// Whether a border width is nothing at all ("0", "0px").
bool isZeroWidth(const QString& width)
{
    bool ok = false;
    QString number = width.trimmed();
    if (number.endsWith(QLatin1String("px")))
        number.chop(2);
    return number.toDouble(&ok) == 0.0 && ok;
}

// "rgb(r, g, b)", "rgba(r, g, b, a)" (a from 0 to 1) as the engine writes
// computed colours, or any colour the shared reader takes.
std::optional<rv::Color> cssColor(const QString& text)
{
    static const QRegularExpression rgba(QStringLiteral(
        R"(^\s*rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)\s*$)"));
    const QRegularExpressionMatch match = rgba.match(text);
    if (!match.hasMatch())
        return rv::colorFromCSSColorSpec(text.trimmed());
    const auto channel = [&match](int i) {
        return std::clamp(match.captured(i).toDouble() / 255.0, 0.0, 1.0);
    };
    const double alpha =
        match.captured(4).isEmpty() ? 1.0 : std::clamp(match.captured(4).toDouble(), 0.0, 1.0);
    return rv::Color(channel(1), channel(2), channel(3), alpha);
}

} // namespace

QString foldedText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    bool dash = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.isSpace() || u == 0x00A0) {
            space = true;
            dash = false;
            continue;
        }
        if (space && !out.isEmpty())
            out += u' ';
        space = false;
        if (u == '-' || u == 0x2010 || u == 0x2011 || u == 0x2012 || u == 0x2013 || u == 0x2014 ||
            u == 0x2015 || u == 0x2212) {
            if (!dash)
                out += u'-';
            dash = true;
            continue;
        }
        dash = false;
        switch (u) {
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x201B:
        case 0x2032:
            out += u'\'';
            break;
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x201F:
        case 0x2033:
            out += u'"';
            break;
        case 0x2026:
            out += QLatin1String("...");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString postText(const QString& body)
{
    return foldedText(rv::convertEntities(rv::trimHTML(body)));
}

QStringList droppedNamePrefixes()
{
    QStringList prefixes;
    for (const char* prefix : droppedPrefixes)
        prefixes.append(QString::fromLatin1(prefix));
    return prefixes;
}

QStringList namesLookedUp()
{
    QStringList names;
    for (const char* side : sides)
        names.append(QStringLiteral("border-%1-width").arg(QLatin1String(side)));
    names << QStringLiteral("font-family") << QStringLiteral("font-size")
          << QStringLiteral("color");
    return names;
}

QString value(const QStringList& declarations, const QString& name)
{
    const QString start = name + QLatin1String(": ");
    for (const QString& declaration : declarations) {
        if (declaration.startsWith(start))
            return declaration.mid(start.size());
    }
    return {};
}

QString cleanCSS(const QStringList& declarations, const QString& label, const QSet<QString>& blank)
{
    QSet<QString> zeroSides;
    for (const char* side : sides) {
        const QString width = value(declarations, QStringLiteral("border-%1-width").arg(side));
        if (!width.isEmpty() && isZeroWidth(width))
            zeroSides.insert(QStringLiteral("border-%1").arg(side));
    }
    const bool listsKept = label == QLatin1String("ul") || label == QLatin1String("dl");
    QStringList kept;
    for (const QString& declaration : declarations) {
        if (declaration.isEmpty() || blank.contains(declaration))
            continue;
        if (declaration.endsWith(QLatin1String("normal")) ||
            declaration.endsWith(QLatin1String("none")))
            continue;
        if (std::any_of(droppedPrefixes.begin(), droppedPrefixes.end(), [&](const char* prefix) {
                return declaration.startsWith(QLatin1String(prefix));
            }))
            continue;
        if (std::any_of(zeroSides.cbegin(), zeroSides.cend(),
                        [&](const QString& side) { return declaration.startsWith(side); }))
            continue;
        if ((declaration.startsWith(QLatin1String("clear")) ||
             declaration.startsWith(QLatin1String("float"))) &&
            declaration.contains(QLatin1String("none")))
            continue;
        if (declaration.contains(QLatin1String("webkit"), Qt::CaseInsensitive))
            continue;
        if (declaration.startsWith(QLatin1String("list-style")) && !listsKept)
            continue;
        // A remote picture or font, or markup that would close the editor's style element.
        if (declaration.contains(QLatin1String("url("), Qt::CaseInsensitive) ||
            declaration.contains(u'<'))
            continue;
        kept.append(declaration);
    }
    return QStringLiteral("%1 {\n%2\n}\n").arg(label, kept.join(QLatin1String(";\n")));
}

QString firstInstalledFamily(const QString& fontFamily,
                             const std::function<bool(const QString& family)>& installed)
{
    // Families are separated by commas outside quotes.
    QStringList families;
    QString current;
    QChar quote;
    for (const QChar c : fontFamily) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                current += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u',') {
            families.append(current.trimmed());
            current.clear();
        } else {
            current += c;
        }
    }
    families.append(current.trimmed());
    for (const QString& family : std::as_const(families)) {
        if (family.isEmpty() || genericFamilies().contains(family.toLower()))
            continue;
        if (installed && installed(family))
            return family;
    }
    return {};
}

int fontSize(const QString& fontSizeValue)
{
    static const QRegularExpression leading(QStringLiteral(R"(^\s*(\d+))"));
    const QRegularExpressionMatch match = leading.match(fontSizeValue);
    const int size = match.hasMatch() ? match.captured(1).toInt() : 0;
    return size >= 9 && size <= 20 ? size : 12;
}

rv::Color background(const QStringList& backgrounds)
{
    for (const QString& text : backgrounds) {
        const std::optional<rv::Color> color = cssColor(text);
        if (color && color->alpha() > 0.0)
            return rv::Color(color->red(), color->green(), color->blue());
    }
    return rv::Color(1, 1, 1);
}

std::optional<rv::Color> textColor(const QString& colorValue)
{
    const std::optional<rv::Color> color = cssColor(colorValue);
    if (!color)
        return std::nullopt;
    return rv::Color(color->red(), color->green(), color->blue());
}

QString sampleImageAddress()
{
    static const QString address = [] {
        QImage picture(128, 128, QImage::Format_RGB32);
        picture.fill(QColor(0xc8, 0xc8, 0xc8));
        QPainter painter(&picture);
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawRect(0, 0, 127, 127);
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }();
    return address;
}

} // namespace CapturedStyle
