#include "AttachmentController.h"
#include "AttachmentsWindow.h"
#include "Benchmark.h"
#include "ImageAttachment.h"
#include "ManualClock.h"
#include "Presets.h"
#include "ThumbnailMaker.h"
#include "UploaderManager.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace plumet::test;

namespace {

constexpr int Items = 10'000;
constexpr int WindowWidth = 640;
constexpr int WindowHeight = 600;

// Notes the first paint event of a widget; it has run once the event loop
// turn that delivered it returns.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Milliseconds from show() until the first paint of `viewport` has run.
double firstPaint(QWidget* window, QWidget* viewport)
{
    PaintWatch watch;
    viewport->installEventFilter(&watch);
    const double ms = millisecondsOf([&] {
        window->show();
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    viewport->removeEventFilter(&watch);
    return ms;
}

} // namespace

// The attachments window's first paint over a library of 10,000 pictures (the
// rows drawn with placeholders, their pictures asked for on the pool), against
// a plain table view of a standard item model with the same names, kinds and
// sizes and a placeholder icon of the same size, in a window of the same size.
class bench_AttachmentsWindowPaint : public QObject {
    Q_OBJECT
private slots:
    void paint10k();
};

void bench_AttachmentsWindowPaint::paint10k()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QStringList files;
    for (int i = 0; i < 10; ++i) {
        QImage picture(1200, 900, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 36, 160, 200));
        files << folder.filePath(QStringLiteral("picture%1.png").arg(i));
        QVERIFY(picture.save(files.last()));
    }
    ManualClock clock;
    AttachmentController library(folder.filePath(QStringLiteral("attachments.plist")), clock);
    library.loadAttachments();
    library.finishLoading();
    // Ten pictures copied into the media cache once; the rows are copies of
    // them (the cached file shared), each of its own key and name.
    QList<std::shared_ptr<ImageAttachment>> originals;
    for (const QString& file : std::as_const(files)) {
        originals.append(std::make_shared<ImageAttachment>());
        originals.last()->initWithPath(file);
        originals.last()->fileKind();
        originals.last()->fileSize();
    }
    QList<AttachmentPtr> attachments;
    attachments.reserve(Items);
    for (int n = 0; n < Items; ++n) {
        AttachmentPtr image = originals[n % originals.size()]->copy();
        image->setUniqueID(QStringLiteral("BENCH%1").arg(n));
        image->setFileName(QStringLiteral("holiday picture %1.png").arg(n));
        attachments.append(image);
    }
    library.addAttachments(attachments);
    Presets presets(folder.filePath(QStringLiteral("presets.plist")));
    UploaderManager uploaders;

    // The same texts in a standard model, with an icon of the same size.
    QStandardItemModel plain(Items, 3);
    const QIcon placeholder(QPixmap::fromImage(ThumbnailMaker::placeholder()));
    for (int n = 0; n < Items; ++n) {
        const AttachmentPtr& attachment = attachments[n];
        auto* name = new QStandardItem(placeholder, attachment->fileName());
        plain.setItem(n, 0, name);
        plain.setItem(n, 1, new QStandardItem(attachment->fileKind()));
        plain.setItem(n, 2, new QStandardItem(attachment->fileSize()));
    }

    int rowHeight = 0;
    auto ours = [&] {
        AttachmentsWindow window(library, presets, uploaders, [] { return QList<Account*>(); });
        window.resize(WindowWidth, WindowHeight);
        rowHeight = window.table()->verticalHeader()->defaultSectionSize();
        const double ms = firstPaint(&window, window.table()->viewport());
        // The pictures asked for are made before the next run starts.
        window.thumbnails()->pool().waitForDone();
        QCoreApplication::processEvents();
        return ms;
    };
    auto anchor = [&] {
        QTableView view;
        view.setModel(&plain);
        view.resize(WindowWidth, WindowHeight);
        view.setIconSize(QSize(ThumbnailMaker::PictureSize, ThumbnailMaker::PictureSize));
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(rowHeight > 0 ? rowHeight : 120);
        view.verticalHeader()->hide();
        view.horizontalHeader()->resizeSection(0, 230);
        const double ms = firstPaint(&view, view.viewport());
        QCoreApplication::processEvents();
        return ms;
    };
    // One of each first: fonts, styles and the windowing system warm up.
    ours();
    anchor();
    const Comparison comparison = interleaved(21, ours, anchor);
    printComparison("attachments_window_paint_10k",
                    QStringLiteral("QTableView on a QStandardItemModel"), comparison);
    QVERIFY(comparison.ours.median() > 0);
    // The cached copies go.
    for (const auto& original : std::as_const(originals))
        original->setFilePath(QString());
}

QTEST_MAIN(bench_AttachmentsWindowPaint)
#include "bench_attachmentswindowpaint.moc"
