#pragma once

#include "MoviePlayer.h"

#include <QPointer>
#include <QVideoWidget>

class QMediaPlayer;

// The movie player module's MoviePlayer: Qt Multimedia's player and video widget.
class QtMoviePlayer final : public MoviePlayer {
    Q_OBJECT
public:
    explicit QtMoviePlayer(QObject* parent = nullptr);
    ~QtMoviePlayer() override;

    QWidget* view() const override;
    void setSource(const QString& path) override;
    qint64 position() const override;
    void setPosition(qint64 milliseconds) override;
    bool isPlaying() const override;
    void play() override;
    void pause() override;
    void stop() override;

private:
    QMediaPlayer* m_player;
    // Owned by whoever placed it; deleted with the player when nobody did.
    QPointer<QVideoWidget> m_video;
};
