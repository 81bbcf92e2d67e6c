// SPDX-License-Identifier: MIT OR Apache-2.0
// The window in a state it left and came back to, drawn bit by bit as the
// ticks changed some of its cells, against the same state drawn whole: by a
// fresh window, and by Qt's own delegate without the backdrops. ctest runs it
// on an X server, as users see the window, at the scale factors they set:
// above 1, the pixels a partial repaint clears need not fall on whole
// logical ones.
#include "windowpixels.h"

namespace {

standin::Device attached()
{
    standin::Device d;
    d.connected = true;
    return d;
}

// Every cell that shows a value differs from attached() and from moved().
standin::Device elsewhere()
{
    standin::Device d = attached();
    d.axes.fill(73.0f);
    for (int k = 0; k < 32; k += 2)
        d.buttons[k] = true;
    return d;
}

standin::Device moved()
{
    standin::Device d = attached();
    d.axes = {10.0f, -20.0f, 33.3f, -47.5f, 100.0f / 3.0f, -0.001f, 99.9f, -100.0f};
    for (int k = 1; k < 32; k += 3)
        d.buttons[k] = true;
    return d;
}

standin::Device allPressed()
{
    standin::Device d = attached();
    d.buttons.fill(true);
    return d;
}

using pixels::difference;
using pixels::onScreen;
using pixels::tick;

// Active, so that the dial that takes the focus has drawn its focus frame.
bool shownActive(MainWindow &window)
{
    window.show();
    pixels::activate(window);
    const bool active = QTest::qWaitForWindowActive(&window);
    QCoreApplication::processEvents();
    return active;
}

} // namespace

Q_DECLARE_METATYPE(standin::Device)

class tst_PartialRepaints : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shouldDrawAStateItCameBackToAsAFreshWindowAndQtDo_data();
    void shouldDrawAStateItCameBackToAsAFreshWindowAndQtDo();
};

void tst_PartialRepaints::init()
{
    standin::reset();
}

void tst_PartialRepaints::cleanup()
{
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

void tst_PartialRepaints::shouldDrawAStateItCameBackToAsAFreshWindowAndQtDo_data()
{
    QTest::addColumn<standin::Device>("state");
    // Where the window went from the state, and came back: twice, so that
    // the second time it may draw from copies of the first.
    QTest::addColumn<standin::Device>("away");
    // Whether the window was shown before its first tick, which writes every
    // cell, row numbers included.
    QTest::addColumn<bool>("shownEmpty");
    QTest::addColumn<Qt::LayoutDirection>("direction");

    const auto ltr = Qt::LeftToRight;
    QTest::newRow("values moved and back") << moved() << elsewhere() << false << ltr;
    QTest::newRow("centred after moving") << attached() << moved() << false << ltr;
    QTest::newRow("buttons pressed and released") << attached() << allPressed() << false << ltr;
    QTest::newRow("plugged back in") << moved() << standin::Device() << false << ltr;
    QTest::newRow("first values after showing") << moved() << elsewhere() << true << ltr;
    // The grid lines on each cell's left, the first column on the right.
    QTest::newRow("right to left, values moved and back")
        << moved() << elsewhere() << false << Qt::RightToLeft;
    QTest::newRow("right to left, first values after showing")
        << moved() << elsewhere() << true << Qt::RightToLeft;
}

void tst_PartialRepaints::shouldDrawAStateItCameBackToAsAFreshWindowAndQtDo()
{
    QFETCH(standin::Device, state);
    QFETCH(standin::Device, away);
    QFETCH(bool, shownEmpty);
    QFETCH(Qt::LayoutDirection, direction);
    QApplication::setLayoutDirection(direction);

    QImage fresh;
    {
        MainWindow window;
        window.timer.stop();
        tick(window, state);
        QVERIFY(shownActive(window));
        fresh = onScreen(window);
    }

    MainWindow window;
    window.timer.stop();
    if (!shownEmpty)
        tick(window, state);
    QVERIFY(shownActive(window));
    for (int round = 0; round < 2; ++round) {
        tick(window, away);
        tick(window, state);
    }
    const QImage shown = onScreen(window);
    COMPARE_IMAGES(shown, fresh, "against a fresh window");

    // Qt's own drawing: its delegate in the tables (which also ends the
    // program's delegate's part in their repaints), no backdrops, all of it
    // painted again.
    QStyledItemDelegate plainCells;
    const QList<QTableWidget *> tables = window.findChildren<QTableWidget *>();
    for (auto *table : tables)
        table->setItemDelegate(&plainCells);
    qDeleteAll(window.findChildren<Backdrop *>());
    window.repaint();
    for (auto *table : tables)
        table->viewport()->repaint();
    COMPARE_IMAGES(shown, onScreen(window), "against Qt's own drawing");
}

QTEST_MAIN(tst_PartialRepaints)

#include "tst_partialrepaints.moc"
