// SPDX-License-Identifier: MIT OR Apache-2.0
// The cost of one tick, repaint included, with the controller scripted
// through the SFML stand-in.
#include "benchwindow.h"
#include "sfmlstandin.h"
#include "stream.h"
#include "ui/backdrop.h"
#include "ui/mainwindow.h"
#include "windowprobe.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFont>

#include <cstdio>
#include <memory>

namespace {

MainWindow *window = nullptr;
probe::PaintCounter *paints = nullptr;

// Two states that differ in every axis and every button.
standin::Device poseA()
{
    standin::Device d;
    d.connected = true;
    d.axes = {10.0f, -20.0f, 30.0f, -40.0f, 50.0f, -60.0f, 70.0f, -80.0f};
    d.buttons.fill(true);
    return d;
}

standin::Device poseB()
{
    standin::Device d;
    d.connected = true;
    d.axes = {-15.5f, 25.5f, -35.5f, 45.5f, -55.5f, 65.5f, -75.5f, 85.5f};
    return d;
}

void settle(const standin::Device &pose)
{
    standin::device(0) = pose;
    window->readJoystickState();
    QCoreApplication::processEvents();
}

void reportPaints(benchmark::State &state, long before)
{
    state.counters["paints"] = benchmark::Counter(static_cast<double>(paints->count - before),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_StandinRefresh(benchmark::State &state)
{
    for (auto _ : state)
        sf::Joystick::update();
}
BENCHMARK(BM_StandinRefresh);

void BM_TickStill(benchmark::State &state)
{
    settle(poseA());
    const long before = paints->count;
    for (auto _ : state) {
        window->readJoystickState();
        QCoreApplication::processEvents();
    }
    reportPaints(state, before);
}
BENCHMARK(BM_TickStill);

void BM_TickChanging(benchmark::State &state)
{
    const standin::Device poses[] = {poseA(), poseB()};
    settle(poses[1]);
    const long before = paints->count;
    int n = 0;
    for (auto _ : state) {
        standin::device(0) = poses[n ^= 1];
        window->readJoystickState();
        QCoreApplication::processEvents();
    }
    reportPaints(state, before);
}
BENCHMARK(BM_TickChanging);

// A controller that moves on every poll, as a thumb on a stick does: new
// axis values all the time, where the two poses above come back every other
// tick and so find whatever Qt or the window keep of what they drew.
void BM_TickStreaming(benchmark::State &state)
{
    bench::startStream();
    settle(standin::device(0));
    const long before = paints->count;
    for (auto _ : state) {
        window->readJoystickState();
        QCoreApplication::processEvents();
    }
    reportPaints(state, before);
    standin::setBeforeUpdate(nullptr);
}
BENCHMARK(BM_TickStreaming);

// The two above with every widget painted whole, as Qt paints it: under Qt 6
// the reference for what painting the sliders and dials in bands saves.
void paintedWhole(benchmark::State &state, void (*run)(benchmark::State &))
{
    const bool banded = Backdrop::isBanded();
    Backdrop::setBanded(false);
    run(state);
    Backdrop::setBanded(banded);
}

void BM_TickChangingUnbanded(benchmark::State &state)
{
    paintedWhole(state, BM_TickChanging);
}
BENCHMARK(BM_TickChangingUnbanded);

void BM_TickStreamingUnbanded(benchmark::State &state)
{
    paintedWhole(state, BM_TickStreaming);
}
BENCHMARK(BM_TickStreamingUnbanded);

// The same without the repaint, to tell the two apart.
void BM_TickChangingWithoutRepaint(benchmark::State &state)
{
    const standin::Device poses[] = {poseA(), poseB()};
    settle(poses[1]);
    int n = 0;
    for (auto _ : state) {
        standin::device(0) = poses[n ^= 1];
        window->readJoystickState();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_TickChangingWithoutRepaint);

// Where a repaint's time goes: one widget painted at once, as a changed
// value makes it (a table repaints its viewport).
void BM_RepaintOne(benchmark::State &state, const char *name)
{
    QWidget *widget = window->findChild<QWidget *>(QLatin1String(name));
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        widget = area->viewport();
    if (!widget) {
        state.SkipWithError("no such widget");
        return;
    }
    for (auto _ : state)
        widget->repaint();
}
BENCHMARK_CAPTURE(BM_RepaintOne, sliderHorizontal, "sliderHorizontal");
BENCHMARK_CAPTURE(BM_RepaintOne, sliderVertical, "sliderVertical");
BENCHMARK_CAPTURE(BM_RepaintOne, dialThrottle, "dialThrottle");
BENCHMARK_CAPTURE(BM_RepaintOne, dialRotation, "dialRotation");
BENCHMARK_CAPTURE(BM_RepaintOne, tblAxis, "tblAxis");
BENCHMARK_CAPTURE(BM_RepaintOne, tblButtons, "tblButtons");

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);

    // The window's own timer also ticks, once in 15 ms: beside the ticks
    // the benchmark makes, too rare to count.
    standin::reset();
    standin::setRecording(false);
    paints = new probe::PaintCounter(&app);
    // Qt 5 against Qt 6 (bench.sh qt): one window that both draw alike. The
    // font is the one X11 gives either (offscreen, Qt 5 takes a 12-point
    // one), and the window tall enough that every row of both tables is in
    // view: Qt 5's headers keep a row a line of the font and two margins tall,
    // 21 pixels under X11, Qt 6's 18, so at the window's own size Qt 5 shows
    // 21 of the 24 button rows and Qt 6 all, 3 cells more a changing tick.
    const bool sameWindow = qEnvironmentVariableIsSet("ORVALIS_BENCH_SAME_WINDOW");
    if (sameWindow)
        QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
    window = new MainWindow;
    if (sameWindow)
        window->resize(window->width(), 640);
    if (!bench::showAndPaint(*window, *paints)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    standin::device(0).connected = true;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("peak resident size while ticking: %ld KiB\n", bench::peakResidentKiB());
    delete window;
    delete paints;
    return 0;
}
