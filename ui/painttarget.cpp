// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/painttarget.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace {

bool whole(qreal value)
{
    return value == std::floor(value);
}

bool windowBufferImage(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    const QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return false;
    const QImage::Format format = static_cast<const QImage *>(device)->format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

qreal paintTarget::copyRatio(const QPainter &painter)
{
    if (painter.worldTransform().type() > QTransform::TxTranslate || !windowBufferImage(painter))
        return 0;
    return wholePixels(painter);
}

qreal paintTarget::wholePixels(const QPainter &painter)
{
    const QTransform device = painter.deviceTransform();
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
