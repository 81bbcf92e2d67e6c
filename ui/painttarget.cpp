// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/painttarget.h"

#include <QBackingStore>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool whole(qreal value)
{
    // Exact, with no tolerance: 2.0 passes, 1.9999 does not.
    return value == std::floor(value);
}

bool windowBufferImage(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    const QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    // The type test must come first, as it is what makes the cast below valid.
    if (!device || device->devType() != QInternal::Image)
        return false;
    const QImage::Format format = static_cast<const QImage *>(device)->format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

qreal paintTarget::copyRatio(const QPainter &painter)
{
    // A painter scaled by 2 on a buffer of ratio 1 would look like ratio 2 to wholePixels(), so
    // scaling by the caller is ruled out here.
    if (painter.worldTransform().type() > QTransform::TxTranslate || !windowBufferImage(painter))
        return 0;
    return wholePixels(painter);
}

qreal paintTarget::wholePixels(const QPainter &painter)
{
    const QTransform device = painter.deviceTransform();
    // Unequal scales, rotation and shear have no single ratio; a mirrored axis is negative and
    // fails wholeRatio().
    if (device.type() > QTransform::TxScale || device.m11() != device.m22())
        return 0;
    const qreal ratio = device.m11();
    if (!wholeRatio(ratio) || !whole(device.dx()) || !whole(device.dy()))
        return 0;
    return ratio;
}

bool paintTarget::wholeRatio(qreal ratio)
{
    return ratio >= 1 && whole(ratio);
}

// Copies the image's rows straight into the window's buffer, past the painter. Every test comes
// before the first write, so false means nothing was drawn and the caller can still draw another
// way.
bool paintTarget::blit(QPainter &painter, QPoint at, const QImage &image, const QWidget &widget)
{
    QPaintEngine *engine = painter.paintEngine();
    QBackingStore *store = widget.window()->backingStore();
    if (!engine || !store || engine->paintDevice() != store->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image
        || image.format() != QImage::Format_RGB32 || painter.hasClipping() || painter.opacity() != 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    // Shared, the buffer would be copied by the write and part from the
    // engine's (which took its own at the painter's start).
    auto *buffer = static_cast<QImage *>(engine->paintDevice());
    if (!buffer->isDetached())
        return false;
    const qreal ratio = copyRatio(painter);
    if (ratio == 0 || ratio != image.devicePixelRatio())
        return false;
    // With no offset, an image of 80 by 40 pixels at (10, 20) and ratio 2 lands at (20, 40) with
    // its size unchanged.
    const QRect place = painter.deviceTransform()
                            .mapRect(QRectF(QPointF(at), QSizeF(image.size()) / ratio))
                            .toRect();
    // The row copy neither scales nor checks bounds, so both must hold here.
    if (place.size() != image.size() || !buffer->rect().contains(place))
        return false;
    // Within one rectangle of the repaint's clip, as a cell's repaint is.
    const QRegion clip = engine->systemClip();
    // An empty clip has no rectangle to hold the place, so it also ends in false.
    if (std::none_of(clip.begin(), clip.end(), [&](QRect r) { return r.contains(place); }))
        return false;
    // An opaque pixel drawn over any other is itself, in either buffer format.
    const auto row = std::size_t(image.width()) * sizeof(QRgb);
    // Rows may be padded, and differently in each image, so each pointer advances by its own
    // stride.
    const qsizetype to = buffer->bytesPerLine();
    const qsizetype from = image.bytesPerLine();
    uchar *out = buffer->bits() + place.y() * to + std::size_t(place.x()) * sizeof(QRgb);
    const uchar *in = image.constBits();
    for (int y = image.height(); y > 0; --y, out += to, in += from)
        std::memcpy(out, in, row);
    return true;
}
