#include "QtMoviePlayer.h"

#include <QMediaPlayer>
#include <QUrl>

QtMoviePlayer::QtMoviePlayer(QObject* parent)
    : MoviePlayer(parent), m_player(new QMediaPlayer(this)), m_video(new QVideoWidget)
{
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    m_video->setMinimumSize(1, 1);
    m_player->setVideoOutput(m_video);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MoviePlayer::positionChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::LoadedMedia)
                    emit loaded();
            });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                emit playingChanged(state == QMediaPlayer::PlayingState);
            });
    connect(m_player, &QMediaPlayer::errorOccurred, this, &MoviePlayer::failed);
}

QtMoviePlayer::~QtMoviePlayer()
{
    if (m_video && !m_video->parent())
        delete m_video;
}

QWidget* QtMoviePlayer::view() const
{
    return m_video;
}

void QtMoviePlayer::setSource(const QString& path)
{
    m_player->setSource(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
}

qint64 QtMoviePlayer::position() const
{
    return m_player->position();
}

void QtMoviePlayer::setPosition(qint64 milliseconds)
{
    m_player->setPosition(milliseconds);
}

bool QtMoviePlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void QtMoviePlayer::play()
{
    m_player->play();
}

void QtMoviePlayer::pause()
{
    m_player->pause();
}

void QtMoviePlayer::stop()
{
    m_player->stop();
}

extern "C" Q_DECL_EXPORT MoviePlayer* plumetMakeMoviePlayer(QObject* parent)
{
    return new QtMoviePlayer(parent);
}
