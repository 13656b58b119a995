#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

class QScreen;
class QWindow;
class QWidget;
class UserDefaults;

// Where the program's windows open, one rule for all of them:
// - a sheet or panel that serves a window (the find panel, the link tool)
//   opens centred over that window and is transient for it (placeOver);
// - a tool window (the preferences, the accounts, the activity) opens where
//   it was last closed when that lies on a screen, else centred on the screen
//   of the window that opened it (remember);
// - nothing opens off a screen: a frame larger than the screen's free area
//   is made to fit it.
// A tool window's last frame is kept in the preferences under "windowFrame
// <name>" as "x y width height": the frame's top left corner and the
// window's own size. Main thread only.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    // From now on `window` (a top-level widget, not shown yet) opens where it
    // was last closed, and its frame is kept each time it closes. The rule
    // lives as long as the window.
    static void remember(QWidget* window, const QString& name, UserDefaults* defaults = nullptr);
    // Places `panel` (a top-level widget) centred over `served`'s window,
    // transient for it, when it is not shown yet; a panel that shows already
    // stays where the user put it. With no window served, over the active one.
    static void placeOver(QWidget* panel, QWidget* served);

    // The preferences key of a remembered window's frame.
    static QString key(const QString& name);
    // `frame` moved (and shrunk where it must) into `area`.
    static QRect fitted(const QRect& frame, const QRect& area);
    // A frame of `size` centred over `over`, then fitted into `area`.
    static QRect centred(const QSize& size, const QRect& over, const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `name` empty: a panel, placed by placeOver, never kept.
    WindowPlacement(QWidget* window, const QString& name, UserDefaults& defaults);
    static WindowPlacement* of(QWidget* window);
    void place();
    void store();
    // Puts the frame at `frame`, `decoration` its estimated width; checked
    // once the window manager drew it.
    void setFrame(const QRect& frame, const QMargins& decoration);
    void checkFrame();

    QWidget* m_window;
    QString m_name;
    UserDefaults& m_defaults;
    // A manager that moves the frame elsewhere each time is left alone; one
    // that draws no frame within a second has none.
    static constexpr int MaxCorrections = 2;
    static constexpr int LookInterval = 25;
    static constexpr int MaxLooks = 40;
    QRect m_wanted; // the frame asked for, until the manager drew it there
    int m_corrections = 0;
    int m_looks = 0;
    QTimer m_lookAgain;
    QPointer<QWindow> m_watchedHandle;
};
