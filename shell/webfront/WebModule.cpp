#include "WebModule.h"

#include "ModuleFile.h"
#include "WebFrontLog.h"

#include <QLibrary>

namespace {

constexpr char ModuleFileName[] = "libplumet_webmodule.so";
constexpr char EntryName[] = "plumetInstallWebModule";

bool s_loaded = false;

} // namespace

QString WebModule::modulePath()
{
    return ModuleFile::besideLibraryOf(reinterpret_cast<const void*>(&WebModule::modulePath),
                                       ModuleFileName);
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
