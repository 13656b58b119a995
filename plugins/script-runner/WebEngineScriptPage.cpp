#include "WebEngineScriptPage.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

// Keeps what the page reports as errors, to explain a failure.
class ConsolePage : public QWebEnginePage {
public:
    ConsolePage(QWebEngineProfile* profile, QStringList& errors)
        : QWebEnginePage(profile), m_errors(errors)
    {
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override
    {
        if (level != ErrorMessageLevel)
            return;
        const QString where = QUrl(source).fileName();
        m_errors << (where.isEmpty()
                         ? message
                         : QStringLiteral("%1:%2: %3").arg(where).arg(line).arg(message));
    }

private:
    QStringList& m_errors;
};

} // namespace

WebEngineScriptPage::WebEngineScriptPage()
    // No storage name: off the record, nothing written to disk.
    : m_profile(new QWebEngineProfile), m_page(new ConsolePage(m_profile, m_consoleErrors))
{
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

WebEngineScriptPage::~WebEngineScriptPage()
{
    m_alive.reset();
    // A page must go before its profile.
    delete m_page;
    delete m_profile;
}

void WebEngineScriptPage::load(const QString& html, const QUrl& baseUrl,
                               std::function<void(bool ok)> loaded)
{
    // Held by the connection, so it outlives a call that deletes this page.
    QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, std::move(loaded));
    m_page->setHtml(html, baseUrl);
}

void WebEngineScriptPage::run(const QString& script,
                              std::function<void(const QVariant& answer)> answered)
{
    m_page->runJavaScript(script, [alive = std::weak_ptr<bool>(m_alive),
                                   answered = std::move(answered)](const QVariant& answer) {
        if (alive.lock())
            answered(answer);
    });
}

extern "C" Q_DECL_EXPORT JavaScriptPage* plumetMakeJavaScriptPage()
{
    return new WebEngineScriptPage;
}
