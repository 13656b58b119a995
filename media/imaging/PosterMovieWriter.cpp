#include "PosterMovieWriter.h"

#include "ImagingLog.h"
#include "MovieCodecs.h"

bool PosterMovieWriter::write(const QImage& image, const QString& path, QString* error)
{
    if (MovieCodecs* codecs = MovieCodecs::sharedInstance())
        return codecs->writePosterMovie(image, path, error);
    const QString sentence =
        QStringLiteral("The poster movie \"%1\" could not be written: the movie module is missing.")
            .arg(path);
    qCWarning(lcImaging).noquote() << sentence;
    if (error)
        *error = sentence;
    return false;
}
