// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

// Looking into the main window from outside, as the window tests and the
// benchmarks do: its form widgets by name, its table items, its repaints.
// Needs no Qt Test, so a benchmark can use it too.

#include <SFML/Window/Joystick.hpp>

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QtGlobal>

namespace probe {

// The form widget called `name`. Nothing after the lookup could run without
// it, so a missing one ends the run and names it.
template <typename T>
T *child(const QObject &window, const char *name)
{
    T *widget = window.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("the window has no %s", name);
    return widget;
}

inline QTableWidget *axisTable(const QObject &window)
{
    return child<QTableWidget>(window, "tblAxis");
}

inline QTableWidget *buttonTable(const QObject &window)
{
    return child<QTableWidget>(window, "tblButtons");
}

// The sliders and dials that show axis positions, in the order a tick
// writes them, with the SFML axis each shows and its largest value (the
// sliders run 0..99, the wrapping dials 0..100).
struct Gauge
{
    const char *name;
    sf::Joystick::Axis axis;
    int maximum;
};
inline const Gauge gauges[] = {
    {"sliderVertical", sf::Joystick::Y, 99},
    {"sliderHorizontal", sf::Joystick::X, 99},
    {"dialRotation", sf::Joystick::R, 100},
    {"dialThrottle", sf::Joystick::Z, 100},
};

// What a widget shows for an SFML position: the reader's single-precision
// product, shifted onto 0..100 with the fraction dropped, clamped to the range.
inline int shown(float sfml, int maximum)
{
    const float position = sfml * 0.01f;
    return qMin(maximum, static_cast<int>((static_cast<double>(position) + 1.0) * 50.0));
}

// Every item of the table: the column headers, then each row's header and
// cells. A missing item is there as nullptr.
inline QList<QTableWidgetItem *> allItems(const QTableWidget *table)
{
    QList<QTableWidgetItem *> items;
    for (int c = 0; c < table->columnCount(); ++c)
        items << table->horizontalHeaderItem(c);
    for (int r = 0; r < table->rowCount(); ++r) {
        items << table->verticalHeaderItem(r);
        for (int c = 0; c < table->columnCount(); ++c)
            items << table->item(r, c);
    }
    return items;
}

// Counts the paint events delivered to the watched widget. Watching the
// application counts those of every widget. An event filter only, of a
// header moc never reads: it has no meta-object of its own.
class PaintCounter : public QObject // clazy:exclude=missing-qobject-macro
{
public:
    explicit PaintCounter(QObject *watched) : target(watched) { watched->installEventFilter(this); }

    ~PaintCounter() override
    {
        if (target)
            target->removeEventFilter(this);
    }

    int count = 0;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && receiver->isWidgetType())
            ++count;
        return false;
    }

private:
    QPointer<QObject> target;
};

} // namespace probe
