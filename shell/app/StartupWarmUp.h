#pragma once

#include <thread>

// Work of Qt's that the main window's first build would otherwise do on the
// GUI thread, done on workers while the start goes on: the image formats'
// plug-ins, which the first icon read from a file loads (Qt asks each of them
// whether it reads PNG), and the icon theme's index, which the first theme
// icon reads (hicolor's alone has some 650 sections).
//
// Qt's icon loader is not thread-safe: nothing may ask for a theme icon
// before waitForIconTheme() has returned. The plug-ins' loader is, and is
// never waited for.
class StartupWarmUp {
public:
    // Starts both workers; after the application object is made.
    StartupWarmUp();
    ~StartupWarmUp();

    StartupWarmUp(const StartupWarmUp&) = delete;
    StartupWarmUp& operator=(const StartupWarmUp&) = delete;

    // Returns once the icon theme has been read; at once the second time.
    void waitForIconTheme();

private:
    std::jthread m_imageFormats;
    std::jthread m_iconTheme;
};
