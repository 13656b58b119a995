#include "MovieFile.h"

#include "MovieCodecs.h"

MovieFile::MovieFile(const QString& path) : m_path(path)
{
    if (MovieCodecs* codecs = MovieCodecs::sharedInstance())
        m_reading = codecs->open(path);
}

MovieFile::~MovieFile() = default;

bool MovieFile::canOpen(const QString& path)
{
    return MovieFile(path).isOpen();
}

QString MovieFile::path() const
{
    return m_path;
}

QString MovieFile::tag(const char* key) const
{
    return m_reading ? m_reading->tag(key) : QString();
}

bool MovieFile::isOpen() const
{
    return m_reading && m_reading->isOpen();
}

bool MovieFile::hasVideo() const
{
    return m_reading && m_reading->hasVideo();
}

bool MovieFile::hasAudio() const
{
    return m_reading && m_reading->hasAudio();
}

QSize MovieFile::naturalSize() const
{
    return m_reading ? m_reading->naturalSize() : QSize(0, 0);
}

qint64 MovieFile::timeScale() const
{
    // libav's own time base when nothing is read.
    return m_reading ? m_reading->timeScale() : 1000000;
}

qint64 MovieFile::duration() const
{
    return m_reading ? m_reading->duration() : 0;
}

QImage MovieFile::frameAt(qint64 timeValue, qint64 timeScale)
{
    return m_reading ? m_reading->frameAt(timeValue, timeScale) : QImage();
}

QImage MovieFile::posterImage()
{
    return frameAt(0, 0);
}
