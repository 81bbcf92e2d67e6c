// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <SFML/Window/Joystick.hpp>

namespace bench {

// Where the floor's readings go, so that the compiler keeps them.
inline volatile float floorAxisSum = 0.0f;
inline volatile unsigned int floorButtonsDown = 0;

// The floor of the program's tick: refresh SFML and read slot 0's four shown
// axes and 32 buttons, showing nothing of them.
inline void floorPoll()
{
    sf::Joystick::update();
    float sum = 0.0f;
    for (sf::Joystick::Axis axis :
         {sf::Joystick::X, sf::Joystick::Y, sf::Joystick::R, sf::Joystick::Z})
        sum += sf::Joystick::getAxisPosition(0, axis);
    unsigned int down = 0;
    for (unsigned int k = 0; k < 32; ++k)
        down += sf::Joystick::isButtonPressed(0, k) ? 1 : 0;
    floorAxisSum = sum;
    floorButtonsDown = down;
}

} // namespace bench
