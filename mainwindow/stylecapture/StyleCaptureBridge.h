#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// What the style capture's page script reaches over the web channel, as
// "capture", in our isolated world only: the page's own world never sees it.
// The request (the capture's number, the post's text, the sample picture,
// whether the blank page's styles are wanted, the beginnings of the names
// not worth reading, and, once the blank page is known, what of it need not
// be sent back) is set before each load and reaches the page's script with
// the channel; the script answers with the styles it read and that number,
// so that an answer from a page loaded for an earlier capture is told apart.
class StyleCaptureBridge : public QObject {
    Q_OBJECT
    // Each page's script reads the request once, as the page's channel comes
    // up, and keeps it: a page still up from an earlier capture answers with
    // that capture's number. So the channel takes it as constant, and a new
    // request is not sent to a page already up, which would only copy it
    // again while the next page loads.
    Q_PROPERTY(QJsonObject request READ request CONSTANT)
public:
    using QObject::QObject;

    QJsonObject request() const { return m_request; }
    void setRequest(const QJsonObject& request) { m_request = request; }

public slots:
    // The styles read for capture `serial`.
    void stylesRead(int serial, const QJsonObject& styles) { emit read(serial, styles); }

signals:
    void read(int serial, const QJsonObject& styles);

private:
    QJsonObject m_request;
};
