// SPDX-License-Identifier: MIT OR Apache-2.0
#include "benchwindow.h"
#include "windowprobe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <sys/resource.h>

namespace bench {

void useOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool showAndPaint(QWidget &window, const probe::PaintCounter &paints)
{
    const long before = paints.count;
    window.show();
    QElapsedTimer waited;
    waited.start();
    // One pass of the event loop paints the whole tree at once.
    while (waited.elapsed() < 5000) {
        QCoreApplication::processEvents();
        if (window.windowHandle() && window.windowHandle()->isExposed() && paints.count > before)
            return true;
    }
    return false;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace bench
