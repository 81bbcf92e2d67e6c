// SPDX-License-Identifier: MIT OR Apache-2.0
#include "input/xinput.h"
#include "sfmlstandin.h"

#include <QStringList>
#include <QTest>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

static_assert(!std::is_copy_constructible<XInput>::value, "a reader owns its slot");
static_assert(!std::is_copy_assignable<XInput>::value, "a reader owns its slot");
static_assert(std::has_virtual_destructor<XInput>::value, "destruction must close");
static_assert(std::is_same<decltype(XInput::buttons), std::array<bool, 32>>::value, "");
// bitsOf() takes a float, so a double field would be narrowed on the way in and could still
// compare equal; the type has to be held here.
static_assert(std::is_same<decltype(XInput::axisX), float>::value, "");
static_assert(std::is_same<decltype(XInput::slot), std::uint32_t>::value, "");

namespace {

// Turns a logged call into text, so that a whole sequence can be compared as a list. Joystick 6
// with argument 3 in an axis read gives "getAxisPosition(6, 3)".
QString describe(standin::Call call)
{
    switch (call.function) {
    case standin::Function::Update:
        return QStringLiteral("update");
    case standin::Function::IsConnected:
        return QStringLiteral("isConnected(%1)").arg(call.joystick);
    case standin::Function::GetAxisPosition:
        return QStringLiteral("getAxisPosition(%1, %2)").arg(call.joystick).arg(call.argument);
    case standin::Function::IsButtonPressed:
        return QStringLiteral("isButtonPressed(%1, %2)").arg(call.joystick).arg(call.argument);
    }
    return QStringLiteral("?");
}

// Lists what was logged since the last reset or clearCalls(), oldest first. As strings, a mismatch
// in QCOMPARE prints the calls that differ.
QStringList loggedCalls()
{
    QStringList out;
    for (const standin::Call &call : standin::calls())
        out << describe(call);
    return out;
}

// Exact comparison: QCOMPARE on floats is fuzzy, and the point here is the bits.
quint32 bitsOf(float value)
{
    quint32 bits;
    // Copying the bytes is the defined way to see a float's bits; reading it through a cast
    // pointer would break the aliasing rules. On bits, 0.0f and -0.0f count as different.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The arguments are evaluated more than once, for the check and for the message, so a call whose
// log entries are counted must be made before and its result passed in. Nine significant digits
// are enough to tell any two floats apart in the message.
#define COMPARE_EXACT(actual, expected)                                                            \
    QVERIFY2(bitsOf(actual) == bitsOf(expected),                                                   \
             qPrintable(QStringLiteral("%1 is %2, expected %3")                                    \
                            .arg(QLatin1String(#actual))                                           \
                            .arg(double(actual), 0, 'g', 9)                                        \
                            .arg(double(expected), 0, 'g', 9)))

// The single-precision value nearest to reported * 0.01f: the product of two
// floats is exact in double, so one rounding to float gives the nearest one.
float nearestProduct(float reported)
{
    return static_cast<float>(static_cast<double>(reported) * static_cast<double>(0.01f));
}

// A controller on the slot with a distinct, inexact position on every axis.
void plugDistinctController(unsigned int slot)
{
    standin::Device &d = standin::device(slot);
    d.connected = true;
    // Axis 0 gets 10.3, axis 1 gets 20.3 and so on to 80.3 on axis 7, so a reader that mixes up
    // two axes cannot get a matching value.
    for (unsigned int a = 0; a < sf::Joystick::AxisCount; ++a)
        d.axes[a] = 10.0f * static_cast<float>(a + 1) + 0.3f;
    // Presses 0, 3, 6 and so on to 30, and also 31, so that the first and the last flag are both
    // set. Button 1 stays released, which other tests use to tell states apart.
    for (unsigned int b = 0; b < sf::Joystick::ButtonCount; ++b)
        d.buttons[b] = (b % 3 == 0) || b == 31;
}

// Works from what the slot holds when this is called, not from what the reader last polled, so it
// must be called before the controller is changed again.
float positionOf(unsigned int slot, sf::Joystick::Axis axis)
{
    return nearestProduct(standin::device(slot).axes[axis]);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a test with a twin ending in _data
// once for each row of that twin.
class TestXInput : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void shouldStartClosedAndNeutral();
    void shouldNotTouchSfmlOrFieldsWhenUpdatedUnopened();
    void shouldReportWhetherAControllerIsAttachedOnOpen_data();
    void shouldReportWhetherAControllerIsAttachedOnOpen();
    void shouldUseTheSlotOfTheLatestOpen();
    void shouldKeepPollingWhileTheControllerIsMissing();
    void shouldCloseAndKeepTheLastState();
    void shouldScaleReportedPositionsInSinglePrecision_data();
    void shouldScaleReportedPositionsInSinglePrecision();
    void shouldTakeEachNamedPositionFromItsOwnAxis();
    void shouldPollOnceInAFixedOrderForItsSlot();
    void shouldRefreshEveryFlagOnEachUpdate();
    void shouldReadAxesLiveByIndex_data();
    void shouldReadAxesLiveByIndex();
    void shouldAnswerButtonFlagsByIndex_data();
    void shouldAnswerButtonFlagsByIndex();
    void shouldDeclareStateFieldsInOrder();
};

// Qt Test calls a slot of this name before each test and each data row. Without it, controllers
// plugged in by one test would still be there for the next, and the log would not start empty.
void TestXInput::init()
{
    standin::reset();
}

void TestXInput::shouldStartClosedAndNeutral()
{
    const XInput reader;
    QVERIFY(!reader.opened);
    QCOMPARE(reader.slot, 0u);
    COMPARE_EXACT(reader.axisX, 0.0f);
    COMPARE_EXACT(reader.axisY, 0.0f);
    COMPARE_EXACT(reader.axisR, 0.0f);
    COMPARE_EXACT(reader.axisZ, 0.0f);
    for (bool pressed : reader.buttons)
        QVERIFY(!pressed);
    QCOMPARE(reader.axisCount(), 8);
    // Neither building a reader nor asking for its axis count may reach SFML.
    QVERIFY(standin::calls().empty());
}

void TestXInput::shouldNotTouchSfmlOrFieldsWhenUpdatedUnopened()
{
    // Gives update() something to pick up by mistake: polling slot 0 would turn axisX from 0.25
    // into about 0.103.
    plugDistinctController(0);
    XInput reader;
    // Marked values, so any write would show.
    reader.axisX = 0.25f;
    reader.axisY = -0.5f;
    reader.axisR = 0.75f;
    reader.axisZ = -1.0f;
    reader.buttons[1] = true;
    // A slot other than the default, so that an update which reset it to 0 would show.
    reader.slot = 4;

    QVERIFY(!reader.update());

    QVERIFY(standin::calls().empty());
    QVERIFY(!reader.opened);
    QCOMPARE(reader.slot, 4u);
    COMPARE_EXACT(reader.axisX, 0.25f);
    COMPARE_EXACT(reader.axisY, -0.5f);
    COMPARE_EXACT(reader.axisR, 0.75f);
    COMPARE_EXACT(reader.axisZ, -1.0f);
    // The controller has button 1 released and button 0 pressed, the reverse of the marked flags,
    // so copying either one would fail here.
    QVERIFY(reader.buttons[1]);
    QVERIFY(!reader.buttons[0]);
}

void TestXInput::shouldReportWhetherAControllerIsAttachedOnOpen_data()
{
    QTest::addColumn<unsigned int>("slot");
    QTest::addColumn<bool>("attached");

    QTest::newRow("controller on slot 0") << 0u << true;
    QTest::newRow("nothing on slot 0") << 0u << false;
    // Slot 5 is there because a reader that ignored its argument and asked about slot 0 would pass
    // the first two rows.
    QTest::newRow("controller on slot 5") << 5u << true;
    QTest::newRow("nothing on slot 5") << 5u << false;
}

void TestXInput::shouldReportWhetherAControllerIsAttachedOnOpen()
{
    QFETCH(unsigned int, slot);
    QFETCH(bool, attached);

    // Plugged in after SFML's last refresh: only a refresh in open() sees it.
    standin::device(slot).connected = attached;
    XInput reader;

    QCOMPARE(reader.open(slot), attached);

    // The reader counts as open even with nothing attached; the result of open() only tells
    // whether a controller was found.
    QVERIFY(reader.opened);
    QCOMPARE(reader.slot, slot);
    // The refresh must come first, or isConnected would answer from the state before the
    // controller was plugged in. Opening reads no axis or button.
    QCOMPARE(loggedCalls(), (QStringList{"update", QStringLiteral("isConnected(%1)").arg(slot)}));
}

void TestXInput::shouldUseTheSlotOfTheLatestOpen()
{
    plugDistinctController(0);
    plugDistinctController(2);
    // Both slots were given the same values, so slot 2 needs an axis and a button of its own to
    // show which one was read.
    standin::device(2).axes[sf::Joystick::X] = -66.7f;
    standin::device(2).buttons[1] = true;

    XInput reader;
    QVERIFY(reader.open(0));
    // Finding nothing on slot 4 must not keep the reader from moving on, and no close() is needed
    // between opens.
    QVERIFY(!reader.open(4));
    QVERIFY(reader.open(2));
    QCOMPARE(reader.slot, 2u);

    // Drops the calls of the three opens, which name slots 0 and 4 and would fail the loop below.
    standin::clearCalls();
    QVERIFY(reader.update());

    for (const standin::Call &call : standin::calls()) {
        // A refresh covers all joysticks and has no slot to compare.
        if (call.function != standin::Function::Update)
            QCOMPARE(call.joystick, 2u);
    }
    COMPARE_EXACT(reader.axisX, nearestProduct(-66.7f));
    QVERIFY(reader.buttonPressed(1));
    COMPARE_EXACT(reader.axisPosition(sf::Joystick::Y), positionOf(2, sf::Joystick::Y));
}

void TestXInput::shouldKeepPollingWhileTheControllerIsMissing()
{
    XInput reader;
    QVERIFY(!reader.open(1));
    // True means the reader is open and polled, not that a controller is there; connected() tells
    // that.
    QVERIFY(reader.update());
    QVERIFY(!reader.connected());
    COMPARE_EXACT(reader.axisX, 0.0f);
    QVERIFY(!reader.buttonPressed(0));

    // Plugged in later: the next poll sees it, and not before.
    plugDistinctController(1);
    // connected() must not refresh SFML by itself, or it would see the new controller here
    // already.
    QVERIFY(!reader.connected());
    QVERIFY(reader.update());
    QVERIFY(reader.connected());
    COMPARE_EXACT(reader.axisX, positionOf(1, sf::Joystick::X));
    QVERIFY(reader.buttonPressed(0));

    // Unplugged: still open, and the slot reads neutral again.
    standin::device(1) = standin::Device{};
    QVERIFY(reader.connected());
    QVERIFY(reader.update());
    QVERIFY(!reader.connected());
    QVERIFY(reader.opened);
    COMPARE_EXACT(reader.axisX, 0.0f);
    COMPARE_EXACT(reader.axisY, 0.0f);
    COMPARE_EXACT(reader.axisR, 0.0f);
    COMPARE_EXACT(reader.axisZ, 0.0f);
    QVERIFY(!reader.buttonPressed(0));
    QVERIFY(!reader.buttonPressed(31));
}

void TestXInput::shouldCloseAndKeepTheLastState()
{
    // Slot 0 also holds a controller, so reading it after close() would show.
    plugDistinctController(0);
    plugDistinctController(3);
    XInput reader;
    QVERIFY(reader.open(3));
    QVERIFY(reader.update());
    // Copies, taken before close(), to hold the reader's fields against afterwards.
    const std::array<bool, 32> flags = reader.buttons;
    const float x = reader.axisX, y = reader.axisY, r = reader.axisR, z = reader.axisZ;

    QVERIFY(reader.close());
    QVERIFY(!reader.opened);
    // Closing puts the slot back to 0, which is also a valid slot, so only opened tells a closed
    // reader from one on slot 0.
    QCOMPARE(reader.slot, 0u);

    // The hardware moves on, but a closed reader neither polls nor reads live.
    plugDistinctController(3);
    standin::device(3).axes[sf::Joystick::X] = -100.0f;
    standin::device(3).buttons = {};
    // Makes the changed values visible through SFML; without this refresh a live read would still
    // return the old ones and go unnoticed.
    sf::Joystick::update();
    standin::clearCalls();

    QVERIFY(!reader.update());
    COMPARE_EXACT(reader.axisX, x);
    COMPARE_EXACT(reader.axisY, y);
    COMPARE_EXACT(reader.axisR, r);
    COMPARE_EXACT(reader.axisZ, z);
    // Buttons are answered from the stored flags and so outlast close(), while axisPosition()
    // reads live and has nothing to read, giving 0 for each index.
    for (int n = 0; n < 32; ++n)
        QCOMPARE(reader.buttonPressed(n), flags[static_cast<std::size_t>(n)]);
    for (int n = 0; n < reader.axisCount(); ++n)
        COMPARE_EXACT(reader.axisPosition(n), 0.0f);
    QCOMPARE(reader.axisCount(), 8);
    // A closed reader has no slot to speak for.
    QVERIFY(!reader.connected());
    QCOMPARE(loggedCalls(), QStringList());

    // Closing twice is harmless.
    QVERIFY(reader.close());
    QCOMPARE(reader.slot, 0u);
}

void TestXInput::shouldScaleReportedPositionsInSinglePrecision_data()
{
    QTest::addColumn<float>("reported");
    QTest::addColumn<float>("expected");

    // 0.01f lies slightly below 0.01, yet 100 and 50 times it still round to exactly 1.0f and
    // 0.5f, so these rows can state plain values.
    QTest::newRow("full positive") << 100.0f << 1.0f;
    QTest::newRow("full negative") << -100.0f << -1.0f;
    QTest::newRow("half") << 50.0f << 0.5f;
    QTest::newRow("centre") << 0.0f << 0.0f;
    // Rows where dividing by 100 or multiplying in double would round differently.
    QTest::newRow("ten, not the float nearest 0.1") << 10.0f << nearestProduct(10.0f);
    QTest::newRow("inexact positive") << 33.3f << nearestProduct(33.3f);
    QTest::newRow("inexact negative") << -66.7f << nearestProduct(-66.7f);
}

void TestXInput::shouldScaleReportedPositionsInSinglePrecision()
{
    QFETCH(float, reported);
    QFETCH(float, expected);

    standin::Device &d = standin::device(0);
    d.connected = true;
    // The same value on every axis, so the four polled fields and all eight live reads are held to
    // one expected result.
    for (float &position : d.axes)
        position = reported;
    XInput reader;
    QVERIFY(reader.open(0));
    QVERIFY(reader.update());

    COMPARE_EXACT(reader.axisX, expected);
    COMPARE_EXACT(reader.axisY, expected);
    COMPARE_EXACT(reader.axisR, expected);
    COMPARE_EXACT(reader.axisZ, expected);
    for (int n = 0; n < reader.axisCount(); ++n)
        COMPARE_EXACT(reader.axisPosition(n), expected);
}

void TestXInput::shouldTakeEachNamedPositionFromItsOwnAxis()
{
    plugDistinctController(0);
    XInput reader;
    QVERIFY(reader.open(0));
    QVERIFY(reader.update());

    COMPARE_EXACT(reader.axisX, positionOf(0, sf::Joystick::X));
    COMPARE_EXACT(reader.axisY, positionOf(0, sf::Joystick::Y));
    // SFML numbers Z as 2 and R as 3, so with these positions R must be about 0.403 and Z about
    // 0.303; swapping the two would show.
    COMPARE_EXACT(reader.axisR, positionOf(0, sf::Joystick::R));
    COMPARE_EXACT(reader.axisZ, positionOf(0, sf::Joystick::Z));

    const std::array<sf::Joystick::Axis, 8> sfmlOrder = {
        sf::Joystick::X, sf::Joystick::Y, sf::Joystick::Z,    sf::Joystick::R,
        sf::Joystick::U, sf::Joystick::V, sf::Joystick::PovX, sf::Joystick::PovY,
    };
    // axisIds maps an index to an SFML axis, and the loop below relies on index n being SFML's
    // axis n.
    QVERIFY(XInput::axisIds == sfmlOrder);
    for (int n = 0; n < reader.axisCount(); ++n)
        COMPARE_EXACT(reader.axisPosition(n), positionOf(0, static_cast<sf::Joystick::Axis>(n)));
}

void TestXInput::shouldPollOnceInAFixedOrderForItsSlot()
{
    plugDistinctController(6);
    XInput reader;
    QVERIFY(reader.open(6));
    standin::clearCalls();

    QVERIFY(reader.update());

    // One refresh, then four axes, then 32 buttons: 37 calls. The axes go X, Y, R, Z, so SFML's
    // numbers come as 0, 1, 3, 2, and a poll does not ask isConnected.
    QStringList expected{"update"};
    for (sf::Joystick::Axis axis :
         {sf::Joystick::X, sf::Joystick::Y, sf::Joystick::R, sf::Joystick::Z})
        expected << QStringLiteral("getAxisPosition(6, %1)").arg(axis);
    for (int button = 0; button < 32; ++button)
        expected << QStringLiteral("isButtonPressed(6, %1)").arg(button);
    QCOMPARE(loggedCalls(), expected);
}

void TestXInput::shouldRefreshEveryFlagOnEachUpdate()
{
    standin::Device &d = standin::device(0);
    d.connected = true;
    XInput reader;
    QVERIFY(reader.open(0));

    // Two complementary patterns: each flag must follow its own button both ways.
    for (int round = 0; round < 2; ++round) {
        for (unsigned int b = 0; b < d.buttons.size(); ++b)
            d.buttons[b] = ((b * 7 + 3) % 5 < 2) != (round == 1);
        QVERIFY(reader.update());
        for (int n = 0; n < 32; ++n) {
            const bool expected = d.buttons[static_cast<std::size_t>(n)];
            QVERIFY2(reader.buttonPressed(n) == expected,
                     qPrintable(QStringLiteral("round %1, button %2").arg(round).arg(n)));
        }
    }
}

void TestXInput::shouldReadAxesLiveByIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("axis"); // the SFML axis read, -1 for none

    QTest::newRow("X, first") << 0 << int(sf::Joystick::X);
    QTest::newRow("R") << 3 << int(sf::Joystick::R);
    QTest::newRow("PovY, last") << 7 << int(sf::Joystick::PovY);
    // The rows from here on have no axis to read. Both signs are needed, since a check of the
    // upper end alone would let the negative ones through.
    QTest::newRow("one past the end") << 8 << -1;
    QTest::newRow("largest int") << INT_MAX << -1;
    QTest::newRow("minus one") << -1 << -1;
    QTest::newRow("smallest int") << INT_MIN << -1;
}

void TestXInput::shouldReadAxesLiveByIndex()
{
    QFETCH(int, index);
    QFETCH(int, axis);

    standin::Device &d = standin::device(1);
    d.connected = true;
    for (float &position : d.axes)
        position = 20.0f;
    XInput reader;
    QVERIFY(reader.open(1));
    QVERIFY(reader.update());

    // Moved and refreshed after the reader's poll: a live read sees it.
    for (float &position : d.axes)
        position = -33.3f;
    sf::Joystick::update();
    standin::clearCalls();

    // Called once and kept, because COMPARE_EXACT evaluates its argument more than once and each
    // live read adds a call to the log checked below.
    const float position = reader.axisPosition(index);

    if (axis < 0) {
        COMPARE_EXACT(position, 0.0f);
        // An index out of range must be turned away before SFML is asked, not just answered with
        // 0.
        QCOMPARE(loggedCalls(), QStringList());
    } else {
        COMPARE_EXACT(position, nearestProduct(-33.3f));
        QCOMPARE(loggedCalls(), QStringList{QStringLiteral("getAxisPosition(1, %1)").arg(axis)});
    }
    // The polled field still holds the value from update(): a live read does not write back, not
    // even in the row that reads R itself.
    COMPARE_EXACT(reader.axisR, nearestProduct(20.0f));
}

void TestXInput::shouldAnswerButtonFlagsByIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("expected");

    QTest::newRow("first") << 0 << true;
    QTest::newRow("last") << 31 << true;
    QTest::newRow("one past the last") << 32 << false;
    QTest::newRow("largest int") << INT_MAX << false;
    QTest::newRow("minus one") << -1 << false;
    QTest::newRow("smallest int") << INT_MIN << false;
}

void TestXInput::shouldAnswerButtonFlagsByIndex()
{
    QFETCH(int, index);
    QFETCH(bool, expected);

    standin::Device &d = standin::device(0);
    d.connected = true;
    // With every button pressed, a false can only come from the index being refused, not from a
    // button that happens to be released.
    d.buttons.fill(true);
    XInput reader;
    QVERIFY(reader.open(0));
    QVERIFY(reader.update());
    standin::clearCalls();

    QCOMPARE(reader.buttonPressed(index), expected);
    // The flags come from the last poll, so asking for one makes no SFML call.
    QCOMPARE(loggedCalls(), QStringList());
}

// Pins the layout by address, each field against the next: opened, buttons, axisY, axisX, axisR,
// axisZ, slot. Y comes before X, unlike the order in which they are polled.
void TestXInput::shouldDeclareStateFieldsInOrder()
{
    const XInput reader;
    // The field is taken by reference; by value this would give the address of a copy.
    const auto at = [](const auto &field) { return reinterpret_cast<const char *>(&field); };
    // std::less gives pointers a consistent order even where the built-in < leaves the result
    // unspecified.
    const std::less<const char *> before;
    QVERIFY(before(at(reader.opened), at(reader.buttons)));
    QVERIFY(before(at(reader.buttons), at(reader.axisY)));
    QVERIFY(before(at(reader.axisY), at(reader.axisX)));
    QVERIFY(before(at(reader.axisX), at(reader.axisR)));
    QVERIFY(before(at(reader.axisR), at(reader.axisZ)));
    QVERIFY(before(at(reader.axisZ), at(reader.slot)));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestXInput)
#include "tst_xinput.moc"
