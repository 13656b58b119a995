#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// Numbers read from a stored record the way the record's older writers left
// them: as numbers of any width, or as texts that start with one.
class StoredNumber {
public:
    // "12abc" 12, " -3" -3, "0.8" 0, "x" 0: the integer a text starts with.
    static int intValue(const QString& text);
    // A number truncated, a string as intValue; anything else none.
    static std::optional<int> integerFrom(const QVariant& value);
    static std::optional<bool> boolFrom(const QVariant& value);
    static std::optional<double> realFrom(const QVariant& value);
};
