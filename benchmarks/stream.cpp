// SPDX-License-Identifier: MIT OR Apache-2.0
#include "stream.h"

#include "sfmlstandin.h"

namespace {

// startStream() leaves this count alone, so a stream started again goes on from the last poll.
long polls = 0;

void moveOnePoll()
{
    // Counted up before use, so the first poll is 1 and puts axis 0 at 1.37 - 100 = -98.63.
    ++polls;
    standin::Device &device = standin::device(0);
    for (unsigned int axis = 0; axis < device.axes.size(); ++axis)
        device.axes[axis] = bench::streamAxis(polls, axis);
    for (unsigned int k = 0; k < device.buttons.size(); ++k)
        device.buttons[k] = bench::streamButton(polls, k);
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
