// SPDX-License-Identifier: MIT OR Apache-2.0
#include "sfmlstandin.h"
#include "ui/mainwindow.h"
#include "windowprobe.h"

#include <QAbstractSlider>
#include <QDial>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTest>

#include <limits>
#include <memory>
#include <vector>

namespace {

using probe::axisTable;
using probe::buttonTable;
using probe::child;
using probe::PaintCounter;
using probe::gauges;

const QString formTitle = QStringLiteral("Orvalis (based on SFML)");

// Calls the slot by name, so a rename shows up only at run time, as the failed QVERIFY. Within one
// thread the call is direct, and the widgets can be read as soon as this returns. The window's
// timer keeps its own schedule and runs only while events are processed.
void tick(MainWindow &window)
{
    QVERIFY(QMetaObject::invokeMethod(&window, "readJoystickState"));
}

// Every cell text, row by row; a missing item shows as "<none>".
QStringList cellTexts(QTableWidget *table)
{
    // In a table of two columns, cell (r, c) lands at index r * 2 + c, which the tests below use
    // to pick out cells.
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem *item = table->item(r, c);
            texts << (item ? item->text() : QStringLiteral("<none>"));
        }
    }
    return texts;
}

// Sliders and dials share the base class QAbstractSlider, so one lookup serves both. The values
// come in the order of probe::gauges.
QVector<int> positionValues(MainWindow &window)
{
    QVector<int> values;
    for (const auto &g : gauges)
        values << child<QAbstractSlider>(window, g.name)->value();
    return values;
}

// Takes the scale SFML reports, -100 to 100, and not the -1 to 1 shown in the table.
void setAllAxes(float position)
{
    standin::device(0).axes.fill(position);
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void shouldShowPresenceInTitleAndPollEitherWay_data();
    void shouldShowPresenceInTitleAndPollEitherWay();
    void shouldFollowControllerWhileTimerRuns();
    void shouldShowWhatSfmlReportsWithoutController();
    void shouldRetitleOncePerPlugAndUnplug();
    void shouldCaptionColumnsAndLeaveRowHeadersBlank_data();
    void shouldCaptionColumnsAndLeaveRowHeadersBlank();

    void shouldMapPositionsOntoTheirWidget_data();
    void shouldMapPositionsOntoTheirWidget();
    void shouldShowAxisValueTexts_data();
    void shouldShowAxisValueTexts();
    void shouldShowEachAxisInItsOwnRow();
    void shouldShowButtonStates_data();
    void shouldShowButtonStates();

    void shouldChangeNothingWhenUpdateFails();
    void shouldSetTurnedDialBackOnNextTick_data();
    void shouldSetTurnedDialBackOnNextTick();
    void shouldRewriteEveryShownCellOnEachTick();
    void shouldKeepTheSameItemsAcrossTicks();
    void shouldNotRepaintWhenControllerIsStill();
};

// Runs before each test function and each data row, so no plugged controller or pressed button
// carries over from the one before.
void tst_MainWindow::init()
{
    standin::reset();
}

void tst_MainWindow::shouldShowPresenceInTitleAndPollEitherWay_data()
{
    QTest::addColumn<bool>("attached");
    QTest::addColumn<QString>("title");

    QTest::newRow("controller attached") << true << formTitle + " :: Joystick present";
    QTest::newRow("no controller") << false << formTitle + " :: Joystick not found";
}

void tst_MainWindow::shouldShowPresenceInTitleAndPollEitherWay()
{
    QFETCH(bool, attached);
    QFETCH(QString, title);
    // Set before the window is built: the title is checked straight after construction, without a
    // tick, so presence must already be known by then.
    standin::device(0).connected = attached;

    MainWindow window;

    QCOMPARE(window.windowTitle(), title);
    QVERIFY(window.timer.isActive());
    QCOMPARE(window.timer.interval(), 15);
    // A single-shot timer would poll once and then leave the window frozen.
    QVERIFY(!window.timer.isSingleShot());
}

void tst_MainWindow::shouldFollowControllerWhileTimerRuns()
{
    standin::device(0).connected = true;
    MainWindow window;
    auto *slider = child<QSlider>(window, "sliderHorizontal");
    // Still 0, as no tick has run yet; a polled centre would show 50. The new state set below can
    // therefore reach the slider only through the timer.
    QCOMPARE(slider->value(), 0);

    standin::device(0).axes[sf::Joystick::X] = 100.0f;
    standin::device(0).buttons[4] = true;

    // QTRY_COMPARE processes events while it waits, which lets the timer fire; tick() is left out
    // on purpose.
    QTRY_COMPARE(slider->value(), 99);
    QTRY_COMPARE(buttonTable(window)->item(4, 1)->text(), QStringLiteral("Pressed"));
}

