#include "MovieCodecs.h"

#include "ImagingLog.h"
#include "ModuleFile.h"

#include <QLibrary>
#include <mutex>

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
    static MovieCodecs* codecs = nullptr;
    // Never unloaded: the readings it made may outlive anything that asked.
    static QLibrary* library = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        library = new QLibrary(modulePath());
        library->setLoadHints(QLibrary::PreventUnloadHint);
        const auto entry = reinterpret_cast<MovieCodecsEntry>(library->resolve(EntryName));
        if (entry)
            codecs = entry();
        if (!codecs)
            qCWarning(lcImaging).noquote()
                << QStringLiteral(
                       "The movie module could not be loaded, so no movie can be read: %1")
                       .arg(library->errorString());
    });
    return codecs;
}
