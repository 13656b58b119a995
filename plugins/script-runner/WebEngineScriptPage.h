#pragma once

#include "JavaScriptPage.h"

#include <memory>

class QWebEngineProfile;
class QWebEnginePage;

// The JavaScript module's page: a view-less Qt WebEngine page in an
// off-the-record profile of its own, so nothing is stored and no run can reach
// another's text.
class WebEngineScriptPage final : public JavaScriptPage {
public:
    WebEngineScriptPage();
    ~WebEngineScriptPage() override;
    WebEngineScriptPage(const WebEngineScriptPage&) = delete;
    WebEngineScriptPage& operator=(const WebEngineScriptPage&) = delete;

    void load(const QString& html, const QUrl& baseUrl,
              std::function<void(bool ok)> loaded) override;
    void run(const QString& script, std::function<void(const QVariant& answer)> answered) override;
    QStringList consoleErrors() const override { return m_consoleErrors; }

private:
    // Gone first when the page goes, so that an answer the engine still
    // delivers then reaches no one.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QStringList m_consoleErrors;
    QWebEngineProfile* m_profile;
    QWebEnginePage* m_page;
};
