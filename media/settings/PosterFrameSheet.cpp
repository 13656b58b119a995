#include "PosterFrameSheet.h"

#include "MovieAttachment.h"
#include "MovieFile.h"
#include "MoviePlayer.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

namespace {

// The smallest sheet, so its buttons always fit.
constexpr int MinimumWidth = 215;
constexpr int MinimumHeight = 100;

QString clock(qint64 milliseconds)
{
    return MovieAttachment::timeAsString(milliseconds / 1000);
}

// The players read movies through libav, as MovieFile does, so a movie the
// sheet opens is one they play; Qt's default backend here would need
// GStreamer plug-ins we do not install. A choice made outside stands.
void chooseMediaBackend()
{
    static const bool chosen = [] {
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    Q_UNUSED(chosen);
}

} // namespace

PosterFrameSheet* PosterFrameSheet::open(QWidget* parent,
                                         const std::shared_ptr<MovieAttachment>& movie)
{
    if (!movie || movie->filePath().isEmpty())
        return nullptr;
    // Read here, at once, so a file that is gone or no movie shows nothing
    // rather than an empty player that fails later.
    QSize natural;
    qint64 duration = 0;
    {
        const MovieFile file(movie->filePath());
        // A sound has no frame to choose.
        if (!file.isOpen() || !file.hasVideo())
            return nullptr;
        natural = file.naturalSize();
        if (file.timeScale() > 0)
            duration = file.duration() * 1000 / file.timeScale();
    }
    if (natural.isEmpty())
        return nullptr;
    auto* sheet = new PosterFrameSheet(parent, movie, natural, duration);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->show();
    return sheet;
}

PosterFrameSheet::PosterFrameSheet(QWidget* parent, const std::shared_ptr<MovieAttachment>& movie,
                                   QSize naturalSize, qint64 duration)
    : QDialog(parent), m_movie(movie), m_naturalSize(naturalSize),
      m_duration(qMax<qint64>(0, duration))
{
    setWindowTitle(tr("Poster Frame of “%1”").arg(movie->fileName()));

    chooseMediaBackend();
    m_player = MoviePlayer::make(this);
    m_still = new QLabel;
    m_still->setAlignment(Qt::AlignCenter);
    m_still->setMinimumSize(1, 1);
    m_still->setBackgroundRole(QPalette::Dark);
    m_still->setAutoFillBackground(true);
    m_picture = new QStackedWidget;
    if (m_player)
        m_picture->addWidget(m_player->view());
    m_picture->addWidget(m_still);

    m_play = new QToolButton;
    m_play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_play->setAccessibleName(tr("Play"));
    m_play->setAutoRaise(true);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(0, int(qMin<qint64>(m_duration, std::numeric_limits<int>::max())));
    m_slider->setSingleStep(40);
    m_slider->setPageStep(1000);
    m_slider->setAccessibleName(tr("Time"));
    m_time = new QLabel;
    m_time->setForegroundRole(QPalette::PlaceholderText);
    m_controls = new QWidget;
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(m_play);
    controls->addWidget(m_slider, 1);
    controls->addWidget(m_time);

    auto* buttons = new QDialogButtonBox;
    m_select = buttons->addButton(tr("Select"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_select->setDefault(true);
    connect(m_select, &QPushButton::clicked, this, &PosterFrameSheet::select);
    // Cancel and Esc both reject.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 1);
    layout->addWidget(m_controls);
    layout->addWidget(buttons);

    // The slider is the time shown; the player follows it and, while it
    // plays, moves it.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        showTime(value);
        if (m_stills)
            m_stillTimer->start();
        if (m_player && m_player->position() != value)
            m_player->setPosition(value);
    });
    if (m_player)
        connectPlayer();

    // The chosen moment when there is one, else the start, where the poster
    // picture is taken from when none was chosen.
    qint64 start = 0;
    const auto value = movie->timeValue();
    const auto scale = movie->timeScale();
    if (value && scale && *scale > 0)
        start = qint64(*value * 1000.0 / *scale);
    if (m_player) {
        m_player->setSource(movie->filePath());
        m_player->pause();
    }
    seek(start);
    showTime(m_slider->value());
    fitToMovie();
    if (!m_player)
        showStills();
}

void PosterFrameSheet::connectPlayer()
{
    connect(m_player, &MoviePlayer::positionChanged, this, [this](qint64 position) {
        if (m_slider->isSliderDown() || !m_player->isPlaying())
            return;
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(int(position));
        showTime(position);
    });
    // Seeks asked before the movie was ready are made now.
    connect(m_player, &MoviePlayer::loaded, this,
            [this] { m_player->setPosition(m_slider->value()); });
    connect(m_player, &MoviePlayer::playingChanged, this, [this](bool playing) {
        m_play->setIcon(
            style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
        m_play->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    });
    // A movie the file reader opened but the player cannot show (a backend
    // without the codec, no video output) is still chosen from: its frames
    // come from the file, as the poster is made.
    connect(m_player, &MoviePlayer::failed, this, &PosterFrameSheet::showStills);
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->isPlaying())
            m_player->pause();
        else
            m_player->play();
    });
}

