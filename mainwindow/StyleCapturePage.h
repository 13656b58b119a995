#pragma once

#include <QUrl>
#include <QWebEnginePage>

class StyleCaptureBridge;

// The page a blog's post is loaded into to read its styles. It is never
// shown. None of the page's scripts run (ours do, in their own world), no
// picture loads, no window opens, nothing is downloaded and no dialog
// appears. It follows the first address it is given and that load's
// redirects, over http or https, and goes nowhere else.
class StyleCapturePage : public QWebEnginePage {
    Q_OBJECT
public:
    StyleCapturePage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // Loads `url` as the one page this capture reads.
    void loadOnce(const QUrl& url);
    StyleCaptureBridge* bridge() const { return m_bridge; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value,
                          QString* answer) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;

private:
    StyleCaptureBridge* m_bridge;
    bool m_loadAsked = false;
    bool m_loaded = false; // the first load has ended: no navigation after it
};
