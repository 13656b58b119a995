#pragma once

#include "ContentView.h"

#include <QList>
#include <QPointF>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <functional>
#include <memory>
#include <optional>

class QWebChannel;
class WebBridge;

// A page of ours. It shows documents served from memory, runs our page scripts
// in the isolated ApplicationWorld (where the "plumet" object and the web
// channel's "bridge" live) and keeps the content's own world without either.
//
// Links the user clicks, and pages that ask for a new window, go to the
// desktop's browser when DesktopLinks lets them; any other navigation of the
// main frame away from our document is refused (a refresh or form in post
// content cannot take the view elsewhere), and no form is sent from any
// frame. Nothing of post content runs: its scripts and those of every frame
// it embeds are off, whatever a document says. Main thread only.
class WebContentPage : public QWebEnginePage {
    Q_OBJECT
public:
    using Content = ContentView::Content;

    // Called with the value a page function returned (JSON types as QVariant).
    using Answer = std::function<void(const QVariant& value)>;

    using ShowOptions = ContentView::ShowOptions;

    explicit WebContentPage(QObject* parent = nullptr);
    ~WebContentPage() override;

    // Shows `html`; calls made from now on wait for this document.
    void showDocument(const QString& html, Content kind = Content::Post);
    void showDocument(const QString& html, Content kind, const ShowOptions& options);
    // Shows the document `make` returns, made on another thread with its
    // bytes, so that a long one does not hold the window; calls made from
    // now on wait for it. `make` must touch nothing of this thread's. Once
    // it is made, and unless another document was shown meanwhile, `made`
    // runs here just before the document loads.
    void showMadeDocument(std::function<QString()> make, Content kind,
                          std::function<void()> made = {});
    // Whether the document shown last has our scripts in place.
    bool isReady() const { return m_ready; }

    // Calls plumet.<function>(args...) in our world once the document shown
    // last is ready. The answer is dropped when another document has been
    // shown (or the page reloaded) by the time it arrives, so a caller never
    // hears from a page it did not ask.
    void callFunction(const QString& function, const QVariantList& args = {}, Answer answer = {});
    // The same, the answer coming as its JSON text: a large value crosses to
    // this side as one string, to be read off the main thread, instead of
    // being turned into QVariants on it.
    void callFunctionForJson(const QString& function, const QVariantList& args, Answer answer);

    // Decides where a link the user follows goes before the browser does: a
    // handler that answers true has dealt with it.
    using LinkHandler = std::function<bool(const QUrl& url)>;
    void setLinkHandler(LinkHandler handler) { m_linkHandler = std::move(handler); }
    // Adds a page script of the view's own to our world, run when each
    // document is ready, after the shared ones; it may add channel objects
    // through plumet.channelHooks. Call before the first document is shown.
    void addPageScript(const QString& name, const QString& source);

    // Keeps every script of our own pages from running too (post content
    // never runs any); our page scripts still run in their world. Off unless
    // set.
    void setBlocksContentScripts(bool blocks);
    bool blocksContentScripts() const { return m_blocksScripts; }
    // Lets the documents load nothing from outside: no picture, frame or
    // style sheet of another address (LocalRequestFilter). Off unless set.
    void setLoadsOnlyOwnContent(bool only);
    bool loadsOnlyOwnContent() const { return m_localFilter != nullptr; }

    // For a page whose own scripts need the engine's script machinery (the
    // rich editor's timers, which stop with the documents' scripts): post
    // content is then held by its policy alone, and since a framed page
    // brings a policy of its own, no frame of post content loads. Call before
    // the first document is shown.
    void setKeepsScriptEngine(bool keeps) { m_keepsScriptEngine = keeps; }

signals:
    // The user Alt-clicked a link to an http or https address.
    void downloadAsked(const QUrl& url);
    // The document shown last is ready for calls.
    void documentReady();
    // A new document replaced the one shown; answers pending for it are dropped.
    void documentReplaced();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    struct PendingCall {
        quint64 generation;
        QString script;
        Answer answer;
    };

    void installScripts();
    void beginGeneration();
    // A new document is to be shown: the scroll place and scripts set for it.
    void beginShowing(Content kind, const ShowOptions& options);
    void showMadeBeside(std::function<QString()> make, Content kind, const ShowOptions& options,
                        std::function<void()> made);
    void documentLoaded(bool ok);
    void bridgeReady(const QString& url);
    static QString argumentsJson(const QVariantList& args);
    void call(const QString& script, Answer answer);
    void run(const PendingCall& call);
    static bool sameDocument(const QUrl& a, const QUrl& b);

    QWebChannel* m_channel = nullptr;
    WebBridge* m_bridge = nullptr;
    QUrl m_documentUrl;
    quint64 m_generation = 0;
    quint64 m_shows = 0; // documents asked to be shown
    // From this length on a document's bytes are made beside the window.
    static constexpr qsizetype preparedBesideFrom = 256 * 1024;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // false once it is going
    bool m_ready = false;
    QList<PendingCall> m_pending;
    // Where the reader goes once the document shown last has loaded.
    std::optional<QPointF> m_scrollTarget;
    LinkHandler m_linkHandler;
    bool m_blocksScripts = false;
    QWebEngineUrlRequestInterceptor* m_localFilter = nullptr;
    bool m_keepsScriptEngine = false;
};
