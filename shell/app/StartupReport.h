#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QAbstractItemView;

// For the start-up benchmark (PLUMET_STARTUP_REPORT set): says on standard
// output "listed <rows> <ms since main>" once the entries list has painted
// rows for the first time, the paint itself done. The program runs on; the
// caller ends it.
class StartupReport : public QObject {
    Q_OBJECT
public:
    StartupReport(QAbstractItemView* list, QElapsedTimer sinceMain);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractItemView> m_list;
    QElapsedTimer m_sinceMain;
    bool m_inside = false;
};
