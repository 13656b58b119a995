#include "StoredNumber.h"

#include "RecordKey.h"

#include <QtGlobal>
#include <climits>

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
        const double number = value.toDouble();
        if (number != number)
            return 0;
        return int(qBound(double(INT_MIN), number, double(INT_MAX)));
    }
    return std::nullopt;
}

std::optional<bool> StoredNumber::boolFrom(const QVariant& value)
{
    const auto number = integerFrom(value);
    if (value.typeId() == QMetaType::Double)
        return value.toDouble() != 0;
    return number ? std::optional<bool>(*number != 0) : std::nullopt;
}

std::optional<double> StoredNumber::realFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return double(intValue(value.toString()));
    if (StoredValue::isNumber(value))
        return value.toDouble();
    return std::nullopt;
}
