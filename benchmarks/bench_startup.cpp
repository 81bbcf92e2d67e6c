// SPDX-License-Identifier: MIT OR Apache-2.0
// Starts like the program does, on the offscreen platform with the real SFML,
// and prints how long each step took until the window was first painted,
// then the peak resident size after half a second of running.
//
//   orvalis-bench-startup [--launched-at SECONDS.MICROSECONDS]
//
// With --launched-at (the wall clock just before the process was started,
// e.g. bash's $EPOCHREALTIME) it also prints the time from launch to main.
#include "benchwindow.h"
#include "ui/mainwindow.h"
#include "windowprobe.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double wallSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char **argv)
{
    const double mainEntered = wallSeconds();
    const auto start = std::chrono::steady_clock::now();
    double launchedAt = 0.0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--launched-at") == 0)
            launchedAt = std::strtod(argv[i + 1], nullptr);
    }

    bench::useOffscreenUnlessSet();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const double applicationReady = millisecondsSince(start);

    probe::PaintCounter paints(&app);
    MainWindow window;
    const double windowConstructed = millisecondsSince(start);
    if (!bench::showAndPaint(window, paints)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    const double windowShown = millisecondsSince(start);

    if (launchedAt > 0.0)
        std::printf("launch_to_main_ms %.2f\n", (mainEntered - launchedAt) * 1000.0);
    std::printf("main_to_application_ms %.2f\n", applicationReady);
    std::printf("main_to_window_constructed_ms %.2f\n", windowConstructed);
    std::printf("main_to_window_shown_ms %.2f\n", windowShown);
    if (launchedAt > 0.0)
        std::printf("launch_to_window_shown_ms %.2f\n",
                    (mainEntered - launchedAt) * 1000.0 + windowShown);

    QTimer::singleShot(500, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("peak_resident_kib %ld\n", bench::peakResidentKiB());
    return 0;
}
