#include "ImageSettingsView.h"

#include "ImageAttachment.h"

ImageSettingsView::ImageSettingsView(QWidget* parent) : QWidget(parent) {}

ImageSettingsView::~ImageSettingsView() = default;

void ImageSettingsView::setAttachments(const QList<std::shared_ptr<ImageAttachment>>& images)
{
    Q_UNUSED(images);
}
