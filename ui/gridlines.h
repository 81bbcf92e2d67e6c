// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

class QPainter;
class QRegion;
class QTableView;

// A table view's solid grid lines, drawn as QTableView::paintEvent draws
// them in Qt 5.15 and Qt 6 (with the same pen, along the same lines, for
// the same rectangles of a repaint), but only the lines that reach into the
// repainted region. A repaint of changed cells leaves out the pixels their
// lines lie on, and Qt strokes each of those lines only for its clip to
// throw it away: on a tick that changes every value, a quarter of the
// window's drawing. Where logical pixels fall on whole device ones, a
// line's device pixels lie within its logical ones, so one that misses the
// region draws nothing there.
// For views without spans, whose headers are both shown (Qt 6 draws more
// lines where they are hidden).
namespace gridLines {

// Draws the lines after the view has painted `region`, under its clip.
void draw(QPainter &painter, const QTableView &view, const QRegion &region);

} // namespace gridLines
