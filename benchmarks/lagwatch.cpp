// SPDX-License-Identifier: MIT OR Apache-2.0
// The delay from a controller's move to the window's pixels, from outside:
// writes a move of axis 0 into a virtual controller (tests/virtualpad) through
// its control FIFO, takes the time, and waits for the X server to report the
// first damage to the window or any window inside it (XDamage: the server
// says when something drew there, no screenshots). Prints a line a move:
// the delay in milliseconds and the time of the move on CLOCK_MONOTONIC, in
// seconds. The moves are 45 ms apart plus a part of a 15 ms period, those
// parts spread evenly over the period in an order from a fixed seed: so they
// fall at every phase of a 15 ms poller's timer alike. At random phases the
// median of 200 moves would still stray by half a millisecond either way.
//
//   orvalis-lagwatch SAMPLES FIFO WINDOW
//
// WINDOW is the program's top-level window, as wmctrl -l lists it. A sample
// with no damage within a second counts as 1000 ms.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A window and everything inside it: toolkits that draw into child windows
// (GTK 2 does) damage those, not the top-level one. An input-only window
// has no pixels, and the server refuses to watch one.
void watch(Display *display, Window window, std::vector<Damage> &damages)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.c_class == InputOnly)
        return;
    damages.push_back(XDamageCreate(display, window, XDamageReportNonEmpty));
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            watch(display, children[i], damages);
        if (children)
            XFree(children);
    }
}

// Takes every event waiting; says whether one was a damage report, and
// clears the damage it reports, so that the next drawing reports again.
bool drain(Display *display, int damageEvent)
{
    bool damaged = false;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damageEvent + XDamageNotify) {
            XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent *>(&event)->damage, None,
                            None);
            damaged = true;
        }
    }
    XFlush(display);
    return damaged;
}

// Waits up to SECONDS for a damage report; gives its time, or -1.
double nextDamage(Display *display, int damageEvent, double seconds)
{
    const double deadline = now() + seconds;
    for (;;) {
        if (drain(display, damageEvent))
            return now();
        const double left = deadline - now();
        if (left <= 0)
            return -1;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left * 1000) + 1);
    }
}

void pause(double seconds)
{
    timespec t{static_cast<time_t>(seconds),
               static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
    nanosleep(&t, nullptr);
}

void sleepUntil(double time)
{
    timespec t{static_cast<time_t>(time),
               static_cast<long>((time - static_cast<time_t>(time)) * 1e9)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: orvalis-lagwatch SAMPLES FIFO WINDOW\n");
        return 2;
    }
    const int samples = std::atoi(argv[1]);
    const Window window = std::strtoul(argv[3], nullptr, 0);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "orvalis-lagwatch: no X display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "orvalis-lagwatch: the X server has no DAMAGE extension\n");
        return 1;
    }
    std::vector<Damage> damages;
    watch(display, window, damages);
    const int fifo = open(argv[2], O_WRONLY | O_CLOEXEC);
    if (fifo < 0) {
        std::fprintf(stderr, "orvalis-lagwatch: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }

    // 45 to 60 ms apart: more than a period and a delay, so that each move
    // is seen alone.
    std::vector<double> phases(static_cast<size_t>(samples));
    for (int sample = 0; sample < samples; ++sample)
        phases[static_cast<size_t>(sample)] = 0.015 * sample / samples;
    std::mt19937 random(15);
    std::shuffle(phases.begin(), phases.end(), random);
    auto move = [&](int sample) {
        // From end to end, a little further each time, so the texts differ.
        const long value = (sample % 2 ? 1 : -1) * (20000 + (sample % 17) * 500L);
        const std::string command = "axis 0 " + std::to_string(value) + "\n";
        return write(fifo, command.data(), command.size()) == static_cast<ssize_t>(command.size());
    };
    // One move first, so that the window has drawn both ends once.
    for (int warm = -2; warm < 0; ++warm) {
        move(warm);
        nextDamage(display, damageEvent, 1.0);
        pause(0.1);
    }
    const double start = now();
    for (int sample = 0; sample < samples; ++sample) {
        sleepUntil(start + 0.045 * (sample + 1) + phases[static_cast<size_t>(sample)]);
        drain(display, damageEvent);
        const double moved = now();
        if (!move(sample)) {
            std::fprintf(stderr, "orvalis-lagwatch: %s: %s\n", argv[2], std::strerror(errno));
            return 1;
        }
        const double drawn = nextDamage(display, damageEvent, 1.0);
        std::printf("%.3f %.6f\n", drawn < 0 ? 1000.0 : (drawn - moved) * 1000, moved);
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
