#pragma once

#include "MUPhoto.h"

#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

struct FlickrService;

// One photo of a Flickr list: its ids as the service gave them, checked
// against their forms so they can go into addresses and a post, its title
// and, once loaded, its small picture.
class PhotoItem : public MUPhoto {
public:
    enum Size { Thumbnail = 0, Small = 1, Medium = 2 };

    // The photo of one list entry, or nothing (with *why) when an id is
    // missing or not of its form. A photo without an owner is the signed-in
    // user's (`signedInOwner`).
    static std::optional<PhotoItem> fromListEntry(const QVariantMap& entry,
                                                  const QString& signedInOwner, QString* why);

    QString photoid() const { return m_photoid; }
    QString nsid() const { return m_nsid; }
    QString secret() const { return m_secret; }
    QString server() const { return m_server; }
    QString title() const override { return m_title; }
    QImage image() const override { return m_image; }
    // The picture as drawn in the grid, and the size the service sent it in.
    void setImage(const QImage& image, const QSize& sourceSize);
    QSize sourceSize() const { return m_sourceSize; }

    // The picture's address: "_t" for the thumbnail, "_m" for the small one,
    // no suffix for any other size (the medium one).
    QUrl constructImageURL(int size, const FlickrService& service) const;
    // The photo's page on the web site, with the trailing "/".
    QUrl photoPage(const FlickrService& service) const;

private:
    PhotoItem() = default;

    QString m_photoid;
    QString m_nsid;
    QString m_title;
    QString m_secret;
    QString m_server;
    QImage m_image;
    QSize m_sourceSize;
};
