// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

// The main window's pixels for the tests that hold them to Qt's own drawing:
// what the screen shows, the window repainted whole, drawn as Qt draws it.

#include "sfmlstandin.h"
#include "ui/backdrop.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPaintEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>

namespace pixels {

inline void tick(MainWindow &window, const standin::Device &device)
{
    standin::device(0) = device;
    window.readJoystickState();
    QCoreApplication::processEvents();
}

// Makes the window the active one. Qt 6.5 leaves that to the platform, and
// deprecates setting it.
inline void activate(QWidget &window)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    QApplication::setActiveWindow(&window);
#else
    window.activateWindow();
#endif
}

// The window shown, and the copies made of both poses: each text is copied
// the second time it is drawn.
inline void showWithCopies(MainWindow &window, const standin::Device &first,
                           const standin::Device &second)
{
    window.show();
    activate(window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (int round = 0; round < 2; ++round) {
        tick(window, first);
        tick(window, second);
    }
}

// What the screen shows of the window: the backing store, into which the
// window paints only what its ticks and events changed.
inline QImage onScreen(MainWindow &window)
{
    QPaintDevice *device = window.backingStore()->paintDevice();
    if (device->devType() != QInternal::Image)
        qFatal("the backing store is no image");
    // A copy of its own: converting to the format it has already would share
    // the buffer that later paints go to.
    return static_cast<QImage *>(device)->convertToFormat(QImage::Format_RGB32).copy();
}

// Where two images first differ and in how many pixels, for the failure message.
inline QString difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    QString first;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y))
                continue;
            if (count++ == 0)
                first = QStringLiteral("%1,%2: %3 against %4")
                            .arg(x)
                            .arg(y)
                            .arg(a.pixel(x, y), 8, 16)
                            .arg(b.pixel(x, y), 8, 16);
        }
    }
    return QStringLiteral("%1 pixels differ, the first at %2").arg(count).arg(first);
}

// Whether a widget's paint events cover all of it. An event filter only, of
// a header moc never reads: it has no meta-object of its own.
class WholePaint : public QObject // clazy:exclude=missing-qobject-macro
{
public:
    explicit WholePaint(QWidget *widget) : widget(widget) { widget->installEventFilter(this); }
    ~WholePaint() override { widget->removeEventFilter(this); }
    bool whole = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            whole = whole
                || (QRegion(widget->rect()) - static_cast<QPaintEvent *>(event)->region())
                       .isEmpty();
        return false;
    }

private:
    QWidget *widget;
};

// The whole window painted again now, every cell through the tables'
// delegate: a repaint of the window alone may leave the tables' viewports
// out, and with them every cell. Says whether each viewport was painted whole.
inline bool repaintWhole(MainWindow &window)
{
    window.repaint();
    bool whole = true;
    const QList<QTableWidget *> tables = window.findChildren<QTableWidget *>();
    for (auto *table : tables) {
        WholePaint painted(table->viewport());
        table->viewport()->repaint();
        whole = whole && painted.whole;
    }
    return whole;
}

// Qt's own drawing from here on: its delegate in the tables, no backdrops.
inline bool drawAsQtDoes(MainWindow &window, QStyledItemDelegate &plainCells)
{
    const QList<QTableWidget *> tables = window.findChildren<QTableWidget *>();
    for (auto *table : tables)
        table->setItemDelegate(&plainCells);
    qDeleteAll(window.findChildren<Backdrop *>());
    return repaintWhole(window);
}

} // namespace pixels

#define COMPARE_IMAGES(actual, expected, what)                                                     \
    QVERIFY2(                                                                                      \
        (actual) == (expected),                                                                    \
        qPrintable(QString(what) + QStringLiteral(": ") + pixels::difference(actual, expected)))
