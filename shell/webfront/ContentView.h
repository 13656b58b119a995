#pragma once

#include <QMetaObject>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;
class QWidget;

// A web view of ours as the windows see it: what they ask of it, with no
// type of the web engine. The engine and the views live in a module of their
// own (WebModule), loaded when the first view is made, so that a start that
// shows no web page never loads them. Every service answers asynchronously,
// once, or never when the document was replaced before the page answered.
class ContentView {
public:
    enum class Content {
        Post,   // the user's or a server's HTML: shown under the content security policy
        OwnPage // a page of ours whose markup we wrote
    };

    // How a document is shown.
    struct ShowOptions {
        // What the document's relative addresses resolve against; only an
        // http or https address is used.
        QUrl baseUrl;
        // The new document opens where the reader was in the one it replaces
        // (once it has loaded) instead of at the top.
        bool keepScrollPosition = false;
    };

    // A search's outcome. `textAfter` counts the characters from the start of
    // the found text to the end of the document (-1 when nothing was found).
    struct FindHit {
        bool found = false;
        qint64 textAfter = -1;
    };

    // The Edit menu's commands on the page.
    enum class EditAction { Cut, Copy, Paste, SelectAll };

    // What a view made for a window does besides showing documents.
    struct Settings {
        // Every script of our own pages is kept from running too (post
        // content never runs any).
        bool blocksContentScripts = false;
        // The documents load nothing from outside: no picture, frame or
        // style sheet of another address.
        bool loadsOnlyOwnContent = false;
        // Alt-clicking a link asks where to save its target.
        bool offersDownloads = false;
    };

    virtual ~ContentView();

    // The view itself, to be placed, named and sized.
    virtual QWidget* widget() = 0;

    // Shows `html`; calls made from now on wait for this document.
    virtual void showDocument(const QString& html, Content kind, const ShowOptions& options) = 0;
    void showDocument(const QString& html, Content kind = Content::Post)
    {
        showDocument(html, kind, {});
    }

    // Searches from the selection; the found text becomes the selection.
    // `wrap` continues from the other end of the document.
    virtual void searchFor(const QString& text, bool forward, bool caseSensitive, bool wrap,
                           std::function<void(FindHit)> done) = 0;
    // The markup of the selection; "" without one.
    virtual void selectedMarkup(std::function<void(const QString&)> done) = 0;
    // Collapses the selection to the start of the document.
    virtual void moveCursorToStart(std::function<void()> done) = 0;
    // Whether replaceSelectionWithText can change the document.
    virtual bool offersReplace() const = 0;
    // Replaces the selection with `text` as one undoable change; `done` hears
    // whether anything was replaced. A read-only view replaces nothing.
    virtual void replaceSelectionWithText(const QString& text, std::function<void(bool)> done) = 0;

    // Runs an Edit menu command on the page.
    virtual void triggerEditAction(EditAction action) = 0;

    // Calls `then` (in `context`'s thread, while it lives) each time a new
    // document replaces the one shown; disconnect the answer to stop.
    virtual QMetaObject::Connection whenDocumentReplaced(QObject* context,
                                                         std::function<void()> then) = 0;

    // The nearest view of ours at or above `widget`; null without one.
    static ContentView* of(QWidget* widget);
    // A new view in `parent`, from the web module (loaded at the first call);
    // null when the module cannot be loaded, which the log says once.
    static ContentView* make(QWidget* parent, const Settings& settings);

    // Whether `url` may serve as a document's base address: http or https with a host.
    static bool isUsableBase(const QUrl& url);
};
