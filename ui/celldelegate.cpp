// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/celldelegate.h"

#include <QAbstractScrollArea>
#include <QPainter>

namespace {

// Past this much memory in copies, or this many texts seen once, they are
// all dropped and made again as the texts come back. The window's regular
// texts (row numbers, "Pressed", "-", a resting axis) take less than half.
constexpr qsizetype maxCopyBytes = 512 * 1024;
constexpr int maxSeenOnce = 512;

} // namespace

bool CellDelegate::Look::operator==(const Look &other) const
{
    return size == other.size && state == other.state && features == other.features
        && alignment == other.alignment && elideMode == other.elideMode
        && direction == other.direction && colorGroup == other.colorGroup
        && palette == other.palette && background == other.background && widget == other.widget
        && font == other.font;
}

uint qHash(const CellDelegate::Key &key, uint seed)
{
    return qHash(key.text, seed) ^ uint(key.look.size.width() << 16 ^ key.look.size.height())
        ^ uint(key.look.state);
}

CellDelegate::CellDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);

    // The copy is made on the viewport's plain background, which is what
    // lies under a cell unless the view itself paints there (a selection or
    // alternating rows), and holds only what the style draws inside the
    // cell's rectangle, to which it clips.
    const auto *view = qobject_cast<const QAbstractScrollArea *>(opt.widget);
    const QWidget *viewport = view ? view->viewport() : nullptr;
    const QBrush base = viewport ? viewport->palette().brush(viewport->backgroundRole()) : QBrush();
    const bool copyable = viewport && viewport->autoFillBackground()
        && base.style() == Qt::SolidPattern && base.color().alpha() == 255
        && !(opt.state & QStyle::State_Selected) && opt.backgroundBrush.style() == Qt::NoBrush
        && !(opt.features & (QStyleOptionViewItem::Alternate | QStyleOptionViewItem::HasCheckIndicator
                             | QStyleOptionViewItem::HasDecoration))
        && painter->compositionMode() == QPainter::CompositionMode_SourceOver
        && painter->worldTransform().type() <= QTransform::TxTranslate && !opt.rect.isEmpty();
    if (!copyable) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    Key key;
    key.text = opt.text;
    key.look.size = opt.rect.size();
    key.look.state = int(opt.state);
    key.look.features = int(opt.features);
    key.look.alignment = int(opt.displayAlignment);
    key.look.elideMode = int(opt.textElideMode);
    key.look.direction = int(opt.direction);
    key.look.colorGroup = int(opt.palette.currentColorGroup());
    key.look.palette = opt.palette.cacheKey();
    key.look.background = base.color().rgba();
    key.look.font = opt.font;
    key.look.widget = opt.widget;

    auto found = drawn.constFind(key);
    if (found == drawn.constEnd() && !seenOnce.contains(key)) {
        if (seenOnce.size() >= maxSeenOnce)
            seenOnce.clear();
        seenOnce.insert(key);
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (found == drawn.constEnd()) {
        seenOnce.remove(key);
        // Opaque, so that drawing the copy is a plain copy, not a blend.
        QImage image(opt.rect.size() * painter->device()->devicePixelRatioF(),
                     QImage::Format_RGB32);
        image.setDevicePixelRatio(painter->device()->devicePixelRatioF());
        image.fill(base.color());
        {
            QPainter p(&image);
            p.setRenderHints(painter->renderHints());
            p.setFont(painter->font());
            p.setPen(painter->pen());
            p.setBrush(painter->brush());
            p.setLayoutDirection(painter->layoutDirection());
            QStyleOptionViewItem at = option;
            at.rect.moveTo(0, 0);
            QStyledItemDelegate::paint(&p, at, index);
        }
        if (copyBytes + image.sizeInBytes() > maxCopyBytes) {
            drawn.clear();
            copyBytes = 0;
        }
        copyBytes += image.sizeInBytes();
        found = drawn.insert(key, image);
    }
    painter->drawImage(opt.rect.topLeft(), *found);
}
