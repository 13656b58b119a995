# Sources and libraries of the still-picture side of plumet_imaging.
target_sources(plumet_imaging PRIVATE
  ColorConversion.cpp
  HeifCodec.cpp
  HeifCodecs.cpp
  HeifImageHandler.cpp
  HeifImagePlugin.cpp
  ImageEncoder.cpp
  ImageMetadata.cpp
  ImageObject.cpp
  ImageOrientation.cpp
  ImageSource.cpp
  ImageTypes.cpp
  Jpeg2000Codec.cpp
  LanczosScaler.cpp
  LuminanceSharpener.cpp
  Profile.cpp
  ScaledSize.cpp)
target_link_libraries(plumet_imaging PRIVATE plumet_platform PkgConfig::LCMS2 PkgConfig::LIBPNG
  PkgConfig::OPENJPEG PkgConfig::GIFLIB PkgConfig::IMAGEQUANT PkgConfig::EXIV2 ZLIB::ZLIB)
# The HEIF reader is a static plug-in of QImageReader's, registered from within
# this library as it loads.
set_source_files_properties(HeifImagePlugin.cpp PROPERTIES COMPILE_DEFINITIONS QT_STATICPLUGIN)
# libheif and its codecs are loaded when a HEIF picture is first met
# (HeifCodecs), not at every start: plumet_heif, a module beside
# plumet_imaging, in the build tree and installed.
add_library(plumet_heif MODULE LibHeifCodecs.cpp)
target_link_libraries(plumet_heif PRIVATE plumet_imaging PkgConfig::LIBHEIF)
plumet_set_layer(plumet_heif base)
install(TARGETS plumet_heif LIBRARY DESTINATION lib/plumet)
