#include "HeifImagePlugin.h"

#include "HeifImageHandler.h"

QImageIOPlugin::Capabilities HeifImagePlugin::capabilities(QIODevice* device,
                                                           const QByteArray& format) const
{
    const QByteArray name = format.toLower();
    if (name == "heif" || name == "heic" || name == "avif")
        return CanRead;
    if (!format.isEmpty() || !device || !device->isOpen())
        return {};
    return HeifImageHandler::canRead(device) ? Capabilities(CanRead) : Capabilities();
}

QImageIOHandler* HeifImagePlugin::create(QIODevice* device, const QByteArray&) const
{
    auto* handler = new HeifImageHandler;
    handler->setDevice(device);
    // One name for HEIC, HEIF and AVIF files alike.
    handler->setFormat("heif");
    return handler;
}

// Built with QT_STATICPLUGIN: the plug-in's entry is compiled here and
// registered as the library loads.
#include "moc_HeifImagePlugin.cpp"
Q_IMPORT_PLUGIN(HeifImagePlugin)
