#include "MoviePlayer.h"

#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <dlfcn.h>

namespace {

Q_LOGGING_CATEGORY(lcMoviePlayer, "plumet.movieplayer")

constexpr char ModuleFileName[] = "libplumet_movieplayer.so";
constexpr char EntryName[] = "plumetMakeMoviePlayer";

} // namespace

MoviePlayer::~MoviePlayer() = default;

QString MoviePlayer::modulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&MoviePlayer::modulePath), &info) == 0 || !info.dli_fname)
        return QString::fromLatin1(ModuleFileName);
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + u'/' +
           QString::fromLatin1(ModuleFileName);
}

MoviePlayer* MoviePlayer::make(QObject* parent)
{
    // Never unloaded: the players it made may outlive anything that asked.
    static QLibrary* library = nullptr;
    static const MoviePlayerEntry entry = [] {
        library = new QLibrary(modulePath());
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
