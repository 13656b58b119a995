#pragma once

#include "PLUMETUploaderSettings.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class FUFlickrGroups;
class FUFlickrSets;
class FUFlickrToken;
class PLUMETHostServices;
class PLUMETPreferences;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The Flickr uploader's panel for one attachment: the login (Authorize…,
// then on by itself once the browser's grant comes back, or, when the user
// asks for a code, Finish with the code the page shows; then Revoke), the tags with completion from
// every tag used before, and one photo set and one group pool. Choices go straight into the
// attachment's uploader settings ("fuflickr_tags", "fuflickr_setid",
// "fuflickr_groupid").
class FlickrUpSettings : public QObject, public PLUMETUploaderSettings {
    Q_OBJECT
public:
    FlickrUpSettings(FUFlickrToken& token, PLUMETHostServices* services,
                     PLUMETPreferences* preferences, const QVariantMap& settings);
    ~FlickrUpSettings() override;

    void setSettings(const QVariantMap& settings) override;
    QVariantMap settings() const override { return m_settings; }
    QWidget* view() override;
    void willDispose(QObject* owner) override;

    // The history entries that begin with `typed`, in any case, in history order.
    QStringList completions(const QString& typed) const;
    QStringList tagsHistory() const { return m_history; }

    // What shows "Problems authenticating"; a message box unless a test set another.
    void setAlertHook(std::function<void(const QString&)> hook) { m_alert = std::move(hook); }

    // For tests: the panel's parts.
    QPushButton* authorizeButton() const { return m_button; }
    // "Use a Code…": the road of the typed code; Cancel while that code is awaited.
    QPushButton* codeButton() const { return m_codeButton; }
    QLineEdit* codeField() const { return m_code; }
    QLineEdit* tagsField() const { return m_tags; }
    QComboBox* setMenu() const { return m_sets; }
    QComboBox* groupMenu() const { return m_groups; }
    QLabel* statusLabel() const { return m_status; }

protected:
    // Shown again, the view reads the stored login anew: the other bundle
    // may have made or dropped one meanwhile.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void showLogin();
    void setStatus(const QString& text);
    void buttonPressed();
    void codeButtonPressed();
    void tagsEdited();
    void fillMenus();
    void fillMenu(QComboBox* menu, const QString& cacheKey, const QString& settingsKey);
    void chosen(QComboBox* menu, const QString& settingsKey);
    void alert(const QString& text);

    FUFlickrToken& m_token;
    PLUMETHostServices* m_services;
    PLUMETPreferences* m_preferences;
    QVariantMap m_settings;
    QStringList m_history;
    std::unique_ptr<QWidget> m_view;
    QLabel* m_status = nullptr;
    QPushButton* m_button = nullptr;
    QPushButton* m_codeButton = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_tags = nullptr;
    QComboBox* m_sets = nullptr;
    QComboBox* m_groups = nullptr;
    QPointer<FUFlickrSets> m_setDownload;
    QPointer<FUFlickrGroups> m_groupDownload;
    std::function<void(const QString&)> m_alert;
    bool m_authorizing = false;
};
