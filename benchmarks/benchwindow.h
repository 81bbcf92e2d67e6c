// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

class QWidget;

namespace probe {
class PaintCounter;
}

namespace bench {

// Headless unless the caller chose a platform; call before QApplication.
void useOffscreenUnlessSet();

// Shows the window and returns once it is exposed and `paints` has counted a
// paint event; give it a counter that watches the application.
bool showAndPaint(QWidget &window, const probe::PaintCounter &paints);

// Empties the caches, as a process finds them after sleeping 15 ms on a busy
// machine, by writing over a buffer larger than the last-level cache.
void evictCaches();

// Peak resident size of this process so far.
long peakResidentKiB();

} // namespace bench
