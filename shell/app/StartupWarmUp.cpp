#include "StartupWarmUp.h"

#include <QIcon>
#include <QImageReader>
#include <QString>

StartupWarmUp::StartupWarmUp()
    : m_imageFormats([] { QImageReader::supportedImageFormats(); }),
      // The main window's first toolbar icon.
      m_iconTheme([] { QIcon::hasThemeIcon(QStringLiteral("view-refresh")); })
{
}

StartupWarmUp::~StartupWarmUp() = default;

void StartupWarmUp::waitForIconTheme()
{
    if (m_iconTheme.joinable())
        m_iconTheme.join();
}
