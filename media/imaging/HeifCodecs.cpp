#include "HeifCodecs.h"

#include "ImagingLog.h"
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
    static HeifCodecs* const codecs = [] {
        QString error;
        HeifCodecs* made = ModuleFile::make<HeifCodecs>(modulePath(), EntryName, &error);
        if (!made)
            qCWarning(lcImaging).noquote()
                << QStringLiteral(
                       "The HEIF module could not be loaded, so no HEIF picture can be read: %1")
                       .arg(error);
        return made;
    }();
    return codecs;
}
