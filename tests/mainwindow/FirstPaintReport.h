#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdio>
#include <functional>

namespace plumet::test {

// Says "listed <rows>" on standard output once `viewport` has painted for the
// first time, the paint itself done: the way plumet's start-up report says it
// (PLUMET_STARTUP_REPORT), so that the benchmark times both programs alike.
inline void reportFirstPaint(QObject* viewport, std::function<int()> rows)
{
    class Watch : public QObject {
    public:
        Watch(QObject* parent, std::function<int()> rows) : QObject(parent), m_rows(std::move(rows))
        {
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() != QEvent::Paint || m_inside)
                return false;
            m_inside = true;
            QCoreApplication::sendEvent(watched, event); // the paint, through the view
            std::printf("listed %d\n", m_rows());
            std::fflush(stdout);
            watched->removeEventFilter(this);
            deleteLater();
            return true;
        }

    private:
        std::function<int()> m_rows;
        bool m_inside = false;
    };
    viewport->installEventFilter(new Watch(viewport, std::move(rows)));
}

} // namespace plumet::test