PosterFrameSheet::~PosterFrameSheet() = default;

qint64 PosterFrameSheet::position() const
{
    return m_slider->value();
}

void PosterFrameSheet::seek(qint64 milliseconds)
{
    m_slider->setValue(int(qBound<qint64>(0, milliseconds, qint64(m_slider->maximum()))));
}

void PosterFrameSheet::showTime(qint64 milliseconds)
{
    m_time->setText(clock(milliseconds) + QStringLiteral(" / ") + clock(m_duration));
}

void PosterFrameSheet::fitToMovie()
{
    // The movie at its own size, unless that is larger than most of the
    // screen; then smaller, keeping its shape.
    QSize video = m_naturalSize;
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QSize room = screen->availableGeometry().size() * 0.8;
        if (video.width() > room.width() || video.height() > room.height())
            video.scale(room, Qt::KeepAspectRatio);
    }
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    const int controls = m_controls->sizeHint().height() + spacing;
    const int rest = margins.top() + margins.bottom() + spacing +
                     findChild<QDialogButtonBox*>()->sizeHint().height();
    resize(qMax(MinimumWidth, video.width()) + margins.left() + margins.right(),
           qMax(MinimumHeight, video.height() + controls) + rest);
}

void PosterFrameSheet::showStills()
{
    if (m_stills)
        return;
    m_stills = std::make_unique<MovieFile>(m_movie->filePath());
    if (!m_stills->isOpen()) {
        m_stills.reset();
        return;
    }
    if (m_player)
        m_player->stop();
    m_play->setEnabled(false);
    m_picture->setCurrentWidget(m_still);
    // One frame for a drag that moved the slider many times.
    m_stillTimer = new QTimer(this);
    m_stillTimer->setSingleShot(true);
    m_stillTimer->setInterval(30);
    connect(m_stillTimer, &QTimer::timeout, this, &PosterFrameSheet::drawStill);
    drawStill();
}

void PosterFrameSheet::drawStill()
{
    if (!m_stills)
        return;
    const QImage frame = m_stills->frameAt(position(), 1000);
    const QSize room = m_still->size();
    m_still->setPixmap(QPixmap::fromImage(
        frame.isNull() || frame.size().boundedTo(room) == frame.size()
            ? frame
            : frame.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QImage PosterFrameSheet::still() const
{
    return m_stills ? m_still->pixmap().toImage() : QImage();
}

void PosterFrameSheet::select()
{
    if (m_player)
        m_player->pause();
    m_movie->setSelectedTime(position(), 1000);
    emit posterChosen(m_movie);
    accept();
}

void PosterFrameSheet::done(int result)
{
    // The movie leaves the view however the sheet ends.
    if (m_player) {
        m_player->stop();
        m_player->setSource(QString());
    }
    QDialog::done(result);
}
