/*
 * Builds the settings panel for movie attachments: a Movie page of its own, then the shared
 * Thumbnail and Box pages. All of them go through one SettingsFields object whose read and write
 * lambdas cast with movie(). Besides the fields, the view keeps the poster-frame button and its
 * time label in step with the movies shown. showPosterState runs after every field edit, every
 * setAttachments and every refresh. The button emits posterFrameRequested only for a single movie
 * with a video track.
 */
#include "MovieSettingsView.h"

#include "MediaSettingsPages.h"
#include "MovieAttachment.h"
#include "SettingsFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Casts with no check. setAttachments takes only MovieAttachment pointers, so every attachment the
// fields hold is a movie.
MovieAttachment& movie(MediaAttachment& attachment)
{
    return static_cast<MovieAttachment&>(attachment);
}

} // namespace

MovieSettingsView::MovieSettingsView(QWidget* parent)
    : QWidget(parent), m_fields(new SettingsFields(this)), m_tabs(new QTabWidget)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(true);
    // moviePage must run before the connect on m_poster below, since it creates the button and the
    // label; the closing showPosterState needs them too.
    m_tabs->addTab(moviePage(), tr("Movie"));
    // false: no thumbnail switch, so the thumbnail fields are always enabled.
    m_tabs->addTab(MediaSettingsPages::thumbnailPage(*m_fields, false), tr("Thumbnail"));
    m_tabs->addTab(MediaSettingsPages::boxPage(*m_fields), tr("Box"));
    layout->addWidget(m_tabs, 1);

    connect(m_fields, &SettingsFields::attachmentChanged, this,
            &MovieSettingsView::attachmentChanged);
    connect(m_fields, &SettingsFields::edited, this, &MovieSettingsView::showPosterState);
    // The test is made again at the click rather than left to the button's enabled state.
    connect(m_poster, &QPushButton::clicked, this, [this] {
        if (m_movies.size() == 1 && m_movies.first()->hasVideoTrack())
            emit posterFrameRequested(m_movies.first());
    });
    showPosterState();
}

MovieSettingsView::~MovieSettingsView() = default;

QWidget* MovieSettingsView::moviePage()
{
    QFormLayout* form = nullptr;
    QWidget* page = MediaSettingsPages::formPage(&form);

    form->addRow(m_fields->check(
        QStringLiteral("moviePlayAutomatically"), tr("Play automatically"),
        [](MediaAttachment& a) {
            return QVariant(movie(a).moviePlayAutomatically().value_or(false));
        },
        [](MediaAttachment& a, const QVariant& v) {
            movie(a).setMoviePlayAutomatically(v.toBool());
        }));
    form->addRow(m_fields->check(
        QStringLiteral("movieShowController"), tr("Show the controller"),
        [](MediaAttachment& a) { return QVariant(movie(a).movieShowController().value_or(false)); },
        [](MediaAttachment& a, const QVariant& v) {
            movie(a).setMovieShowController(v.toBool());
        }));
    // In the order of the stored numbers; unset shows the plain player.
    form->addRow(
        tr("In the post:"),
        m_fields->choice(
            QStringLiteral("movieLinkOption"),
            {tr("The player"), tr("A poster movie"), tr("A thumbnail picture")},
            [](MediaAttachment& a) {
                const int option = movie(a).movieLinkOption().value_or(0);
                // Out-of-range values show as the player: a stored 7 or -1 shows index 0, and
                // nothing is written until a choice is made.
                return QVariant(option < 0 || option > 2 ? 0 : option);
            },
            [](MediaAttachment& a, const QVariant& v) { movie(a).setMovieLinkOption(v.toInt()); }));
    form->addRow(tr("Alternative text:"),
                 m_fields->text(
                     QStringLiteral("alt"), [](MediaAttachment& a) { return QVariant(a.alt()); },
                     [](MediaAttachment& a, const QVariant& v) { a.setAlt(v.toString()); }));

    m_poster = new QPushButton(tr("Poster Frame…"));
    m_poster->setObjectName(QStringLiteral("posterFrame"));
    m_posterTime = new QLabel;
    m_posterTime->setForegroundRole(QPalette::PlaceholderText);
    auto* poster = new QWidget;
    auto* row = new QHBoxLayout(poster);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_poster);
    row->addWidget(m_posterTime, 1);
    form->addRow(poster);
    return page;
}

void MovieSettingsView::showPosterState()
{
    // Any count but one disables the button and empties the time.
    const bool one = m_movies.size() == 1;
    // hasVideoTrack opens the file once to learn the size; it is kept after.
    m_poster->setEnabled(one && m_movies.first()->hasVideoTrack());
    QString time;
    if (one) {
        const auto& shown = m_movies.first();
        const auto value = shown->timeValue();
        const auto scale = shown->timeScale();
        // Both parts must be set and the scale above 0, which keeps the division away from 0. For
        // example, a value of 1500 over a scale of 600 gives 2.
        if (value && scale && *scale > 0)
            time = tr("At %1").arg(MovieAttachment::timeAsString(qint64(*value / *scale)));
    }
    m_posterTime->setText(time);
}

void MovieSettingsView::setAttachments(const QList<std::shared_ptr<MovieAttachment>>& movies)
{
    m_movies.clear();
    QList<std::shared_ptr<MediaAttachment>> media;
    for (const auto& shown : movies) {
        if (shown) {
            m_movies << shown;
            // Nulls are dropped from m_movies as well, so attachments() and the poster test see
            // only non-null movies.
            media << shown;
        }
    }
    m_fields->setAttachments(media);
    showPosterState();
}

void MovieSettingsView::refresh()
{
    m_fields->refresh();
    // The fields read first, then the poster state is redrawn from the movies as they are now.
    showPosterState();
}
