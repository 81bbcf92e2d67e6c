// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <QtGlobal>

class QImage;
class QPainter;
class QPoint;
class QWidget;

// What a copy of a drawing must match to stand in for the drawing itself.
namespace paintTarget {

// Device pixels per logical pixel where the painter draws, if an opaque
// RGB32 copy of a drawing made at that ratio lands there as the very pixels
// the drawing would: a whole ratio, the painter moved by whole device pixels,
// on an image in a window buffer's format (RGB32 on the offscreen platform,
// ARGB32 premultiplied under X11). At a fractional ratio shapes and text fall
// between device pixels differently at every position, so a copy is the same
// drawing nowhere else. 0 wherever a copy would not be exact.
qreal copyRatio(const QPainter &painter);

// Device pixels per logical pixel where the painter draws, if each logical
// pixel covers whole device pixels: a whole ratio, the painter moved by
// whole device pixels. 0 elsewhere.
qreal wholePixels(const QPainter &painter);

// Draws an opaque RGB32 copy made at the painter's ratio at `at`, by copying
// its pixels into the window buffer the painter draws `widget` on, which is
// what drawing it there lands as: where the painter has no clip of its own,
// draws at full opacity over what is there, and the copy lies wholly within
// the repaint's clip. QPainter takes such an image through its general
// path under a clip of many rectangles, row by row. Says whether it did.
bool blit(QPainter &painter, QPoint at, const QImage &image, const QWidget &widget);

// Whether copies can be exact at all at this ratio: a whole one.
bool wholeRatio(qreal ratio);

} // namespace paintTarget
