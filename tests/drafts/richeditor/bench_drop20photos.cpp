// Twenty 24-megapixel photos dropped on the rich editor, until all twenty
// show their pictures; against vipsthumbnail making the twenty 480-pixel
// pictures with as many processes at once as our pool has threads.
#include "Attachment.h"
#include "AttachmentController.h"
#include "AttachmentImport.h"
#include "Benchmark.h"
#include "DraftEditorHost.h"
#include "Entry.h"
#include "ImageTestTools.h"
#include "RecordingEditorHost.h"
#include "RichDrops.h"
#include "TKWebView.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineScript>
#include <algorithm>
#include <cstdio>

using plumet::test::RecordingEditorHost;

namespace {

constexpr int Photos = 20;
constexpr int PageTimeout = 60000;
// What the user may wait for the first picture, and the longest the window may stand still.
constexpr double FirstPictureLimitMs = 300;
constexpr double StallLimitMs = 50;

// What the page says of its attachment pictures: how many show, and when
// each first showed (milliseconds since 1970).
QVariantMap mediaState(TKWebView& view)
{
    const auto answer = std::make_shared<std::optional<QVariant>>();
    view.page()->runJavaScript(QStringLiteral("plumet.editorMediaState()"),
                               QWebEngineScript::ApplicationWorld,
                               [answer](const QVariant& value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, PageTimeout))
        qWarning("the editor's page did not answer");
    return answer->value_or(QVariant()).toMap();
}

// Nanoseconds this thread has waited for a processor while it could run
// (the second field of Linux's schedstat); -1 where that is not kept.
qint64 runQueueWait()
{
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : -1;
}

// The longest time the event loop of the GUI thread stood still while it
// ran: on the wall clock, and less the time the machine's other work kept
// the thread from a processor (what the window's own work took, waits for
// the disk included). The machine runs other builds beside the benchmark.
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 waited = runQueueWait();
            m_longest = std::max(m_longest, now - m_last);
            if (waited >= 0 && m_lastWait >= 0)
                m_longestOwn = std::max(m_longestOwn, (now - m_last) - (waited - m_lastWait));
            m_last = now;
            m_lastWait = waited;
        });
    }
    void start()
    {
        m_longest = m_longestOwn = 0;
        m_clock.start();
        m_last = 0;
        m_lastWait = runQueueWait();
        m_timer.start();
    }
    // Wall clock, then the window's own, in milliseconds.
    std::pair<double, double> stopMs()
    {
        m_timer.stop();
        return {m_longest / 1e6, m_longestOwn / 1e6};
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastWait = -1;
    qint64 m_longest = 0;
    qint64 m_longestOwn = 0;
};

} // namespace

class bench_Drop20Photos : public QObject {
    Q_OBJECT
private slots:
    void drop20Photos();
};

