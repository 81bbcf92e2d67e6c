// SPDX-License-Identifier: MIT OR Apache-2.0
#include "benchwindow.h"
#include "windowprobe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <sys/resource.h>

#include <cstddef>
#include <vector>

namespace bench {

void useOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool showAndPaint(QWidget &window, const probe::PaintCounter &paints)
{
    // Paints counted before this call must not end the wait; only a count above this mark does.
    const long before = paints.count;
    window.show();
    QElapsedTimer waited;
    waited.start();
    // One pass of the event loop paints the whole tree at once.
    while (waited.elapsed() < 5000) {
        QCoreApplication::processEvents();
        // The handle is null until show() has made the native window, so it is tested first.
        if (window.windowHandle() && window.windowHandle()->isExposed() && paints.count > before)
            return true;
    }
    return false;
}

void evictCaches()
{
    static std::vector<char> buffer(std::size_t(128) << 20);
    static char round = 0;
    ++round;
    // One write per 64 bytes, a common cache line size, covers the 128 MiB in 2,097,152 steps.
    for (std::size_t i = 0; i < buffer.size(); i += 64)
        buffer[i] = round;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so it needs no conversion.
    return usage.ru_maxrss;
}

} // namespace bench
