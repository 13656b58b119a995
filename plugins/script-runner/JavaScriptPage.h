#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>

// The page a ".js" script runs in, made by the module
// libscript-runner-javascript.so beside the bundle's own library: Qt WebEngine
// and the libraries it brings are loaded when a first script of this kind
// runs, not with the add-ons at every start. The module is opened after the
// bundle, which Qt loads locally, so nothing of the bundle's (no signal, no
// meta-object) crosses: plain virtual calls, Qt Core values and callbacks.
//
// A page stores nothing (an off-the-record profile of its own), may read local
// files but nothing remote, and keeps what its console reports as errors. No
// callback comes once the page is deleted; deleting it inside one is allowed.
class JavaScriptPage {
public:
    virtual ~JavaScriptPage() = default;

    // Shows `html` as if read from `baseUrl`; `loaded` is called with whether
    // it loaded, possibly more than once.
    virtual void load(const QString& html, const QUrl& baseUrl,
                      std::function<void(bool ok)> loaded) = 0;
    // Runs `script` in the loaded page; `answered` gets its value.
    virtual void run(const QString& script,
                     std::function<void(const QVariant& answer)> answered) = 0;
    // The errors the page reported, one per line: "file:line: message", or the
    // message alone when it came from no file.
    virtual QStringList consoleErrors() const = 0;
};

// The one function the module exports, making a page owned by the caller.
using JavaScriptPageEntry = JavaScriptPage* (*)();
inline constexpr char JavaScriptPageEntryName[] = "plumetMakeJavaScriptPage";
inline constexpr char JavaScriptPageModuleFileName[] = "libscript-runner-javascript.so";