void bench_Drop20Photos::drop20Photos()
{
    if (plumet::test::imageTool(QStringLiteral("vipsthumbnail")).isEmpty())
        QSKIP("vipsthumbnail is not installed (scripts/install-deps.sh)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // One photo with detail and grain, as a camera gives, under twenty names.
    {
        QImage picture = plumet::test::photoLikePicture(6000, 4000);
        QRandomGenerator random(20261212);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const int grain = int(random.bounded(13)) - 6;
                const QRgb p = line[x];
                line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255),
                               qBound(0, qBlue(p) + grain, 255));
            }
        }
        QVERIFY(picture.save(dir.filePath(QStringLiteral("IMG_0001.jpg")), "jpeg", 92));
    }
    QStringList photos{dir.filePath(QStringLiteral("IMG_0001.jpg"))};
    for (int i = 2; i <= Photos; ++i) {
        const QString copy = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar(u'0')));
        QVERIFY(QFile::copy(photos.first(), copy));
        photos.append(copy);
    }

    UserDefaults::sharedInstance().setValue(QStringLiteral("attachment_sheet_on_add"), false);
    TKWebView view;
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int pool = AttachmentImport::pool().maxThreadCount();
    std::vector<double> firstPictures, stalls, ownStalls, steps;

    const auto ours = [&] {
        AttachmentController library(dir.filePath(QStringLiteral("attachments.plist")));
        library.loadAttachments();
        library.finishLoading();
        AttachmentLibrary::setSharedInstance(&library);
        RecordingEditorHost host;
        view.setDraft(&host);
        QSignalSpy ready(view.contentPage(), &WebContentPage::documentReady);
        view.setSource(QStringLiteral("<p>Photos of the day</p>"), {});
        if (!ready.wait(PageTimeout))
            qFatal("the editor's page did not load");

        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& photo : std::as_const(photos))
            urls.append(QUrl::fromLocalFile(photo));
        data->setUrls(urls);
        std::unique_ptr<QMimeData> owned(data);
        const QPoint point(200, 30);
        StallWatch watch;
        QElapsedTimer clock;
        watch.start();
        clock.start();
        const qint64 droppedAt = QDateTime::currentMSecsSinceEpoch();
        QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.focusProxy(), &enter);
        QDropEvent dropped(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.focusProxy(), &dropped);
        // The page notes when each picture showed; asking it now and then
        // costs the window little.
        QVariantMap state;
        while (clock.elapsed() < 120000) {
            QTest::qWait(50);
            state = mediaState(view);
            if (state.value(QStringLiteral("shown")).toInt() >= Photos)
                break;
        }
        QList<qint64> times;
        for (const QVariant& time : state.value(QStringLiteral("shownTimes")).toList())
            times.append(time.toLongLong());
        std::sort(times.begin(), times.end());
        if (times.size() != Photos)
            qFatal("only %d of %d pictures showed", int(times.size()), Photos);
        const double first = double(times.first() - droppedAt);
        const double all = double(times.last() - droppedAt);
        const auto [wall, own] = watch.stopMs();
        stalls.push_back(wall);
        ownStalls.push_back(own);
        firstPictures.push_back(first);
        steps.push_back(view.drops()->longestStepNsecs() / 1e6);
        view.setDraft(nullptr);
        AttachmentLibrary::setSharedInstance(nullptr);
        for (const AttachmentPtr& attachment : std::as_const(host.attachments))
            attachment->setFilePath(QString()); // the cache copies go
        return all;
    };
    const QString out = dir.filePath(QStringLiteral("vips"));
    QVERIFY(QDir().mkpath(out));
    const auto anchor = [&] {
        return plumet::test::millisecondsOf([&] {
            // As many at once as our pool runs.
            QList<QProcess*> running;
            int next = 0;
            while (next < photos.size() || !running.isEmpty()) {
                while (next < photos.size() && running.size() < pool) {
                    auto* process = new QProcess;
                    process->start(plumet::test::imageTool(QStringLiteral("vipsthumbnail")),
                                   {photos.at(next), QStringLiteral("-s"), QStringLiteral("480x"),
                                    QStringLiteral("-o"), out + QStringLiteral("/%s.jpg")});
                    running.append(process);
                    ++next;
                }
                QProcess* oldest = running.takeFirst();
                if (!oldest->waitForFinished(120000) || oldest->exitCode() != 0)
                    qFatal("vipsthumbnail failed");
                delete oldest;
            }
        });
    };
    // Warm both (and the file cache) once.
    ours();
    anchor();
    firstPictures.clear();
    stalls.clear();
    ownStalls.clear();
    steps.clear();
    std::printf("drop_20_photos: twenty 6000 x 4000 JPEGs dropped on the rich editor until all "
                "show; %d pool threads\n",
                pool);
    const plumet::test::Comparison comparison = plumet::test::interleaved(5, ours, anchor);
    plumet::test::printComparison(
        "drop_20_photos", QStringLiteral("vipsthumbnail -s 480x, %1 processes at once").arg(pool),
        comparison);
    std::sort(firstPictures.begin(), firstPictures.end());
    std::sort(stalls.begin(), stalls.end());
    std::sort(ownStalls.begin(), ownStalls.end());
    std::sort(steps.begin(), steps.end());
    const double firstMedian = firstPictures[firstPictures.size() / 2];
    const double stallMedian = ownStalls[ownStalls.size() / 2];
    std::printf("drop_20_photos: first picture min %.0f ms median %.0f ms (limit %.0f); longest "
                "GUI stall of its own min %.1f ms median %.1f ms (limit %.0f), on the wall clock "
                "min %.1f ms median %.1f ms; longest import step on the GUI thread median "
                "%.1f ms\n",
                firstPictures.front(), firstMedian, FirstPictureLimitMs, ownStalls.front(),
                stallMedian, StallLimitMs, stalls.front(), stalls[stalls.size() / 2],
                steps[steps.size() / 2]);
    QVERIFY2(firstMedian <= FirstPictureLimitMs, "the first picture came too late");
    QVERIFY2(stallMedian <= StallLimitMs, "the window stood still too long");
}

QTEST_MAIN(bench_Drop20Photos)
#include "bench_drop20photos.moc"
