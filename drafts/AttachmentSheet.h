// The attachment sheet of a draft window: one attachment's settings, destination and upload.
#pragma once

#include "ModelTypes.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class Account;
class AttachmentTargetMenu;
class ImageSettingsView;
class MovieSettingsView;
class PresetMenu;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QStackedWidget;
class QToolButton;
class UploadJob;
class UploadQueue;
class UploadRoad;
class UploaderSettingsHost;

// The window-modal sheet in which the user sets up one attachment of a
// draft: two segments, Settings (the picture's or movie's settings views of
// the attachments window, the preset pull-down, the movie's poster frame)
// and Upload (where it goes: an uploader or a blog that takes uploads, the
// folder when the destination takes one, the uploader's own settings, and
// the upload at once). The sheet resizes, animated, to the view it shows,
// its top edge kept.
//
// The upload shows its status lines and progress with Cancel (Escape),
// which stops the transfer: a server that never answers is left within a
// second. The attachment keeps the addresses it had unless the upload ends
// well. A thumbnail whose address the uploader does not give is sent once
// more, then the sheet says the address is missing. A failure shows its
// message with OK (Return); success ends the sheet.
//
// One sheet serves a draft for its life: the uploaders' settings objects are
// kept per uploader and told when the draft lets them go, and closing the
// draft stops its upload.
class AttachmentSheet : public QDialog {
    Q_OBJECT
public:
    enum class View { Settings, Upload, Progress, Error };
    enum Tab { ImageTab = 0, MovieTab = 1, PlainTab = 2, UploaderTab = 3 };
    using AccountsSource = std::function<QList<Account*>()>;

    AttachmentSheet(QWidget* window, AccountsSource accounts, QObject* disposer);
    // Stops a running upload; tells the uploaders' settings objects.
    ~AttachmentSheet() override;

    // Shows the sheet for `attachment` (window-modal), Settings first for a
    // picture or a movie, Upload for any other file.
    void display(const AttachmentPtr& attachment);
    AttachmentPtr attachment() const { return m_attachment; }
    View currentView() const { return m_view; }
    // The road manual uploads go on; the installed one unless set.
    void setUploadRoad(UploadRoad* road);

    // Uploads the attachment now (the Upload segment's button).
    void manualUpload();
    // The action button: Done, Cancel while uploading, OK after a failure.
    void act();
    // The uploader button: its settings view in the settings area, or not.
    void toggleUploaderSettings(bool on);
    // The movie's poster-frame sheet.
    void choosePosterFrame();

    QString errorMessage() const { return m_errorMessage; }
    // Whether the sheet is still growing or shrinking to the view shown.
    bool isResizing() const;
    QString uploadTitle() const;
    // Shown when the uploader gave no address for the thumbnail it was sent.
    static QString missingThumbnailText();

    QPushButton* settingsSegment() const { return m_settingsSegment; }
    QPushButton* uploadSegment() const { return m_uploadSegment; }
    QPushButton* actionButton() const { return m_action; }
    QPushButton* uploadButton() const { return m_uploadButton; }
    QToolButton* destinationButton() const { return m_destinationButton; }
    QToolButton* uploaderButton() const { return m_uploaderButton; }
    QLineEdit* folderField() const { return m_folder; }
    QLabel* statusField() const { return m_status; }
    QLabel* subStatusField() const { return m_subStatus; }
    QProgressBar* progressBar() const { return m_progress; }
    QStackedWidget* typeTabs() const { return m_typeTabs; }
    AttachmentTargetMenu* targetMenu() const { return m_target; }
    PresetMenu* presetMenu() const { return m_presets; }
    UploaderSettingsHost* uploaderSettings() const { return m_uploaderHost; }
    ImageSettingsView* imageSettings() const { return m_imageSettings; }
    MovieSettingsView* movieSettings() const { return m_movieSettings; }
    QPushButton* posterButton() const;

signals:
    // The sheet closed; the attachment's markup changed when it did.
    void ended(const AttachmentPtr& attachment);

protected:
    void reject() override;
    void done(int code) override;

private:
    QWidget* makeSettingsView();
    QWidget* makeUploadView();
    QWidget* makeProgressView();
    QWidget* makeErrorView();
    // Shows `view` and resizes the sheet to it, its top edge kept.
    void swapView(View view);
    void restoreViews();
    void clearUploaderSettings();
    void updateUploadControls();
    void applyFolder();
    void follow(UploadJob* job);
    void uploadEnded();
    void showError(const QString& message);
    void setDuration(double duration);
    UploadQueue* queue();

    AccountsSource m_accounts;
    QPointer<QObject> m_disposer;
    AttachmentPtr m_attachment;
    View m_view = View::Settings;
    QString m_errorMessage;
    QPointer<UploadRoad> m_road;
    std::unique_ptr<UploadQueue> m_queue;
    QPointer<UploadJob> m_job;
    bool m_thumbnailMissing = false;
    bool m_uploaded = false;

    QPushButton* m_settingsSegment = nullptr;
    QPushButton* m_uploadSegment = nullptr;
    QStackedWidget* m_views = nullptr;
    QStackedWidget* m_typeTabs = nullptr;
    ImageSettingsView* m_imageSettings = nullptr;
    MovieSettingsView* m_movieSettings = nullptr;
    UploaderSettingsHost* m_uploaderHost = nullptr;
    QToolButton* m_presetButton = nullptr;
    PresetMenu* m_presets = nullptr;
    QToolButton* m_destinationButton = nullptr;
    QToolButton* m_uploaderButton = nullptr;
    AttachmentTargetMenu* m_target = nullptr;
    QLabel* m_uploadCaption = nullptr;
    QPushButton* m_uploadButton = nullptr;
    QLineEdit* m_folder = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_subStatus = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_action = nullptr;
    QPropertyAnimation* m_resize = nullptr;
};
