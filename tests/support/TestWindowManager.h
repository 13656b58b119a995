#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace plumet::test {

// A window manager (openbox) on the test's own X display, as a desktop has
// one: it frames, places and activates the windows, and the program's own
// placement is seen as the user meets it. Header only.
class TestWindowManager {
public:
    TestWindowManager() = default;
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;
    ~TestWindowManager()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Starts it and waits until it frames a window; an empty answer when it
    // runs, else why not.
    QString start()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return QStringLiteral("needs an X display (xvfb-run, QT_QPA_PLATFORM=xcb)");
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty())
            return QStringLiteral("openbox is missing (Debian: openbox)");
        m_process.setProgram(program);
        m_process.setArguments({QStringLiteral("--sm-disable")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("openbox did not start");
        // Running once it names itself on the root window, as managers do.
        const bool running = QTest::qWaitFor(
            [&] {
                if (m_process.state() == QProcess::NotRunning)
                    return true;
                QProcess xprop;
                xprop.start(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                return xprop.waitForFinished(5000) &&
                       xprop.readAllStandardOutput().contains("window id");
            },
            20000);
        if (!running || m_process.state() == QProcess::NotRunning)
            return QStringLiteral("openbox did not come up (xprop: Debian's x11-utils)");
        return {};
    }

private:
    QProcess m_process;
};

} // namespace plumet::test
