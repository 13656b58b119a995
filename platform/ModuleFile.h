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

// Says in the log that the module at `path` could not be loaded, and what
// cannot be done `without` it.
void reportUnloaded(const QString& path, const char* without, const QString& error);

// What the module's `entry`, a function taking nothing, returns; null when
// the module cannot be loaded or does not export it, said in the log with
// `without`, what cannot be done then.
template <typename T> T* make(const QString& path, const char* entry, const char* without)
{
    QString error;
    const auto function = reinterpret_cast<T* (*)()>(loadEntry(path, entry, &error));
    T* made = function ? function() : nullptr;
    if (!made)
        reportUnloaded(path, without, error);
    return made;
}

} // namespace ModuleFile
