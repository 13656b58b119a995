#include "MovieSettingsView.h"

#include "MovieAttachment.h"

MovieSettingsView::MovieSettingsView(QWidget* parent) : QWidget(parent) {}

MovieSettingsView::~MovieSettingsView() = default;

void MovieSettingsView::setAttachments(const QList<std::shared_ptr<MovieAttachment>>& movies)
{
    Q_UNUSED(movies);
}
