#include "AttachmentController.h"

#include "AtomicFile.h"
#include "Attachment.h"
#include "FreeOnWorker.h"
#include "ImageAttachment.h"
#include "KeyedArchiver.h"
#include "Localization.h"
#include "MediaCache.h"
#include "ModelLog.h"
#include "MovieAttachment.h"
#include "StoredArchive.h"
#include "SupportFolder.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A batch of record building gives the event loop back after this long, well
// inside one frame.
constexpr qint64 BatchBudgetNsecs = 8'000'000;
constexpr qint64 SaveDelayMsecs = 1000;
const char* const Table = "Attachments";

// Where the note says the unread file went; empty when it says nothing usable.
QString readMarker(const QString& markerPath)
{
    QFile file(markerPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.read(64 * 1024);
    const qsizetype end = line.indexOf('\n');
    return QString::fromUtf8(end < 0 ? line : line.left(end)).trimmed();
}

} // namespace

QString AttachmentController::defaultPath()
{
    const QString folder = cutils::applicationSupportFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/attachments.plist");
}

AttachmentController::AttachmentController(const QString& path, Clock& clock, QObject* parent)
    : QObject(parent), m_path(path), m_clock(clock),
      m_now([] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; })
{
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        if (m_state != State::Loading || m_resultTaken)
            return;
        takeResult(m_future.takeResult());
        buildBatch(BatchBudgetNsecs);
    });
}

AttachmentController::~AttachmentController()
{
    // A reading still running holds only its own values; let it end.
    if (m_future.isRunning())
        m_future.waitForFinished();
    m_removal.waitForFinished();
}

// --- loading -------------------------------------------------------------------------------

void AttachmentController::loadAttachments()
{
    if (m_state != State::NotLoaded)
        return;
    m_state = State::Loading;
    if (keptUnread()) {
        finishLoad();
        return;
    }
    UserDefaults& defaults = UserDefaults::sharedInstance();
    AttachmentLibraryReader::Options options;
    options.path = m_path;
    options.expire = defaults.boolean(QStringLiteral("attachment_option"));
    options.days = defaults.integer(QStringLiteral("remove_attachment_days"));
    options.now = m_now();
    // Asked only when something may expire: the answer may read the blogs.
    if (m_keysInUse && options.expire)
        options.keysInUse = m_keysInUse();
    if (m_path.isEmpty()) {
        takeResult({});
        finishLoad();
        return;
    }
    options.realCache = MediaCache::realFolder();
    // The records read first are built while the rest is read.
    m_progress = std::make_shared<AttachmentLibraryReader::Progress>([this] {
        QMetaObject::invokeMethod(
            this, [this] { stageBatch(BatchBudgetNsecs); }, Qt::QueuedConnection);
    });
    options.progress = m_progress;
    m_future = QtConcurrent::run([options] { return AttachmentLibraryReader::read(options); });
    m_watcher.setFuture(m_future);
}

QString AttachmentController::unreadMarkerPath() const
{
    return m_path.isEmpty() ? QString() : m_path + QStringLiteral(".unread");
}

bool AttachmentController::hasUnreadLibrary() const
{
    return !m_path.isEmpty() && QFileInfo(unreadMarkerPath()).isFile();
}

// Whether the note of an earlier start holds this load back; then the load
// ends unread with a sentence for the user.
bool AttachmentController::keptUnread()
{
    if (!hasUnreadLibrary())
        return false;
    const QString marker = unreadMarkerPath();
    const QString movedTo = readMarker(marker);
    // Put back where it was: the file at the path is that library again.
    if (QFileInfo(m_path).isFile() && !movedTo.isEmpty() && !QFileInfo::exists(movedTo)) {
        if (!QFile::remove(marker))
            qCWarning(lcModel).noquote()
                << QStringLiteral("Could not remove the note %1").arg(marker);
        qCInfo(lcModel).noquote()
            << QStringLiteral("The attachment library was moved back from %1").arg(movedTo);
        return false;
    }
    const QString shownPath = QDir::toNativeSeparators(m_path);
    m_loadReport =
        movedTo.isEmpty()
            ? localized(Table, "The attachment library of an earlier start is still unread, and "
                               "the note \"%1\" does not say where it was kept. Until you start "
                               "afresh, attachments are neither loaded nor saved.")
                  .arg(QDir::toNativeSeparators(marker))
            : localized(Table, "The attachment library of an earlier start is still unread: it "
                               "was kept as \"%1\". Until it is put back as \"%2\" or you start "
                               "afresh, attachments are neither loaded nor saved.")
                  .arg(QDir::toNativeSeparators(movedTo), shownPath);
    qCWarning(lcModel).noquote() << m_loadReport;
    m_resultTaken = true;
    m_readable = false;
    return true;
}

