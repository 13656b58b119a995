#include "ModuleFile.h"

#include "PlatformLog.h"

#include <QFileInfo>
#include <QMutex>
#include <dlfcn.h>
#include <vector>

namespace {

// The modules loaded so far, held for the life of the process. Keeping them
// here, rather than letting go of the pointer, also tells a leak checker
// they are held on purpose.
struct LoadedModules {
    QMutex mutex;
    std::vector<QLibrary*> libraries;
};

LoadedModules& loadedModules()
{
    static LoadedModules* const modules = new LoadedModules;
    return *modules;
}

} // namespace

QString ModuleFile::besideLibraryOf(const void* address, const char* fileName)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return QString::fromLatin1(fileName);
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + u'/' +
           QString::fromLatin1(fileName);
}

QFunctionPointer ModuleFile::loadEntry(const QString& path, const char* entry, QString* error)
{
    // Never unloaded, nor deleted: the library stays as long as the process.
    auto* library = new QLibrary(path);
    library->setLoadHints(QLibrary::PreventUnloadHint);
    {
        LoadedModules& modules = loadedModules();
        const QMutexLocker lock(&modules.mutex);
        modules.libraries.push_back(library);
    }
    const QFunctionPointer function = library->resolve(entry);
    if (!function && error)
        *error = library->errorString();
    return function;
}

void ModuleFile::reportUnloaded(const QString& path, const char* without, const QString& error)
{
    qCWarning(lcPlatform).noquote()
        << QStringLiteral("The module %1 could not be loaded, so %2: %3")
               .arg(path, QString::fromUtf8(without), error);
}
