// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/celldelegate.h"

#include "ui/gridlines.h"
#include "ui/painttarget.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QTableView>
#include <QTextLayout>
#include <QtMath>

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

// Whether Qt's own styles draw an item of this look as QCommonStyle does,
// and draw nothing but its text: no selection, background, check box,
// icon or focus frame (the copyable cells), a text of printable ASCII
// without spaces, which lays out on one line without breaks.
bool textAlone(const QStyleOptionViewItem &opt, const QStyle *style)
{
    const char *type = style->metaObject()->className();
    if (qstrcmp(type, "QFusionStyle") != 0 && qstrcmp(type, "QWindowsStyle") != 0
        && qstrcmp(type, "QCommonStyle") != 0)
        return false;
    if ((opt.state & QStyle::State_Editing) || opt.text.isEmpty()
        || (opt.decorationPosition != QStyleOptionViewItem::Left
            && opt.decorationPosition != QStyleOptionViewItem::Right))
        return false;
    for (QChar c : opt.text) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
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
    if (view->gridStyle() == Qt::SolidLine) {
        grids.insert(view, Qt::NoPen);
        view->setGridStyle(Qt::NoPen);
        connect(view, &QObject::destroyed, this, [this, view] { grids.remove(view); });
    }
}

bool CellDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<QTableView *>(watched->parent());
    // The base class filters the delegate's editors.
    if (!view || view->viewport() != watched)
        return QStyledItemDelegate::eventFilter(watched, event);
    if (event->type() != QEvent::Paint || repainting)
        return false; // clazy:exclude=base-class-event (a viewport, which is no editor)
    const bool drawsGrid = takesGrid(view);
    const bool widens = view->itemDelegate() == this && view->showGrid()
        && view->viewport()->devicePixelRatioF() != 1;
    if (!drawsGrid && !widens)
        return false; // clazy:exclude=base-class-event
    QRegion region = static_cast<QPaintEvent *>(event)->region();
    if (widens) {
        // No further than the viewport, as a whole drawing reaches no further.
        const QRect all = view->viewport()->rect();
        QRegion widened;
        for (const QRect &rect : region)
            widened += rect.adjusted(0, 0, 1, 1) & all;
        region = widened;
    }
    QPaintEvent again(region);
    repainting = true;
    QCoreApplication::sendEvent(watched, &again);
    repainting = false;
    if (drawsGrid) {
        QPainter painter(view->viewport());
        gridLines::draw(painter, *view, region);
    }
    return true;
}

// Whether the delegate draws the view's grid lines in this repaint, the
// view's own switched off: where they are exact, a whole ratio, and while
// the view's cells are the delegate's. Elsewhere the view draws its grid as
// it did, and a switch either way repaints the view once more, whole. A grid
// style set by anyone else is theirs from then on.
bool CellDelegate::takesGrid(QTableView *view)
{
    const auto taken = grids.find(view);
    if (taken == grids.end())
        return false;
    if (view->gridStyle() != *taken) {
        grids.remove(view);
        return false;
    }
    const bool draws = view->itemDelegate() == this && view->showGrid()
        && paintTarget::wholeRatio(view->viewport()->devicePixelRatioF())
        && !view->horizontalHeader()->isHidden() && !view->verticalHeader()->isHidden();
    const Qt::PenStyle style = draws ? Qt::NoPen : Qt::SolidLine;
    if (*taken != style) {
        *taken = style;
        view->setGridStyle(style);
    }
    return draws;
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
        if (!drawText(painter, opt))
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
    if (!paintTarget::blit(*painter, opt.rect.topLeft(), *found, *viewport))
        painter->drawImage(opt.rect.topLeft(), *found);
}

// The text of a cell that shows nothing else, laid out once. QCommonStyle
// lays it out three times: to measure it, which places the text's
// rectangle in the cell by its alignment, to see whether it must be
// elided, and to draw it; for a text that fits on one line the three
// layouts are the same but for the line's width, and the last two the
// same. So this lays it out as the second and draws it as the third, at
// the place Qt finds (QCommonStyle's viewItemLayout, calculateElidedText
// and viewItemDrawText), under the same clip and pen. Says whether it drew.
bool CellDelegate::drawText(QPainter *painter, const QStyleOptionViewItem &opt) const
{
    const QWidget *widget = opt.widget;
    const QStyle *style = widget->style();
    if (!textAlone(opt, style))
        return false;
    const int sizeMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, widget) + 1;
    const int drawMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const bool wrap = opt.features & QStyleOptionViewItem::WrapText;

    QTextOption textOption;
    textOption.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    QTextLayout layout(opt.text, opt.font);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // As wide as the measure's line, a wrapping one; on one line either way.
    line.setLineWidth(opt.rect.width() - 2 * sizeMargin);
    line.setPosition(QPointF(0, 0));
    const qreal natural = line.naturalTextWidth();
    if (line.textLength() != opt.text.size() || natural > opt.rect.width() - 2 * sizeMargin) {
        layout.endLayout();
        return false;
    }
    const QSize measured(qCeil(natural) + 2 * sizeMargin, qCeil(line.height()));
    const QRect display = opt.rect;
    const QRect placed = opt.showDecorationSelected
        ? display
        : QStyle::alignedRect(opt.direction, opt.displayAlignment,
                              measured.boundedTo(display.size()), display);
    const QRect textRect = placed.adjusted(drawMargin, 0, -drawMargin, 0);
    line.setLineWidth(textRect.width());
    const bool oneLine = line.textLength() == opt.text.size();
    layout.endLayout();
    if (!oneLine || textRect.width() <= 0 || line.naturalTextWidth() > textRect.width())
        return false;
    const QRect layoutRect = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                                 layout.boundingRect().size().toSize(), textRect);
    // A line wholly above the rectangle is not drawn at all.
    if (line.height() + layoutRect.top() <= textRect.top())
        return false;

    QPalette::ColorGroup group =
        (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setPen(opt.palette.color(group, QPalette::Text));
    layout.draw(painter, QPointF(textRect.x(), layoutRect.top()));
    painter->restore();
    return true;
}
