#include "MovieCodecs.h"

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
    static MovieCodecs* const codecs =
        ModuleFile::make<MovieCodecs>(modulePath(), EntryName, "no movie can be read");
    return codecs;
}
