// SPDX-License-Identifier: MIT OR Apache-2.0
// Pulling the controller out and putting it back while the window polls.
#include "sfmlstandin.h"
#include "ui/mainwindow.h"
#include "windowprobe.h"

#include <QDial>
#include <QSlider>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTest>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(standin::Device)

namespace {

using probe::axisTable;
using probe::buttonTable;
using probe::child;
using probe::shown;

standin::Device deflected()
{
    standin::Device d;
    d.connected = true;
    d.axes = {100.0f, -100.0f, 49.9f, -50.0f, 25.0f, -12.5f, 100.0f, -100.0f};
    d.buttons.fill(true);
    return d;
}

// Every axis differs from deflected() and the odd buttons are released, so values left over from
// that state show up as a mismatch.
standin::Device elsewhere()
{
    standin::Device d;
    d.connected = true;
    d.axes = {-30.0f, 70.0f, -99.9f, 12.5f, -1.0f, 33.3f, -100.0f, 0.0f};
    for (std::size_t b = 0; b < d.buttons.size(); b += 2)
        d.buttons[b] = true;
    return d;
}

standin::Device atRest()
{
    standin::Device d;
    d.connected = true;
    return d;
}

// Empty when the window shows what SFML reports for the device (all neutral
// while it is unplugged), otherwise the first difference.
QString mismatch(const MainWindow &window, const standin::Device &d)
{
    // An unplugged device reads as 0 on each axis even though d still holds its old positions.
    const auto axis = [&d](int a) {
        return d.connected ? d.axes[static_cast<std::size_t>(a)] : 0.0f;
    };
    const auto differs = [](const char *what, const QVariant &got, const QVariant &want) {
        return QStringLiteral("%1: shows %2, expected %3")
            .arg(QLatin1String(what), got.toString(), want.toString());
    };

    for (const auto &g : probe::gauges) {
        const int value = child<QAbstractSlider>(window, g.name)->value();
        if (value != shown(axis(g.axis), g.maximum))
            return differs(g.name, value, shown(axis(g.axis), g.maximum));
    }

    const auto *axes = axisTable(window);
    for (int a = 0; a < 8; ++a) {
        // The scaling is done in float before widening. An axis at -12.5 gives "-0.125", and one
        // at 100 gives "1".
        const QString want = QString::number(static_cast<double>(axis(a) * 0.01f), 'g', 6);
        if (axes->item(a, 1)->text() != want)
            return differs("axis value", axes->item(a, 1)->text(), want);
    }
    const auto *buttons = buttonTable(window);
    for (int b = 0; b < buttons->rowCount(); ++b) {
        // The connected test comes first, so held buttons on an unplugged device are expected to
        // show "-".
        const bool pressed = d.connected && d.buttons[static_cast<std::size_t>(b)];
        const QString want = pressed ? QStringLiteral("Pressed") : QStringLiteral("-");
        if (buttons->item(b, 1)->text() != want)
            return differs("button state", buttons->item(b, 1)->text(), want);
    }
    return QString();
}

const QString present = QStringLiteral("Orvalis (based on SFML) :: Joystick present");
const QString missing = QStringLiteral("Orvalis (based on SFML) :: Joystick not found");

// Counts the Update calls recorded since the list was last cleared, which tells a test whether the
// window is still polling.
int refreshes()
{
    const auto &calls = standin::calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](standin::Call c) {
        return c.function == standin::Function::Update;
    }));
}

} // namespace

class TestHotplug : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldShowNeutralWhileUnpluggedAndFollowAfterReplug_data();
    void shouldShowNeutralWhileUnpluggedAndFollowAfterReplug();
    void shouldSurviveUnpluggingOnEveryTick();
    void shouldFollowAControllerPluggedInAfterStart();
    void shouldShowEachPlugAndUnplugOnTheTickAfterIt();

private:
    // Shown and polling by its own timer with `device` attached at start.
    void start(const standin::Device &device);

    std::unique_ptr<MainWindow> window;
};

void TestHotplug::init()
{
    standin::reset();
}

void TestHotplug::cleanup()
{
    window.reset();
    standin::reset();
}

