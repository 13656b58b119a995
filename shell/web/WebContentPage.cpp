#include "WebContentPage.h"

#include "DesktopLinks.h"
#include "LocalRequestFilter.h"
#include "PageScripts.h"
#include "WebBridge.h"
#include "WebContent.h"
#include "WebContentLog.h"
#include "WebContentSchemeHandler.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Our own documents stay in the view; the rest goes to the desktop if it may.
void openInBrowser(const QUrl& url, const QWebEnginePage* page)
{
    if (url.isValid() && url.scheme() != WebContent::schemeName())
        DesktopLinks::open(url, page ? QWebEngineView::forPage(page) : nullptr);
}

// Stands in for a window a page asked for: the first address it is sent to
// goes to the browser, then it goes away.
class NewWindowCatcher : public QWebEnginePage {
public:
    explicit NewWindowCatcher(QObject* parent) : QWebEnginePage(WebContent::profile(), parent) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        openInBrowser(url, qobject_cast<QWebEnginePage*>(parent()));
        deleteLater();
        return false;
    }
};

} // namespace

WebContentPage::WebContentPage(QObject* parent)
    : QWebEnginePage(WebContent::profile(), parent), m_channel(new QWebChannel(this)),
      m_bridge(new WebBridge(this))
{
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    m_channel->registerObject(QStringLiteral("bridge"), m_bridge);
    setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    installScripts();
    connect(m_bridge, &WebBridge::ready, this, &WebContentPage::bridgeReady);
    connect(m_bridge, &WebBridge::saveAsked, this, [this](const QString& address) {
        const QUrl url(address);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            emit downloadAsked(url);
    });
    connect(this, &QWebEnginePage::loadFinished, this, &WebContentPage::documentLoaded);
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // Show the document again rather than a dead view; calls in flight are void.
        if (m_documentUrl.isEmpty())
            return;
        beginGeneration();
        QTimer::singleShot(0, this, [this] { load(m_documentUrl); });
    });
}

WebContentPage::~WebContentPage()
{
    // The engine answers the calls still in flight as it goes, with nothing,
    // when the page and whoever asked are half gone: those answers are void.
    *m_alive = false;
    if (!m_documentUrl.isEmpty())
        WebContent::schemeHandler()->removeDocument(m_documentUrl);
}

void WebContentPage::installScripts()
{
    // The channel's client first, then ours, which connects and says it is ready.
    scripts().insert(PageScripts::applicationWorld(
        QStringLiteral("qwebchannel"),
        PageScripts::resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")),
        QWebEngineScript::DocumentCreation));
    scripts().insert(PageScripts::applicationWorld(
        QStringLiteral("plumet-page"),
        PageScripts::resourceText(QStringLiteral(":/plumet/web/page.js")),
        QWebEngineScript::DocumentReady));
}

void WebContentPage::addPageScript(const QString& name, const QString& source)
{
    scripts().insert(PageScripts::applicationWorld(name, source, QWebEngineScript::DocumentReady));
}

void WebContentPage::setBlocksContentScripts(bool blocks)
{
    m_blocksScripts = blocks;
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, !blocks);
}

void WebContentPage::setLoadsOnlyOwnContent(bool only)
{
    if (only == loadsOnlyOwnContent())
        return;
    if (only) {
        m_localFilter = new LocalRequestFilter(this);
        setUrlRequestInterceptor(m_localFilter);
    } else {
        setUrlRequestInterceptor(nullptr);
        delete m_localFilter;
        m_localFilter = nullptr;
    }
}

void WebContentPage::showDocument(const QString& html, Content kind)
{
    showDocument(html, kind, ShowOptions());
}

void WebContentPage::showDocument(const QString& html, Content kind, const ShowOptions& options)
{
    WebContentSchemeHandler* handler = WebContent::schemeHandler();
    const QUrl previous = m_documentUrl;
    beginShowing(kind, options);
    const bool post = kind == Content::Post;
    const bool frames = !m_keepsScriptEngine;
    if (html.size() < preparedBesideFrom) {
        m_documentUrl =
            handler->addDocument(WebContent::preparedDocument(html, post, options.baseUrl, frames));
        beginGeneration();
        load(m_documentUrl);
        if (!previous.isEmpty())
            handler->removeDocument(previous);
        return;
    }
    // A long document's bytes (megabytes of UTF-8) are made beside the
    // window; calls wait for it from now on, as for any document shown.
    showMadeBeside([html] { return html; }, kind, options, {});
}

void WebContentPage::showMadeDocument(std::function<QString()> make, Content kind,
                                      std::function<void()> made)
{
    beginShowing(kind, ShowOptions());
    showMadeBeside(std::move(make), kind, ShowOptions(), std::move(made));
}

