#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

// One movie as the movie module reads it, behind MovieFile (which says what
// each answer means).
class MovieReading {
public:
    virtual ~MovieReading() = default;
    virtual bool isOpen() const = 0;
    virtual bool hasVideo() const = 0;
    virtual bool hasAudio() const = 0;
    virtual QSize naturalSize() const = 0;
    virtual qint64 duration() const = 0;
    virtual qint64 timeScale() const = 0;
    virtual QImage frameAt(qint64 timeValue, qint64 timeScale) = 0;
    virtual QString tag(const char* key) const = 0;
};
