#include "ContentView.h"

#include "WebModule.h"

#include <QWidget>

ContentView::~ContentView() = default;

ContentView* ContentView::of(QWidget* widget)
{
    for (QWidget* at = widget; at; at = at->parentWidget()) {
        if (auto* view = dynamic_cast<ContentView*>(at))
            return view;
    }
    return nullptr;
}

ContentView* ContentView::make(QWidget* parent, const Settings& settings)
{
    const WebModule::Services* services = WebModule::load();
    return services && services->makeView ? services->makeView(parent, settings) : nullptr;
}

bool ContentView::isUsableBase(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
