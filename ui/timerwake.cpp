// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/timerwake.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QTimerEvent>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr qint64 nsPerMs = 1000 * 1000;
constexpr qint64 nsPerSecond = 1000 * nsPerMs;

// Qt's timers run on the same clock.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * nsPerSecond + now.tv_nsec;
}

} // namespace
#endif

TimerWake::TimerWake(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_LINUX
    fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // Without one the timer keeps Qt's own wake-ups, as it would anyway.
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, SIGNAL(activated(int)), this, SLOT(woken()));
#endif
}

TimerWake::~TimerWake()
{
#ifdef Q_OS_LINUX
    delete notifier;
    if (fd >= 0)
        close(fd);
#endif
}

void TimerWake::follow(QTimer *followed)
{
#ifdef Q_OS_LINUX
    if (fd < 0 || !followed->isActive())
        return;
    if (timer != followed) {
        if (timer)
            timer->removeEventFilter(this);
        timer = followed;
        timer->installEventFilter(this);
    }
    // Read after start() read it: the wake comes at or just after the
    // timer's due time, never before, or the loop would sleep again.
    dueNs = monotonicNs() + timer->interval() * nsPerMs;
    takeExpiry();
    expired = false;
    arm();
#else
    Q_UNUSED(followed);
#endif
}

bool TimerWake::eventFilter(QObject *watched, QEvent *event)
{
#ifdef Q_OS_LINUX
    if (watched == timer && event->type() == QEvent::Timer
        && static_cast<QTimerEvent *>(event)->timerId() == timer->timerId()) {
        const qint64 now = monotonicNs();
        const qint64 interval = timer->interval() * nsPerMs;
        if (!expired && !takeExpiry()) {
            // Qt woke the loop before this schedule's time: the timer was
            // due sooner, now at the latest.
            ++late;
            if (dueNs > now)
                dueNs = now;
        }
        expired = false;
        // Qt's own rule: a period after the time that fired, or a period
        // from now when the loop has missed that one already.
        dueNs += interval;
        if (dueNs < now)
            dueNs = now + interval;
        arm();
    }
#else
    Q_UNUSED(watched);
    Q_UNUSED(event);
#endif
    return false;
}

void TimerWake::woken()
{
#ifdef Q_OS_LINUX
    if (!takeExpiry() || !timer || !timer->isActive())
        return;
    const int waiting = timer->remainingTime();
    if (waiting > 0) {
        // The timer was started anew, or Qt keeps another schedule: wait
        // for its due time as Qt tells it, in whole milliseconds, and the
        // late wakes that may follow draw the schedule in.
        ++early;
        dueNs = monotonicNs() + waiting * nsPerMs;
        arm();
        return;
    }
    expired = true;
#endif
}

bool TimerWake::takeExpiry()
{
#ifdef Q_OS_LINUX
    std::uint64_t expirations = 0;
    return read(fd, &expirations, sizeof expirations) == sizeof expirations;
#else
    return false;
#endif
}

void TimerWake::arm()
{
#ifdef Q_OS_LINUX
    itimerspec at{};
    at.it_value.tv_sec = time_t(dueNs / nsPerSecond);
    at.it_value.tv_nsec = long(dueNs % nsPerSecond);
    timerfd_settime(fd, TFD_TIMER_ABSTIME, &at, nullptr);
#endif
}
