// SPDX-License-Identifier: MIT OR Apache-2.0
// The floor of the program's design: a bare Qt window whose 15 ms timer
// refreshes SFML and reads slot 0's four shown axes and 32 buttons, and shows
// nothing of them. Measured side by side with the program, the difference is
// what the window's own work costs. Built against the real SFML and, as
// orvalis-floor-stream, against the stand-in moving on every poll.
#ifdef ORVALIS_STREAM
#include "stream.h"
#endif

#include <SFML/Window/Joystick.hpp>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

// Where the readings go, so that the compiler keeps them.
volatile float axisSum = 0.0f;
volatile unsigned int buttonsDown = 0;

void poll()
{
    sf::Joystick::update();
    float sum = 0.0f;
    for (sf::Joystick::Axis axis : {sf::Joystick::X, sf::Joystick::Y, sf::Joystick::R, sf::Joystick::Z})
        sum += sf::Joystick::getAxisPosition(0, axis);
    unsigned int down = 0;
    for (unsigned int k = 0; k < 32; ++k)
        down += sf::Joystick::isButtonPressed(0, k) ? 1 : 0;
    axisSum = sum;
    buttonsDown = down;
}

} // namespace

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
    QObject::connect(&timer, &QTimer::timeout, poll);
    timer.start();
    return app.exec();
}
