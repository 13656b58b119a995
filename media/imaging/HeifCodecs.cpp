#include "HeifCodecs.h"

#include "ModuleFile.h"

HeifCodecs* HeifCodecs::sharedInstance()
{
    // The module lies beside the library of this class.
    static HeifCodecs* const codecs = ModuleFile::make<HeifCodecs>(
        ModuleFile::besideLibraryOf(reinterpret_cast<const void*>(&HeifCodecs::sharedInstance),
                                    "libplumet_heif.so"),
        "plumetHeifCodecs", "no HEIF picture can be read");
    return codecs;
}
