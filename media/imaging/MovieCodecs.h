#pragma once

#include "MovieReading.h"

#include <QImage>
#include <QString>
#include <memory>

// What plumet does with libav (reading movies, writing poster movies), in a
// module of its own loaded when a movie is first met. libav brings a hundred
// libraries that would otherwise be loaded, and their symbols looked up,
// before every start's first window (some 40 ms).
class MovieCodecs {
public:
    virtual ~MovieCodecs() = default;

    virtual std::unique_ptr<MovieReading> open(const QString& path) = 0;
    virtual bool writePosterMovie(const QImage& image, const QString& path, QString* error) = 0;

    // The module's, loaded at the first call, from any thread; null when it
    // cannot be loaded (said once in the log): then no file is a movie.
    static MovieCodecs* sharedInstance();
    // The module's file: beside the library of this class.
    static QString modulePath();
};

// The one function the module exports, returning its MovieCodecs.
using MovieCodecsEntry = MovieCodecs* (*)();
