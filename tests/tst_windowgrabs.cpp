// SPDX-License-Identifier: MIT OR Apache-2.0
// The window's pixels for a table of controller states, as the screen shows
// them after the tick that brought the state: against Qt's own drawing of the
// same window without the copies the window keeps of cells and backdrops,
// and against committed reference images in tests/grabs/. Run with
// ORVALIS_WRITE_GRABS=1 to write the references instead; they hold for the
// fonts of scripts/packages.txt.
#include "sfmlstandin.h"
#include "ui/backdrop.h"
#include "ui/mainwindow.h"

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWindow>
#include <QtTest>

namespace {

// Everything differs from every state of the table, so a tick into any of
// them repaints every widget and every cell that shows a value.
standin::Device elsewhere()
{
    standin::Device d;
    d.connected = true;
    d.axes.fill(73.0f);
    for (int k = 0; k < 32; k += 2)
        d.buttons[k] = true;
    return d;
}

standin::Device attached()
{
    standin::Device d;
    d.connected = true;
    return d;
}

// What the screen shows of the window: the backing store, into which the
// window paints only what a tick changed.
QImage onScreen(MainWindow &window)
{
    return window.windowHandle()->screen()->grabWindow(window.winId()).toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Where two images of the same size first differ, for the failure message.
QString firstDifference(const QImage &a, const QImage &b)
{
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("first difference at %1,%2: %3 against %4")
                    .arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
        }
    }
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(standin::Device)

class tst_WindowGrabs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void shouldShowEveryStateAsQtDrawsIt_data();
    void shouldShowEveryStateAsQtDrawsIt();
};

void tst_WindowGrabs::init()
{
    standin::reset();
}

void tst_WindowGrabs::shouldShowEveryStateAsQtDrawsIt_data()
{
    QTest::addColumn<standin::Device>("device");
    QTest::addColumn<bool>("ticked");

    standin::Device centred = attached();
    standin::Device different = attached();
    different.axes = {10.0f, -20.0f, 33.3f, -47.5f, 100.0f / 3.0f, -0.001f, 99.9f, -100.0f};
    standin::Device pressed = attached();
    pressed.buttons.fill(true);
    standin::Device high = attached();
    high.axes.fill(100.0f);
    standin::Device low = attached();
    low.axes.fill(-100.0f);

    QTest::newRow("centred") << centred << true;
    QTest::newRow("every axis at a different value") << different << true;
    QTest::newRow("all buttons pressed") << pressed << true;
    QTest::newRow("full deflection high") << high << true;
    QTest::newRow("full deflection low") << low << true;
    QTest::newRow("no controller") << standin::Device() << true;
    QTest::newRow("no controller, before the first tick") << standin::Device() << false;
}

void tst_WindowGrabs::shouldShowEveryStateAsQtDrawsIt()
{
    QFETCH(standin::Device, device);
    QFETCH(bool, ticked);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')
                             .remove(',') + QStringLiteral(".png");

    QStyledItemDelegate plainCells;
    MainWindow window;
    // The test ticks by hand; the window's own ticks would fill the cells
    // before the first one.
    window.timer.stop();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Twice into the state, so that what the window draws from copies of
    // what it drew before shows too.
    for (int round = 0; ticked && round < 2; ++round) {
        standin::device(0) = elsewhere();
        window.readJoystickState();
        QCoreApplication::processEvents();
        standin::device(0) = device;
        window.readJoystickState();
        QCoreApplication::processEvents();
    }
    const QImage shown = onScreen(window);
    QCOMPARE(shown.size(), QSize(802, 531));

    // All of it repainted at once, from the copies where there are any.
    window.repaint();
    const QImage repainted = onScreen(window);
    QVERIFY2(repainted == shown, qPrintable(firstDifference(repainted, shown)));

    // Qt's own drawing, made here and now: whatever the fonts, not one pixel
    // may differ.
    for (auto *table : window.findChildren<QTableWidget *>())
        table->setItemDelegate(&plainCells);
    qDeleteAll(window.findChildren<Backdrop *>());
    window.repaint();
    const QImage drawnByQt = onScreen(window);
    QVERIFY2(shown == drawnByQt, qPrintable(firstDifference(shown, drawnByQt)));

    const QString family = QFontInfo(window.font()).family();
    if (family != QStringLiteral("DejaVu Sans"))
        QSKIP(qPrintable("the references were made with DejaVu Sans, not " + family));
    const QString path = QStringLiteral(ORVALIS_GRABS_DIR "/") + name;
    if (qEnvironmentVariableIsSet("ORVALIS_WRITE_GRABS")) {
        QDir().mkpath(QStringLiteral(ORVALIS_GRABS_DIR));
        QVERIFY(shown.save(path));
        QSKIP("reference written");
    }
    const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!reference.isNull(), qPrintable(path));
    QCOMPARE(reference.size(), shown.size());
    QVERIFY2(shown == reference, qPrintable(name + ": " + firstDifference(shown, reference)));
}

QTEST_MAIN(tst_WindowGrabs)

#include "tst_windowgrabs.moc"
