#pragma once

#include "MovieReading.h"

#include <QString>
#include <memory>

// The movie module's reading of a movie or sound file through libavformat
// (MovieFile's side of it).
namespace AvMovieFile {

// The file at `path`, open when it holds an audio or video stream.
std::unique_ptr<MovieReading> open(const QString& path);

} // namespace AvMovieFile
