// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/gridlines.h"

#include "ui/painttarget.h"

#include <QHeaderView>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <utility>

namespace {

// `region` is empty where a line may land anywhere under the clip.
void drawLine(QPainter &painter, const QRegion &region, QPoint from, QPoint to)
{
    // QRect counts both corners as inside, so a line from (0, 16) to (99, 16) is tested as a strip
    // 100 pixels wide and one high.
    if (!region.isEmpty() && !region.intersects(QRect(from, to)))
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Shifted by half a pixel, the line runs through pixel centres, so a pen one unit wide covers
    // just the pixels from `from` to `to`.
    painter.drawLine(QLineF(from, to).translated(0.5, 0.5));
#else
    painter.drawLine(from, to);
#endif
}

// The pen Qt draws a view's solid grid with.
QPen pen(const QTableView &view)
{
    // The view's item option, as far as the styles read it for this hint.
    QStyleOptionViewItem option;
    option.initFrom(&view);
    // initFrom() marks the view as hovered while the pointer is over it; cleared, the flag cannot
    // sway the grid's colour.
    option.state &= ~QStyle::State_MouseOver;
    option.font = view.font();
    const int hint = view.style()->styleHint(QStyle::SH_Table_GridLineColor, &option, &view);
    // The style returns the colour as an int. fromRgba() keeps its alpha, which QColor's QRgb
    // constructor would ignore.
    const QColor color = QColor::fromRgba(static_cast<QRgb>(hint));
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QPen(color, 1, Qt::SolidLine);
#else
    return QPen(color, 0, Qt::SolidLine);
#endif
}

} // namespace

void gridLines::draw(QPainter &painter, const QTableView &view, const QRegion &region)
{
    const QHeaderView *vertical = view.verticalHeader();
    const QHeaderView *horizontal = view.horizontalHeader();
    if (horizontal->count() == 0 || vertical->count() == 0 || !view.itemDelegate())
        return;
    const bool rightToLeft = view.isRightToLeft();
    // Left to right, the viewport x of the columns' last pixel: a length of 150 at offset 0 gives
    // 149. Right to left, their reach from the right edge: 150, so in a viewport 400 wide they
    // start at x 250.
    const int lastX = horizontal->length() - horizontal->offset() - (rightToLeft ? 0 : 1);
    const int lastY = vertical->length() - vertical->offset() - 1;
    painter.setPen(pen(view));
    // Only where logical pixels fall on whole device ones does a line that
    // misses the region draw nothing in it.
    const QRegion reached = paintTarget::wholePixels(painter) > 0 ? region : QRegion();

    for (QRect dirtyArea : region) {
        dirtyArea.setBottom(qMin(dirtyArea.bottom(), lastY));
        if (rightToLeft)
            dirtyArea.setLeft(qMax(dirtyArea.left(), view.viewport()->width() - lastX));
        else
            dirtyArea.setRight(qMin(dirtyArea.right(), lastX));
        if (!dirtyArea.isValid())
            continue;

        int left = horizontal->visualIndexAt(dirtyArea.left());
        int right = horizontal->visualIndexAt(dirtyArea.right());
        // Right to left, visual indexes fall as x grows; unswapped, the column loop below would
        // find an empty range.
        if (rightToLeft)
            std::swap(left, right);
        if (left == -1)
            left = 0;
        if (right == -1)
            right = horizontal->count() - 1;
        int bottom = vertical->visualIndexAt(dirtyArea.bottom());
        if (bottom == -1)
            bottom = vertical->count() - 1;
        int top = 0;
        // With rows 17 high and an offset of 34, y runs through 17, 34 and 51, and the loop stops
        // with top at 2.
        if (view.alternatingRowColors() && vertical->sectionsHidden()) {
            // Qt starts such rows at the first one scrolled to.
            for (int y = 0; (y += vertical->sectionSize(top)) <= vertical->offset() && top < bottom;
                 ++top) {
            }
        } else {
            top = vertical->visualIndexAt(dirtyArea.top());
        }
        if (top == -1 || top > bottom)
            continue;
        while (vertical->isSectionHidden(vertical->logicalIndex(bottom)))
            --bottom;

        for (int visual = top; visual <= bottom; ++visual) {
            const int row = vertical->logicalIndex(visual);
            if (vertical->isSectionHidden(row))
                continue;
            const int y = view.rowViewportPosition(row) + view.rowHeight(row) - 1;
            drawLine(painter, reached, QPoint(dirtyArea.left(), y), QPoint(dirtyArea.right(), y));
        }
        for (int visual = left; visual <= right; ++visual) {
            const int column = horizontal->logicalIndex(visual);
            if (horizontal->isSectionHidden(column))
                continue;
            // Left to right the line takes the column's last pixel, right to left its first: the
            // side on which the next column follows.
            int x = view.columnViewportPosition(column);
            if (!rightToLeft)
                x += view.columnWidth(column) - 1;
            drawLine(painter, reached, QPoint(x, dirtyArea.top()), QPoint(x, dirtyArea.bottom()));
        }
    }
}
