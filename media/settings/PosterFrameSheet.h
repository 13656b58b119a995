#pragma once

#include <QDialog>
#include <memory>

class MovieAttachment;

// The sheet that shows a movie attachment so that the user can pick the frame
// its poster is made from. Select keeps the movie's current time as the
// attachment's chosen time; Cancel changes nothing.
class PosterFrameSheet : public QDialog {
    Q_OBJECT
public:
    // Opens the sheet window-modal over `parent` for `movie`. Null, and nothing
    // shown, when the movie cannot be opened.
    static PosterFrameSheet* open(QWidget* parent, const std::shared_ptr<MovieAttachment>& movie);
    ~PosterFrameSheet() override;

signals:
    // Select was pressed and the attachment took the shown time.
    void posterChosen(const std::shared_ptr<MovieAttachment>& movie);

private:
    PosterFrameSheet(QWidget* parent, const std::shared_ptr<MovieAttachment>& movie);

    std::shared_ptr<MovieAttachment> m_movie;
};
