#pragma once

#include <QUrl>
#include <QWebEnginePage>

class StyleCaptureBridge;

// The page a blog's post is loaded into to read its styles. It is never
// shown. None of the page's scripts run (ours do, in their own world), no
// picture loads, no window opens, nothing is downloaded and no dialog
// appears. It follows the address each capture gives it and that load's
// redirects, over http or https, and goes nowhere else. Once a load has
// ended the page is settled and may serve the next capture: its engine is
// warm, and the next load replaces its document and scripts whole.
class StyleCapturePage : public QWebEnginePage {
    Q_OBJECT
public:
    StyleCapturePage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // Loads `url` as the page the capture under way reads; nothing after it
    // until the next call.
    void loadForCapture(const QUrl& url);
    // Whether the last load asked for has ended: nothing is coming in.
    bool isSettled() const { return !m_loadAsked || m_loaded; }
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
    bool m_loaded = false; // the capture's load has ended: no navigation after it
};