void tst_MainWindow::shouldShowWhatSfmlReportsWithoutController()
{
    // The hardware's own state must not leak through while unplugged.
    setAllAxes(100.0f);
    standin::device(0).buttons.fill(true);
    MainWindow window;

    // The sliders and dials start at 0, so reaching 50 shows that a poll has taken place. The
    // tables are read only after that.
    QTRY_COMPARE(positionValues(window), QVector<int>(4, 50));

    QTableWidget *axes = axisTable(window);
    for (int row = 0; row < 8; ++row) {
        QCOMPARE(axes->item(row, 0)->text(), QString::number(row));
        QCOMPARE(axes->item(row, 1)->text(), QStringLiteral("0"));
    }
    QTableWidget *buttons = buttonTable(window);
    for (int row = 0; row < buttons->rowCount(); ++row) {
        QCOMPARE(buttons->item(row, 0)->text(), QString::number(row));
        QCOMPARE(buttons->item(row, 1)->text(), QStringLiteral("-"));
    }
}

void tst_MainWindow::shouldRetitleOncePerPlugAndUnplug()
{
    const QString present = formTitle + " :: Joystick present";
    const QString missing = formTitle + " :: Joystick not found";
    MainWindow window;
    // Created after the window, so the title set during construction isn't counted.
    QSignalSpy retitled(&window, &QWidget::windowTitleChanged);
    auto *slider = child<QSlider>(window, "sliderHorizontal");

    // Each step: the hardware's state, then several ticks with it.
    const struct
    {
        bool connected;
        float x;
        const QString &title;
        int shown;
    } steps[] = {
        {false, 0.0f, missing, 50},  {true, 100.0f, present, 99}, {false, 100.0f, missing, 50},
        {true, -100.0f, present, 0}, {true, 50.0f, present, 75},
    };
    int expectedTitles = 0;
    // Matches the window's state at this point, as it was built with nothing plugged in.
    QString lastTitle = missing;
    for (const auto &step : steps) {
        standin::device(0).connected = step.connected;
        standin::device(0).axes[sf::Joystick::X] = step.x;
        if (step.title != lastTitle)
            ++expectedTitles;
        lastTitle = step.title;
        // Twenty ticks with unchanged state would expose a title that is set anew on each tick.
        for (int n = 0; n < 20; ++n)
            tick(window);
        QCOMPARE(window.windowTitle(), step.title);
        QCOMPARE(slider->value(), step.shown);
        QCOMPARE(retitled.count(), expectedTitles);
    }
    // The first step keeps the title, the next three each change it, and the last one moves only
    // the axis.
    QCOMPARE(retitled.count(), 3);
}

void tst_MainWindow::shouldCaptionColumnsAndLeaveRowHeadersBlank_data()
{
    QTest::addColumn<bool>("attached");

    QTest::newRow("controller attached") << true;
    QTest::newRow("no controller") << false;
}

void tst_MainWindow::shouldCaptionColumnsAndLeaveRowHeadersBlank()
{
    QFETCH(bool, attached);
    standin::device(0).connected = attached;
    MainWindow window;
    // A tick comes first, so the headers are checked after the window has filled its cells.
    tick(window);

    const struct
    {
        QTableWidget *table;
        QStringList captions;
    } tables[] = {
        {axisTable(window), {"Axis ID", "Value"}},
        {buttonTable(window), {"Button ID", "State"}},
    };
    for (const auto &t : tables) {
        // Read through the model, which also answers for a section without an item of its own.
        QAbstractItemModel *model = t.table->model();
        QCOMPARE(model->columnCount(), 2);
        for (int c = 0; c < 2; ++c)
            QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), t.captions[c]);
        // Without an item a section would show its number counted from 1.
        for (int r = 0; r < model->rowCount(); ++r)
            QCOMPARE(model->headerData(r, Qt::Vertical).toString(), QString());
    }
}

