#pragma once

#include <QString>

// The modules we load when first needed (the web module, the movie codecs and
// player) lie beside the library that loads them, in the build tree as once
// installed.
namespace ModuleFile {

// `fileName` in the folder of the library holding `address` (a function of
// that library); `fileName` alone when the library cannot be told.
QString besideLibraryOf(const void* address, const char* fileName);

} // namespace ModuleFile
