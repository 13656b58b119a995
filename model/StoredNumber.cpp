/*
 * Turns stored values into an int, a bool or a double. Texts go through intValue, which reads only
 * a leading signed run of digits. Values that StoredValue::isNumber accepts go through numberOf,
 * which reads the common payload types straight out of the QVariant. Integer results are clamped
 * to the int range.
 */
#include "StoredNumber.h"

#include "RecordKey.h"

#include <QtGlobal>
#include <climits>

namespace {

// A stored number's value, read in place for the kinds property lists hold:
// QVariant::toDouble() converts through the meta-type system, which a library
// read pays for at every number of thousands of records.
double numberOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return *static_cast<const double*>(value.constData());
    case QMetaType::LongLong:
        return double(*static_cast<const qlonglong*>(value.constData()));
    case QMetaType::Int:
        return double(*static_cast<const int*>(value.constData()));
    case QMetaType::Bool:
        return *static_cast<const bool*>(value.constData()) ? 1.0 : 0.0;
    default:
        return value.toDouble();
    }
}

} // namespace

int StoredNumber::intValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        // Stopping once past INT_MAX + 1 keeps the qint64 from overflowing on long digit runs, and
        // the clamp below then gives INT_MAX or INT_MIN. For example, "-2147483648" reaches
        // 2147483648, is negated, and is exactly INT_MIN.
        if (value > qint64(INT_MAX) + 1)
            break;
    }
    if (negative)
        value = -value;
    return int(qBound(qint64(INT_MIN), value, qint64(INT_MAX)));
}

std::optional<int> StoredNumber::integerFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return intValue(value.toString());
    if (StoredValue::isNumber(value)) {
        const double number = numberOf(value);
        // NaN is the only value unequal to itself, and converting it to int is undefined, so it
        // reads as 0.
        if (number != number)
            return 0;
        return int(qBound(double(INT_MIN), number, double(INT_MAX)));
    }
    return std::nullopt;
}

std::optional<bool> StoredNumber::boolFrom(const QVariant& value)
{
    const auto number = integerFrom(value);
    // A double such as 0.5 would truncate to 0 and read false, so a double is tested as itself and
    // reads true.
    if (value.typeId() == QMetaType::Double)
        return numberOf(value) != 0;
    return number ? std::optional<bool>(*number != 0) : std::nullopt;
}

std::optional<double> StoredNumber::realFrom(const QVariant& value)
{
    // A text gives only the integer it starts with, so "0.8" reads as 0.0.
    if (value.typeId() == QMetaType::QString)
        return double(intValue(value.toString()));
    if (StoredValue::isNumber(value))
        return numberOf(value);
    return std::nullopt;
}