void tst_MainWindow::shouldMapPositionsOntoTheirWidget_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("axis");
    QTest::addColumn<float>("reported");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("text");

    const float inf = std::numeric_limits<float>::infinity();
    // Reported SFML value, what a slider and a dial show, and the value
    // cell's text. Sliders clamp to 0..99; the wrapping dials run 0..100 and
    // would turn -1 into 99.
    const struct
    {
        const char *what;
        float reported;
        int slider;
        int dial;
        const char *text;
    } positions[] = {
        {"-1", -100.0f, 0, 0, "-1"},
        {"0", 0.0f, 50, 50, "0"},
        {"+1", 100.0f, 99, 100, "1"},
        {"0.499", 49.9f, 74, 74, "0.499"},
        {"0.999", 99.9f, 99, 99, "0.999"},
        {"-0.999", -99.9f, 0, 0, "-0.999"},
        {"-1.01", -101.0f, 0, 0, "-1.01"},
        // Stored as 0.099999994f: 54 in double, 55 if summed in float.
        {"0.1", 10.0f, 54, 54, "0.1"},
        // What a driver with a broken axis range can make SFML report: nan
        // counts as centred, anything beyond an end as that end.
        {"nan", std::numeric_limits<float>::quiet_NaN(), 50, 50, "nan"},
        {"+inf", inf, 99, 100, "inf"},
        {"-inf", -inf, 0, 0, "-inf"},
        {"+3e38", 3e38f, 99, 100, "3e+36"},
        {"-3e38", -3e38f, 0, 0, "-3e+36"},
        {"1e10", 1e10f, 99, 100, "1e+08"},
        {"-150", -150.0f, 0, 0, "-1.5"},
        {"250", 250.0f, 99, 100, "2.5"},
    };
    for (const auto &w : gauges) {
        for (const auto &p : positions) {
            // Pairs each gauge with each position. The gauge's maximum decides which expectation
            // applies, 100 marking a dial.
            QTest::addRow("%s at %s", w.name, p.what)
                << QString::fromLatin1(w.name) << int(w.axis) << p.reported
                << (w.maximum == 100 ? p.dial : p.slider) << QString::fromLatin1(p.text);
        }
    }
}

void tst_MainWindow::shouldMapPositionsOntoTheirWidget()
{
    QFETCH(QString, widget);
    QFETCH(int, axis);
    QFETCH(float, reported);
    QFETCH(int, expected);
    QFETCH(QString, text);
    standin::device(0).connected = true;
    // The other axes sit at 0.5, which no row expects (75), so a swapped
    // axis shows.
    setAllAxes(50.0f);
    standin::device(0).axes[axis] = reported;
    MainWindow window;
    auto *shown = window.findChild<QAbstractSlider *>(widget);

    tick(window);
    QCOMPARE(shown->value(), expected);
    QCOMPARE(axisTable(window)->item(axis, 1)->text(), text);

    // A sane value afterwards shows exactly again.
    standin::device(0).axes[axis] = 49.9f;
    tick(window);
    QCOMPARE(shown->value(), 74);
    QCOMPARE(axisTable(window)->item(axis, 1)->text(), QStringLiteral("0.499"));
}

void tst_MainWindow::shouldShowAxisValueTexts_data()
{
    QTest::addColumn<float>("reported");
    QTest::addColumn<QString>("text");

    QTest::newRow("one half") << 50.0f << "0.5";
    QTest::newRow("minus one") << -100.0f << "-1";
    QTest::newRow("one") << 100.0f << "1";
    QTest::newRow("one eighth") << 12.5f << "0.125";
    // Texts carry six significant digits, and values below 0.0001 switch to exponent form: 0.001
    // reported is 0.00001, shown as 1e-05.
    QTest::newRow("one third, six digits") << 100.0f / 3.0f << "0.333333";
    QTest::newRow("0.00001 in exponent form") << 0.001f << "1e-05";
    QTest::newRow("-0.00001 in exponent form") << -0.001f << "-1e-05";
    QTest::newRow("stored 0.099999994 shows 0.1") << 10.0f << "0.1";
    QTest::newRow("centre") << 0.0f << "0";
}

void tst_MainWindow::shouldShowAxisValueTexts()
{
    QFETCH(float, reported);
    QFETCH(QString, text);
    standin::device(0).connected = true;
    // All axes get the same value, so each of the eight rows must format it alike.
    setAllAxes(reported);
    MainWindow window;

    tick(window);

    QTableWidget *table = axisTable(window);
    for (int row = 0; row < 8; ++row)
        QCOMPARE(table->item(row, 1)->text(), text);
}

