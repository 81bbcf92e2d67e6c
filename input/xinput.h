// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <SFML/Window/Joystick.hpp>

#include <array>
#include <cstdint>
#include <memory>

// SFML's Windows joystick code lists DirectInput devices again only when a
// window of SFML's own hears of a device change; SFML 2.6 has windows without
// OpenGL. Linux needs none: SFML hears of devices through udev there.
#if defined(_WIN32) && SFML_VERSION_MAJOR == 2 && SFML_VERSION_MINOR >= 6                          \
    && !defined(ORVALIS_NO_DEVICE_WINDOW)
#define ORVALIS_DEVICE_WINDOW 1
#include <SFML/Window/WindowBase.hpp>
#endif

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

#ifdef ORVALIS_DEVICE_WINDOW
    // Hidden for its whole life; only its device notices matter.
    std::unique_ptr<sf::WindowBase> deviceWindow;
    void drainDeviceWindow();
#endif
};
