#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class FUFlickrToken;
class PLUMETPreferences;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The photo browser's page among the add-on settings: the login with
// Authorize…, then Finish (with the code Flickr's page shows, when the
// browser cannot hand the grant back by itself), then Log out; and the size
// a photo is inserted in ("flickrdown_size": thumbnail, small or medium).
class FlickrDownSettings : public QObject {
    Q_OBJECT
public:
    FlickrDownSettings(FUFlickrToken& token, PLUMETPreferences* preferences,
                       QObject* parent = nullptr);
    ~FlickrDownSettings() override;

    QWidget* view();

    // For tests: the page's parts.
    QPushButton* authButton() const { return m_button; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* authText() const { return m_text; }
    QLabel* authDesc() const { return m_description; }
    QLineEdit* codeField() const { return m_code; }
    QComboBox* sizeMenu() const { return m_size; }

protected:
    // Shown again, the view reads the stored login anew: the other bundle
    // may have made or dropped one meanwhile.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void showLogin();
    void buttonPressed();

    FUFlickrToken& m_token;
    PLUMETPreferences* m_preferences;
    std::unique_ptr<QWidget> m_view;
    QComboBox* m_size = nullptr;
    QPushButton* m_button = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_description = nullptr;
    QLineEdit* m_code = nullptr;
    bool m_finishPressed = false;
};
