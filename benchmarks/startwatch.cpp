// SPDX-License-Identifier: MIT OR Apache-2.0
// Starts a program on the X server in DISPLAY and prints one line: the
// milliseconds from exec to the first top-level window mapped on the screen,
// then, SETTLE seconds after the start, the program's thread count and its
// Pss and private dirty memory in KiB (from /proc/PID/smaps_rollup). Then it
// ends the program. Any program can be watched, Qt or not; its own output is
// dropped.
//
//   orvalis-startwatch [--min-size N] SETTLE PROGRAM [ARGUMENTS...]
//
// --min-size N counts only a window at least N pixels wide and high: a
// program may map a tiny helper window before its own (SFML's hidden one).
#include <X11/Xlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

int threadCount(pid_t pid)
{
    DIR *tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// A field of smaps_rollup, in KiB; -1 when the file or the field is missing.
long rollup(pid_t pid, const std::string &field)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    const std::string prefix = field + ":";
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

void endProgram(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    int minSize = 0;
    if (argc > 2 && std::strcmp(argv[1], "--min-size") == 0) {
        minSize = std::atoi(argv[2]);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--min-size N] SETTLE PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const double settle = std::strtod(argv[1], nullptr);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    // The program must not inherit the watch's connection.
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    // With a window manager the frame is mapped on the root, without one the
    // program's own window: either is the moment the window is on the screen.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The program's own messages would mix with the figures.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }

    double mapped = -1;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (mapped < 0 && millisecondsBetween(start, Clock::now()) < 20000) {
        if (!XPending(display)) {
            poll(&connection, 1, 100);
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                std::fprintf(stderr, "%s ended before it showed a window\n", argv[2]);
                return 1;
            }
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify || event.xmap.override_redirect)
            continue;
        const double at = millisecondsBetween(start, Clock::now());
        XWindowAttributes attributes;
        if (minSize > 0
            && (!XGetWindowAttributes(display, event.xmap.window, &attributes)
                || attributes.width < minSize || attributes.height < minSize))
            continue;
        mapped = at;
    }
    if (mapped < 0) {
        std::fprintf(stderr, "%s showed no window in 20 s\n", argv[2]);
        endProgram(pid);
        return 1;
    }

    std::this_thread::sleep_until(start + std::chrono::duration<double>(settle));
    std::printf("%.1f %d %ld %ld\n", mapped, threadCount(pid), rollup(pid, "Pss"),
                rollup(pid, "Private_Dirty"));
    endProgram(pid);
    XCloseDisplay(display);
    return 0;
}
