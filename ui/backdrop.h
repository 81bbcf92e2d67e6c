// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>

class PoseCopies;
class QPainter;
class QRegion;
class QWidget;

// Lets a widget that leaves its background to its parent repaint alone. Qt
// repaints such a widget by first painting, in its rectangle, the window's
// background and the parent (for a group box, its frame and title), which
// for a slider or dial that moves on every tick costs more than the widget
// itself. Marked opaque, the widget is repainted alone, and this filter paints
// a copy of that backdrop under it. The copy is made anew whenever the parent
// or the widget's place in it changed, which Qt reports as a repaint of the
// parent (a new title, palette, style or font) or a move or resize of the
// widget, and whenever it is to be drawn at another pixel ratio. In a window
// whose device pixels do not fall on whole logical ones the widget is left to
// Qt, which paints the parent under it; drawn through any other painter on
// which no copy is exact (a thumbnail, a print), the parent is drawn under it
// then and there, without a copy, and where that drawing reaches the parent
// through the window, the parent is drawn whole around it as Qt draws it.
// Under Qt 6 a widget taller than the rows at which Qt's raster engine hands
// its fills to a thread pool paints itself band by band in the window, at
// pixel ratio 1. A dial or slider is drawn from copies of its poses too
// (PoseCopies), kept from what it drew in the window.
// On one moving stream these and the cell copies save a quarter to a third
// of the program's CPU (docs/performance.md, table 1).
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

    // Whether widgets are painted in bands where Qt would split its fills
    // (under Qt 6; never under Qt 5): for the benchmarks' reference figures.
    static void setBanded(bool on);
    static bool isBanded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's widgets may go before their backdrops.
    QPointer<QWidget> widget;
    bool watching = false;
    QImage copy;
    // Counts the copies made, for the poses kept over one.
    quint64 copies = 0;
    // Whether the copy still shows what the parent shows there.
    bool stale = true;
    std::unique_ptr<PoseCopies> poses;
    // Whether the widget is Qt's for a drawing no copy suits, until its paint.
    bool lent = false;
    // Set while the widget paints itself at the filter's call, whole or band by band.
    bool painting = false;
    // Set while any backdrop copies its parent, whose paint events then
    // are that copy's and no sign of a change; shared, as siblings share a parent.
    static bool copying;

    bool parentPaintsAlone() const;
    // Marks the widget opaque where copies can be exact, and hands it back to
    // Qt elsewhere; says whether that changed.
    bool takeOverWherever();
    void lendWhereInexact(QWidget *above);
    // Paints the copy under the widget; says whether it drew the widget too.
    bool paintCopy(const QRegion &region);
    bool paintInBands(QPainter &painter, const QRegion &region, qreal ratio);
    // Where the widget lies in the window's own buffer, if this paint covers it all.
    QRect placeInBuffer(const QPainter &painter) const;
};
