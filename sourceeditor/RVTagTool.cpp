#include "RVTagTool.h"

#include "CommandFocus.h"
#include "CustomTagDispatch.h"
#include "KeyedArchiver.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "RVTagButtonView.h"
#include "RVTagToolArrayController.h"
#include "ShortcutCollisions.h"
#include "ShortcutString.h"
#include "SourceEditorLog.h"
#include "StoredArchive.h"
#include "SupportFolder.h"
#include "TagEditorWindow.h"
#include "UnreadableFile.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMutex>

namespace {

RVTagTool* s_shared = nullptr;
QMutex s_sharedLock;

const char Table[] = "RVTagTool";
const char TagGroup[] = "customTags";

} // namespace

RVTagTool::RVTagTool(const QString& path, QObject* parent) : QObject(parent), m_path(path)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500);
    connect(&m_saveTimer, &QTimer::timeout, this, &RVTagTool::saveNow);
    loadTags(&m_loadReport);
    CommandFocus::track();
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(application, &QApplication::focusChanged, this, &RVTagTool::enableMenuItems);
}

RVTagTool::~RVTagTool()
{
    m_saveTimer.stop();
    if (m_dirty)
        saveNow();
    delete m_window;
    if (s_shared == this)
        s_shared = nullptr;
}

RVTagTool& RVTagTool::sharedInstance()
{
    QMutexLocker locker(&s_sharedLock);
    if (!s_shared) {
        s_shared = new RVTagTool(defaultPath());
        NotificationCenter::sharedInstance().observe(QStringLiteral("goingToQuitNotification"),
                                                     s_shared, [](const Notification&) {
                                                         if (s_shared)
                                                             s_shared->cleanUp();
                                                     });
    }
    return *s_shared;
}

bool RVTagTool::instanceExists()
{
    return s_shared != nullptr;
}

QString RVTagTool::defaultPath()
{
    const QString folder = cutils::applicationSupportFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/customtags.plist");
}

std::optional<QByteArray> RVTagTool::fileDigest() const
{
    QFile file(m_path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void RVTagTool::loadTags(QString* report)
{
    QStringList warnings;
    const QList<RVTagPtr> read =
        StoredArchive::loadRecords<RVTag>(m_path, "tags", report, &warnings);
    for (const QString& warning : std::as_const(warnings))
        qCWarning(lcSourceEditor).noquote() << "custom tags:" << warning;
    // What lies there now (nothing when it was moved aside) is what we know.
    m_knownDigest = fileDigest();
    for (const RVTagPtr& tag : read) {
        m_tags.append(tag);
        follow(tag);
    }
    emit customTagsChanged();
    rebuildMenu();
}

bool RVTagTool::saveTags(QString* error)
{
    // A file someone put there since (a restored backup) is kept, under a
    // name that says so, before ours is written.
    QString replacedReport;
    if (fileDigest() != m_knownDigest && QFile::exists(m_path)) {
        const QString shownPath = QDir::toNativeSeparators(m_path);
        QString failure;
        const QString kept =
            UnreadableFile::setAside(m_path, UnreadableFile::Why::Replaced, &failure);
        if (kept.isEmpty()) {
            const QString text =
                localized(Table, "The custom tags file \"%1\" was replaced by another program "
                                 "while plumet ran, and it could not be set aside (%2), so "
                                 "plumet's custom tags were not written over it.")
                    .arg(shownPath, failure);
            qCWarning(lcSourceEditor).noquote() << text;
            if (error)
                *error = text;
            return false;
        }
        replacedReport =
            localized(Table, "The custom tags file \"%1\" was replaced by another program while "
                             "plumet ran. That file has been kept as \"%2\".")
                .arg(shownPath, QDir::toNativeSeparators(kept));
    }
    QVariantList roots;
    for (const RVTagPtr& tag : std::as_const(m_tags))
        roots.append(QVariant::fromValue(std::static_pointer_cast<Archivable>(tag)));
    if (!KeyedArchiver::archiveToFile(m_path, roots, error)) {
        // The file set aside stays where it went; said with the failure.
        if (error && !replacedReport.isEmpty())
            *error = replacedReport + QLatin1Char(' ') + *error;
        m_knownDigest = fileDigest();
        return false;
    }
    m_knownDigest = fileDigest();
    if (!replacedReport.isEmpty()) {
        replacedReport +=
            QLatin1Char(' ') + localized(Table, "plumet's custom tags were saved in its place.");
        qCWarning(lcSourceEditor).noquote() << replacedReport;
        emit fileMovedAside(replacedReport);
    }
    return true;
}

void RVTagTool::saveNow()
{
    QString error;
    if (saveTags(&error)) {
        m_dirty = false;
        return;
    }
    // The list stays in memory, still changed: the next change tries again.
    qCWarning(lcSourceEditor).noquote() << "custom tags not saved:" << error;
    emit saveFailed(localized(Table, "The custom tags could not be saved: %1").arg(error));
}

void RVTagTool::setCustomTags(const QList<RVTagPtr>& tags)
{
    for (const RVTagPtr& tag : std::as_const(m_tags))
        disconnect(tag.get(), nullptr, this, nullptr);
    m_tags = tags;
    for (const RVTagPtr& tag : std::as_const(m_tags))
        follow(tag);
    emit customTagsChanged();
    rebuildMenu();
    changed();
}

void RVTagTool::follow(const RVTagPtr& tag)
{
    connect(tag.get(), &ModelRecord::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String("title") || key == QLatin1String("shortcut"))
            rebuildMenu();
        changed();
    });
}

