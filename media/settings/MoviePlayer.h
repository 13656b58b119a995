#pragma once

#include <QObject>
#include <QString>

class QWidget;

// A movie player and the view it shows in, from a module of its own
// (plumet_movieplayer) loaded when a poster frame is first chosen: Qt
// Multimedia and the sound libraries it brings would otherwise be loaded, and
// their symbols looked up, before every start's first window.
class MoviePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MoviePlayer() override;

    // The view the player shows in, made with it and without a parent: the
    // caller places it, and owns it from then on.
    virtual QWidget* view() const = 0;
    // The movie at `path`; an empty path lets go of the one shown.
    virtual void setSource(const QString& path) = 0;
    // In milliseconds.
    virtual qint64 position() const = 0;
    virtual void setPosition(qint64 milliseconds) = 0;
    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;

    // A player from the module, loaded at the first call; null when the
    // module cannot be loaded (said once in the log).
    static MoviePlayer* make(QObject* parent);
    // The module's file: beside the library of this class.
    static QString modulePath();

signals:
    void positionChanged(qint64 milliseconds);
    // The movie is read and ready for seeks.
    void loaded();
    void playingChanged(bool playing);
    // The player cannot show the movie.
    void failed();
};

// The one function the module exports, making a player with `parent`.
using MoviePlayerEntry = MoviePlayer* (*)(QObject* parent);
