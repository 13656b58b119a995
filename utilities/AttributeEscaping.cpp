#include "AttributeEscaping.h"

#include <QRegularExpression>
#include <QUrl>

namespace rv {

namespace {

// Whether a character reference ("&amp;", "&#233;", "&#xE9;") starts at `at`.
bool referenceAt(const QString& text, qsizetype at)
{
    static const QRegularExpression reference(
        QStringLiteral("&(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#[xX][0-9A-Fa-f]+);"));
    return reference
        .match(text, at, QRegularExpression::NormalMatch,
               QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

bool escapesAmpersand(const QString& value, qsizetype at, Ampersands ampersands)
{
    switch (ampersands) {
    case Ampersands::Kept:
        return false;
    case Ampersands::Escaped:
        return true;
    case Ampersands::EscapedOutsideReferences:
        return !referenceAt(value, at);
    }
    return true;
}

// The escape of one character other than '&' in `form`, or null when it stays.
QLatin1String escapeOf(QChar c, AttributeForm form)
{
    const bool address =
        form == AttributeForm::Address || form == AttributeForm::AddressWithoutSpaces;
    switch (c.unicode()) {
    case '"':
        return address ? QLatin1String("%22") : QLatin1String("&quot;");
    case '<':
        return address ? QLatin1String("%3C") : QLatin1String("&lt;");
    case '>':
        if (address)
            return QLatin1String("%3E");
        if (form == AttributeForm::Text)
            return QLatin1String("&gt;");
        return {};
    case '\'':
        return form == AttributeForm::Text ? QLatin1String("&#39;") : QLatin1String();
    default:
        return {};
    }
}

} // namespace

QString escapedAttribute(const QString& value, Ampersands ampersands, AttributeForm form)
{
    QString escaped;
    escaped.reserve(value.size() + value.size() / 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'&') {
            escaped += escapesAmpersand(value, i, ampersands) ? QLatin1String("&amp;")
                                                              : QLatin1String("&");
        } else if (const QLatin1String escape = escapeOf(c, form); !escape.isNull()) {
            escaped += escape;
        } else if (form == AttributeForm::AddressWithoutSpaces &&
                   (c.isSpace() || c.category() == QChar::Other_Control)) {
            escaped += QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace rv
