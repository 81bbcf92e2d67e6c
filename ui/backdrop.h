// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <optional>

class QDial;
class QPaintEvent;
class QWidget;

// Lets a widget that leaves its background to its parent repaint alone. Qt
// repaints such a widget by first painting, in its rectangle, the window's
// background and the parent (for a group box, its frame and title), which
// for a slider or dial that moves on every tick costs more than the widget
// itself. Marked opaque, the widget is repainted alone, and this filter paints
// a copy of that backdrop under it. The copy is made anew whenever the parent
// or the widget's place in it changed, which Qt reports as a repaint of the
// parent or a move or resize of the widget.
//
// A dial's own drawing is mostly its notches, the same in every position:
// for a dial this also keeps each look it was drawn in, whole, and shows it
// again when the dial comes back to it.
class Backdrop : public QObject
{
    Q_OBJECT

public:
    // Only for a widget whose parent is the only widget between it and the
    // window that paints anything, on a plain background; other widgets are
    // left as they are.
    Backdrop(QWidget *widget, QObject *owner);
    // Hands the widget back to Qt's own painting.
    ~Backdrop() override;

    // Everything of a dial that decides its pixels, as Qt's dial reads it.
    struct DialLook
    {
        int value = 0, position = 0, minimum = 0, maximum = 0, singleStep = 0, pageStep = 0;
        qreal notchTarget = 0;
        bool wrapping = false, notches = false, inverted = false, down = false;
        bool enabled = false, active = false, focus = false, keyboardFocus = false, hover = false;
        int direction = 0;

        bool operator==(const DialLook &other) const;
    };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's widgets may go before their backdrops.
    QPointer<QWidget> widget;
    bool watching = false;
    QImage copy;
    bool stale = true;
    // Set while any backdrop copies its parent, whose paint events then
    // are that copy's and no sign of a change; shared, as siblings share a parent.
    static bool copying;

    // For a dial, whose notches take most of its drawing: the whole widget
    // in each look it was drawn in, taken from the window's buffer at the
    // paint after the one that drew it.
    QHash<DialLook, QImage> looks;
    std::optional<DialLook> drawnLook;

    bool parentPaintsAlone() const;
    void refreshCopy();
    bool paint(const QPaintEvent *event);
    void keepLastLook();
    const QImage *buffer() const;
    static DialLook lookOf(const QDial *dial);
};
