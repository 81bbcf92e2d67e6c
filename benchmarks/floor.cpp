// SPDX-License-Identifier: MIT OR Apache-2.0
// The floor of the program's design: a bare Qt window whose 15 ms timer
// refreshes SFML and reads slot 0's four shown axes and 32 buttons, and shows
// nothing of them. Measured side by side with the program, the difference is
// what the window's own work costs. Built against the real SFML and, as
// orvalis-floor-stream, against the stand-in moving on every poll.
#ifdef ORVALIS_STREAM
#include "stream.h"
#endif

#include "floorpoll.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[])
{
#ifdef ORVALIS_STREAM
    bench::startStream();
#endif
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(802, 531);
    window.show();

    QTimer timer;
    timer.setInterval(15);
    QObject::connect(&timer, &QTimer::timeout, bench::floorPoll);
    timer.start();
    return app.exec();
}
