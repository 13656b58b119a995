#pragma once

#include "PlistUid.h"

#include <QString>
#include <QVariant>
#include <initializer_list>

// Small tests on the values of a keyed archive's object table, shared by its readers.
namespace archive_values {

inline bool isType(const QVariant& value, QMetaType::Type type)
{
    return value.metaType().id() == type;
}

inline bool isUid(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<PlistUid>();
}

// The value held, without a copy; null when it holds another type.
template <class T> const T* held(const QVariant* value)
{
    return value->metaType() == QMetaType::fromType<T>() ? static_cast<const T*>(value->constData())
                                                         : nullptr;
}

inline bool isOneOf(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names)
        if (name == QLatin1String(candidate))
            return true;
    return false;
}

} // namespace archive_values
