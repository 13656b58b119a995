#include "WebModule.h"

#include "WebFrontLog.h"

#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

namespace {

constexpr char ModuleFileName[] = "libplumet_webmodule.so";
constexpr char EntryName[] = "plumetInstallWebModule";

bool s_loaded = false;

} // namespace

QString WebModule::modulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&WebModule::modulePath), &info) == 0 || !info.dli_fname)
        return QString::fromLatin1(ModuleFileName);
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + u'/' +
           QString::fromLatin1(ModuleFileName);
}

const WebModule::Services* WebModule::load()
{
    // Never unloaded: the views it made may outlive anything that asked.
    static const std::unique_ptr<Services> services = []() -> std::unique_ptr<Services> {
        auto* library = new QLibrary(modulePath());
        library->setLoadHints(QLibrary::PreventUnloadHint);
        const auto entry = reinterpret_cast<WebModuleEntry>(library->resolve(EntryName));
        if (!entry) {
            qCWarning(lcWebFront).noquote()
                << QStringLiteral("The web module could not be loaded, so no web page, preview "
                                  "or rich editor can show: %1")
                       .arg(library->errorString());
            return nullptr;
        }
        auto made = std::make_unique<Services>();
        entry(*made);
        s_loaded = true;
        return made;
    }();
    return services.get();
}

bool WebModule::isLoaded()
{
    return s_loaded;
}
