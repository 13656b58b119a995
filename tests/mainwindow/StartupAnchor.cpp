// The start-up benchmark's anchor: the least a Qt program does to show a list
// of rows, a QMainWindow holding a QTreeView over a QStandardItemModel of the
// rows in the file it is given (one "title<TAB>date" line each). At the first
// paint of the list's viewport it says "listed <rows>" on standard output, as
// plumet does for the benchmark.
#include "FirstPaintReport.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTreeView>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[argc - 1]));
    if (argc < 2 || !file.open(QIODevice::ReadOnly))
        return 1;
    QStandardItemModel model(0, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Date")});
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        model.appendRow({new QStandardItem(QString::fromUtf8(line.first(tab))),
                         new QStandardItem(QString::fromUtf8(line.sliced(tab + 1)))});
    }
    QMainWindow window;
    auto* list = new QTreeView(&window);
    list->setRootIsDecorated(false);
    list->setModel(&model);
    window.setCentralWidget(list);
    window.resize(900, 600);
    plumet::test::reportFirstPaint(list->viewport(), [&model] { return model.rowCount(); });
    window.show();
    return application.exec();
}
