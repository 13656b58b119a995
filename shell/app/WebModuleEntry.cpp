// The web module: the web engine and what is built on it, loaded by
// WebModule::load() when a web view, a rich editor or a style capture is first
// needed, never at start.

#include "RVWebView.h"
#include "RichEditorPane.h"
#include "TKWebView.h"
#include "WebContentView.h"
#include "WebModule.h"

#include <QWebEngineSettings>

extern "C" Q_DECL_EXPORT void plumetInstallWebModule(WebModule::Services& services)
{
    services.makeView = [](QWidget* parent, const ContentView::Settings& settings) {
        auto* view = new WebContentView(parent);
        if (settings.blocksContentScripts)
            view->contentPage()->setBlocksContentScripts(true);
        if (settings.loadsOnlyOwnContent)
            view->contentPage()->setLoadsOnlyOwnContent(true);
        view->setOffersDownloads(settings.offersDownloads);
        // The engine's default, said where every window's view is made.
        view->page()->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        return static_cast<ContentView*>(view);
    };
    services.makeRichEditor = [](QWidget* parent, DraftEditorHost& host) -> DraftEditor* {
        return (new RichEditorPane(&host, parent))->editor();
    };
    services.setRichEditable = [](DraftEditor& editor, bool editable) {
        if (auto* rich = dynamic_cast<TKWebView*>(&editor))
            rich->setEditable(editable);
    };
    services.makeStyleCapture = []() -> std::unique_ptr<BlogStyleCapture> {
        return std::make_unique<RVWebView>();
    };
}
