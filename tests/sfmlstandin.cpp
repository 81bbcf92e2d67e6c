// SPDX-License-Identifier: MIT OR Apache-2.0
#include "sfmlstandin.h"

namespace {

// Keeps two sets of slots: tests edit one through device(), the sf::Joystick queries read the
// other, and update() copies the first over the second. Each sf::Joystick function logs its
// arguments before checking them, so the log also holds out-of-range requests. One object serves
// the whole process, so devices, log and hook carry over between tests until reset().
struct State
{
    std::array<standin::Device, sf::Joystick::Count> hardware{};
    std::array<standin::Device, sf::Joystick::Count> reported{};
    std::vector<standin::Call> calls;
    bool recording = true;
    void (*beforeUpdate)() = nullptr;
};

State &state()
{
    static State s;
    return s;
}

void record(standin::Function function, unsigned int joystick, int argument)
{
    if (state().recording)
        state().calls.push_back({function, joystick, argument});
}

// SFML answers neutrally for numbers it does not know.
const standin::Device *reported(unsigned int joystick)
{
    return joystick < sf::Joystick::Count ? &state().reported[joystick] : nullptr;
}

} // namespace

namespace standin {

Device &device(unsigned int slot)
{
    // at() throws std::out_of_range for a bad slot, where the sf::Joystick queries answer
    // neutrally.
    return state().hardware.at(slot);
}

const std::vector<Call> &calls()
{
    // The live log, not a snapshot: later calls extend it and may invalidate iterators into it.
    return state().calls;
}

void clearCalls()
{
    state().calls.clear();
}

void setRecording(bool on)
{
    state().recording = on;
}

void setBeforeUpdate(void (*hook)())
{
    state().beforeUpdate = hook;
}

void reset()
{
    state().hardware = {};
    state().reported = {};
    state().calls.clear();
    state().recording = true;
    state().beforeUpdate = nullptr;
}

} // namespace standin

namespace sf {

void Joystick::update()
{
    record(standin::Function::Update, 0, -1);
    // A hook that calls update() itself would recurse without end.
    if (state().beforeUpdate)
        state().beforeUpdate();
    // Copied after the hook, so an axis it moves from 0 to 50 reads 50 straight after this update.
    state().reported = state().hardware;
}

bool Joystick::isConnected(unsigned int joystick)
{
    record(standin::Function::IsConnected, joystick, -1);
    const standin::Device *d = reported(joystick);
    return d && d->connected;
}

float Joystick::getAxisPosition(unsigned int joystick, Axis axis)
{
    record(standin::Function::GetAxisPosition, joystick, axis);
    const standin::Device *d = reported(joystick);
    return d && d->connected && static_cast<int>(axis) >= 0
            && static_cast<int>(axis) < static_cast<int>(AxisCount)
        ? d->axes[axis]
        : 0.0f;
}

bool Joystick::isButtonPressed(unsigned int joystick, unsigned int button)
{
    record(standin::Function::IsButtonPressed, joystick, static_cast<int>(button));
    const standin::Device *d = reported(joystick);
    return d && d->connected && button < ButtonCount && d->buttons[button];
}

} // namespace sf
