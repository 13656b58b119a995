#pragma once

#include <QDialog>
#include <QImage>
#include <QSize>
#include <memory>

class MovieAttachment;
class QLabel;
class MoviePlayer;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;
class MovieFile;
class QToolButton;

// The sheet that shows a movie attachment so that the user can pick the frame
// its poster is made from. Select keeps the movie's current time as the
// attachment's chosen time; Cancel changes nothing.
class PosterFrameSheet : public QDialog {
    Q_OBJECT
public:
    // Opens the sheet window-modal over `parent` for `movie`. Null, and nothing
    // shown, when the movie cannot be opened. The sheet deletes itself when
    // it closes.
    static PosterFrameSheet* open(QWidget* parent, const std::shared_ptr<MovieAttachment>& movie);
    ~PosterFrameSheet() override;

    std::shared_ptr<MovieAttachment> movie() const { return m_movie; }
    // The moment shown, in milliseconds, and the movie's length.
    qint64 position() const;
    qint64 duration() const { return m_duration; }
    // Shows the frame at `milliseconds`, kept inside the movie.
    void seek(qint64 milliseconds);
    // The movie's own picture size, as the file says it shows.
    QSize naturalSize() const { return m_naturalSize; }

    // Whether the frames are drawn from the file here, as the poster is made,
    // because the player could not show the movie.
    bool showsStills() const { return m_stills != nullptr; }
    // The frame shown while the sheet draws stills.
    QImage still() const;

    QPushButton* selectButton() const { return m_select; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    // Select was pressed and the attachment took the shown time.
    void posterChosen(const std::shared_ptr<MovieAttachment>& movie);

protected:
    void done(int result) override;

private:
    PosterFrameSheet(QWidget* parent, const std::shared_ptr<MovieAttachment>& movie,
                     QSize naturalSize, qint64 duration);
    void connectPlayer();
    void select();
    void showTime(qint64 milliseconds);
    void fitToMovie();
    void showStills();
    void drawStill();

    std::shared_ptr<MovieAttachment> m_movie;
    QSize m_naturalSize;
    qint64 m_duration = 0;
    // Null when the player module cannot be loaded: the sheet then draws stills.
    MoviePlayer* m_player = nullptr;
    QStackedWidget* m_picture = nullptr;
    QLabel* m_still = nullptr;
    QTimer* m_stillTimer = nullptr;
    std::unique_ptr<MovieFile> m_stills;
    QWidget* m_controls = nullptr;
    QSlider* m_slider = nullptr;
    QToolButton* m_play = nullptr;
    QLabel* m_time = nullptr;
    QPushButton* m_select = nullptr;
    QPushButton* m_cancel = nullptr;
};