void tst_MainWindow::shouldShowEachAxisInItsOwnRow()
{
    standin::device(0).connected = true;
    // Gives each axis a value of its own, 10 to 80, so that two swapped rows can't pass unnoticed.
    for (int axis = 0; axis < 8; ++axis)
        standin::device(0).axes[axis] = 10.0f * (axis + 1);
    MainWindow window;

    tick(window);

    QTableWidget *table = axisTable(window);
    QCOMPARE(table->rowCount(), 10);
    const QStringList values = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8"};
    for (int row = 0; row < 8; ++row) {
        QCOMPARE(table->item(row, 0)->text(), QString::number(row));
        QCOMPARE(table->item(row, 1)->text(), values[row]);
    }
    // The two spare rows must hold real items with empty text, as other code here calls item() on
    // them without a null check.
    for (int row = 8; row < 10; ++row) {
        for (int column = 0; column < 2; ++column) {
            QVERIFY(table->item(row, column));
            QCOMPARE(table->item(row, column)->text(), QString());
        }
    }
}

void tst_MainWindow::shouldShowButtonStates_data()
{
    QTest::addColumn<QList<int>>("pressed");

    QTest::newRow("none") << QList<int>();
    QTest::newRow("first, a middle one and last row") << QList<int>{0, 11, 23};
    // The device has 32 buttons but the table only 24 rows. Buttons 24 to 31 must neither show up
    // nor disturb the rows that exist.
    QTest::newRow("only buttons without a row") << QList<int>{24, 27, 31};

    QList<int> all;
    for (int k = 0; k < 32; ++k)
        all << k;
    QTest::newRow("all") << all;
}

void tst_MainWindow::shouldShowButtonStates()
{
    QFETCH(QList<int>, pressed);
    standin::device(0).connected = true;
    MainWindow window;
    QTableWidget *table = buttonTable(window);
    QCOMPARE(table->rowCount(), 24);

    // Second pass with every button flipped, so a state that is only ever
    // written one way shows.
    for (bool flipped : {false, true}) {
        // Comparing with != flips the state in the second pass: button 11 in the list is down at
        // first and up afterwards, while one outside the list does the opposite.
        for (int k = 0; k < 32; ++k)
            standin::device(0).buttons[k] = pressed.contains(k) != flipped;

        tick(window);

        for (int k = 0; k < 24; ++k) {
            const bool down = pressed.contains(k) != flipped;
            QCOMPARE(table->item(k, 0)->text(), QString::number(k));
            QCOMPARE(table->item(k, 1)->text(),
                     down ? QStringLiteral("Pressed") : QStringLiteral("-"));
        }
    }
}

void tst_MainWindow::shouldChangeNothingWhenUpdateFails()
{
    standin::device(0).connected = true;
    setAllAxes(100.0f);
    standin::device(0).buttons[3] = true;
    MainWindow window;
    tick(window);
    const QVector<int> positions = positionValues(window);
    const QStringList axisTexts = cellTexts(axisTable(window));
    const QStringList buttonTexts = cellTexts(buttonTable(window));
    // Index 1 is the value cell of axis 0. Checking it proves that the snapshot holds a real
    // reading and not the blank state of a new window, which would make the comparison below
    // meaningless.
    QCOMPARE(axisTexts.at(1), QStringLiteral("1"));

    // A closed reader is the only one whose update() fails.
    window.input.close();
    // Every axis and two buttons change, so a tick that still wrote anything from the device would
    // alter the snapshot.
    setAllAxes(-100.0f);
    standin::device(0).buttons[3] = false;
    standin::device(0).buttons[5] = true;
    tick(window);

    QCOMPARE(positionValues(window), positions);
    QCOMPARE(cellTexts(axisTable(window)), axisTexts);
    QCOMPARE(cellTexts(buttonTable(window)), buttonTexts);
}

void tst_MainWindow::shouldSetTurnedDialBackOnNextTick_data()
{
    QTest::addColumn<QString>("dial");

    QTest::newRow("throttle") << "dialThrottle";
    QTest::newRow("rotation") << "dialRotation";
}

void tst_MainWindow::shouldSetTurnedDialBackOnNextTick()
{
    QFETCH(QString, dial);
    standin::device(0).connected = true;
    MainWindow window;
    auto *widget = window.findChild<QDial *>(dial);
    QVERIFY(widget);
    tick(window);
    // The centre position, from the axes that reset() has left at rest.
    QCOMPARE(widget->value(), 50);

    // Page Up moves a dial by its page step, here 10, in place of a user turning it.
    QTest::keyClick(widget, Qt::Key_PageUp);
    QCOMPARE(widget->value(), 60);

    // The controller hasn't moved, so the window must write the position on each tick and not only
    // when the axis reading changes.
    tick(window);
    QCOMPARE(widget->value(), 50);
}