void TestHotplug::start(const standin::Device &device)
{
    // The device must be in place before the window is built, because tests check the title as
    // soon as this returns.
    standin::device(0) = device;
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestHotplug::shouldShowNeutralWhileUnpluggedAndFollowAfterReplug_data()
{
    QTest::addColumn<standin::Device>("before");
    QTest::addColumn<standin::Device>("after");

    QTest::newRow("deflected, replugged as it was") << deflected() << deflected();
    QTest::newRow("deflected, replugged moved elsewhere") << deflected() << elsewhere();
    QTest::newRow("at rest, replugged deflected") << atRest() << deflected();
}

void TestHotplug::shouldShowNeutralWhileUnpluggedAndFollowAfterReplug()
{
    QFETCH(standin::Device, before);
    QFETCH(standin::Device, after);

    start(before);
    QCOMPARE(window->windowTitle(), present);
    QTRY_COMPARE(mismatch(*window, before), QString());

    // The hardware keeps its last positions; SFML reports a missing one as neutral.
    standin::device(0).connected = false;
    // The retrying macro runs the event loop while it waits, which lets the window's timer tick.
    QTRY_COMPARE(window->windowTitle(), missing);
    // No retry here: values must turn neutral in the same tick as the title.
    QCOMPARE(mismatch(*window, standin::device(0)), QString());

    // Updates from before the unplugging must not count towards the three expected below.
    standin::clearCalls();
    QTRY_VERIFY2(refreshes() >= 3, "polling stopped while the controller was unplugged");
    QCOMPARE(mismatch(*window, standin::device(0)), QString());

    standin::device(0) = after;
    QTRY_COMPARE(window->windowTitle(), present);
    QCOMPARE(mismatch(*window, after), QString());
}

void TestHotplug::shouldSurviveUnpluggingOnEveryTick()
{
    start(deflected());
    standin::setRecording(false);
    for (int tick = 0; tick < 2000; ++tick) {
        standin::device(0) = tick % 3 == 0 ? atRest() : tick % 3 == 1 ? deflected() : elsewhere();
        // With the state cycling by 3 and the plug by 2, all six combinations come round: tick 1
        // is deflected but unplugged, tick 4 deflected and plugged in.
        standin::device(0).connected = tick % 2 == 0;
        window->readJoystickState();
        QCOMPARE(mismatch(*window, standin::device(0)), QString());
        if (tick % 8 == 0)
            QCoreApplication::processEvents();
    }
    // The last tick, 1999, is odd and leaves the device unplugged, so the window's own timer has
    // to pick up this final replug.
    standin::device(0) = elsewhere();
    QTRY_COMPARE(mismatch(*window, elsewhere()), QString());
}

void TestHotplug::shouldFollowAControllerPluggedInAfterStart()
{
    // Unplugged but still deflected, so a window that ignored the connected flag would show these
    // positions.
    standin::Device unplugged = deflected();
    unplugged.connected = false;
    start(unplugged);
    QCOMPARE(window->windowTitle(), missing);
    QTRY_COMPARE(mismatch(*window, unplugged), QString());

    standin::device(0).connected = true;
    QTRY_COMPARE(window->windowTitle(), present);
    QTRY_COMPARE(mismatch(*window, deflected()), QString());
}

// One tick after SFML can know of a change, the window shows it: no tick of
// a stale title or stale values.
void TestHotplug::shouldShowEachPlugAndUnplugOnTheTickAfterIt()
{
    standin::Device unplugged = deflected();
    unplugged.connected = false;
    standin::device(0) = unplugged;
    // Not shown, so its own timer never ticks in between.
    window = std::make_unique<MainWindow>();
    QCOMPARE(window->windowTitle(), missing);

    standin::Device gone = elsewhere();
    gone.connected = false;
    const struct
    {
        const char *what;
        standin::Device device;
        const QString &title;
    } steps[] = {
        {"plugged in", deflected(), present},
        {"unplugged", gone, missing},
        {"plugged in again", elsewhere(), present},
    };
    for (const auto &step : steps) {
        standin::device(0) = step.device;
        // This call is the single tick each step gets, so the checks after it do not retry.
        window->readJoystickState();
        QVERIFY2(window->windowTitle() == step.title, step.what);
        QVERIFY2(mismatch(*window, step.device).isEmpty(),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(step.what),
                                                         mismatch(*window, step.device))));
    }
}

QTEST_MAIN(TestHotplug)
#include "tst_hotplug.moc"
