#pragma once

#include "DraftEditor.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

class MediaBrowserView;
class QLabel;
class QPushButton;
class QTabBar;
class UserDefaults;

// The window from which the user picks songs, photos or movies from their own
// folders and hands them to a draft, which inserts them at the caret: Audio,
// Photos and Movies (the tab kept as "media_tab": 0 audio, 1 or none photos,
// 2 and more movies), the media browser, and Import.
//
// The items go to the delegate (the editor that had the focus when the
// draft's Import Media opened the window) while it lives; it is held weakly,
// so a draft closed since takes nothing. Without one, the front-most draft's
// editor takes them for this one import, its window raised. With neither,
// Import stays off and the window says to open a draft. Each item is the
// file and its caption (the picture's alt text): a photo's own caption or
// its name, "Artist "Title"" for a song, a movie's title or its name. Files
// gone since they were listed are left out and named.
//
// Movie posters the browser asks for are made one at a time on the
// thumbnails' pool, the first a second after the asking and the next two
// seconds after each, while the movies show and the window is open; a pass
// that stops (another tab, the window closed, a file that has none) takes up
// the queue again when the movies show or the window opens.
class MediaImport : public QWidget {
    Q_OBJECT
public:
    // Where the items go when no delegate takes them: the front-most draft.
    struct FrontDraft {
        // Whether a draft window is open.
        std::function<bool()> exists;
        // Brings the front-most draft's window forward with its editor that
        // takes media focused, and answers that editor (null without one).
        std::function<DraftEditor*()> bringForward;
    };

    explicit MediaImport(QWidget* parent = nullptr, UserDefaults* defaults = nullptr);
    ~MediaImport() override;

    // The one window, made on first use; cleanUp() lets it go.
    static MediaImport& sharedInstance();
    static bool instanceExists();
    static void cleanUp();

    void setFrontDraft(FrontDraft frontDraft);
    // The editor to insert into; null for the front-most draft's.
    void setDelegate(DraftEditor* editor);
    DraftEditor* delegate() const;

    // Brings the window forward; a poster pass waiting starts.
    void showWindow();
    // Shows the page "media_tab" names (after storing `tab` when given).
    void changeTab(int tab);
    // Hands the selection over (the Import button).
    void import();
    // Enables Import when there is a selection and a target; the program
    // calls it when drafts open or close.
    void validateImport();

    bool hasSelection() const { return m_hasSelection; }
    // How long the poster pass waits before its first file and between files.
    void setPosterPacing(std::chrono::milliseconds first, std::chrono::milliseconds next);
    // The movie files whose posters are waited for, and whether a pass runs.
    QStringList movieQueue() const { return m_movieQueue; }
    bool posterPassBusy() const { return m_busy; }

    MediaBrowserView* browser() const { return m_browser; }
    QPushButton* importButton() const { return m_import; }
    QTabBar* tabs() const { return m_tabs; }
    // "Open a draft to import into", and what the last import left out.
    QLabel* note() const { return m_note; }

    // The browser's messages.
    void mediaBrowserSelectionDidChange(bool hasSelection);
    void requestImageForMovieFile(const QString& path);

signals:
    // Tells whether the selection is empty ("hasSelection").
    void hasSelectionChanged(bool hasSelection);
    // An import went to an editor (tests hear it).
    void imported(const QList<EditorImportItem>& items);

protected:
    void changeEvent(QEvent* event) override;

private:
    void handleMovieImage();
    void handleMovieImageDone(const QString& path, const QImage& poster);
    void resumePosterPass();
    void handOver(const QList<EditorImportItem>& items, const QStringList& gone);
    bool hasTarget() const;

    UserDefaults& m_defaults;
    QTabBar* m_tabs;
    MediaBrowserView* m_browser;
    QLabel* m_note;
    QPushButton* m_import;
    FrontDraft m_frontDraft;
    QPointer<QWidget> m_delegateWidget; // guards m_delegate
    DraftEditor* m_delegate = nullptr;
    bool m_hasSelection = false;
    bool m_importing = false; // captions being read for an import
    QString m_leftOut;        // what the last import could not take

    QStringList m_movieQueue;
    QString m_posterFile; // the file whose poster is being made
    bool m_busy = false;
    QTimer m_posterTimer;
    std::chrono::milliseconds m_firstPoster{1000};
    std::chrono::milliseconds m_nextPoster{2000};
};
