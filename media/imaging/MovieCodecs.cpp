#include "MovieCodecs.h"

#include "ImagingLog.h"
#include "ModuleFile.h"

namespace {

constexpr char ModuleFileName[] = "libplumet_movies.so";
constexpr char EntryName[] = "plumetMovieCodecs";

} // namespace

QString MovieCodecs::modulePath()
{
    return ModuleFile::besideLibraryOf(reinterpret_cast<const void*>(&MovieCodecs::modulePath),
                                       ModuleFileName);
}

MovieCodecs* MovieCodecs::sharedInstance()
{
    static MovieCodecs* const codecs = [] {
        QString error;
        MovieCodecs* made = ModuleFile::make<MovieCodecs>(modulePath(), EntryName, &error);
        if (!made)
            qCWarning(lcImaging).noquote()
                << QStringLiteral(
                       "The movie module could not be loaded, so no movie can be read: %1")
                       .arg(error);
        return made;
    }();
    return codecs;
}
