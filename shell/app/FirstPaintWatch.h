#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

// Holds work back until a widget has painted for the first time, so that the
// start-up's first window shows before anything it does not show is built.
// Work asked for once the widget has painted, or while it is not shown, runs
// on the next turn of the event loop; work that waits runs once the paint is
// done, or after `limit` at most.
class FirstPaintWatch : public QObject {
    Q_OBJECT
public:
    explicit FirstPaintWatch(QWidget* widget, int limit = 1000, QObject* parent = nullptr);

    // Runs `work` with `context` (not when `context` has gone) as said above.
    void whenPainted(QObject* context, std::function<void()> work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();

    QPointer<QWidget> m_widget;
    QTimer m_limit;
    bool m_painted = false;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};
