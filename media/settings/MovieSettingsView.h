#pragma once

#include "ModelTypes.h"

#include <QList>
#include <QWidget>
#include <memory>

class MovieAttachment;
class QLabel;
class QPushButton;
class QTabWidget;
class SettingsFields;

// The settings of the selected movie attachments: playing, the controller, the
// link option, the thumbnail and box style, and the button that opens the
// poster-frame sheet for a single movie.
class MovieSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit MovieSettingsView(QWidget* parent = nullptr);
    ~MovieSettingsView() override;

    // The movies the view edits; none disables every field.
    void setAttachments(const QList<std::shared_ptr<MovieAttachment>>& movies);
    QList<std::shared_ptr<MovieAttachment>> attachments() const { return m_movies; }

    // Reads the movies' settings again, after a change made elsewhere (a new
    // poster frame, a preset applied).
    void refresh();

    // "Poster Frame…": enabled for exactly one movie that has a picture.
    QPushButton* posterButton() const { return m_poster; }
    // The pages: "Movie", "Thumbnail", "Box".
    QTabWidget* tabs() const { return m_tabs; }

signals:
    void attachmentChanged(const AttachmentPtr& attachment);
    // "Poster Frame…" was pressed with exactly one movie shown.
    void posterFrameRequested(const AttachmentPtr& movie);

private:
    QWidget* moviePage();
    void showPosterState();

    SettingsFields* m_fields;
    QTabWidget* m_tabs;
    QPushButton* m_poster = nullptr;
    QLabel* m_posterTime = nullptr;
    QList<std::shared_ptr<MovieAttachment>> m_movies;
};
