// SPDX-License-Identifier: MIT OR Apache-2.0
#include "benchwindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <sys/resource.h>

namespace bench {

void useOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

PaintCounter::PaintCounter()
{
    QCoreApplication::instance()->installEventFilter(this);
}

PaintCounter::~PaintCounter()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool PaintCounter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType())
        ++count;
    return false;
}

bool showAndPaint(QWidget &window, const PaintCounter &paints)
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
