// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/painttarget.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace {

bool whole(qreal value)
{
    return value == std::floor(value);
}

} // namespace

qreal paintTarget::wholeRatio(const QPainter &painter)
{
    if (painter.worldTransform().type() > QTransform::TxTranslate)
        return 0;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() != device.m22())
        return 0;
    const qreal ratio = device.m11();
    if (ratio < 1 || !whole(ratio) || !whole(device.dx()) || !whole(device.dy()))
        return 0;
    return ratio;
}

QImage::Format paintTarget::imageFormat(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    const QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return QImage::Format_Invalid;
    return static_cast<const QImage *>(device)->format();
}
