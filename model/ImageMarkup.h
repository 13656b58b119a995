#pragma once

#include <QString>

class ImageAttachment;
class Template;

// The markup a picture attachment stands for: in the rich editor (the
// thumbnail, or the picture, with its id) and in the published post (the
// thumbnail linked to the picture through the blog's link template).
// `mainAddress` is the picture's, `thumbAddress` its thumbnail's, empty
// when it has none.
class ImageMarkup {
public:
    static QString forEditor(const ImageAttachment& image, const QString& mainAddress,
                             const QString& thumbAddress);
    static QString published(const ImageAttachment& image, const QString& mainAddress,
                             const QString& thumbAddress, const Template* linkTemplate);

private:
    static QString linkOpening(const ImageAttachment& image, const Template& linkTemplate,
                               const QString& mainAddress);
};
