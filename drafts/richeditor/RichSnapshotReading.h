#pragma once

#include "RichBlockMap.h"
#include "RichDomSnapshot.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// A snapshot the page answered, read beside the window: a long post's is
// megabytes of JSON, and finding the blocks it kept is a walk over all of
// its nodes. Only the runs of nodes that are new or changed are left to
// write, which needs the draft's attachments and so the window's thread.
class RichSnapshotReading {
public:
    // A run of nodes to serialize into the part at `part`.
    struct Fresh {
        qsizetype part = 0;
        size_t first = 0;
        size_t count = 0;
    };
    // Null snapshot (with the reason in `error`) when the text is not one.
    std::shared_ptr<const RichDomSnapshot> snapshot;
    QString error;
    // With a block map, the post as its parts: a fresh part's text is empty
    // until its run is written.
    bool spliced = false;
    QList<RichBlockMap::Part> parts;
    QList<Fresh> fresh;

    // Reads `json` and, with a map, splices it; pure, for any thread.
    static RichSnapshotReading read(const QByteArray& json,
                                    const std::shared_ptr<const RichBlockMap>& map);
    // The same with a snapshot at hand.
    static RichSnapshotReading splice(std::shared_ptr<const RichDomSnapshot> snapshot,
                                      const std::shared_ptr<const RichBlockMap>& map);

    // A block map made, or being made, on the reading thread.
    using MapFuture = QFuture<std::shared_ptr<const RichBlockMap>>;
    // The map of RichBlockMap::make, made on the reading thread (a long
    // post's markup is read whole for it): every text given to readLater
    // after this call is read with it. Null when the report does not fit.
    static MapFuture makeMapLater(QString source, QList<qsizetype> lengths, QList<int> nodePieces,
                                  QString markup);
    // The map `future` holds, waiting for it if need be; null for none.
    static std::shared_ptr<const RichBlockMap> mapOf(const MapFuture& future);

    // Reads on a thread of its own, one text after the other in the order
    // they came, and hands the reading to `then` on `context`'s thread
    // (never when `context` is gone).
    static void readLater(QString json, MapFuture map, QObject* context,
                          std::function<void(RichSnapshotReading)> then);
    // Lets go of a snapshot on that thread: freeing a long post's nodes is
    // a stretch of its own.
    static void release(std::shared_ptr<const RichDomSnapshot> snapshot);
};