// The file went aside: the note keeps later starts from taking the empty
// place for an empty library.
void AttachmentController::noteMovedAside()
{
    if (m_movedTo.isEmpty())
        return;
    QString problem;
    if (AtomicFile::write(unreadMarkerPath(), m_movedTo.toUtf8() + '\n', &problem))
        return;
    qCWarning(lcModel).noquote() << "Could not write the note" << unreadMarkerPath() << problem;
    m_loadReport += QLatin1Char(' ') +
                    localized(Table, "The note that keeps later starts from replacing it with an "
                                     "empty library could not be written: %1")
                        .arg(problem);
}

bool AttachmentController::forgetUnreadLibrary(QString* error)
{
    if (m_state == State::Loading)
        finishLoading();
    const QString marker = unreadMarkerPath();
    if (hasUnreadLibrary()) {
        QFile file(marker);
        if (!file.remove()) {
            const QString problem = localized(Table, "The note \"%1\" could not be removed: %2")
                                        .arg(QDir::toNativeSeparators(marker), file.errorString());
            qCWarning(lcModel).noquote() << problem;
            if (error)
                *error = problem;
            return false;
        }
    }
    if (m_state != State::Unreadable)
        return true;
    // Loaded afresh: whatever is at the path now (normally nothing), after
    // what the library holds in memory, which is then written.
    m_state = State::NotLoaded;
    m_resultTaken = false;
    m_readable = true;
    m_unbuilt = 0;
    m_loadReport.clear();
    m_movedTo.clear();
    m_saveAfterLoad = m_dirty || !m_attachments.isEmpty();
    loadAttachments();
    return true;
}

void AttachmentController::finishLoading()
{
    if (m_state == State::NotLoaded)
        loadAttachments();
    if (m_state != State::Loading)
        return;
    if (!m_resultTaken) {
        m_future.waitForFinished();
        takeResult(m_future.takeResult());
    }
    buildBatch(-1);
}

void AttachmentController::takeResult(AttachmentLibraryReader::Result result)
{
    m_resultTaken = true;
    m_readable = result.readable;
    m_loadReport = result.report;
    m_movedTo = result.movedTo;
    m_pending = std::move(result.kept);
    m_removal = std::move(result.removal);
    m_next = 0;
    m_attachments.reserve(m_attachments.size() + m_pending.size());
    // What was built while the file was read joins the library unless the
    // reading failed after all (its records are then left out).
    if (m_consumed > 0 && m_consumed <= m_pending.size()) {
        m_announceFrom = m_attachments.size();
        m_attachments += std::move(m_staged);
        m_unbuilt += m_stagedUnbuilt;
        m_next = m_consumed;
    }
    m_progress.reset();
    m_early.clear();
    m_earlyAt = 0;
    m_staged.clear();
    m_consumed = 0;
    m_stagedUnbuilt = 0;
    if (result.expired || result.orphaned)
        qCInfo(lcModel) << "The attachment library left out" << result.expired << "expired and"
                        << result.orphaned << "missing attachments.";
}

AttachmentPtr AttachmentController::build(const KeyedUnarchiver::PlainRecordRef& plain,
                                          int& unbuilt)
{
    QString error;
    auto attachment =
        std::dynamic_pointer_cast<Attachment>(KeyedUnarchiver::buildRecord(plain, &error));
    if (!attachment) {
        ++unbuilt;
        qCWarning(lcModel).noquote() << "An attachment of the library could not be read:" << error;
    }
    return attachment;
}

