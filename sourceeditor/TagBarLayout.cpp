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
    QList<RVTagPtr> others; // the tags with cells, the dragged one left out
    bool draggedHasCell = false;
    for (const RVTagButtonCell& cell : cells) {
        if (cell.tag == dragged)
            draggedHasCell = true;
        else if (cell.tag)
            others.append(cell.tag);
    }
    if (!dragged || !draggedHasCell || !tags.contains(dragged) || others.isEmpty())
        return tags;
    // Only the dragged tag changes its place, and no more than it must to
    // stand between the cells it was dropped between: every other tag, with
    // a cell or without, keeps its order.
    visibleIndex = std::clamp<int>(visibleIndex, 0, int(others.size()));
    const qsizetype from = tags.indexOf(dragged);
    const qsizetype after = visibleIndex > 0 ? tags.indexOf(others.at(visibleIndex - 1)) : -1;
    const qsizetype before =
        visibleIndex < others.size() ? tags.indexOf(others.at(visibleIndex)) : tags.size();
    if ((visibleIndex > 0 && after < 0) || before < 0 || (from > after && from < before))
        return tags;
    QList<RVTagPtr> result = tags;
    result.removeAt(from);
    // Leftwards just before the cell it lands before, rightwards just after
    // the cell it lands after.
    result.insert(from > before ? before : after, dragged);
    return result;
}

} // namespace TagBarLayout
