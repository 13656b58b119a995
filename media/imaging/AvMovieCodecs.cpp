#include "AvMovieCodecs.h"

#include "AvMovieFile.h"
#include "AvPosterMovie.h"

std::unique_ptr<MovieReading> AvMovieCodecs::open(const QString& path)
{
    return AvMovieFile::open(path);
}

bool AvMovieCodecs::writePosterMovie(const QImage& image, const QString& path, QString* error)
{
    return AvPosterMovie::write(image, path, error);
}

extern "C" Q_DECL_EXPORT MovieCodecs* plumetMovieCodecs()
{
    static AvMovieCodecs codecs;
    return &codecs;
}
