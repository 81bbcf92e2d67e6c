// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <cmath>

namespace bench {

// The moving stream, poll by poll (the first poll is 1): each axis sweeps
// there and back between -100 and 100 SFML units at its own speed, about two
// seconds from end to end, as a thumb moves a stick; speeds that are not
// round, so the axis texts rarely repeat.
inline float streamAxis(long poll, unsigned int axis)
{
    const double speed = 1.37 + 0.11 * axis;
    const double phase = std::fmod(static_cast<double>(poll) * speed, 400.0);
    return static_cast<float>(phase < 200.0 ? phase - 100.0 : 300.0 - phase);
}

// Each button changes every eighth poll, four of the 32 on each poll.
inline bool streamButton(long poll, unsigned int button)
{
    return (poll + button) / 8 % 2 == 1;
}

// Plugs a controller into slot 0 of the SFML stand-in that moves on every
// poll along the stream above.
void startStream();

} // namespace bench
