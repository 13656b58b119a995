#include "WindowPlacement.h"

#include "UserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// What the window manager adds around a window: known once a window was
// shown; before, that of another window of ours (the same manager draws
// both), else none.
QMargins decorationOf(const QWidget* window, const QWidget* other)
{
    for (const QWidget* w : {window, other}) {
        const QWindow* handle = w ? w->windowHandle() : nullptr;
        if (!handle || !handle->isExposed())
            continue;
        // None at all: not framed yet, or no manager to frame it.
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull() && margins.left() >= 0 && margins.top() >= 0 &&
            margins.right() >= 0 && margins.bottom() >= 0)
            return margins;
    }
    return {};
}

// The window that opened `window`: the active one, unless that is itself.
QWidget* openerOf(const QWidget* window)
{
    QWidget* active = QApplication::activeWindow();
    return active && active != window ? active : nullptr;
}

QScreen* screenOf(const QWidget* window)
{
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

// The screen that holds the middle of `frame`; null when none does.
QScreen* screenHolding(const QRect& frame)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(frame.center()))
            return screen;
    }
    return nullptr;
}

// Moves and sizes `window` so that its frame (with `decoration` around it)
// becomes `frame`.
// Gives `window` the geometry that puts its frame (with `decoration`
// around it) at `frame`.
void setFrame(QWidget* window, const QRect& frame, const QMargins& decoration)
{
    const QRect inner = frame.marginsRemoved(decoration);
    window->setGeometry(QRect(inner.topLeft(), inner.size().expandedTo(window->minimumSize())));
}

} // namespace

WindowPlacement::WindowPlacement(QWidget* window, const QString& name, UserDefaults& defaults)
    : QObject(window), m_window(window), m_name(name), m_defaults(defaults)
{
    window->installEventFilter(this);
    m_lookAgain.setSingleShot(true);
    m_lookAgain.setInterval(LookInterval);
    connect(&m_lookAgain, &QTimer::timeout, this, &WindowPlacement::checkFrame);
}

WindowPlacement* WindowPlacement::of(QWidget* window)
{
    if (auto* rule = window->findChild<WindowPlacement*>(QString(), Qt::FindDirectChildrenOnly))
        return rule;
    return new WindowPlacement(window, QString(), UserDefaults::sharedInstance());
}

void WindowPlacement::remember(QWidget* window, const QString& name, UserDefaults* defaults)
{
    if (!window || window->findChild<WindowPlacement*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new WindowPlacement(window, name, defaults ? *defaults : UserDefaults::sharedInstance());
}

QString WindowPlacement::key(const QString& name)
{
    return QStringLiteral("windowFrame ") + name;
}

QRect WindowPlacement::fitted(const QRect& frame, const QRect& area)
{
    if (area.isEmpty())
        return frame;
    QRect fit(frame.topLeft(), frame.size().boundedTo(area.size()));
    if (fit.right() > area.right())
        fit.moveRight(area.right());
    if (fit.bottom() > area.bottom())
        fit.moveBottom(area.bottom());
    if (fit.left() < area.left())
        fit.moveLeft(area.left());
    if (fit.top() < area.top())
        fit.moveTop(area.top());
    return fit;
}

QRect WindowPlacement::centred(const QSize& size, const QRect& over, const QRect& area)
{
    QRect frame(QPoint(), size);
    frame.moveCenter(over.center());
    return fitted(frame, area);
}

void WindowPlacement::placeOver(QWidget* panel, QWidget* served)
{
    if (!panel || panel->isVisible())
        return;
    QWidget* window = served ? served->window() : openerOf(panel);
    if (!window || window == panel)
        return;
    // Transient for the window it serves: the desktop keeps it above that
    // window and moves it with it.
    panel->winId();
    if (QWindow* handle = panel->windowHandle())
        handle->setTransientParent(window->windowHandle());
    const QMargins decoration = decorationOf(panel, window);
    const QSize size = panel->size().expandedTo(panel->minimumSizeHint()).grownBy(decoration);
    const QRect over = window->isVisible() ? window->frameGeometry() : window->geometry();
    of(panel)->setFrame(centred(size, over, screenOf(window)->availableGeometry()), decoration);
}

void WindowPlacement::setFrame(const QRect& frame, const QMargins& decoration)
{
    ::setFrame(m_window, frame, decoration);
    m_wanted = frame;
    m_corrections = 0;
    m_looks = 0;
    // Framed once the window shows on the screen: its handle hears of it.
    if (QWindow* handle = m_window->windowHandle(); handle && handle != m_watchedHandle) {
        handle->installEventFilter(this);
        m_watchedHandle = handle;
    }
}

void WindowPlacement::checkFrame()
{
    QWindow* handle = m_window->windowHandle();
    if (!m_wanted.isValid() || !handle || !handle->isExposed())
        return;
    // Known once the window manager framed the window, a moment after it
    // shows: looked at again for a while. Without a manager it has none.
    if (handle->frameMargins().isNull()) {
        if (m_looks++ < MaxLooks)
            m_lookAgain.start();
        else
            m_wanted = QRect();
        return;
    }
    const QPoint off = handle->frameGeometry().topLeft() - m_wanted.topLeft();
    // A manager may read the window's own corner for its frame's, or the
    // frame's for the window's: the frame goes where it was meant to be.
    if (off.isNull() || ++m_corrections > MaxCorrections) {
        m_wanted = QRect();
        return;
    }
    m_window->setGeometry(m_window->geometry().translated(-off));
}

void WindowPlacement::place()
{
    QWidget* opener = openerOf(m_window);
    const QMargins decoration = decorationOf(m_window, opener);
    const QStringList stored =
        m_defaults.string(key(m_name)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (stored.size() == 4) {
        int numbers[4];
        bool allRead = true;
        for (int i = 0; i < 4; ++i) {
            bool read = false;
            numbers[i] = stored.at(i).toInt(&read);
            allRead = allRead && read;
        }
        const QSize inner = QSize(numbers[2], numbers[3]).expandedTo(m_window->minimumSize());
        const QRect frame(QPoint(numbers[0], numbers[1]), inner.grownBy(decoration));
        if (QScreen* screen =
                allRead && numbers[2] > 0 && numbers[3] > 0 ? screenHolding(frame) : nullptr) {
            setFrame(fitted(frame, screen->availableGeometry()), decoration);
            return;
        }
    }
    // Never closed, or closed where no screen is now: the middle of the
    // opener's screen.
    const QRect area = screenOf(opener)->availableGeometry();
    setFrame(centred(m_window->size().grownBy(decoration), area, area), decoration);
}

void WindowPlacement::store()
{
    const QRect frame = m_window->frameGeometry();
    const QSize inner = m_window->size();
    m_defaults.setValue(key(m_name), QStringLiteral("%1 %2 %3 %4")
                                         .arg(frame.left())
                                         .arg(frame.top())
                                         .arg(inner.width())
                                         .arg(inner.height()));
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedHandle) {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Move)
            checkFrame();
        return QObject::eventFilter(watched, event);
    }
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    // Shown or hidden by the program (not minimised or restored by the
    // desktop): placed before it maps, kept when it goes.
    if (!event->spontaneous() && !m_name.isEmpty()) {
        if (event->type() == QEvent::Show)
            place();
        else if (event->type() == QEvent::Hide)
            store();
    }
    if (event->type() == QEvent::Hide) {
        m_wanted = QRect();
        m_lookAgain.stop();
    }
    return QObject::eventFilter(watched, event);
}
