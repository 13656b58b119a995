#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class AttachmentController;
class AttachmentsWindow;
class QMessageBox;
class QWidget;
class ScriptableLibrary;
class UploadRoad;

// The attachment library in the program: installed for the records and the
// scripts, kept from expiring what stored entries show, said in words when its
// file cannot be read or written, shown in its window, and cleaned up at quit.
class AppAttachments : public QObject {
    Q_OBJECT
public:
    explicit AppAttachments(UploadRoad* uploads, QObject* parent = nullptr);
    ~AppAttachments() override;

    AttachmentController* library() const { return m_library.get(); }

    // Alerts over `window`: a failed save through `fileAlert`; an unread
    // library with the choice to start afresh, asked first.
    void connectAlerts(QWidget* window, std::function<void(const QString&)> fileAlert);
    // Starts reading the file.
    void load();
    // Starts reading it once `list` has painted for the first time (or after
    // a second at most): the keys the library may not expire are read from
    // every blog's index, which the start's first paint does not need.
    void loadAfterFirstPaint(QWidget* list);
    // Runs `then` (with `context`, on a later turn) once the library is
    // settled: its load has ended and, when its file could not be read, the
    // alert that says so has been answered. The drafts of a launch wait for
    // it, so that the alert comes first, in front, and no draft shows
    // attachment keys for pictures a moment before.
    void whenSettled(QObject* context, std::function<void()> then);
    bool isSettled() const { return m_settled; }
    // Window ▸ Attachments: the window is made on first use.
    void showWindow();
    // At quit: the window goes, then the library is saved and its converted
    // copies and thumbnails deleted.
    void cleanUp();

private:
    void askToStartAfresh(QWidget* window, const std::function<void(const QString&)>& fileAlert);
    // An alert of the library's that the launch waits on until it closes.
    void track(QMessageBox* alert);
    void maybeSettle();

    UploadRoad* m_uploads;
    std::unique_ptr<AttachmentController> m_library;
    std::unique_ptr<ScriptableLibrary> m_scriptable;
    std::unique_ptr<AttachmentsWindow> m_window;
    bool m_cleanedUp = false;
    bool m_loadStarted = false;
    bool m_settled = false;
    int m_openAlerts = 0;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};
