// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <QObject>

class QSocketNotifier;
class QTimer;

// Qt's event loop on Linux sleeps in whole milliseconds, rounded up, so a
// 15 ms timer fires up to a millisecond late, by a different amount each
// period: that much more delay between a move and the window. TimerWake
// wakes the loop when the timer is due, from a timerfd kept on the timer's
// own schedule; the timer still does all the work. Elsewhere it does nothing.
class TimerWake : public QObject
{
    Q_OBJECT

public:
    explicit TimerWake(QObject *parent = nullptr);
    ~TimerWake() override;

    // Call right after timer->start(): its schedule begins there.
    void follow(QTimer *timer);

    // When the followed timer is next due and the loop will be woken, on the
    // monotonic clock in nanoseconds; 0 before follow() and off Linux.
    qint64 due() const { return dueNs; }

    // Ticks the loop was woken for by Qt instead, as this schedule was later
    // than the timer's; and wakes that came before the timer was due. Both
    // bring the schedule back to the timer's.
    int lateWakes() const { return late; }
    int earlyWakes() const { return early; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void woken();

private:
    QTimer *timer = nullptr;
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    qint64 dueNs = 0;
    // The timerfd's expiry, taken by woken() before the timer's tick.
    bool expired = false;
    int late = 0;
    int early = 0;

    bool takeExpiry();
    void arm();
};