void RVTagTool::changed()
{
    m_dirty = true;
    m_saveTimer.start();
}

void RVTagTool::cleanUp()
{
    NotificationCenter::sharedInstance().removeObserver(this);
    if (m_window) {
        editorWindow()->commitEditing();
        m_window->close();
    }
    m_saveTimer.stop();
    if (m_dirty)
        saveNow();
    if (s_shared == this) {
        s_shared = nullptr;
        deleteLater();
    }
}

// --- menu and shortcuts ------------------------------------------------------------

void RVTagTool::loadUI(QMenu* menu)
{
    if (m_menu)
        disconnect(m_menu, nullptr, this, nullptr);
    m_menu = menu;
    if (m_menu)
        connect(m_menu, &QMenu::aboutToShow, this, &RVTagTool::enableMenuItems);
    rebuildMenu();
}

void RVTagTool::rebuildMenu()
{
    m_conflicts.clear();
    if (m_menu)
        m_menu->clear();
    const ShortcutCollisions program = ShortcutCollisions::forApplication(
        &UserDefaults::sharedInstance(), QString::fromLatin1(TagGroup));
    ShortcutCollisions earlier;
    bool anyItem = false;
    for (const RVTagPtr& tag : std::as_const(m_tags)) {
        const QKeySequence keys = ShortcutString::toKeySequence(tag->shortcut());
        bool bound = !keys.isEmpty();
        if (bound) {
            std::optional<QString> owner = program.ownerOf(keys);
            if (!owner)
                owner = earlier.ownerOf(keys);
            if (owner) {
                bound = false;
                m_conflicts.insert(tag.get(),
                                   localized(Table, "%1 is not bound: it belongs to %2.")
                                       .arg(keys.toString(QKeySequence::NativeText), *owner));
            } else {
                earlier.addOwner(keys, localized(Table, "the tag “%1”").arg(tag->title()));
            }
        }
        if (!m_menu || tag->title().isEmpty())
            continue;
        QAction* item = m_menu->addAction(tag->title());
        anyItem = true;
        item->setProperty(ShortcutCollisions::GroupProperty, QString::fromLatin1(TagGroup));
        if (bound)
            item->setShortcut(keys);
        const std::weak_ptr<RVTag> held = tag;
        connect(item, &QAction::triggered, this, [held] {
            if (const RVTagPtr applied = held.lock())
                CustomTagDispatch::tagClickAction(*applied, QApplication::activeWindow());
        });
    }
    // The menu always leads to the tag editor, and says when it has no tag.
    if (m_menu) {
        if (!anyItem)
            m_menu->addAction(localized(Table, "No custom tags yet"))->setEnabled(false);
        m_menu->addSeparator();
        connect(m_menu->addAction(localized(Table, "Edit Custom Tags…")), &QAction::triggered, this,
                &RVTagTool::showWindow);
    }
    enableMenuItems();
    emit menuRebuilt();
}

QString RVTagTool::shortcutConflict(const RVTag& tag) const
{
    return m_conflicts.value(&tag);
}

void RVTagTool::enableMenuItems()
{
    if (!m_menu)
        return;
    const bool editor = CustomTagDispatch::focusedEditor(QApplication::activeWindow()) != nullptr;
    const QString group = QString::fromLatin1(TagGroup);
    for (QAction* item : m_menu->actions()) {
        if (item->property(ShortcutCollisions::GroupProperty).toString() == group)
            item->setEnabled(editor);
    }
}

// --- window and bars --------------------------------------------------------------------

RVTagToolArrayController* RVTagTool::controller()
{
    if (!m_controller)
        m_controller = new RVTagToolArrayController(*this, this);
    return m_controller;
}

RVTagButtonView* RVTagTool::buttonView(QWidget* parent)
{
    return controller()->buttonView(parent);
}

TagEditorWindow* RVTagTool::editorWindow() const
{
    return static_cast<TagEditorWindow*>(m_window.data());
}

void RVTagTool::showWindow()
{
    if (!m_window)
        m_window = new TagEditorWindow(*controller());
    else if (!m_window->isVisible())
        editorWindow()->refresh();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
