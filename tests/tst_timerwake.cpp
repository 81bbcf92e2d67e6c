// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/timerwake.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

namespace {

constexpr int intervalMs = 15;

// How often this thread went to sleep of its own accord: an event loop
// sleeps once each time it waits.
long sleeps()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

// Holds the thread without sleeping, as a long tick would.
void spin(int ms)
{
    QElapsedTimer held;
    held.start();
    while (!held.hasExpired(ms)) {
    }
}

enum Upset { None, MissedPeriod, UnfollowedStart };

} // namespace

class TestTimerWake : public QObject
{
    Q_OBJECT

private slots:
    void shouldWakeTheLoopOnceAPeriodWhenTheTimerIsDue_data();
    void shouldWakeTheLoopOnceAPeriodWhenTheTimerIsDue();
    void shouldLeaveTheLoopAsleepOnceTheTimerStops();
};

void TestTimerWake::shouldWakeTheLoopOnceAPeriodWhenTheTimerIsDue_data()
{
    QTest::addColumn<int>("upset");
    QTest::newRow("steady") << int(None);
    QTest::newRow("after a period the loop missed") << int(MissedPeriod);
    QTest::newRow("after a start it was not told of") << int(UnfollowedStart);
}

// A wake before the timer is due costs the loop a second wait each period; a
// wake after it leaves Qt to wake the loop itself, up to a millisecond late.
// Either shows up below, whatever the machine's load: in the sleeps, or in
// the ticks Qt had to wake for.
void TestTimerWake::shouldWakeTheLoopOnceAPeriodWhenTheTimerIsDue()
{
    QFETCH(int, upset);
    constexpr int settle = 10;
    constexpr int measured = 20;
    QTimer timer;
    timer.setInterval(intervalMs);
    TimerWake wake;
    QEventLoop loop;
    int ticks = 0;
    int firstMeasured = 0;
    qint64 lastDue = 0;
    int offSchedule = 0;
    long sleepsBefore = 0;
    int lateBefore = 0;
    int earlyBefore = 0;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        const qint64 now = monotonicNs();
        ++ticks;
        if (ticks == 3 && upset == MissedPeriod)
            spin(2 * intervalMs + intervalMs / 2);
        if (ticks == 3 && upset == UnfollowedStart) {
            spin(intervalMs / 3);
            timer.start();
        }
        // A missed period is measured from the tick it delays: the schedule
        // must follow Qt's new one at once.
        if (ticks == (upset == MissedPeriod ? 3 : 3 + settle)) {
            firstMeasured = ticks + 1;
            sleepsBefore = sleeps();
            lateBefore = wake.lateWakes();
            earlyBefore = wake.earlyWakes();
        }
        // Each tick sets the next due time a period on, to the nanosecond,
        // unless it came a whole period late: then Qt starts its schedule
        // again from the tick, as a busy machine may make it do at any time.
        const qint64 period = qint64(intervalMs) * 1000 * 1000;
        if (firstMeasured && ticks > firstMeasured && now <= lastDue + period
            && wake.due() - lastDue != period)
            ++offSchedule;
        lastDue = wake.due();
        if (firstMeasured && ticks == firstMeasured + measured - 1)
            loop.quit();
    });
    QTimer::singleShot(10 * 1000, &loop, [&] { loop.exit(1); });
    timer.start();
    wake.follow(&timer);
    QCOMPARE(loop.exec(), 0);

    const long slept = sleeps() - sleepsBefore;
    const int late = wake.lateWakes() - lateBefore;
    const int early = wake.earlyWakes() - earlyBefore;
    QVERIFY2(slept >= measured - 2 && slept <= measured + 2,
             qPrintable(QStringLiteral("%1 sleeps in %2 periods").arg(slept).arg(measured)));
    // A start it was not told of is found by an early wake, and then Qt's
    // time in whole milliseconds, which the late wakes draw in; the others
    // must be on time.
    if (upset != UnfollowedStart) {
        QVERIFY2(early == 0, qPrintable(QStringLiteral("%1 early wakes").arg(early)));
        QVERIFY2(late <= 1, qPrintable(QStringLiteral("%1 late wakes").arg(late)));
        QVERIFY2(offSchedule <= late,
                 qPrintable(QStringLiteral("%1 ticks off the timer's schedule").arg(offSchedule)));
    }
}

void TestTimerWake::shouldLeaveTheLoopAsleepOnceTheTimerStops()
{
    QTimer timer;
    timer.setInterval(intervalMs);
    TimerWake wake;
    QEventLoop loop;
    connect(&timer, &QTimer::timeout, &loop, [&] { timer.stop(); });
    timer.start();
    wake.follow(&timer);
    QTimer::singleShot(2 * intervalMs, &loop, [&] { loop.quit(); });
    loop.exec();
    QVERIFY(!timer.isActive());

    const long before = sleeps();
    QTimer::singleShot(10 * intervalMs, &loop, [&] { loop.quit(); });
    loop.exec();
    // The single shot's own wait, and at most the one wake already set.
    QVERIFY2(sleeps() - before <= 2,
             qPrintable(QStringLiteral("%1 sleeps in 10 periods").arg(sleeps() - before)));
}

QTEST_GUILESS_MAIN(TestTimerWake)
#include "tst_timerwake.moc"
