#pragma once

#include <QImage>
#include <QString>

// The movie module's writing of a poster movie through libavcodec and
// libavformat (PosterMovieWriter's side of it).
namespace AvPosterMovie {

// As PosterMovieWriter::write.
bool write(const QImage& image, const QString& path, QString* error);

} // namespace AvPosterMovie
