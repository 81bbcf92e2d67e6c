// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <SFML/Window/Joystick.hpp>

#include <array>
#include <cstdint>

// Reads one SFML joystick slot: four named axes and 32 button flags as of
// the last update(), and any of SFML's eight axes live by index.
class XInput
{
public:
    XInput() = default;
    virtual ~XInput();

    XInput(const XInput &) = delete;
    XInput &operator=(const XInput &) = delete;

    // Selects the slot and reports whether a controller is attached to it.
    bool open(unsigned int slot);
    bool close();
    bool update();
    // Whether a controller was attached at the slot as of the last refresh.
    bool connected() const;

    int axisCount() const;
    float axisPosition(int n) const;
    bool buttonPressed(int n) const;

    static const std::array<sf::Joystick::Axis, 8> axisIds;

    bool opened = false;
    std::array<bool, 32> buttons{};
    float axisY = 0.0f;
    float axisX = 0.0f;
    float axisR = 0.0f;
    float axisZ = 0.0f;
    std::uint32_t slot = 0;

private:
    float scaledPosition(sf::Joystick::Axis axis) const;
};
