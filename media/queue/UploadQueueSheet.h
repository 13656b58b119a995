#pragma once

#include "ModelTypes.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class UploadJob;
class UploadQueue;

// The window-modal sheet in front of an upload queue: the running upload's two
// status lines and progress with Cancel (Escape), or the failure's message
// with OK (Return). It closes when the queue ends.
//
// It is as wide as its window less 50 and as high as the view shown needs:
// status lines and messages wrap, and a message taller than most of the screen
// scrolls. When it ends, whichever way, the status lines read
// "Initializing..." and nothing again, ready for the next queue.
class UploadQueueSheet : public QDialog {
    Q_OBJECT
public:
    enum class View { Progress, Error };

    UploadQueueSheet(UploadQueue& queue, QWidget* parent);
    ~UploadQueueSheet() override;

    // Shows the sheet and starts the queue on `attachments`, in their order.
    void upload(const QList<AttachmentPtr>& attachments);

    View currentView() const { return m_view; }
    // The message the error view shows; empty unless an upload failed.
    QString errorMessage() const { return m_errorMessage; }

    QLabel* statusField() const { return m_status; }
    QLabel* subStatusField() const { return m_subStatus; }
    QProgressBar* progressBar() const { return m_progress; }
    // Cancel while uploading, OK after a failure.
    QPushButton* progressButton() const { return m_button; }
    QLabel* errorField() const { return m_error; }
    QScrollArea* errorScroller() const { return m_errorScroller; }

public slots:
    void setStatus(const QString& status);
    void setSubStatus(const QString& status);
    // Below 1: an amount not known, the bar moving to and fro; else a bar
    // from 0 to `duration`, at 0.
    void setDuration(double duration);
    void setProgress(double progress);

signals:
    // The sheet ended (-2: done, cancelled or dismissed).
    void ended(int code);

protected:
    // Escape: Cancel while uploading, OK after a failure.
    void reject() override;
    void done(int code) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeProgressView();
    QWidget* makeErrorView();
    void swapViews(View view);
    void fitToWindow();
    void placeOnWindow();
    void follow(UploadJob* job);
    void showError(const QString& message);
    void cancelSheet();
    void endSheet();
    void resetStatus();

    UploadQueue& m_queue;
    View m_view = View::Progress;
    QString m_errorMessage;
    QPointer<UploadJob> m_job;
    QPointer<QWidget> m_window;
    double m_duration = 0;
    bool m_ending = false;

    QStackedWidget* m_views = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_subStatus = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QScrollArea* m_errorScroller = nullptr;
    QPushButton* m_button = nullptr;
};
