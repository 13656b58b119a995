#pragma once

#include "ContentView.h"

#include <QString>
#include <functional>
#include <memory>

class BlogStyleCapture;
class DraftEditor;
class DraftEditorHost;
class QWidget;

// The web engine and everything built on it (our web views, the rich editor,
// the page-style capture), in a module of their own (plumet_webmodule)
// loaded when one of them is first needed. Linked into the program, the
// engine and the hundred libraries it brings would be loaded, and their
// symbols looked up, before every start's first window.
namespace WebModule {

// What the module makes.
struct Services {
    std::function<ContentView*(QWidget* parent, const ContentView::Settings& settings)> makeView;
    // The rich editor of a draft, in `parent`, working for `host`.
    std::function<DraftEditor*(QWidget* parent, DraftEditorHost& host)> makeRichEditor;
    // Whether a rich editor made here takes typing; other editors are left alone.
    std::function<void(DraftEditor& editor, bool editable)> setRichEditable;
    // The capture of a blog's page style; the caller owns it.
    std::function<std::unique_ptr<BlogStyleCapture>()> makeStyleCapture;
};

// The module's services, loading it at the first call (main thread only);
// null when it cannot be loaded, which the log says once.
const Services* load();
// Whether load() has brought the module in: before, no view of it exists.
bool isLoaded();
// The module's file: beside the library of this one.
QString modulePath();

} // namespace WebModule

// The one function the module exports: it fills in `services`.
using WebModuleEntry = void (*)(WebModule::Services& services);