void WebContentPage::beginShowing(Content kind, const ShowOptions& options)
{
    // A document replaced before it loaded passes on the place it was to open at.
    if (!options.keepScrollPosition)
        m_scrollTarget.reset();
    else if (!m_scrollTarget)
        m_scrollTarget = scrollPosition();
    // Scripts of the main world, in every frame: ours run in the application
    // world. The policy of post content stops its own scripts, but not those
    // of a page it frames.
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled,
                             !m_blocksScripts && (kind != Content::Post || m_keepsScriptEngine));
    ++m_shows;
}

void WebContentPage::showMadeBeside(std::function<QString()> make, Content kind,
                                    const ShowOptions& options, std::function<void()> made)
{
    const bool post = kind == Content::Post;
    const bool frames = !m_keepsScriptEngine;
    const quint64 shown = m_shows;
    beginGeneration();
    auto* making = new QFutureWatcher<QByteArray>(this);
    connect(making, &QFutureWatcherBase::finished, this,
            [this, making, shown, made = std::move(made)] {
                making->deleteLater();
                if (shown != m_shows)
                    return; // another document was shown meanwhile
                if (made)
                    made();
                const QUrl replaced = m_documentUrl;
                m_documentUrl = WebContent::schemeHandler()->addDocument(making->result());
                load(m_documentUrl);
                if (!replaced.isEmpty())
                    WebContent::schemeHandler()->removeDocument(replaced);
            });
    making->setFuture(
        QtConcurrent::run([make = std::move(make), post, baseUrl = options.baseUrl, frames] {
            return WebContent::preparedDocument(make(), post, baseUrl, frames);
        }));
}

void WebContentPage::documentLoaded(bool ok)
{
    if (!ok || !m_scrollTarget || !sameDocument(url(), m_documentUrl))
        return;
    const QPointF target = *std::exchange(m_scrollTarget, std::nullopt);
    if (target.isNull())
        return;
    runJavaScript(QStringLiteral("window.scrollTo(%1, %2)").arg(target.x()).arg(target.y()),
                  QWebEngineScript::ApplicationWorld);
}

void WebContentPage::beginGeneration()
{
    ++m_generation;
    m_ready = false;
    m_pending.clear();
    if (m_generation > 1)
        emit documentReplaced();
}

void WebContentPage::bridgeReady(const QString& url)
{
    if (m_ready || !sameDocument(QUrl(url), m_documentUrl))
        return;
    m_ready = true;
    const QList<PendingCall> pending = std::exchange(m_pending, {});
    for (const PendingCall& call : pending)
        run(call);
    emit documentReady();
}

void WebContentPage::callFunction(const QString& function, const QVariantList& args, Answer answer)
{
    call(QStringLiteral("plumet.%1.apply(null, %2)").arg(function, argumentsJson(args)),
         std::move(answer));
}

void WebContentPage::callFunctionForJson(const QString& function, const QVariantList& args,
                                         Answer answer)
{
    call(QStringLiteral("JSON.stringify(plumet.%1.apply(null, %2))")
             .arg(function, argumentsJson(args)),
         std::move(answer));
}

QString WebContentPage::argumentsJson(const QVariantList& args)
{
    QString json = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(args)).toJson(QJsonDocument::Compact));
    // Valid in JSON, but line ends to older script parsers.
    json.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    json.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return json;
}

void WebContentPage::call(const QString& script, Answer answer)
{
    PendingCall call{m_generation, script, std::move(answer)};
    if (m_ready)
        run(call);
    else
        m_pending.append(std::move(call));
}

void WebContentPage::run(const PendingCall& call)
{
    QPointer<WebContentPage> self(this);
    const quint64 generation = call.generation;
    Answer answer = call.answer;
    runJavaScript(call.script, QWebEngineScript::ApplicationWorld,
                  [self, alive = m_alive, generation, answer](const QVariant& value) {
                      if (!*alive || !self || self->m_generation != generation || !answer)
                          return;
                      answer(value);
                  });
}

bool WebContentPage::sameDocument(const QUrl& a, const QUrl& b)
{
    return a.adjusted(QUrl::RemoveFragment) == b.adjusted(QUrl::RemoveFragment);
}

bool WebContentPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (type == NavigationTypeFormSubmitted)
        return false;
    if (type == NavigationTypeLinkClicked) {
        // An anchor within the document scrolls; every other link leaves for the browser.
        if (sameDocument(url, m_documentUrl))
            return true;
        if (!m_linkHandler || !m_linkHandler(url))
            openInBrowser(url, this);
        return false;
    }
    if (!isMainFrame)
        return true; // frames the content embeds (a video player, a map)
    return sameDocument(url, m_documentUrl);
}

QWebEnginePage* WebContentPage::createWindow(WebWindowType)
{
    return new NewWindowCatcher(this);
}
