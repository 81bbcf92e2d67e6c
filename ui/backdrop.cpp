// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/backdrop.h"

#include "ui/painttarget.h"
#include "ui/posecopies.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QDial>
#include <QEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QSlider>
#include <QWidget>

bool Backdrop::copying = false;

namespace {

// Qt 6's raster engine hands every fill or image of 96 spans or more (one a
// row under a plain clip) to its thread pool in pieces and waits for them;
// waking the workers costs more than drawing a slider or dial, and Fusion
// draws their grooves and faces as images of their full height. Painted in
// bands of fewer rows, each of Qt's fills stays on the painting thread.
// Clipping decides only which pixels a drawing reaches, so the bands land as
// the whole would. Qt 5 does not split its fills.
constexpr int splitRows = 96;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
bool banded = true;
#else
bool banded = false;
#endif

} // namespace

void Backdrop::setBanded(bool on)
{
    banded = on;
}

bool Backdrop::isBanded()
{
    return banded;
}

Backdrop::Backdrop(QWidget *widget, QObject *owner) : QObject(owner), widget(widget)
{
    if (!parentPaintsAlone())
        return;
    watching = true;
    if (const auto *dial = qobject_cast<const QDial *>(widget))
        poses = std::make_unique<PoseCopies>(dial);
    else if (const auto *slider = qobject_cast<const QSlider *>(widget))
        poses = std::make_unique<PoseCopies>(slider);
    takeOverWherever();
    widget->installEventFilter(this);
    // The parent, and each widget above it as far as the window.
    for (QWidget *above = widget->parentWidget(); above; above = above->parentWidget()) {
        above->installEventFilter(this);
        if (above->isWindow())
            break;
    }
}

Backdrop::~Backdrop()
{
    if (watching && widget) {
        widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
        widget->update();
    }
}

// The copy is made by the parent alone, on its own background: that is what
// the screen shows only if the widgets between it and the window paint
// nothing and the window's background is the parent's, in one plain colour.
bool Backdrop::parentPaintsAlone() const
{
    QWidget *parent = widget->parentWidget();
    if (!parent || widget->autoFillBackground() || widget->isWindow())
        return false;
    const QBrush brush = parent->palette().brush(parent->backgroundRole());
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)
        return false;
    for (QWidget *between = parent->parentWidget(); between && !between->isWindow();
         between = between->parentWidget()) {
        if (between->autoFillBackground() || between->metaObject() != &QWidget::staticMetaObject)
            return false;
    }
    const QWidget *window = parent->window();
    return window != parent && window->palette().brush(window->backgroundRole()) == brush;
}

bool Backdrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != widget) {
        if (event->type() != QEvent::Paint || copying)
            return false;
        if (watched == widget->parentWidget())
            stale = true;
        else
            lendWhereInexact(static_cast<QWidget *>(watched));
        return false;
    }
    switch (event->type()) {
    // Styles may clear the attribute when they polish the widget, which
    // happens before it is shown and when the style changes.
    case QEvent::Show:
    case QEvent::StyleChange:
        takeOverWherever();
        stale = true;
        break;
    case QEvent::Move:
    case QEvent::Resize:
        stale = true;
        break;
    case QEvent::Paint:
        if (painting)
            return false;
        return paintCopy(static_cast<QPaintEvent *>(event)->region());
    default:
        break;
    }
    return false;
}

// Only where the window's pixel ratio is whole: at a fractional one the
// parent's drawing falls on other device pixels than any copy's, and only Qt's
// own painting of the parent under the widget gives its pixels.
bool Backdrop::takeOverWherever()
{
    const bool exact = paintTarget::wholeRatio(widget->devicePixelRatioF());
    const bool changed = widget->testAttribute(Qt::WA_OpaquePaintEvent) != exact;
    widget->setAttribute(Qt::WA_OpaquePaintEvent, exact);
    return changed;
}

