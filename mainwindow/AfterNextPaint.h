#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

// Holds work back until a widget has painted next, so that what the widget
// shows comes before work it does not need for that: a list painted from a
// blog's index shows before the blog's records are made on the same thread.
// The work runs on the turn after that paint, or after `limit` at most (a
// widget hidden or covered may not paint for a long while).
//
// With `FirstPaintOnly` only the widget's first paint is waited for (a
// start's first window): work asked for after it, or while the widget is
// hidden, runs on the next turn.
class AfterNextPaint : public QObject {
    Q_OBJECT
public:
    enum Waits { EveryPaint, FirstPaintOnly };

    explicit AfterNextPaint(QWidget* widget, int limit = 300, QObject* parent = nullptr,
                            Waits waits = EveryPaint);

    // Runs `work` with `context` (not when `context` has gone) as said above.
    void then(QObject* context, std::function<void()> work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();

    QPointer<QWidget> m_widget;
    QTimer m_limit;
    bool m_watching = false;
    Waits m_waits = EveryPaint;
    bool m_painted = false;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};
