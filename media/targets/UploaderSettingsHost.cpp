#include "UploaderSettingsHost.h"

#include "Attachment.h"
#include "PLUMETUploaderSettings.h"
#include "UploaderManager.h"

#include <QVBoxLayout>

UploaderSettingsHost::UploaderSettingsHost(UploaderManager& uploaders, QWidget* parent)
    : QWidget(parent), m_uploaders(uploaders)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

UploaderSettingsHost::~UploaderSettingsHost()
{
    disposeAll(parent());
}

PLUMETUploaderSettings* UploaderSettingsHost::cachedSettings(const QString& key) const
{
    const auto found = m_objects.find(key);
    return found == m_objects.end() ? nullptr : found->second.get();
}

bool UploaderSettingsHost::showSettings(const AttachmentPtr& attachment)
{
    clear();
    if (!attachment)
        return false;
    const QString key = attachment->accountID();
    PLUMETUploaderProtocol* plugin = key.isEmpty() ? nullptr : m_uploaders.pluginForKey(key);
    if (!plugin)
        return false;
    PLUMETUploaderSettings* settings = cachedSettings(key);
    if (!settings) {
        std::unique_ptr<PLUMETUploaderSettings> made =
            plugin->uploaderRequested(attachment->uploaderSettings());
        if (!made)
            return false;
        settings = made.get();
        m_objects.emplace(key, std::move(made));
    }
    settings->setSettings(attachment->uploaderSettings());
    QWidget* view = settings->view();
    if (!view)
        return false;
    // The view stays the plug-in's: it is only lent to this tab.
    view->setParent(this);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout()->addWidget(view);
    view->show();
    m_shown = settings;
    m_shownView = view;
    m_attachment = attachment;
    return true;
}

void UploaderSettingsHost::clear()
{
    if (!m_shown)
        return;
    // What the user set goes with the attachment, not with the plug-in's object.
    if (m_attachment)
        m_attachment->setUploaderSettings(m_shown->settings());
    if (m_shownView) {
        layout()->removeWidget(m_shownView);
        m_shownView->hide();
        m_shownView->setParent(nullptr);
    }
    m_shown = nullptr;
    m_shownView = nullptr;
    m_attachment.reset();
}

void UploaderSettingsHost::disposeAll(QObject* owner)
{
    clear();
    for (auto& [key, settings] : m_objects)
        settings->willDispose(owner);
    m_objects.clear();
}
