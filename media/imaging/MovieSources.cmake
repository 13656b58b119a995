# The movie side of plumet_imaging: MovieFile and PosterMovieWriter hand the
# work to plumet_movies, a module of its own holding everything that uses
# libav, loaded when a movie is first met (MovieCodecs). It lies beside
# plumet_imaging, in the build tree and installed.
target_sources(plumet_imaging PRIVATE MovieCodecs.cpp MovieFile.cpp PosterMovieWriter.cpp)
target_link_libraries(plumet_imaging PRIVATE ${CMAKE_DL_LIBS})

add_library(plumet_movies MODULE AvLog.cpp AvMovieCodecs.cpp AvMovieFile.cpp AvPosterMovie.cpp)
target_link_libraries(plumet_movies PRIVATE plumet_imaging plumet_platform PkgConfig::AVFORMAT
                                            PkgConfig::AVCODEC PkgConfig::AVUTIL PkgConfig::SWSCALE)
plumet_set_layer(plumet_movies base)
install(TARGETS plumet_movies LIBRARY DESTINATION lib/plumet)
