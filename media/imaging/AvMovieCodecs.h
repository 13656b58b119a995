#pragma once

#include "MovieCodecs.h"

// The movie module's MovieCodecs: libav's reading and writing of movies.
class AvMovieCodecs final : public MovieCodecs {
public:
    std::unique_ptr<MovieReading> open(const QString& path) override;
    bool writePosterMovie(const QImage& image, const QString& path, QString* error) override;
};
