// SPDX-License-Identifier: MIT OR Apache-2.0
#include "input/xinput.h"

#include <cstddef>

#ifdef ORVALIS_DEVICE_WINDOW
#include <SFML/Window/Event.hpp>
#endif

namespace {
// SFML reports -100..100; the product is kept in single precision.
constexpr float positionScale = 0.01f;
} // namespace

const std::array<sf::Joystick::Axis, 8> XInput::axisIds = {
    sf::Joystick::X, sf::Joystick::Y, sf::Joystick::Z,    sf::Joystick::R,
    sf::Joystick::U, sf::Joystick::V, sf::Joystick::PovX, sf::Joystick::PovY,
};

XInput::~XInput()
{
    close();
}

bool XInput::open(unsigned int slot)
{
    this->slot = slot;
    opened = true;
#ifdef ORVALIS_DEVICE_WINDOW
    if (!deviceWindow) {
        // SFML makes its windows shown; hidden at once, it keeps no taskbar
        // button and nothing to click.
        deviceWindow = std::make_unique<sf::WindowBase>(sf::VideoMode(1, 1), "", sf::Style::None);
        deviceWindow->setVisible(false);
        // Beyond the whole range: axis moves would only fill the queue.
        deviceWindow->setJoystickThreshold(1000.0f);
    }
#endif
    // SFML only learns about attached controllers on a refresh.
    sf::Joystick::update();
    return sf::Joystick::isConnected(slot);
}

bool XInput::close()
{
#ifdef ORVALIS_DEVICE_WINDOW
    deviceWindow.reset();
#endif
    slot = 0;
    opened = false;
    return true;
}

bool XInput::update()
{
    if (!opened)
        return false;
#ifdef ORVALIS_DEVICE_WINDOW
    drainDeviceWindow();
#endif
    sf::Joystick::update();
    axisX = scaledPosition(sf::Joystick::X);
    axisY = scaledPosition(sf::Joystick::Y);
    axisR = scaledPosition(sf::Joystick::R);
    axisZ = scaledPosition(sf::Joystick::Z);
    for (unsigned int i = 0; i < buttons.size(); ++i)
        buttons[i] = sf::Joystick::isButtonPressed(slot, i);
    return opened;
}

bool XInput::connected() const
{
    return opened && sf::Joystick::isConnected(slot);
}

int XInput::axisCount() const
{
    return static_cast<int>(axisIds.size());
}

float XInput::axisPosition(int n) const
{
    if (n >= axisCount() || n < 0)
        return 0.0f;
    return scaledPosition(axisIds[static_cast<std::size_t>(n)]);
}

bool XInput::buttonPressed(int n) const
{
    if (n < 0 || n >= static_cast<int>(buttons.size()))
        return false;
    return buttons[static_cast<std::size_t>(n)];
}

#ifdef ORVALIS_DEVICE_WINDOW
void XInput::drainDeviceWindow()
{
    // The window hears of device changes through the thread's message loop
    // (Qt's, or this); what SFML queues for it would only pile up unread.
    sf::Event event;
    while (deviceWindow->pollEvent(event)) {
    }
}
#endif

float XInput::scaledPosition(sf::Joystick::Axis axis) const
{
    if (!opened)
        return 0.0f;
    return sf::Joystick::getAxisPosition(slot, axis) * positionScale;
}
