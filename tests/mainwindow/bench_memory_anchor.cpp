#include "ProcessMemory.h"
#include "StallProbe.h"

#include <QApplication>
#include <QDateTime>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWebEngineView>
#include <cstdio>

// The anchor of bench_memory, a program of its own that links Qt alone: what
// a minimal Qt program holds that shows the 50,000 rows (title and date) of
// five blogs in a QTreeView over a QStandardItemModel, and one QWebEngineView
// with an editable page, as the running program shows its launch draft.
// Reports as the benchmark's own child does: "rss <process and engine
// helpers, summed> main <this process alone>", in kilobytes.
namespace {

constexpr int BlogCount = 5;
constexpr int PerBlog = 10000;
// As long as the running program dwells on its last blog before it reports.
constexpr int DwellMs = 4000;

} // namespace

int main(int argc, char** argv)
{
    // The engine's windows share the GUI's OpenGL context, as Qt asks.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);

    QTreeView tree;
    tree.setUniformRowHeights(true);
    tree.setRootIsDecorated(false);
    auto* model = new QStandardItemModel(0, 2, &tree);
    model->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Date")});
    const QDateTime now = QDateTime::currentDateTime();
    for (int b = 0; b < BlogCount; ++b) {
        for (int i = 0; i < PerBlog; ++i) {
            auto* date = new QStandardItem;
            date->setData(now.addSecs(-3600LL * 7 * i - b), Qt::DisplayRole);
            model->appendRow(
                {new QStandardItem(QStringLiteral("Post %1 of blog %2").arg(i).arg(b + 1)), date});
        }
    }
    tree.setModel(model);
    tree.resize(900, 700);
    tree.show();

    QWebEngineView editor;
    bool loaded = false;
    QObject::connect(&editor, &QWebEngineView::loadFinished, [&loaded] { loaded = true; });
    editor.setHtml(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                  "<body contenteditable=\"true\"><p>Untitled</p></body></html>"));
    editor.resize(800, 600);
    editor.move(200, 100);
    editor.show();
    if (!plumet::test::turnUntil([&loaded] { return loaded; }, 60000)) {
        std::fprintf(stderr, "the anchor's editable page did not load\n");
        return 1;
    }
    tree.viewport()->repaint();
    plumet::test::turnFor(DwellMs);
    std::printf("rss %lld main %lld\n", qlonglong(plumet::test::treeResidentKilobytes()),
                qlonglong(plumet::test::statusKilobytes("VmRSS")));
    std::fflush(stdout);
    return 0;
}
