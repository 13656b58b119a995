#pragma once

#include <QLibrary>
#include <QString>

// The modules we load when first needed (the web module, the movie codecs and
// player) lie beside the library that loads them, in the build tree as once
// installed.
namespace ModuleFile {

// `fileName` in the folder of the library holding `address` (a function of
// that library); `fileName` alone when the library cannot be told.
QString besideLibraryOf(const void* address, const char* fileName);

// The function `entry` of the module at `path`, which is loaded for good
// (what it made may outlive anything that asked); null, with *error set,
// when the module cannot be loaded or does not export it.
QFunctionPointer loadEntry(const QString& path, const char* entry, QString* error);

// What the module's `entry`, a function taking nothing, returns; null as above.
template <typename T> T* make(const QString& path, const char* entry, QString* error)
{
    const auto function = reinterpret_cast<T* (*)()>(loadEntry(path, entry, error));
    return function ? function() : nullptr;
}

} // namespace ModuleFile
