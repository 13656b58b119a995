#pragma once

#include "MediaLibraryModel.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class MediaCellDelegate;
class MediaFolderModel;
class MediaThumbnailer;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTreeView;
class UserDefaults;

// The media browser: the user's own Music, Pictures and Videos folders, the
// folders below them on the side and the chosen folder's media as a grid of
// thumbnails. It answers the messages the import window sends a media
// browser: which page to show, the selected media, a movie's poster; and
// tells it when the selection changes and when a movie wants its poster.
//
// Only the rows on screen and those a screen ahead get thumbnails made;
// every cell shows at once, as a placeholder until its picture comes. A kind
// whose folder does not exist shows so, with "Add Folder…" to choose
// another; the choice is kept. A root folder made (or removed) while the
// browser is open shows (or goes) at once.
class MediaBrowserView : public QWidget {
    Q_OBJECT
public:
    // A selected medium.
    struct Item {
        QString path;
        QString name;
        QString caption; // as read from the file; empty while not read
        bool captionRead = false;
        MediaLibraryModel::Kind kind = MediaLibraryModel::Kind::Photos;
    };

    explicit MediaBrowserView(QWidget* parent = nullptr, UserDefaults* defaults = nullptr);
    ~MediaBrowserView() override;

    // --- the browser's pages ---
    void displayAudioBrowser();
    void displayImageBrowser();
    void displayMovieBrowser();
    MediaLibraryModel::Kind kind() const { return m_model->kind(); }
    // The folder whose media are listed.
    QString folder() const { return m_model->folder(); }
    void showFolder(const QString& folder);
    // The kind's root folder (its user folder, or the one chosen instead).
    QString rootFolder(MediaLibraryModel::Kind kind) const;
    // Chooses another root for the kind shown (as "Add Folder…" does once
    // the user picked one).
    void addFolder(const QString& folder);

    // --- selection ---
    QList<Item> selectedObjects() const;
    bool hasSelection() const;
    void selectAll();

    // --- posters ---
    // A movie's poster, as the import window's poster pass made it.
    void setImageForMovieFile(const QString& path, const QImage& poster);

    MediaLibraryModel* model() const { return m_model; }
    MediaThumbnailer* thumbnails() const { return m_thumbnails; }
    QListView* grid() const { return m_grid; }
    QTreeView* folders() const { return m_folders; }
    // The page shown when the kind's folder is missing.
    QWidget* emptyState() const { return m_empty; }

    // The files the grid shows now and those a screen ahead, in that order.
    QList<int> wantedRows() const;

signals:
    void selectionDidChange(bool hasSelection);
    void requestImageForMovieFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void display(MediaLibraryModel::Kind kind);
    void askForThumbnails();
    void scheduleThumbnails();
    void chooseFolder();
    void watchRoot(const QString& root);
    void rootFolderChanged();

    UserDefaults& m_defaults;
    MediaLibraryModel* m_model;
    MediaThumbnailer* m_thumbnails;
    MediaFolderModel* m_folderModel;
    MediaCellDelegate* m_delegate;
    QTreeView* m_folders;
    QListView* m_grid;
    QStackedWidget* m_pages;
    QWidget* m_empty;
    QLabel* m_emptyText;
    QPushButton* m_addFolder;
    QTimer m_thumbnailTurn;
    QFileSystemWatcher m_rootWatch;
    bool m_rootShown = false;          // the kind's root folder was there when shown
    bool m_openRootWhenListed = false; // the side bar's root opens once listed
};
