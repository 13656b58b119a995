#include "RichSnapshotReading.h"

#include "RichMarkupReader.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QThreadPool* readers()
{
    // One thread: answers are read in the order they were asked for.
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return pool;
}

} // namespace

RichSnapshotReading RichSnapshotReading::read(const QByteArray& json,
                                              const std::shared_ptr<const RichBlockMap>& map)
{
    QString error = QStringLiteral("it is not a snapshot");
    std::optional<RichDomSnapshot> snapshot = RichDomSnapshot::fromJson(json, &error);
    if (!snapshot) {
        RichSnapshotReading reading;
        reading.error = error;
        return reading;
    }
    return splice(std::make_shared<const RichDomSnapshot>(std::move(*snapshot)), map);
}

RichSnapshotReading RichSnapshotReading::splice(std::shared_ptr<const RichDomSnapshot> snapshot,
                                                const std::shared_ptr<const RichBlockMap>& map)
{
    RichSnapshotReading reading;
    reading.snapshot = std::move(snapshot);
    if (!map || !reading.snapshot)
        return reading;
    reading.spliced = true;
    reading.parts = map->splice(reading.snapshot->root.children, [&](size_t first, size_t count) {
        reading.fresh.append({0, first, count});
        return QString();
    });
    // Each run asked for made one fresh part, in order.
    qsizetype fresh = 0;
    for (qsizetype k = 0; k < reading.parts.size() && fresh < reading.fresh.size(); ++k) {
        if (reading.parts[k].fresh)
            reading.fresh[fresh++].part = k;
    }
    return reading;
}

RichSnapshotReading::MapFuture RichSnapshotReading::makeMapLater(QString source,
                                                                 QList<qsizetype> lengths,
                                                                 QList<int> nodePieces,
                                                                 QString markup)
{
    // On the readers' one thread: a text read after this call is read after
    // the map is made, and finds it there.
    return QtConcurrent::run(readers(), [source = std::move(source), lengths = std::move(lengths),
                                         nodePieces = std::move(nodePieces),
                                         markup = std::move(markup)]() mutable {
        std::vector<RichDomNode> baseline = RichMarkupReader::read(markup);
        std::optional<RichBlockMap> map =
            RichBlockMap::make(source, lengths, nodePieces, std::move(baseline), std::move(markup));
        return map ? std::make_shared<const RichBlockMap>(std::move(*map))
                   : std::shared_ptr<const RichBlockMap>();
    });
}

std::shared_ptr<const RichBlockMap> RichSnapshotReading::mapOf(const MapFuture& future)
{
    return future.isValid() ? future.result() : nullptr;
}

void RichSnapshotReading::readLater(QString json, MapFuture map, QObject* context,
                                    std::function<void(RichSnapshotReading)> then)
{
    auto* watcher = new QFutureWatcher<RichSnapshotReading>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, then = std::move(then)] {
                         watcher->deleteLater();
                         // The future's copy shares the nodes with this one.
                         RichSnapshotReading reading = watcher->result();
                         if (then)
                             then(std::move(reading));
                     });
    watcher->setFuture(QtConcurrent::run(
        readers(), [json = std::move(json), map] { return read(json.toUtf8(), mapOf(map)); }));
}

void RichSnapshotReading::release(std::shared_ptr<const RichDomSnapshot> snapshot)
{
    if (!snapshot)
        return;
    QThreadPool::globalInstance()->start(
        [snapshot = std::move(snapshot)]() mutable { snapshot.reset(); });
}
