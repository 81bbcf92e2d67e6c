// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <QImage>

class QPainter;

// What a copy of a drawing must match to stand in for the drawing itself.
namespace paintTarget {

// Device pixels per logical pixel where the painter draws, if a copy put
// there lands on the very device pixels a drawing would: a whole ratio, and
// the painter moved by whole device pixels. At a fractional ratio shapes and
// text fall between device pixels differently at every position, so a copy
// is the same drawing nowhere else; 0 then.
qreal wholeRatio(const QPainter &painter);

// The format of the image the painter draws on, in which a copy blends as
// the drawing there would; Format_Invalid for any other device.
QImage::Format imageFormat(const QPainter &painter);

} // namespace paintTarget
