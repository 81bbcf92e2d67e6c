// SPDX-License-Identifier: MIT OR Apache-2.0
// About an hour of polling with a controller whose every axis and button
// changes on every tick: the window must neither grow nor drift.
#include "sfmlstandin.h"
#include "ui/mainwindow.h"
#include "windowprobe.h"

#include <QDial>
#include <QSlider>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTest>

#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define ORVALIS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang is asked in a nested block, because a preprocessor without __has_feature could not parse
// the call in a combined condition.
#define ORVALIS_ASAN 1
#endif
#endif

namespace {

using probe::allItems;
using probe::axisTable;
using probe::buttonTable;
using probe::child;
using probe::shown;

constexpr int tickCount = 250000; // 15 ms each: a little over an hour
// Resident size is taken from here on, once what the window keeps of what
// it drew has filled (every pose of the dials, drawn every 128th tick at
// values that come in no order, has come by some 500 repaints, about tick
// 60 000): from then on nothing may grow.
constexpr int settledTick = 100000;
// Repainting on every tick would make the run take many minutes; every 128th
// tick still repaints the window some two thousand times with fresh texts.
constexpr int paintEvery = 128;
constexpr int tagRole = Qt::UserRole + 1;

// Every axis moves and every button flips from one tick to the next.
float axisAt(int tick, int axis)
{
    // The remainder 0 to 2000 becomes -100.0 to 100.0 in steps of 0.1. Tick 1, axis 1: 37 + 211 =
    // 248, less 1000 is -752, so -75.2. At the last tick the product is about 9.2 million, well
    // inside an int.
    return static_cast<float>((tick * 37 + axis * 211) % 2001 - 1000) / 10.0f;
}

bool buttonAt(int tick, int button)
{
    return (tick + button) % 2 == 0;
}

void script(int tick)
{
    standin::Device &d = standin::device(0);
    for (int a = 0; a < static_cast<int>(d.axes.size()); ++a)
        d.axes[static_cast<std::size_t>(a)] = axisAt(tick, a);
    for (int b = 0; b < static_cast<int>(d.buttons.size()); ++b)
        d.buttons[static_cast<std::size_t>(b)] = buttonAt(tick, b);
}

// The second number in statm counts resident pages, hence the multiplication by the page size. A
// failed open or parse gives -1, which the caller's check for a positive size rejects.
long residentBytes()
{
    long pages = 0;
    long resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

// The whole run happens in initTestCase(); the tests afterwards only inspect what it left behind
// and don't tick the window themselves.
class TestLongRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void shouldKeepEveryItemFromConstruction();
    void shouldKeepResidentSizeFlat();
    void shouldShowTheLastStateExactly();

private:
    MainWindow *window = nullptr;
    QTableWidget *axes = nullptr;
    QTableWidget *buttons = nullptr;
    // Axis items first, then button items. An item's position in this list is also the tag stored
    // on it.
    QList<QTableWidgetItem *> itemsAtStart;
    long residentSettled = 0;
    long residentEnd = 0;
};

void TestLongRun::initTestCase()
{
    standin::reset();
    standin::setRecording(false);
    standin::device(0).connected = true;

    window = new MainWindow;
    axes = axisTable(*window);
    buttons = buttonTable(*window);
    QVERIFY(axes && buttons);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // A tag survives on the item itself: a replacement item, even one that
    // reuses a freed item's address, would come without it.
    itemsAtStart = allItems(axes) + allItems(buttons);
    for (int i = 0; i < itemsAtStart.size(); ++i) {
        QVERIFY(itemsAtStart[i]);
        itemsAtStart[i]->setData(tagRole, i);
    }

    for (int tick = 0; tick < tickCount; ++tick) {
        script(tick);
        // Called directly, so the hour passes without waiting for the timer. Should the window's
        // timer fire during processEvents(), it reads the same scripted state again and changes
        // nothing.
        window->readJoystickState();
        if (tick % paintEvery == 0)
            QCoreApplication::processEvents();
        if (tick == settledTick)
            residentSettled = residentBytes();
    }
    // The last painted tick is 249984, so this handles what the 15 ticks after it left pending.
    QCoreApplication::processEvents();
    residentEnd = residentBytes();
}

void TestLongRun::cleanupTestCase()
{
    // The table and item pointers kept in the other members dangle from here on.
    delete window;
    window = nullptr;
    standin::reset();
}

void TestLongRun::shouldKeepEveryItemFromConstruction()
{
    QCOMPARE(axes->rowCount(), 10);
    QCOMPARE(buttons->rowCount(), 24);
    const QList<QTableWidgetItem *> itemsNow = allItems(axes) + allItems(buttons);
    // Compares addresses and order; the tags then rule out a new item at an old address.
    QCOMPARE(itemsNow, itemsAtStart);
    for (int i = 0; i < itemsNow.size(); ++i)
        QCOMPARE(itemsNow[i]->data(tagRole), QVariant(i));
}

void TestLongRun::shouldKeepResidentSizeFlat()
{
#ifdef ORVALIS_ASAN
    QSKIP("AddressSanitizer holds freed blocks in quarantine, so resident size says nothing here");
#endif
    QVERIFY(residentSettled > 0);
    QVERIFY(residentEnd > 0);
    const long growth = residentEnd - residentSettled;
    qInfo("resident size: %ld KiB at tick %d, %ld KiB at the end", residentSettled / 1024,
          settledTick, residentEnd / 1024);
    QVERIFY2(growth < 1024 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(growth / 1024)));
}

void TestLongRun::shouldShowTheLastStateExactly()
{
    // Tick 249999 puts axis 0 at 34.1, shown as 0.341, and leaves the odd-numbered buttons
    // pressed.
    const int last = tickCount - 1;
    QCOMPARE(child<QSlider>(*window, "sliderHorizontal")->value(),
             shown(axisAt(last, sf::Joystick::X), 99));
    QCOMPARE(child<QSlider>(*window, "sliderVertical")->value(),
             shown(axisAt(last, sf::Joystick::Y), 99));
    QCOMPARE(child<QDial>(*window, "dialThrottle")->value(),
             shown(axisAt(last, sf::Joystick::Z), 100));
    QCOMPARE(child<QDial>(*window, "dialRotation")->value(),
             shown(axisAt(last, sf::Joystick::R), 100));

    for (int a = 0; a < 8; ++a) {
        QCOMPARE(axes->item(a, 0)->text(), QString::number(a));
        // Multiplied in float and only then widened; six significant digits hide the float's
        // rounding.
        const double position = static_cast<double>(axisAt(last, a) * 0.01f);
        QCOMPARE(axes->item(a, 1)->text(), QString::number(position, 'g', 6));
    }
    // The last two rows have items but no axis, so their texts must still be empty.
    for (int a = 8; a < axes->rowCount(); ++a) {
        QVERIFY(axes->item(a, 0)->text().isEmpty());
        QVERIFY(axes->item(a, 1)->text().isEmpty());
    }
    for (int b = 0; b < buttons->rowCount(); ++b) {
        QCOMPARE(buttons->item(b, 0)->text(), QString::number(b));
        QCOMPARE(buttons->item(b, 1)->text(),
                 buttonAt(last, b) ? QStringLiteral("Pressed") : QStringLiteral("-"));
    }
}

QTEST_MAIN(TestLongRun)
#include "tst_longrun.moc"