// A drawing of the window, or of a widget between it and the parent, that
// no copy suits (a thumbnail in another image format, a print) is about to
// reach the parent. There an opaque widget is cut out of the parent's clip,
// and Qt does not blend alike through every clip: Qt 5 stretches an image
// onto RGB16 with a routine of its own only under a single rectangle, and
// the group box's frame came out a step off in each channel all around the
// widget. So the widget is Qt's for that drawing and the parent is drawn
// whole, as Qt draws it; the widget's own paint takes it back and draws the
// parent under it anew through its one rectangle.
void Backdrop::lendWhereInexact(QWidget *above)
{
    if (!widget->testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    QPainter probe(above);
    if (paintTarget::copyRatio(probe) != 0)
        return;
    widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    lent = true;
}

bool Backdrop::paintCopy(const QRegion &region)
{
    if (lent) {
        lent = false;
        widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
    }
    // The window went to a screen of another ratio: this paint is already
    // cut to the widget, so the parent is asked to paint the place again.
    if (takeOverWherever())
        widget->parentWidget()->update(widget->geometry());
    if (!widget->testAttribute(Qt::WA_OpaquePaintEvent))
        return false;
    QPainter painter(widget);
    QWidget *parent = widget->parentWidget();
    const qreal ratio = paintTarget::copyRatio(painter);
    copying = true;
    if (ratio == 0) {
        // No copy is exact here: the parent draws itself under the widget,
        // as Qt draws it. Qt places a drawing nested in this painter through
        // the painter's world transform; without one, by the widget's offset
        // alone, losing the move, scale or ratio the window is drawn at, and
        // the drawing falls outside the clip. An identity one keeps them.
        painter.setWorldTransform(QTransform());
        parent->render(&painter, QPoint(), QRegion(widget->geometry()),
                       QWidget::DrawWindowBackground);
    } else {
        if (stale || copy.devicePixelRatio() != ratio || copy.size() != widget->size() * ratio) {
            // Opaque, so that drawing the copy is a plain copy, not a blend.
            copy = QImage(widget->size() * ratio, QImage::Format_RGB32);
            copy.setDevicePixelRatio(ratio);
            parent->render(&copy, QPoint(), QRegion(widget->geometry()),
                           QWidget::DrawWindowBackground);
            stale = false;
            ++copies;
        }
        if (poses && poses->draw(painter, ratio, copies)) {
            copying = false;
            return true;
        }
        painter.drawImage(0, 0, copy);
    }
    copying = false;
    if (ratio == 0)
        return false;
    const QRect place = poses ? placeInBuffer(painter) : QRect();
    const QImage *buffer = static_cast<const QImage *>(painter.paintEngine()->paintDevice());
    if (!paintInBands(painter, region, ratio)) {
        if (place.isEmpty())
            return false;
        painter.end();
        painting = true;
        QPaintEvent again(region);
        QCoreApplication::sendEvent(widget, &again);
        painting = false;
    }
    if (!place.isEmpty())
        poses->keep(*buffer, place, ratio, copies);
    return true;
}

QRect Backdrop::placeInBuffer(const QPainter &painter) const
{
    QPaintEngine *engine = painter.paintEngine();
    QBackingStore *store = widget->window()->backingStore();
    if (!engine || !store || engine->paintDevice() != store->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return {};
    const QRect place = painter.deviceTransform().mapRect(QRectF(widget->rect())).toAlignedRect();
    const QRegion clip = engine->systemClip();
    const QImage *buffer = static_cast<const QImage *>(engine->paintDevice());
    if (clip.isEmpty() || !(QRegion(place) - clip).isEmpty()
        || !QRect(QPoint(), buffer->size()).contains(place))
        return {};
    return place;
}

// The widget's own paint, once a band, each under a system clip of the band
// alone: set on the window buffer's engine between paints, as Qt sets it
// for each widget's paint. Only in the window's own buffer, where the clip
// Qt set is the region to paint in device pixels and nothing else, and at a
// pixel ratio of 1: above it the styles' images are drawn scaled, and Qt's
// scaling routines start their sampling at the clip's edge, so that a band
// would not land as the whole does. Says whether it painted; if not, the
// widget paints itself.
bool Backdrop::paintInBands(QPainter &painter, const QRegion &region, qreal ratio)
{
    const int rows = splitRows - 1;
    QPaintEngine *engine = painter.paintEngine();
    QBackingStore *store = widget->window()->backingStore();
    if (!banded || ratio != 1 || !engine || !store || engine->paintDevice() != store->paintDevice())
        return false;
    const QRegion whole = engine->systemClip();
    if (whole.isEmpty() || whole.boundingRect().height() < splitRows)
        return false;
    const QTransform toWidget = painter.deviceTransform().inverted();
    painter.end();
    painting = true;
    // Each rectangle alone: under a clip of several side by side, every row
    // would be as many spans.
    for (const QRect &rect : whole) {
        for (int top = rect.top(); top <= rect.bottom(); top += rows) {
            const QRect band(rect.left(), top, rect.width(), qMin(rows, rect.bottom() + 1 - top));
            engine->setSystemClip(QRegion(band));
            QPaintEvent part(region & toWidget.mapRect(band));
            QCoreApplication::sendEvent(widget, &part);
        }
    }
    engine->setSystemClip(whole);
    painting = false;
    return true;
}
