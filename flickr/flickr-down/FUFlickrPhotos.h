#pragma once

#include "FUFlickrREST.h"
#include "FlickrSigner.h"
#include "PhotoItem.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <memory>
#include <optional>

class FUFlickrToken;
class PLUMETHostServices;

// Downloads a page of Flickr photos: the list through the signed REST call,
// then the small pictures, at most four at a time, the visible ones first and
// then a screen ahead, each decoded off the GUI thread at the size the grid
// draws it. Changing the page, the list or cancelling empties the queue and
// aborts what runs; a picture that arrives later is dropped.
class FUFlickrPhotos : public QObject {
    Q_OBJECT
public:
    using Photos = QList<std::shared_ptr<PhotoItem>>;

    // A list call: its method, its parameters in the order they go on the
    // wire, and the element its answer holds the photos in ("photos" for a
    // search or a group pool, "photoset" for a set's photos).
    struct Request {
        QString method;
        FlickrSigner::Parameters parameters;
        QString list = QStringLiteral("photos");
    };

    static constexpr int maximumRunning = 4;
    static constexpr qint64 imageCap = 5 * 1024 * 1024;

    FUFlickrPhotos(FUFlickrToken& token, PLUMETHostServices* services, QObject* parent = nullptr);
    ~FUFlickrPhotos() override;

    // Starts the list call; false when there is none to make, or while a list
    // call runs (then the status says so and nothing starts).
    bool downloadPhotos(const std::optional<Request>& request);
    // Whether no list call runs.
    bool available() const { return !m_list; }
    // Stops the list call and every picture; nothing is reported.
    void cancel();

    const Photos& photos() const { return m_photos; }
    // Shows a list kept from before: its pictures still missing load.
    void setPhotos(const Photos& photos);
    // The photos the grid shows, which load first.
    void setVisibleRange(int first, int last);
    // The box, in pixels, pictures are decoded to.
    void setImageSize(const QSize& pixels) { m_imageSize = pixels; }

    // For tests: the pictures asked for and not yet decoded.
    int picturesUnderWay() const { return int(m_running.size() + m_decoding.size()); }

signals:
    void statusChanged(const QString& status);
    // A new list came: `page` of `pages` as the service counts them.
    void listLoaded(int page, int pages);
    void photosChanged();
    void imageArrived(int index);
    // The list and every picture that could be had are in.
    void photosLoaded();
    void photosFailed();

private:
    struct Decoded {
        QImage image;
        QSize source;
        QString problem;
    };
    static Decoded decode(const QByteArray& bytes, const QSize& box);

    void listAnswered(FUFlickrREST* request);
    void fail();
    void stopPictures();
    void startPictures();
    int nextPicture() const;
    void pictureAnswered(FUFlickrREST* request, int index);
    void pictureEnded(int index);

    FUFlickrToken& m_token;
    PLUMETHostServices* m_services;
    Photos m_photos;
    QPointer<FUFlickrREST> m_list;
    QString m_listElement; // where the running list call's answer holds its photos
    QHash<FUFlickrREST*, int> m_running;
    QSet<int> m_decoding;
    QSet<int> m_refused;
    quint64 m_generation = 0; // which list a late answer belongs to
    std::pair<int, int> m_visible{-1, -1};
    QSize m_imageSize{180, 180};
    bool m_listDone = false;
    bool m_loadedSaid = false;
};
