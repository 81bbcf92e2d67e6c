// SPDX-License-Identifier: MIT OR Apache-2.0
//
// A broken Linux program for the guest's check to catch, preloaded into the
// real one: SFML as the program sees it never reports button 23 held.

#include <SFML/Window/Joystick.hpp>

#include <dlfcn.h>

namespace {
constexpr unsigned int droppedButton = 23;
} // namespace

bool sf::Joystick::isButtonPressed(unsigned int joystick, unsigned int button)
{
    using Function = bool (*)(unsigned int, unsigned int);
    static const auto real =
        reinterpret_cast<Function>(dlsym(RTLD_NEXT, "_ZN2sf8Joystick15isButtonPressedEjj"));
    return button != droppedButton && real(joystick, button);
}
