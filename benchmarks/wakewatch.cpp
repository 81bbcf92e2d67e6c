// SPDX-License-Identifier: MIT OR Apache-2.0
// When a process's main thread wakes, from outside and without a controller:
// reads the thread's count of times it ran (the third number of
// /proc/PID/task/PID/schedstat) every 100 µs for SECONDS and prints the time
// of each increase, in milliseconds since the first, one a line. A program
// that only polls on a timer, still and unattended, wakes once a period, so
// the differences are its poll period, whatever runs it: a Linux build or a
// Windows one under Wine. The sampling costs one CPU while it lasts and
// places each wake-up to within about 0.1 ms.
//
//   orvalis-wakewatch PID SECONDS
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The times the thread ran so far, or -1 once it is gone.
long long runs(int file)
{
    char text[128];
    const ssize_t length = pread(file, text, sizeof text - 1, 0);
    if (length <= 0)
        return -1;
    text[length] = '\0';
    // "run time, wait time, times run"
    const char *third = text;
    for (int field = 0; field < 2 && third; ++field) {
        third = std::strchr(third, ' ');
        if (third)
            ++third;
    }
    return third ? std::atoll(third) : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvalis-wakewatch PID SECONDS\n");
        return 2;
    }
    const std::string path = std::string("/proc/") + argv[1] + "/task/" + argv[1] + "/schedstat";
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        std::perror(path.c_str());
        return 1;
    }
    const double start = now();
    const double end = start + std::atof(argv[2]) * 1000;
    long long last = runs(file);
    const timespec step{0, 100 * 1000};
    while (last >= 0) {
        nanosleep(&step, nullptr);
        const double at = now();
        if (at >= end)
            break;
        const long long count = runs(file);
        if (count > last)
            std::printf("%.3f\n", at - start);
        last = count;
    }
    close(file);
    return 0;
}
