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
using probe::positionWidgets;

// Several polling periods: long enough for a running timer to show.
constexpr int idleWaitMs = 150;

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
    void shouldLeaveEveryCellEmptyWhileIdle_data();
    void shouldLeaveEveryCellEmptyWhileIdle();
    void shouldKeepSlidersAndDialsAtZeroWhileIdle();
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

void tst_MainWindowX11::shouldLeaveEveryCellEmptyWhileIdle_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("rows");

    QTest::newRow("axis table") << "tblAxis" << 10;
    QTest::newRow("button table") << "tblButtons" << 24;
}

void tst_MainWindowX11::shouldLeaveEveryCellEmptyWhileIdle()
{
    QFETCH(QString, table);
    QFETCH(int, rows);

    auto *widget = child<QTableWidget>(*window, qPrintable(table));
    QVERIFY(widget);
    QCOMPARE(widget->rowCount(), rows);
    QCOMPARE(widget->columnCount(), 2);

    // A single poll of an absent controller would write "0" and "-" here.
    QTest::qWait(idleWaitMs);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 2; ++c) {
            const QTableWidgetItem *item = widget->item(r, c);
            const QString where = QStringLiteral("row %1, column %2").arg(r).arg(c);
            QVERIFY2(item, qPrintable(where + QStringLiteral(" has no item")));
            QVERIFY2(item->text().isEmpty(),
                     qPrintable(where + QStringLiteral(" shows \"%1\"").arg(item->text())));
        }
    }
}

void tst_MainWindowX11::shouldKeepSlidersAndDialsAtZeroWhileIdle()
{
    // A poll would centre them at 50.
    QTest::qWait(idleWaitMs);
    for (const char *name : positionWidgets) {
        auto *widget = child<QAbstractSlider>(*window, name);
        QVERIFY2(widget, name);
        QCOMPARE(widget->value(), 0);
    }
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
