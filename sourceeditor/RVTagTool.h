#pragma once

#include "RVTag.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

class RVTagButtonView;
class RVTagToolArrayController;
class TagEditorWindow;

// The user's custom tags, kept in "customtags.plist" in the support folder (a
// keyed archive of the RVTag list), the custom-tag window, the tag bars of
// the drafts and the menu of the main menu that lists the tags.
//
// A change of the list or of a tag in it is written to the file at most half
// a second after the last one, atomically, and at quit when one is still
// waiting; an unchanged list is never written. A file that cannot be read
// is set aside as "….unreadable-<stamp>" and reported, never overwritten
// with an empty list; a file someone replaced while the program ran (a
// restored backup) is set aside as "….replaced-<stamp>" before the next save
// writes ours, and reported. A file that cannot be written is said, the list
// stays in memory and the next change tries again. Main thread only.
class RVTagTool : public QObject {
    Q_OBJECT
public:
    // A store of its own file (the shared one uses defaultPath()); loads it.
    explicit RVTagTool(const QString& path, QObject* parent = nullptr);
    // Writes a change not yet saved.
    ~RVTagTool() override;

    // The process's store, made (and its file read) on first use; it ends at
    // quit ("goingToQuitNotification").
    static RVTagTool& sharedInstance();
    static bool instanceExists();
    // support folder/customtags.plist
    static QString defaultPath();
    QString path() const { return m_path; }

    // Appends the tags of the file; a missing file adds none. A file that
    // cannot be read is moved aside, said in *report.
    void loadTags(QString* report = nullptr);
    // What the load when the store was made said about a file moved aside;
    // empty when the file was read (or missing). For the user.
    QString loadReport() const { return m_loadReport; }
    // Writes the file now, atomically; false with the reason in *error. A
    // file changed on disk since it was read or written here is set aside
    // first, and said once ours is written (fileMovedAside); one that cannot
    // be set aside is not written over.
    bool saveTags(QString* error = nullptr);

    QList<RVTagPtr> customTags() const { return m_tags; }
    // A new list of the same tags.
    void setCustomTags(const QList<RVTagPtr>& tags);
    // Whether a change waits for its save.
    bool hasUnsavedChanges() const { return m_dirty; }
    // How long after the last change the file is written (500 ms).
    void setSaveDelay(int milliseconds) { m_saveTimer.setInterval(milliseconds); }

    // At quit: the field being typed in is committed, the window closes, a
    // change not yet saved is written, and the shared store goes (a later
    // sharedInstance() makes a new one).
    void cleanUp();

    // The menu that lists the tags (not owned): one item per tag with a title,
    // with the tag's shortcut, applying the tag in the focused editor, then
    // "Edit Custom Tags…" (after "No custom tags yet" when there is none).
    // The tags' items are enabled only while the focus is in an editor, kept
    // so as the focus moves (a disabled item swallows its shortcut).
    void loadUI(QMenu* menu);
    QMenu* customTagMenu() const { return m_menu; }
    // Builds the menu anew and binds the shortcuts. A shortcut that a command
    // of the program, an add-on, the editors or the desktop owns, or that an
    // earlier tag has, is not bound (its string stays as stored) and the
    // window marks it; call again once new windows with commands are there.
    void rebuildMenu();
    // Why the tag's stored shortcut is not bound, for the user; empty when it
    // is bound or there is none.
    QString shortcutConflict(const RVTag& tag) const;

    // Shows the custom-tag window, made on first use.
    void showWindow();
    // The window once made (a TagEditorWindow).
    QWidget* window() const { return m_window; }
    RVTagToolArrayController* controller();
    // A new tag bar for a draft window.
    RVTagButtonView* buttonView(QWidget* parent = nullptr);

signals:
    void customTagsChanged();
    // The file could not be written: a sentence for the user.
    void saveFailed(const QString& message);
    // A file replaced on disk was kept aside before ours was written: a
    // sentence for the user.
    void fileMovedAside(const QString& message);
    // The menu and the shortcuts' bindings are new.
    void menuRebuilt();

private:
    void follow(const RVTagPtr& tag);
    void changed();
    void saveNow();
    void enableMenuItems();
    TagEditorWindow* editorWindow() const;
    // The file's bytes now; nullopt when there is none.
    std::optional<QByteArray> fileDigest() const;

    QString m_path;
    QString m_loadReport;
    QList<RVTagPtr> m_tags;
    QTimer m_saveTimer;
    bool m_dirty = false;
    // The digest of the file as last read or written here; nullopt for none.
    std::optional<QByteArray> m_knownDigest;
    QHash<const RVTag*, QString> m_conflicts;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_window; // a TagEditorWindow
    RVTagToolArrayController* m_controller = nullptr;
};
