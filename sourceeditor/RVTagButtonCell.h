#pragma once

#include "RVTag.h"

#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// One button of the tag bar as a value: its place, whether it is left out
// (hidden while it is dragged) or laid out past the bar's limit (in overflow,
// reachable from the overflow menu only), its tag, and the label it shows.
// The bar paints its cells itself; a cell is no widget.
struct RVTagButtonCell {
    static constexpr int Width = 24; // a cell's face
    static constexpr int Step = 23;  // from one cell to the next: they overlap by one

    QRect frame;
    bool hidden = false;
    bool inOverflow = false;
    RVTagPtr tag;
    QString label;

    // What the bar shows of an icon: its first grapheme cluster once white
    // space is trimmed (a flag, an emoji with its skin tone, "é" written as e
    // and an accent stay whole); empty for an icon of spaces, which gets no
    // cell.
    static QString labelFor(const QString& icon);

    // Paints a tag button's face and label in `rect` of `widget`, in the
    // style's tool-button panel and the palette's button text, so a dark
    // palette reads: bold, 13 px, centred.
    static void paintFace(QPainter& painter, const QWidget& widget, const QRect& rect,
                          const QString& label, bool enabled, bool pressed, bool hovered);
};
