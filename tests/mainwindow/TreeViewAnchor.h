#pragma once

#include "Benchmark.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <vector>

namespace plumet::test {

// The anchor of the benchmarks that list a blog's posts: a QTreeView over a
// QStandardItemModel of the same rows (title, date), made from memory and
// shown, as a good developer lists them in an afternoon.
class TreeViewAnchor {
public:
    // The rows of a blog of `count` posts, as BigStore writes them.
    TreeViewAnchor(int blogNumber, int count)
    {
        const QDateTime now = QDateTime::currentDateTime();
        m_rows.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            m_rows.emplace_back(QStringLiteral("Post %1 of blog %2").arg(i).arg(blogNumber),
                                now.addSecs(-3600LL * 7 * i));
    }

    // Shows the tree, empty; whether it was exposed.
    bool show()
    {
        m_tree = std::make_unique<QTreeView>();
        m_tree->setUniformRowHeights(true);
        m_tree->setRootIsDecorated(false);
        m_tree->resize(700, 500);
        m_tree->move(600, 400);
        m_tree->show();
        return QTest::qWaitForWindowExposed(m_tree.get());
    }

    // Lets go of the rows shown.
    void clear()
    {
        m_tree->setModel(nullptr);
        m_model.reset();
        QCoreApplication::processEvents();
    }

    // One run from an empty tree: the model made, set and painted; milliseconds.
    double once()
    {
        clear();
        return millisecondsOf([&] {
            auto model = std::make_unique<QStandardItemModel>(0, 2);
            model->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Date")});
            for (const auto& [title, date] : m_rows) {
                auto* dateItem = new QStandardItem;
                dateItem->setData(date, Qt::DisplayRole);
                model->appendRow({new QStandardItem(title), dateItem});
            }
            m_tree->setModel(model.get());
            m_model = std::move(model);
            m_tree->viewport()->repaint();
        });
    }

    void hide() { m_tree.reset(); }

private:
    std::vector<std::pair<QString, QDateTime>> m_rows;
    std::unique_ptr<QTreeView> m_tree;
    std::unique_ptr<QStandardItemModel> m_model;
};

} // namespace plumet::test
