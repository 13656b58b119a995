#pragma once

#include "ModelTypes.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class Account;
class AttachmentCellDelegate;
class AttachmentController;
class AttachmentListModel;
class AttachmentTargetMenu;
class ImageSettingsView;
class MovieSettingsView;
class PresetMenu;
class Presets;
class QAction;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class ThumbnailMaker;
class UploadQueue;
class UploadRoad;
class UploaderManager;
class UploaderSettingsHost;

// The attachments window: the whole attachment library as a table of
// pictures and names. The user adds files (the open dialog, or drops on a
// row), removes them, picks the upload target of the selection, edits the
// selection's settings (pictures in tab 0, movies in tab 1, the uploader
// plug-in's own settings in tab 3), applies presets, picks a movie's poster
// frame and uploads the selection behind the queue's sheet. Rows drag out as
// "application/x-plumet-att-item" for the draft editors.
class AttachmentsWindow : public QWidget {
    Q_OBJECT
public:
    using AccountsSource = std::function<QList<Account*>()>;

    enum Tab { ImageTab = 0, MovieTab = 1, PlainTab = 2, UploaderTab = 3 };

    AttachmentsWindow(AttachmentController& library, Presets& presets, UploaderManager& uploaders,
                      AccountsSource accounts, QWidget* parent = nullptr);
    ~AttachmentsWindow() override;

    // The road the queue uploads on; the installed one unless set.
    void setUploadRoad(UploadRoad* road);

    // Adds the regular files among `paths` at `row` (appended when negative:
    // at a row they end up in reverse order), then saves the library. Files
    // refused (unreadable, empty, a picture that cannot be read) are named
    // with the reason in an alert over the window.
    QList<AttachmentPtr> addFiles(const QStringList& paths, int row = -1);
    // The open dialog, window-modal: files only, several at once.
    void selectFiles();
    // Removes the selected attachments (their cached copies go too).
    void removeSelected();
    // Uploads the selection, one after another, behind the queue's sheet.
    void uploadSelected();
    // The poster-frame sheet for the one selected movie.
    void choosePosterFrame();
    // The uploader button: shows or hides the uploader's settings.
    void toggleUploaderSettings(bool on);

    // The selected attachments, in row order.
    QList<AttachmentPtr> selectedAttachments() const;
    void selectRows(const QList<int>& rows);

    QTableView* table() const { return m_table; }
    AttachmentListModel* model() const { return m_model; }
    ThumbnailMaker* thumbnails() const { return m_thumbnails; }
    AttachmentTargetMenu* targetMenu() const { return m_target; }
    PresetMenu* presetMenu() const { return m_presets; }
    QToolButton* targetButton() const { return m_targetButton; }
    QPushButton* uploadButton() const { return m_uploadButton; }
    QToolButton* uploaderButton() const { return m_uploaderButton; }
    QStackedWidget* settingsTabs() const { return m_tabs; }
    UploaderSettingsHost* uploaderSettings() const { return m_uploaderHost; }
    QLineEdit* folderField() const { return m_folder; }
    QAction* posterFrameAction() const { return m_posterAction; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makeBar();
    void makeTable();
    void selectionChanged();
    void clearUploaderSettings();
    void updateButtons();
    void applyFolder();
    void refreshSelection();

    AttachmentController& m_library;
    Presets& m_presetStore;
    UploaderManager& m_uploaders;
    ThumbnailMaker* m_thumbnails = nullptr;
    AttachmentListModel* m_model = nullptr;
    AttachmentCellDelegate* m_delegate = nullptr;
    QTableView* m_table = nullptr;
    AttachmentTargetMenu* m_target = nullptr;
    PresetMenu* m_presets = nullptr;
    QToolButton* m_targetButton = nullptr;
    QToolButton* m_presetButton = nullptr;
    QToolButton* m_uploaderButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_uploadButton = nullptr;
    QLineEdit* m_folder = nullptr;
    QStackedWidget* m_tabs = nullptr;
    ImageSettingsView* m_imageSettings = nullptr;
    MovieSettingsView* m_movieSettings = nullptr;
    UploaderSettingsHost* m_uploaderHost = nullptr;
    QAction* m_removeAction = nullptr;
    QAction* m_posterAction = nullptr;
    QPointer<UploadRoad> m_road;
    std::unique_ptr<UploadQueue> m_queue;
};
