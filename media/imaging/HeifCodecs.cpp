#include "HeifCodecs.h"

#include "ModuleFile.h"

namespace {

constexpr char ModuleFileName[] = "libplumet_heif.so";
constexpr char EntryName[] = "plumetHeifCodecs";

} // namespace

QString HeifCodecs::modulePath()
{
    return ModuleFile::besideLibraryOf(reinterpret_cast<const void*>(&HeifCodecs::modulePath),
                                       ModuleFileName);
}

HeifCodecs* HeifCodecs::sharedInstance()
{
    static HeifCodecs* const codecs =
        ModuleFile::make<HeifCodecs>(modulePath(), EntryName, "no HEIF picture can be read");
    return codecs;
}
