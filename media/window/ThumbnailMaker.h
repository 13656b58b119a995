#pragma once

#include "ModelTypes.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>

class Attachment;

// The 96-pixel pictures of the attachments window's rows. A picture is asked
// for while its row is drawn: the first time the answer is a placeholder and
// the file is read on a pool thread (a picture scaled upright, a movie's
// poster frame), never on the GUI thread; pictureReady() then asks for the
// row again. Pictures are kept per attachment key, up to a memory budget, so
// scrolling back draws at once.
class ThumbnailMaker : public QObject {
    Q_OBJECT
public:
    static constexpr int PictureSize = 96;

    explicit ThumbnailMaker(QObject* parent = nullptr);
    // Waits for the pictures being made (one per pool thread at most).
    ~ThumbnailMaker() override;

    // The picture of the attachment, or the placeholder while it is made.
    QImage picture(const Attachment& attachment);
    // Forgets the attachment's picture (its poster frame changed): the next
    // request makes it anew.
    void invalidate(const QString& key);
    bool hasPicture(const QString& key) const { return m_cache.contains(key); }

    // The picture drawn until the real one is there.
    static const QImage& placeholder();

    // Files read into pictures so far, and how many of them were read on the
    // GUI thread (none, ever).
    int decodes() const { return m_decodes->total.load(); }
    int guiThreadDecodes() const { return m_decodes->onGuiThread.load(); }
    // Pictures asked for that are not made yet.
    int pending() const { return int(m_pending.size()); }
    QThreadPool& pool() { return m_pool; }

signals:
    void pictureReady(const QString& key);

private:
    struct Counters {
        std::atomic<int> total{0};
        std::atomic<int> onGuiThread{0};
    };
    // What a pool thread needs, copied from the record on the GUI thread.
    struct Request {
        QString key;
        QString path;
        int fileType = -1;
        qint64 timeValue = -1, timeScale = -1;
        quint64 generation = 0;
    };
    void startQueued();
    static QImage make(const Request& request, Counters& counters);
    void deliver(const QString& key, quint64 generation, const QImage& image);

    QThreadPool m_pool;
    std::shared_ptr<Counters> m_decodes;
    QCache<QString, QImage> m_cache;
    // Key → the generation of the request running for it.
    QHash<QString, quint64> m_pending;
    // Asked for while rows were drawn, started when the drawing is done.
    QList<Request> m_queued;
    quint64 m_generation = 0;
};
