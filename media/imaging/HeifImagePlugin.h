#pragma once

#include <QImageIOPlugin>

// Offers the HEIF reader to QImageReader. It is built into this library as a
// static plug-in and registered when the library is loaded, so no plug-in
// folder has to be installed or searched.
class HeifImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "heif-image-plugin.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = {}) const override;
};
