#include "DeferredStyleCapture.h"

#include "AlertBox.h"
#include "Localization.h"
#include "WebModule.h"

#include <QMessageBox>

namespace {

constexpr char table[] = "AppControl";

} // namespace

DeferredStyleCapture::DeferredStyleCapture() = default;

DeferredStyleCapture::~DeferredStyleCapture() = default;

void DeferredStyleCapture::capture(Entry& entry, QWidget* window, std::function<void()> completed)
{
    if (!m_capture) {
        if (const WebModule::Services* services = WebModule::load();
            services && services->makeStyleCapture)
            m_capture = services->makeStyleCapture();
    }
    if (m_capture) {
        m_capture->capture(entry, window, std::move(completed));
        return;
    }
    QMessageBox* alert = cutils::makeAlert(
        QMessageBox::Warning, localized(table, "The blog's styles cannot be read."),
        localized(table, "plumet's web engine could not be loaded."), window);
    alert->addButton(localized(table, "OK"), QMessageBox::AcceptRole);
    alert->open();
    if (completed)
        completed();
}

void DeferredStyleCapture::cancel()
{
    if (m_capture)
        m_capture->cancel();
}
