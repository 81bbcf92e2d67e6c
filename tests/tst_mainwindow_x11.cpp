// SPDX-License-Identifier: MIT OR Apache-2.0
// The window as the program shows it: real SFML with no controller attached,
// on a real X server (run through e2e/in-xsession.sh).
#include "ui/mainwindow.h"
#include "windowprobe.h"

#include <SFML/Window/Joystick.hpp>

#include <QAbstractSlider>
#include <QGuiApplication>
#include <QIcon>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

using probe::child;
using probe::gauges;


} // namespace

class tst_MainWindowX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldTellThatNoJoystickWasFound();
    void shouldCaptionBothColumnsOfBothTables_data();
    void shouldCaptionBothColumnsOfBothTables();
    void shouldShowTheEmptySlotInEveryCell_data();
    void shouldShowTheEmptySlotInEveryCell();
    void shouldCentreSlidersAndDials();
    void shouldGiveTheNativeWindowTheIcon();

private:
    std::unique_ptr<MainWindow> window;
};

void tst_MainWindowX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    sf::Joystick::update();
    if (sf::Joystick::isConnected(0))
        QSKIP("a controller is attached at slot 0; these checks need none");
}

void tst_MainWindowX11::init()
{
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void tst_MainWindowX11::cleanup()
{
    window.reset();
}

void tst_MainWindowX11::shouldTellThatNoJoystickWasFound()
{
    const QString expected = QStringLiteral("Orvalis (based on SFML) :: Joystick not found");
    QCOMPARE(window->windowTitle(), expected);
    QCOMPARE(window->windowHandle()->title(), expected);
}

void tst_MainWindowX11::shouldCaptionBothColumnsOfBothTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("caption");

    QTest::newRow("axis ids") << "tblAxis" << 0 << "Axis ID";
    QTest::newRow("axis values") << "tblAxis" << 1 << "Value";
    QTest::newRow("button ids") << "tblButtons" << 0 << "Button ID";
    QTest::newRow("button states") << "tblButtons" << 1 << "State";
}

void tst_MainWindowX11::shouldCaptionBothColumnsOfBothTables()
{
    QFETCH(QString, table);
    QFETCH(int, column);
    QFETCH(QString, caption);

    auto *widget = child<QTableWidget>(*window, qPrintable(table));
    QVERIFY(widget);
    const QTableWidgetItem *header = widget->horizontalHeaderItem(column);
    QVERIFY(header);
    QCOMPARE(header->text(), caption);
}

void tst_MainWindowX11::shouldShowTheEmptySlotInEveryCell_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("shownRows");
    QTest::addColumn<QString>("neutral");

    QTest::newRow("axis table") << "tblAxis" << 10 << 8 << "0";
    QTest::newRow("button table") << "tblButtons" << 24 << 24 << "-";
}

void tst_MainWindowX11::shouldShowTheEmptySlotInEveryCell()
{
    QFETCH(QString, table);
    QFETCH(int, rows);
    QFETCH(int, shownRows);
    QFETCH(QString, neutral);

    auto *widget = child<QTableWidget>(*window, qPrintable(table));
    QCOMPARE(widget->rowCount(), rows);
    QCOMPARE(widget->columnCount(), 2);

    // Polling runs without a controller too.
    QTRY_COMPARE(widget->item(0, 1)->text(), neutral);
    for (int r = 0; r < rows; ++r) {
        const bool shown = r < shownRows;
        QCOMPARE(widget->item(r, 0)->text(), shown ? QString::number(r) : QString());
        QCOMPARE(widget->item(r, 1)->text(), shown ? neutral : QString());
    }
}

void tst_MainWindowX11::shouldCentreSlidersAndDials()
{
    for (const auto &g : gauges)
        QTRY_COMPARE(child<QAbstractSlider>(*window, g.name)->value(), 50);
}

void tst_MainWindowX11::shouldGiveTheNativeWindowTheIcon()
{
    // The platform window is what the window manager shows; its icon must
    // hold images decoded from the compiled-in file, not an empty engine.
    const QIcon icon = window->windowHandle()->icon();
    QVERIFY(!icon.isNull());
    QVERIFY(!icon.availableSizes().isEmpty());
    QVERIFY(!icon.pixmap(QSize(16, 16)).isNull());
    QVERIFY(!icon.pixmap(QSize(256, 256)).isNull());
}

QTEST_MAIN(tst_MainWindowX11)
#include "tst_mainwindow_x11.moc"