// A tick writes every text it covers, changed or not: a cell whose text
// changed behind the window's back shows the controller's state again.
void tst_MainWindow::shouldRewriteEveryShownCellOnEachTick()
{
    standin::device(0).connected = true;
    standin::device(0).axes.fill(25.0f);
    standin::device(0).buttons[2] = true;
    MainWindow window;
    tick(window);
    const QStringList axisTexts = cellTexts(axisTable(window));
    const QStringList buttonTexts = cellTexts(buttonTable(window));

    for (QTableWidget *table : {axisTable(window), buttonTable(window)}) {
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c)
                table->item(r, c)->setText(QStringLiteral("x"));
        }
    }
    tick(window);

    QStringList axisExpected = axisTexts;
    // Rows 8 and 9 are never written.
    for (int i = 8 * 2; i < axisExpected.size(); ++i)
        axisExpected[i] = QStringLiteral("x");
    QCOMPARE(cellTexts(axisTable(window)), axisExpected);
    QCOMPARE(cellTexts(buttonTable(window)), buttonTexts);
}

void tst_MainWindow::shouldKeepTheSameItemsAcrossTicks()
{
    standin::device(0).connected = true;
    MainWindow window;

    // The pointers themselves are compared at the end, so the items have to be changed in place.
    // No null may be among them, or a cell that stays empty would count as kept.
    const auto axisItems = probe::allItems(axisTable(window));
    const auto buttonItems = probe::allItems(buttonTable(window));
    QVERIFY(!axisItems.contains(nullptr));
    QVERIFY(!buttonItems.contains(nullptr));

    for (int n = 0; n < 200; ++n) {
        // Sweeps from -100 at n = 0 to 99 at n = 199, while one button flips per tick, so the
        // texts really do change between ticks.
        setAllAxes(float(n % 201 - 100));
        standin::device(0).buttons[n % 32] = !standin::device(0).buttons[n % 32];
        tick(window);
    }

    QCOMPARE(probe::allItems(axisTable(window)), axisItems);
    QCOMPARE(probe::allItems(buttonTable(window)), buttonItems);
}

void tst_MainWindow::shouldNotRepaintWhenControllerIsStill()
{
    standin::device(0).connected = true;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Gives the first paints and the first timer ticks time to finish before anything is counted.
    QTest::qWait(50);

    // A table draws its cells on its viewport, so the counter has to watch that and not the table
    // itself.
    PaintCounter axisPaints(axisTable(window)->viewport());
    PaintCounter buttonPaints(buttonTable(window)->viewport());
    // Held by pointer, so that each counter keeps its address while the vector grows.
    std::vector<std::unique_ptr<PaintCounter>> positionPaints;
    for (const auto &g : gauges)
        positionPaints.push_back(std::make_unique<PaintCounter>(child<QWidget>(window, g.name)));

    // Proves the counters see repaints at all.
    setAllAxes(30.0f);
    standin::device(0).buttons[2] = true;
    tick(window);
    QTRY_VERIFY(axisPaints.count > 0);
    QTRY_VERIFY(buttonPaints.count > 0);
    for (const auto &counter : positionPaints)
        QTRY_VERIFY(counter->count > 0);

    // Cleared only after each counter has seen a paint, so the zeros checked below mean stillness
    // and not a dead counter.
    axisPaints.count = 0;
    buttonPaints.count = 0;
    for (const auto &counter : positionPaints)
        counter->count = 0;
    QSignalSpy retitled(&window, &QWidget::windowTitleChanged);

    tick(window);
    // At 15 ms per tick this leaves room for about six more polls with the same state. Each
    // rewrites its cells with the same texts, which must not cause a paint.
    QTest::qWait(100); // the timer keeps ticking meanwhile

    QCOMPARE(retitled.count(), 0);
    QCOMPARE(axisPaints.count, 0);
    QCOMPARE(buttonPaints.count, 0);
    for (const auto &counter : positionPaints)
        QCOMPARE(counter->count, 0);
}

// Creates the QApplication that widgets need before the first window is built; the variant without
// a GUI wouldn't do here.
QTEST_MAIN(tst_MainWindow)

#include "tst_mainwindow.moc"
