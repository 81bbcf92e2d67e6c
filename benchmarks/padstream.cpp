// SPDX-License-Identifier: MIT OR Apache-2.0
// Plays the moving stream of stream.h to virtual controllers
// (tests/virtualpad) through their control FIFOs, one poll's commands every
// 15 ms, the same to each, so that programs that read them side by side see
// one stream. Runs until killed.
//   orvalis-padstream FIFO...
#include "stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long periodNs = 15 * 1000 * 1000;
constexpr unsigned int axisCount = 8;
constexpr unsigned int buttonCount = 32;

// The pad makes its FIFO when the program first looks for a joystick.
int openWhenMade(const char *path)
{
    for (int tries = 0; tries < 600; ++tries) {
        struct stat info;
        if (stat(path, &info) == 0 && S_ISFIFO(info.st_mode))
            return open(path, O_WRONLY | O_CLOEXEC);
        usleep(50 * 1000);
    }
    errno = ETIMEDOUT;
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<int> pads;
    for (int i = 1; i < argc; ++i) {
        const int fd = openWhenMade(argv[i]);
        if (fd < 0) {
            std::fprintf(stderr, "orvalis-padstream: %s: %s\n", argv[i], std::strerror(errno));
            return 1;
        }
        pads.push_back(fd);
    }
    if (pads.empty()) {
        std::fprintf(stderr, "usage: orvalis-padstream FIFO...\n");
        return 2;
    }

    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    std::string commands;
    char line[64];
    for (long poll = 1;; ++poll) {
        commands.clear();
        // The js driver's range for SFML's -100..100.
        for (unsigned int a = 0; a < axisCount; ++a) {
            std::snprintf(line, sizeof line, "axis %u %ld\n", a,
                          std::lround(bench::streamAxis(poll, a) * 32767.0 / 100.0));
            commands += line;
        }
        for (unsigned int b = 0; b < buttonCount; ++b) {
            const bool down = bench::streamButton(poll, b);
            if (poll == 1 || down != bench::streamButton(poll - 1, b)) {
                std::snprintf(line, sizeof line, "%s %u\n", down ? "press" : "release", b);
                commands += line;
            }
        }
        // One write, so that a poll's commands land between two reads.
        for (int fd : pads) {
            if (write(fd, commands.data(), commands.size())
                != static_cast<ssize_t>(commands.size())) {
                std::fprintf(stderr, "orvalis-padstream: %s\n", std::strerror(errno));
                return 1;
            }
        }
        next.tv_nsec += periodNs;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
