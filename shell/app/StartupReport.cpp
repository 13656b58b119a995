#include "StartupReport.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <cstdio>

StartupReport::StartupReport(QAbstractItemView* list, QElapsedTimer sinceMain)
    : QObject(list), m_list(list), m_sinceMain(sinceMain)
{
    list->viewport()->installEventFilter(this);
}

bool StartupReport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || m_inside || !m_list || !m_list->model())
        return false;
    const int rows = m_list->model()->rowCount();
    if (rows == 0)
        return false; // the list is still empty: not what the user waits for
    // The paint goes through the view now, so that the time says when it is done.
    m_inside = true;
    QCoreApplication::sendEvent(watched, event);
    m_inside = false;
    std::printf("listed %d %lld\n", rows, m_sinceMain.elapsed());
    std::fflush(stdout);
    watched->removeEventFilter(this);
    deleteLater();
    return true;
}
