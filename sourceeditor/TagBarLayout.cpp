#include "TagBarLayout.h"

#include <algorithm>

namespace TagBarLayout {

bool step(QList<RVTagButtonCell>& cells, int width, int height, int gapWidth, int gapIndex,
          bool immediate)
{
    const int limit = width - OverflowMargin;
    int x = 0;
    int visible = 0;
    bool done = true;
    for (RVTagButtonCell& cell : cells) {
        if (cell.hidden) {
            cell.inOverflow = false;
            continue;
        }
        if (visible == gapIndex)
            x += gapWidth;
        int left = cell.frame.x();
        if (immediate) {
            left = x;
        } else if (left != x) {
            const int distance = x - left;
            int move = distance / 2;
            if (move == 0)
                move = distance > 0 ? 1 : -1;
            left += move;
            if (left != x)
                done = false;
        }
        cell.frame = QRect(left, 0, RVTagButtonCell::Width, height);
        cell.inOverflow = left + RVTagButtonCell::Width >= limit;
        x += RVTagButtonCell::Step;
        ++visible;
    }
    return done;
}

bool overflows(const QList<RVTagButtonCell>& cells)
{
    return std::any_of(cells.cbegin(), cells.cend(),
                       [](const RVTagButtonCell& cell) { return cell.inOverflow; });
}

int dropIndex(const QList<RVTagButtonCell>& cells, int x)
{
    int p = 0;
    int index = 0;
    for (const RVTagButtonCell& cell : cells) {
        if (cell.hidden)
            continue;
        if (p + (RVTagButtonCell::Width + RVTagButtonCell::Width) / 2 > x)
            return index;
        p += RVTagButtonCell::Step;
        ++index;
    }
    return index;
}

QList<RVTagPtr> reordered(const QList<RVTagPtr>& tags, const QList<RVTagButtonCell>& cells,
                          const RVTagPtr& dragged, int visibleIndex)
{
    QList<RVTagPtr> order; // the tags with cells, the dragged one left out
    for (const RVTagButtonCell& cell : cells) {
        if (cell.tag && cell.tag != dragged)
            order.append(cell.tag);
    }
    if (!dragged || order.size() + 1 != cells.size())
        return tags;
    order.insert(std::clamp<qsizetype>(visibleIndex, 0, order.size()), dragged);
    QList<RVTagPtr> result = tags;
    qsizetype next = 0;
    for (RVTagPtr& slot : result) {
        const bool hasCell = std::any_of(cells.cbegin(), cells.cend(),
                                         [&](const RVTagButtonCell& c) { return c.tag == slot; });
        if (hasCell && next < order.size())
            slot = order.at(next++);
    }
    return result;
}

} // namespace TagBarLayout
