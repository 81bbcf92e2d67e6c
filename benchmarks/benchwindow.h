// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <QObject>

class QWidget;

namespace bench {

// Headless unless the caller chose a platform; call before QApplication.
void useOffscreenUnlessSet();

// Counts every paint event delivered to any widget of the application.
class PaintCounter : public QObject
{
public:
    PaintCounter();
    ~PaintCounter() override;

    long count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Shows the window and returns once it is exposed and has painted.
bool showAndPaint(QWidget &window, const PaintCounter &paints);

// Peak resident size of this process so far.
long peakResidentKiB();

} // namespace bench
