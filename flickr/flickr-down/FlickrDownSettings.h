#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class FUFlickrToken;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The photo browser's page among the add-on settings: the login with
// Authorize…, then Finish (with the code Flickr's page shows, when the
// browser cannot hand the grant back by itself), then Log out.
class FlickrDownSettings : public QObject {
    Q_OBJECT
public:
    explicit FlickrDownSettings(FUFlickrToken& token, QObject* parent = nullptr);
    ~FlickrDownSettings() override;

    QWidget* view();

    // For tests: the page's parts.
    QPushButton* authButton() const { return m_button; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* authText() const { return m_text; }
    QLabel* authDesc() const { return m_description; }
    QLineEdit* codeField() const { return m_code; }

private:
    void build();
    void showLogin();
    void buttonPressed();

    FUFlickrToken& m_token;
    std::unique_ptr<QWidget> m_view;
    QPushButton* m_button = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_description = nullptr;
    QLineEdit* m_code = nullptr;
    bool m_finishPressed = false;
};
