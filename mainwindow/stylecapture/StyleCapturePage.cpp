#include "StyleCapturePage.h"

#include "PageScripts.h"
#include "StyleCaptureBridge.h"
#include "StyleCaptureLog.h"

#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

bool isWeb(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

StyleCapturePage::StyleCapturePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), m_bridge(new StyleCaptureBridge(this))
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    setAudioMuted(true);

    auto* channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("capture"), m_bridge);
    setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    scripts().insert(PageScripts::applicationWorld(
        QStringLiteral("qwebchannel"),
        PageScripts::resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")),
        QWebEngineScript::DocumentCreation));
    scripts().insert(PageScripts::applicationWorld(
        QStringLiteral("plumet-style-channel"),
        PageScripts::resourceText(QStringLiteral(":/stylecapture/styleCaptureChannel.js")),
        QWebEngineScript::DocumentCreation));
    scripts().insert(PageScripts::applicationWorld(
        QStringLiteral("plumet-style"),
        PageScripts::resourceText(QStringLiteral(":/stylecapture/styleCapture.js")),
        QWebEngineScript::DocumentCreation));
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            m_loaded = true;
    });
}

void StyleCapturePage::loadForCapture(const QUrl& url)
{
    m_loadAsked = true;
    m_loaded = false;
    load(url);
}

bool StyleCapturePage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                               bool isMainFrame)
{
    // A frame is left to the request filter, which lets none fetch
    // anything; refused here, it would hold the page's load open for good.
    if (!isMainFrame)
        return true;
    // The capture's load and its redirects only; never a link or a refresh
    // the page asks for.
    const bool firstLoad = m_loadAsked && !m_loaded && isMainFrame &&
                           (type == NavigationTypeTyped || type == NavigationTypeOther ||
                            type == NavigationTypeRedirect);
    if (firstLoad && isWeb(url))
        return true;
    qCDebug(lcStyleCapture) << "the blog's page may not go to"
                            << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) << type;
    return false;
}

QWebEnginePage* StyleCapturePage::createWindow(WebWindowType)
{
    return nullptr;
}

void StyleCapturePage::javaScriptAlert(const QUrl&, const QString&) {}

bool StyleCapturePage::javaScriptConfirm(const QUrl&, const QString&)
{
    return false;
}

bool StyleCapturePage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*)
{
    return false;
}

void StyleCapturePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel,
                                                const QString& message, int line,
                                                const QString& source)
{
    qCDebug(lcStyleCapture).noquote() << "style capture:" << source << line << message;
}