void AttachmentController::stageBatch(qint64 budgetNsecs)
{
    m_stageDue = false;
    if (m_state != State::Loading || m_resultTaken || !m_progress)
        return;
    QElapsedTimer timer;
    timer.start();
    // Room for all at once: a list grown as records come would make the
    // main thread copy it, and wait on the allocator, now and then.
    if (m_staged.capacity() == 0)
        m_staged.reserve(m_progress->capacity());
    for (QList<KeyedUnarchiver::PlainRecordRef>& chunk : m_progress->take())
        m_early.push_back(std::move(chunk));
    {
        const MediaCache::FolderScope cacheFolder;
        while (!m_early.empty()) {
            if (m_earlyAt == m_early.front().size()) {
                m_early.pop_front();
                m_earlyAt = 0;
                continue;
            }
            ++m_consumed;
            if (AttachmentPtr attachment = build(m_early.front()[m_earlyAt++], m_stagedUnbuilt)) {
                // Followed from now on: nothing else holds it before it joins.
                adopt(attachment);
                m_staged.append(std::move(attachment));
            }
            if (timer.nsecsElapsed() >= budgetNsecs)
                break;
        }
    }
    m_longestBatch = std::max(m_longestBatch, timer.nsecsElapsed());
    if (!m_early.empty() && !m_stageDue) {
        m_stageDue = true;
        QTimer::singleShot(0, this, [this] { stageBatch(BatchBudgetNsecs); });
    }
}

void AttachmentController::buildBatch(qint64 budgetNsecs)
{
    if (m_state != State::Loading || !m_resultTaken)
        return;
    QElapsedTimer timer;
    timer.start();
    const qsizetype first = m_announceFrom >= 0 ? m_announceFrom : m_attachments.size();
    m_announceFrom = -1;
    {
        // Each picture's file path asks for the cache folder: found once a batch.
        const MediaCache::FolderScope cacheFolder;
        while (m_next < m_pending.size()) {
            if (AttachmentPtr attachment = build(m_pending[m_next++], m_unbuilt)) {
                m_attachments.append(attachment);
                adopt(attachment);
            }
            if (budgetNsecs >= 0 && timer.nsecsElapsed() >= budgetNsecs)
                break;
        }
    }
    m_longestBatch = std::max(m_longestBatch, timer.nsecsElapsed());
    if (m_attachments.size() > first)
        emit attachmentsInserted(int(first), int(m_attachments.size() - 1));
    // A lookup from a receiver may have ended the load already.
    if (m_state != State::Loading)
        return;
    if (m_next < m_pending.size()) {
        QTimer::singleShot(0, this, [this] { buildBatch(BatchBudgetNsecs); });
        return;
    }
    finishLoad();
}

void AttachmentController::finishLoad()
{
    // The plain values go on a thread of their own: freeing them costs the
    // main thread about as much as building the records did.
    if (!m_pending.isEmpty())
        freeOnWorker(std::exchange(m_pending, {}));
    m_next = 0;
    // The expired copies are gone by the end of the load, as before it
    // built records beside their removal.
    m_removal.waitForFinished();
    m_removal = {};
    if (m_unbuilt > 0 && m_readable) {
        m_movedTo = StoredArchive::moveAside(
            m_path, QStringLiteral("some of its attachments could not be read"), &m_loadReport);
        m_readable = false;
    }
    m_state = m_readable ? State::Loaded : State::Unreadable;
    if (!m_readable) {
        noteMovedAside();
        emit loadFailed(m_loadReport);
    }
    emit loadFinished();
    if (m_saveAfterLoad) {
        m_saveAfterLoad = false;
        saveAttachments();
    }
}

AttachmentPtr AttachmentController::attachmentForKey(const QString& key)
{
    finishLoading();
    for (const AttachmentPtr& attachment : std::as_const(m_attachments)) {
        if (attachment->uniqueID() == key)
            return attachment;
    }
    return nullptr;
}

QList<std::shared_ptr<ImageAttachment>> AttachmentController::images() const
{
    QList<std::shared_ptr<ImageAttachment>> found;
    for (const AttachmentPtr& attachment : m_attachments) {
        if (auto image = std::dynamic_pointer_cast<ImageAttachment>(attachment))
            found.append(std::move(image));
    }
    return found;
}

QList<std::shared_ptr<MovieAttachment>> AttachmentController::movies() const
{
    QList<std::shared_ptr<MovieAttachment>> found;
    for (const AttachmentPtr& attachment : m_attachments) {
        if (auto movie = std::dynamic_pointer_cast<MovieAttachment>(attachment))
            found.append(std::move(movie));
    }
    return found;
}

// --- changes -------------------------------------------------------------------------------

void AttachmentController::adopt(const AttachmentPtr& attachment)
{
    // Addresses, settings, anything stored: saved a second later.
    connect(attachment.get(), &ModelRecord::valueChanged, this, &AttachmentController::noteChange);
}

