# Sources and libraries of the still-picture side of plumet_imaging.
target_sources(plumet_imaging PRIVATE
  ColorConversion.cpp
  HeifCodec.cpp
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
  PkgConfig::OPENJPEG PkgConfig::GIFLIB PkgConfig::IMAGEQUANT PkgConfig::EXIV2 PkgConfig::LIBHEIF
  ZLIB::ZLIB)
# The HEIF reader is a static plug-in of QImageReader's, registered from within
# this library as it loads.
set_source_files_properties(HeifImagePlugin.cpp PROPERTIES COMPILE_DEFINITIONS QT_STATICPLUGIN)
