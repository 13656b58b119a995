/*
 * Converts colours to and from a map form that holds a colour-space integer and a NUL-terminated
 * text of space-separated components. encode always writes calibrated RGB with four components.
 * decode accepts RGB with 3 or 4 numbers and grey with 1 or 2. It splits the text with components,
 * which reads each number with componentValue and clamps it to [0, 1]. colorSpace is public, so
 * callers can check the space, such as a catalog colour, before decoding.
 */
#include "ColorArchiveForm.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Gives the shortest text that reads back to the same double, so a colour survives encode then
// decode unchanged; 0.1 gives "0.1", not a long rounded expansion.
QByteArray componentText(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One component as QByteArray::toDouble reads it. std::from_chars reads the
// usual "0.25" without a copy or a locale; what it does not take whole (a
// sign, an overflow) goes to toDouble, so both readings agree.
std::optional<double> componentValue(const char* begin, const char* end)
{
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (error != std::errc() || stop != end) {
        bool ok = false;
        number = QByteArray::fromRawData(begin, qsizetype(end - begin)).toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    // "nan" or "inf" parse but would pass through the clamp unchanged, so they are refused here.
    if (!std::isfinite(number))
        return std::nullopt;
    // Out-of-range components are pinned rather than refused: 1.5 becomes 1.0 and -0.2 becomes
    // 0.0.
    return std::clamp(number, 0.0, 1.0);
}

// "0.11 1 0.42 0.2" followed by a NUL byte, as the original archiver wrote it:
// numbers apart by whitespace, read in place. A library holds thousands.
std::optional<QVarLengthArray<double, 4>> components(const QVariant& value, int minimum,
                                                     int maximum)
{
    // Only a byte array is read; the same text stored as a QString fails.
    if (value.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    const auto* text = static_cast<const QByteArray*>(value.constData());
    const char* at = text->constData();
    const char* end = at + text->size();
    // The text ends at its first NUL, so anything after the terminator encode appends is ignored.
    if (const void* nul = std::memchr(at, '\0', size_t(end - at)))
        end = static_cast<const char*>(nul);
    QVarLengthArray<double, 4> numbers;
    while (true) {
        while (at != end && isSpace(*at))
            ++at;
        if (at == end)
            break;
        const char* start = at;
        while (at != end && !isSpace(*at))
            ++at;
        // The count is checked before the extra token is parsed, so too many numbers fail even
        // when each is valid; "0 0 0 1 1" for RGB (maximum 4) fails on the fifth token.
        if (numbers.size() == maximum)
            return std::nullopt;
        const std::optional<double> number = componentValue(start, at);
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    }
    // Empty or all-space text gives zero numbers and fails any minimum of 1 or more.
    if (numbers.size() < minimum)
        return std::nullopt;
    return numbers;
}

} // namespace

QVariantMap ColorArchiveForm::encode(const rv::Color& color)
{
    QByteArray text = componentText(color.red()) + ' ' + componentText(color.green()) + ' ' +
                      componentText(color.blue()) + ' ' + componentText(color.alpha());
    // The trailing NUL matches the terminator components stops at.
    text.append('\0');
    return {
        {QStringLiteral("NSColorSpace"), qint64(CalibratedRGB)},
        {QStringLiteral("NSRGB"), text},
    };
}

int ColorArchiveForm::colorSpace(const QVariantMap& form)
{
    const QVariant space = form.value(QStringLiteral("NSColorSpace"));
    if (space.metaType().id() != QMetaType::LongLong)
        return 0;
    // A missing key or a non-integer value gives 0; integers are pinned to [-1, 1000] before the
    // int cast, so 5000 reads as 1000 and cannot overflow.
    return int(std::clamp<qint64>(space.toLongLong(), -1, 1000));
}

std::optional<rv::Color> ColorArchiveForm::decode(const QVariantMap& form, QString* problem)
{
    // The reason is written only when the caller passed a place for it.
    const auto fail = [problem](const QString& text) -> std::optional<rv::Color> {
        if (problem)
            *problem = text;
        return std::nullopt;
    };
    const int space = colorSpace(form);
    switch (space) {
    case CalibratedRGB:
    case DeviceRGB: {
        const auto rgb = components(form.value(QStringLiteral("NSRGB")), 3, 4);
        if (!rgb)
            return fail(QStringLiteral("an RGB colour has malformed components"));
        // Three numbers mean an opaque colour: "0.11 1 0.42" gives alpha 1.0.
        return rv::Color((*rgb)[0], (*rgb)[1], (*rgb)[2], rgb->size() > 3 ? (*rgb)[3] : 1.0);
    }
    case CalibratedWhite:
    case DeviceWhite: {
        const auto white = components(form.value(QStringLiteral("NSWhite")), 1, 2);
        if (!white)
            return fail(QStringLiteral("a grey colour has malformed components"));
        const double level = (*white)[0];
        // Grey repeats one level in all three channels; "0.5 0.2" gives (0.5, 0.5, 0.5) with alpha
        // 0.2.
        return rv::Color(level, level, level, white->size() > 1 ? (*white)[1] : 1.0);
    }
    default:
        return fail(QStringLiteral("colour space %1 is not supported").arg(space));
    }
}
