// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

namespace bench {

// Plugs a controller into slot 0 of the SFML stand-in that moves on every
// poll: each axis sweeps from end to end at its own speed, and the buttons
// go down and up, a few of them on each poll.
void startStream();

} // namespace bench
