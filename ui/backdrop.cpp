// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/backdrop.h"

#include <QDial>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QBackingStore>
#include <QPaintEvent>
#include <QWidget>

namespace {

// A dial has at most a few hundred positions; more looks than this means
// its settings change, and the old ones are dropped.
constexpr int maxLooks = 512;

} // namespace

bool Backdrop::copying = false;

bool Backdrop::DialLook::operator==(const DialLook &o) const
{
    return value == o.value && position == o.position && minimum == o.minimum
        && maximum == o.maximum && singleStep == o.singleStep && pageStep == o.pageStep
        && notchTarget == o.notchTarget && wrapping == o.wrapping && notches == o.notches
        && inverted == o.inverted && down == o.down && enabled == o.enabled && active == o.active
        && focus == o.focus && keyboardFocus == o.keyboardFocus && hover == o.hover
        && direction == o.direction;
}

uint qHash(const Backdrop::DialLook &look, uint seed)
{
    return qHash(look.position, seed) ^ uint(look.focus) << 8 ^ uint(look.hover) << 9
        ^ uint(look.down) << 10 ^ uint(look.active) << 11;
}

Backdrop::Backdrop(QWidget *widget, QObject *owner) : QObject(owner), widget(widget)
{
    if (!parentPaintsAlone())
        return;
    watching = true;
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    widget->installEventFilter(this);
    widget->parentWidget()->installEventFilter(this);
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
        if (event->type() == QEvent::Paint && !copying)
            stale = true;
        return false;
    }
    switch (event->type()) {
    // Styles may clear the attribute when they polish the widget, which
    // happens before it is shown and when the style changes.
    case QEvent::Show:
    case QEvent::StyleChange:
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
        stale = true;
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        stale = true;
        break;
    case QEvent::Paint:
        return paint(static_cast<QPaintEvent *>(event));
    default:
        break;
    }
    return false;
}

void Backdrop::refreshCopy()
{
    if (!stale && copy.size() == widget->size() * widget->devicePixelRatioF())
        return;
    // Opaque, so that drawing the copy is a plain copy, not a blend.
    copy = QImage(widget->size() * widget->devicePixelRatioF(), QImage::Format_RGB32);
    copy.setDevicePixelRatio(widget->devicePixelRatioF());
    copying = true;
    widget->parentWidget()->render(&copy, QPoint(), QRegion(widget->geometry()),
                                   QWidget::DrawWindowBackground);
    copying = false;
    stale = false;
    looks.clear();
    drawnLook.reset();
}

// True when the paint event is done with: the dial's look was copied before.
bool Backdrop::paint(const QPaintEvent *event)
{
    // The parent painting itself into the copy.
    if (copying)
        return false;
    refreshCopy();
    auto *dial = qobject_cast<QDial *>(widget.data());
    if (dial)
        keepLastLook();
    QPainter painter(widget);
    if (dial) {
        const DialLook look = lookOf(dial);
        const auto copied = looks.constFind(look);
        if (copied != looks.constEnd()) {
            painter.drawImage(0, 0, *copied);
            return true;
        }
        // Qt draws this look now, whole and into the window's buffer (not
        // into a grab of the window, say): the next paint finds it there.
        if (event->region().contains(widget->rect()) && painter.paintEngine()
            && buffer() && painter.paintEngine()->paintDevice() == buffer())
            drawnLook = look;
    }
    painter.drawImage(0, 0, copy);
    return false;
}

// What the last paint drew is still in the window's buffer: only the dial
// paints in its rectangle, as it is opaque and has no children.
void Backdrop::keepLastLook()
{
    if (!drawnLook)
        return;
    const DialLook look = *drawnLook;
    drawnLook.reset();
    const QImage *image = buffer();
    const qreal ratio = widget->devicePixelRatioF();
    const QRect rect(widget->mapTo(widget->window(), QPoint()) * ratio, widget->size() * ratio);
    if (!image || !image->rect().contains(rect))
        return;
    QImage drawn = image->copy(rect).convertToFormat(QImage::Format_RGB32);
    drawn.setDevicePixelRatio(ratio);
    if (looks.size() >= maxLooks)
        looks.clear();
    looks.insert(look, drawn);
}

// The window's buffer, when it is an image in memory, as Qt's own are.
const QImage *Backdrop::buffer() const
{
    QBackingStore *store = widget->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<const QImage *>(device)
                                                           : nullptr;
}

Backdrop::DialLook Backdrop::lookOf(const QDial *dial)
{
    DialLook look;
    look.value = dial->value();
    look.position = dial->sliderPosition();
    look.minimum = dial->minimum();
    look.maximum = dial->maximum();
    look.singleStep = dial->singleStep();
    look.pageStep = dial->pageStep();
    look.notchTarget = dial->notchTarget();
    look.wrapping = dial->wrapping();
    look.notches = dial->notchesVisible();
    look.inverted = dial->invertedAppearance();
    look.down = dial->isSliderDown();
    look.enabled = dial->isEnabled();
    look.active = dial->isActiveWindow();
    look.focus = dial->hasFocus();
    look.keyboardFocus = dial->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    look.hover = dial->underMouse();
    look.direction = dial->layoutDirection();
    return look;
}
