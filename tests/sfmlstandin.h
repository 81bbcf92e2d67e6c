// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

// A link-time stand-in for SFML's joystick functions. Tests that link it
// instead of sfml-window script what the "hardware" does and read back every
// call the program made. Like SFML, what the hardware does only becomes
// visible to the program at the next sf::Joystick::update().

#include <SFML/Window/Joystick.hpp>

#include <array>
#include <vector>

namespace standin {

struct Device
{
    bool connected = false;
    std::array<float, sf::Joystick::AxisCount> axes{};
    std::array<bool, sf::Joystick::ButtonCount> buttons{};
};

enum class Function { Update, IsConnected, GetAxisPosition, IsButtonPressed };

struct Call
{
    Function function;
    unsigned int joystick = 0; // unused for Update
    int argument = -1;         // axis or button number; -1 where there is none

    bool operator==(Call other) const
    {
        return function == other.function && joystick == other.joystick
            && argument == other.argument;
    }
};

// The hardware of slot n (n below sf::Joystick::Count).
Device &device(unsigned int slot);

// Every call since the last reset() or clearCalls(), in order.
const std::vector<Call> &calls();
void clearCalls();

// Recording can be switched off for long runs.
void setRecording(bool on);

// Called at the start of every sf::Joystick::update(), before SFML's view
// is refreshed, so a script can move the hardware on each poll; null for none.
void setBeforeUpdate(void (*hook)());

// All slots unplugged and neutral, SFML's view refreshed to that, log empty.
void reset();

} // namespace standin
