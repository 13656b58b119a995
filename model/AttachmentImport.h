#pragma once

#include "ModelTypes.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class AttachmentController;
class QThreadPool;

// One thing an editor was handed to attach (a drop, a paste, the media
// browser): a file or the key of a library attachment, a picture without a
// file, the address of a picture on the web, or markup that needs no
// attachment (a link to a stored post) and only keeps its place in line.
struct AttachmentImportItem {
    enum class Kind { File, Picture, Address, Markup };
    Kind kind = Kind::File;
    QString path;    // File: a path, or a library attachment's key
    QString caption; // the attachment's alt text; empty for none
    QImage picture;  // Picture
    QUrl address;    // Address
    QString name;    // the file name a picture or a fetched picture is shown and sent under
    QString markup;  // Markup

    static AttachmentImportItem file(const QString& path, const QString& caption = {});
    static AttachmentImportItem image(const QImage& picture, const QString& name);
    static AttachmentImportItem web(const QUrl& address, const QString& name);
    static AttachmentImportItem text(const QString& markup);
};

// What became of one item: its attachment, or its markup, or why nothing.
struct AttachmentImportResult {
    AttachmentPtr attachment;
    QString markup;
    QString failure; // in words, for the draft window; empty when it went in
    // A picture's converted copy as read on the pool, for an editor to show
    // at once (a page fetching the file takes its time); empty for none.
    QByteArray preview;
};

// Turns the items an editor was handed into attachments of the library,
// without holding the window: files are taken one per turn of the event
// loop, the converted copy a picture shows in the editor is made on a pool
// thread, pictures without a file are encoded there and written each into a
// folder of their own in the media cache (removed once the attachment has
// its copy), and addresses are fetched within the media core's limits. The
// results come out in the items' order, each as soon as it and those before
// it are ready, so that the editor shows them in the order they came.
//
// A file the library refuses (a folder, a device, an unreadable file, a
// picture too large to read) and an address that gives no picture end with
// a failure and insert nothing; the others go on. Records are made and
// changed on the main thread only.
class AttachmentImport : public QObject {
    Q_OBJECT
public:
    AttachmentImport(AttachmentController& library, QList<AttachmentImportItem> items,
                     QObject* parent = nullptr);
    // Waits for nothing: a picture still being made is dropped when it comes.
    ~AttachmentImport() override;

    void start();
    // Stops at once; nothing more is reported.
    void cancel();
    bool isFinished() const { return m_finished; }
    int count() const { return int(m_items.size()); }

    // The pool that makes the pictures: as many threads as the machine has
    // cores, less two for the window and the editor's page.
    static QThreadPool& pool();
    // The longest single step this import took on the main thread.
    qint64 longestStepNsecs() const { return m_longestStep; }

signals:
    // Item `index` is through, in order.
    void itemDone(int index, const AttachmentImportResult& result);
    // Every item is through (the library was saved).
    void finished();

private:
    struct Slot {
        std::optional<AttachmentImportResult> result;
    };

    void queueFile(int index, const QString& path, bool dropped);
    void takeNextFile();
    void takeFile(int index, const QString& path, bool dropped);
    // A new attachment of the file goes into the library (or says why not).
    void adoptFile(int index, const AttachmentPtr& attachment, const QString& path, bool dropped);
    void fetch(int index);
    void encode(int index);
    void convert(int index, const AttachmentPtr& attachment);
    void settle(int index, AttachmentImportResult result);
    void deliver();
    void noteStep(const QElapsedTimer& step);

    AttachmentController& m_library;
    QList<AttachmentImportItem> m_items;
    QList<Slot> m_slots;
    struct QueuedFile {
        int index;
        QString path;
        bool dropped;
    };
    QList<QueuedFile> m_files;
    bool m_taking = false;
    // The first file taken goes alone, the others once it is through.
    bool m_ledOnce = false;
    bool m_leading = false;
    int m_leader = -1;
    int m_next = 0;
    bool m_began = false;
    bool m_started = false; // reporting: from the turn after start()
    bool m_finished = false;
    bool m_cancelled = false;
    qint64 m_longestStep = 0;
    // Shared with the pool's work: false once this import is gone.
    std::shared_ptr<bool> m_alive;
};

Q_DECLARE_METATYPE(AttachmentImportResult)
