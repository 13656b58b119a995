#include "PosterFrameSheet.h"

#include "MovieAttachment.h"

PosterFrameSheet* PosterFrameSheet::open(QWidget* parent,
                                         const std::shared_ptr<MovieAttachment>& movie)
{
    Q_UNUSED(parent);
    Q_UNUSED(movie);
    return nullptr;
}

PosterFrameSheet::PosterFrameSheet(QWidget* parent, const std::shared_ptr<MovieAttachment>& movie)
    : QDialog(parent), m_movie(movie)
{
}

PosterFrameSheet::~PosterFrameSheet() = default;
