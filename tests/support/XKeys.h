#pragma once

#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Keys as the user types them on a real X display (a test under xvfb-run
// with QT_QPA_PLATFORM=xcb): sent by xdotool through the X server, so that
// they pass the window system, the input method and the shortcut map as a
// user's do. Header only: the tests that use it link Qt Widgets.
namespace plumet::test {

// Runs an X tool (xdotool, setxkbmap) against the test's own server; true
// when it ran well.
inline bool runXTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Shows the window in front and waits until it is the active one.
inline bool bringToFront(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// The pointer over the middle of the window: with no window manager, X gives
// the keys to the window under the pointer.
inline bool pointAt(QWidget& window)
{
    const QPoint middle = window.mapToGlobal(window.rect().center());
    return runXTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y())});
}

// Presses `keys` (xdotool's names, "ctrl+alt+p") in the window.
inline bool pressKeys(QWidget& window, const QString& keys)
{
    return pointAt(window) &&
           runXTool(QStringLiteral("xdotool"),
                    {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

} // namespace plumet::test
