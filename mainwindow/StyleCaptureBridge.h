#pragma once

#include <QObject>
#include <QString>

// What the style capture's page script reaches over the web channel, as
// "capture", in our isolated world only: the page's own world never sees it.
class StyleCaptureBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    // The document is parsed, its style sheets and fonts are in.
    void stylesReady() { emit ready(); }

signals:
    void ready();
};
