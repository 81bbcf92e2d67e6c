// SPDX-License-Identifier: MIT OR Apache-2.0
// SFML's own refresh with no controller attached, and a still tick of the
// window on top of it: the difference is the program's share.
#include "benchwindow.h"
#include "floorpoll.h"
#include "ui/mainwindow.h"
#include "windowprobe.h"

#include <SFML/Window/Joystick.hpp>
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

namespace {

MainWindow *window = nullptr;
probe::PaintCounter *paints = nullptr;

void BM_SfmlRefresh(benchmark::State &state)
{
    for (auto _ : state)
        sf::Joystick::update();
}
BENCHMARK(BM_SfmlRefresh);

// A tick with no controller attached, as the window's timer makes it. The
// timer also runs meanwhile, one tick in 15 ms: too rare to count.
void BM_TickStillWithSfml(benchmark::State &state)
{
    window->readJoystickState();
    QCoreApplication::processEvents();
    const long before = paints->count;
    for (auto _ : state) {
        window->readJoystickState();
        QCoreApplication::processEvents();
    }
    state.counters["paints"] = benchmark::Counter(static_cast<double>(paints->count - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TickStillWithSfml);

// The floor's poll and a still tick, each on caches emptied before it: what
// the side-by-side comparison of whole processes measures, with much less
// noise. The event-loop pass is the same in both.
template <typename Tick>
void runCold(benchmark::State &state, Tick tick)
{
    tick();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        bench::evictCaches();
        state.ResumeTiming();
        tick();
        QCoreApplication::processEvents();
    }
}

void BM_FloorCold(benchmark::State &state)
{
    runCold(state, bench::floorPoll);
}
BENCHMARK(BM_FloorCold)->Iterations(400);

void BM_TickStillCold(benchmark::State &state)
{
    runCold(state, [] { window->readJoystickState(); });
}
BENCHMARK(BM_TickStillCold)->Iterations(400);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);

    paints = new probe::PaintCounter(&app);
    window = new MainWindow;
    if (!bench::showAndPaint(*window, *paints)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete window;
    delete paints;
    return 0;
}
