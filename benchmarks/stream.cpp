// SPDX-License-Identifier: MIT OR Apache-2.0
#include "stream.h"

#include "sfmlstandin.h"

#include <cmath>

namespace {

long polls = 0;

// There and back between -100 and 100, `speed` SFML units a poll.
float sweep(long poll, double speed)
{
    const double phase = std::fmod(static_cast<double>(poll) * speed, 400.0);
    return static_cast<float>(phase < 200.0 ? phase - 100.0 : 300.0 - phase);
}

void moveOnePoll()
{
    ++polls;
    standin::Device &device = standin::device(0);
    // Speeds that are not round, so the axis texts rarely repeat: about two
    // seconds from end to end, as a thumb moves a stick.
    for (unsigned int axis = 0; axis < device.axes.size(); ++axis)
        device.axes[axis] = sweep(polls, 1.37 + 0.11 * axis);
    // Each button changes every eighth poll, four of them on each poll.
    for (unsigned int k = 0; k < device.buttons.size(); ++k)
        device.buttons[k] = (polls + k) / 8 % 2 == 1;
}

} // namespace

namespace bench {

void startStream()
{
    standin::reset();
    standin::setRecording(false);
    standin::device(0).connected = true;
    standin::setBeforeUpdate(moveOnePoll);
}

} // namespace bench
