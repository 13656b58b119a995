/*
 * Finds, loads and calls the separately built movie player module. modulePath locates its file,
 * and make resolves the module's one entry the first time it is called, then uses that entry for
 * every player.
 */
#include "MoviePlayer.h"

#include "ModuleFile.h"

#include <QLibrary>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcMoviePlayer, "plumet.movieplayer")

constexpr char ModuleFileName[] = "libplumet_movieplayer.so";
constexpr char EntryName[] = "plumetMakeMoviePlayer";

} // namespace

MoviePlayer::~MoviePlayer() = default;

QString MoviePlayer::modulePath()
{
    // Passes the address of its own code, so the module is looked for beside the library holding
    // this class.
    return ModuleFile::besideLibraryOf(reinterpret_cast<const void*>(&MoviePlayer::modulePath),
                                       ModuleFileName);
}

MoviePlayer* MoviePlayer::make(QObject* parent)
{
    // Never unloaded: the players it made may outlive anything that asked.
    static QLibrary* library = nullptr;
    // The function-local static runs this lambda once, even across threads. A failure is kept too,
    // so later calls return null without trying to load again.
    static const MoviePlayerEntry entry = [] {
        library = new QLibrary(modulePath());
        // Set before resolve, which is what loads the library.
        library->setLoadHints(QLibrary::PreventUnloadHint);
        const auto found = reinterpret_cast<MoviePlayerEntry>(library->resolve(EntryName));
        if (!found)
            qCWarning(lcMoviePlayer).noquote()
                << QStringLiteral("The movie player module could not be loaded, so movies show "
                                  "as stills: %1")
                       .arg(library->errorString());
        return found;
    }();
    return entry ? entry(parent) : nullptr;
}
