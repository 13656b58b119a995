#pragma once

#include "RVTagButtonCell.h"

#include <QList>

// The tag bar's layout as pure functions of their inputs, so that a test
// needs no widget and no clock.
namespace TagBarLayout {

// The overflow limit lies this far left of the bar's right edge.
inline constexpr int OverflowMargin = 20;
// The gap a dragged cell opens where it would land.
inline constexpr int GapWidth = 23;
// The animation's step, about 1/30 s.
inline constexpr int StepMilliseconds = 33;

// One layout step over the cells, in list order. Cells that are not hidden
// stand every 23 px from 0, a gap of `gapWidth` opening before the visible
// cell `gapIndex`; a cell whose right edge reaches width − 20 and all later
// ones are in overflow. `immediate` puts each cell at its place; otherwise a
// cell moves half of the way there (at least 1 px). True when every cell
// stands at its place.
bool step(QList<RVTagButtonCell>& cells, int width, int height, int gapWidth, int gapIndex,
          bool immediate);

// Whether any cell is in overflow.
bool overflows(const QList<RVTagButtonCell>& cells);

// Among the cells that are not hidden, how many a drop at `x` lands after:
// before the first cell whose middle (start + 24) lies past x.
int dropIndex(const QList<RVTagButtonCell>& cells, int x);

// The tags' new order after the tag of `dragged` (one of the cells) was
// dropped before the visible cell `visibleIndex` of the others (after the last
// one past their end). Only the dragged tag moves, and no further than it
// must to stand between the two cells it was dropped between (leftwards just
// before the later one's tag, rightwards just after the earlier one's);
// every other tag, those without a cell included, keeps its order.
QList<RVTagPtr> reordered(const QList<RVTagPtr>& tags, const QList<RVTagButtonCell>& cells,
                          const RVTagPtr& dragged, int visibleIndex);

} // namespace TagBarLayout
