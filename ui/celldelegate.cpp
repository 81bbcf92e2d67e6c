// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/celldelegate.h"

#include "ui/painttarget.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTableView>

#include <tuple>
#include <utility>

namespace {

// Past this much memory in copies (at pixel ratio 1; a ratio of 2 takes four
// times as much), or this many texts seen once, they are all dropped and made
// again as the texts come back. The window's regular texts (row numbers,
// "Pressed", "-", two poses of the axes) take half of it in 12-point type.
constexpr qsizetype maxCopyBytes = 1024 * 1024;
constexpr int maxSeenOnce = 512;

template <typename Tuple, std::size_t... I>
HashValue hashFields(const Tuple &fields, HashValue seed, std::index_sequence<I...>)
{
    HashValue h = seed;
    ((h = h * 31 + qHash(std::get<I>(fields), seed)), ...);
    return h;
}

} // namespace

HashValue qHash(const CellDelegate::Key &key, HashValue seed)
{
    const auto fields = key.fields();
    return hashFields(fields, seed,
                      std::make_index_sequence<std::tuple_size<decltype(fields)>::value>());
}

CellDelegate::CellDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void CellDelegate::serve(QTableView *view)
{
    view->setItemDelegate(this);
    view->viewport()->installEventFilter(this);
}

bool CellDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<QTableView *>(watched->parent());
    // The base class filters the delegate's editors.
    if (!view || view->viewport() != watched)
        return QStyledItemDelegate::eventFilter(watched, event);
    if (event->type() != QEvent::Paint || widening || view->itemDelegate() != this
        || !view->showGrid() || view->viewport()->devicePixelRatioF() == 1)
        return false; // clazy:exclude=base-class-event (a viewport, which is no editor)
    // No further than the viewport, as a whole drawing reaches no further.
    const QRect all = view->viewport()->rect();
    QRegion widened;
    for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
        widened += rect.adjusted(0, 0, 1, 1) & all;
    QPaintEvent again(widened);
    widening = true;
    QCoreApplication::sendEvent(watched, &again);
    widening = false;
    return true;
}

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
    const qreal ratio = paintTarget::copyRatio(*painter);
    const bool copyable = viewport && viewport->autoFillBackground() && ratio > 0
        && base.style() == Qt::SolidPattern && base.color().alpha() == 255
        && !(opt.state & (QStyle::State_Selected | QStyle::State_HasFocus))
        && opt.backgroundBrush.style() == Qt::NoBrush
        && !(opt.features
             & (QStyleOptionViewItem::Alternate | QStyleOptionViewItem::HasCheckIndicator
                | QStyleOptionViewItem::HasDecoration))
        && painter->compositionMode() == QPainter::CompositionMode_SourceOver
        && painter->opacity() == 1 && !opt.rect.isEmpty();
    if (!copyable) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    Key key;
    key.text = opt.text;
    key.ratio = ratio;
    key.width = opt.rect.width();
    key.height = opt.rect.height();
    key.state = int(opt.state);
    key.features = int(opt.features);
    key.alignment = int(opt.displayAlignment);
    key.elideMode = int(opt.textElideMode);
    key.direction = int(opt.direction);
    key.colorGroup = int(opt.palette.currentColorGroup());
    key.palette = opt.palette.cacheKey();
    key.background = base.color().rgba();
    key.font = opt.font;
    key.style = opt.widget->style();
    key.styleType = key.style->metaObject();
    key.widget = opt.widget;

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
        QImage image(opt.rect.size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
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
        if (copyBytes + image.sizeInBytes() > maxCopyBytes * ratio * ratio) {
            drawn.clear();
            copyBytes = 0;
        }
        copyBytes += image.sizeInBytes();
        found = drawn.insert(key, image); // clazy:exclude=strict-iterators (read through, once)
    }
    painter->drawImage(opt.rect.topLeft(), *found);
}