void AttachmentController::addAttachment(const AttachmentPtr& attachment)
{
    if (attachment)
        addAttachments({attachment});
}

void AttachmentController::addAttachments(const QList<AttachmentPtr>& attachments)
{
    if (m_state == State::CleanedUp)
        return;
    finishLoading();
    const qsizetype first = m_attachments.size();
    for (const AttachmentPtr& attachment : attachments) {
        if (!attachment || m_attachments.contains(attachment))
            continue;
        m_attachments.append(attachment);
        adopt(attachment);
    }
    if (m_attachments.size() == first)
        return;
    emit attachmentsInserted(int(first), int(m_attachments.size() - 1));
    noteChange();
}

void AttachmentController::insertAttachment(int row, const AttachmentPtr& attachment)
{
    if (m_state == State::CleanedUp || !attachment)
        return;
    finishLoading();
    if (m_attachments.contains(attachment))
        return;
    if (row < 0 || row > m_attachments.size())
        row = int(m_attachments.size());
    m_attachments.insert(row, attachment);
    adopt(attachment);
    emit attachmentsInserted(row, row);
    noteChange();
}

bool AttachmentController::removeAttachment(const AttachmentPtr& attachment)
{
    finishLoading();
    const qsizetype row = m_attachments.indexOf(attachment);
    if (row < 0)
        return false;
    disconnect(attachment.get(), nullptr, this, nullptr);
    m_attachments.removeAt(row);
    emit attachmentsRemoved(int(row), int(row));
    noteChange();
    return true;
}

void AttachmentController::noteChange()
{
    if (m_state == State::CleanedUp)
        return;
    m_dirty = true;
    saveSoon();
}

void AttachmentController::saveSoon()
{
    if (m_saveTimer)
        return; // a save is already due within the second
    m_saveTimer = m_clock.singleShot(SaveDelayMsecs, [this] {
        const std::unique_ptr<Clock::Timer> done = std::move(m_saveTimer);
        saveAttachments();
    });
}

bool AttachmentController::saveAttachments(QString* error)
{
    if (m_state == State::Loading) {
        // Written once the load has ended, with everything it read.
        m_saveAfterLoad = true;
        return true;
    }
    if (m_state == State::CleanedUp || m_path.isEmpty())
        return true;
    if (m_state == State::Unreadable) {
        // Neither over a file that stayed in place nor into the place of one
        // that went aside: either would leave the next start a library
        // without the attachments its drafts list.
        const QString unsaved =
            localized(Table, "The attachment library is not saved while it is unread.");
        if (error)
            *error = unsaved;
        if (m_dirty && !m_toldUnsaved) {
            m_toldUnsaved = true;
            emit unsavedWhileUnread(
                unsaved + QLatin1Char(' ') +
                localized(Table, "What was added since the start is lost at quit unless you "
                                 "start afresh; put the library's file back to keep the old "
                                 "attachments instead."));
        }
        return false;
    }
    if (m_state != State::Loaded && !m_dirty)
        return true;
    m_saveTimer.reset();
    QVariantList root;
    root.reserve(m_attachments.size());
    for (const AttachmentPtr& attachment : std::as_const(m_attachments))
        root.append(QVariant::fromValue(ArchivableRef(attachment)));
    QString problem;
    if (!KeyedArchiver::archiveToFile(m_path, root, &problem)) {
        qCWarning(lcModel).noquote()
            << QStringLiteral("Could not archive attachments file to path %1").arg(m_path)
            << problem;
        if (error)
            *error = problem;
        emit saveFailed(problem);
        return false;
    }
    m_dirty = false;
    return true;
}

// --- quit ----------------------------------------------------------------------------------

void AttachmentController::cleanUp()
{
    if (m_state == State::CleanedUp)
        return;
    if (m_state == State::Loading)
        finishLoading();
    m_saveTimer.reset();
    saveAttachments();
    m_state = State::CleanedUp;
    for (const AttachmentPtr& attachment : std::as_const(m_attachments)) {
        disconnect(attachment.get(), nullptr, this, nullptr);
        // Converted copies and thumbnails are made again when needed; each
        // setter deletes only a file the attachment made in the cache.
        attachment->setCachedPath(QString());
        if (auto* media = dynamic_cast<MediaAttachment*>(attachment.get()))
            media->setThumbCachedPath(QString());
    }
    m_attachments.clear();
}
