// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStyledItemDelegate>

#include <tuple>

class QStyle;
class QTableView;

// Draws a table cell the way Qt's own delegate does, but only once for each
// distinct text and look: laying out and shaping a cell's text is most of
// what repainting a table costs, and most cells of this window show one of
// a few texts again and again. A text is copied when it comes back: an axis
// on the move shows ever new values, for which a copy would only add the
// cost of making it; such a text, where it is all a cell shows, is laid
// out once where Qt's style lays it out three times. Cells whose look the
// copy could not reproduce (selected; the current cell, whose focus frame's
// curves land on other pixels at another place; with a background, an icon
// or a check box; or on a target whose device pixels do not fall on whole
// logical ones, or in an image of another format than a window buffer's)
// are drawn by Qt every time. On one moving stream these copies and the
// backdrops save a quarter to a third of the program's CPU
// (docs/performance.md, table 1).
//
// Qt's table view repaints a changed cell in the rectangle visualRect()
// gives, which leaves out the cell's last column and row of pixels (left to
// right, its grid lines). Above a pixel ratio of 1 the device pixels cleared
// for that rectangle can reach into them, while the view draws grid lines
// only as far as the rectangle goes: where two lines cross, a pixel is left
// blank (at 1.25, 1.5 and 1.75, and right to left at 2 as well).
// In a view the delegate serves, every partial repaint takes in that column
// and row, within the same clip, and so lands as a whole drawing does.
// Qt 5 hashes into uint, Qt 6 into size_t.
using HashValue = decltype(qHash(0));

class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CellDelegate(QObject *parent = nullptr);

    // Becomes the view's delegate, mends its partial repaints and, for a view
    // without spans, draws its solid grid lines where Qt would (gridlines.h).
    void serve(QTableView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // Everything that decides a copy's pixels.
    struct Key
    {
        QString text;
        qreal ratio = 1;
        int width = 0;
        int height = 0;
        int state = 0;
        int features = 0;
        int alignment = 0;
        int elideMode = 0;
        int direction = 0;
        int colorGroup = 0;
        qint64 palette = 0;
        QRgb background = 0;
        QFont font;
        const QStyle *style = nullptr;
        // A new style can land at a deleted one's address.
        const QMetaObject *styleType = nullptr;
        const QWidget *widget = nullptr;

        // Equality and hash both come from this one list.
        auto fields() const
        {
            return std::tie(text, ratio, width, height, state, features, alignment, elideMode,
                            direction, colorGroup, palette, background, font, style, styleType,
                            widget);
        }
        bool operator==(const Key &other) const { return fields() == other.fields(); }
    };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool drawText(QPainter *painter, const QStyleOptionViewItem &opt) const;

    bool takesGrid(QTableView *view);

    // Set while a repaint of the delegate's own is on its way to a viewport.
    bool repainting = false;
    // The grid style the delegate last gave each view whose solid grid it
    // draws: none while it draws it, solid while the view does.
    QHash<const QTableView *, Qt::PenStyle> grids;
    mutable QHash<Key, QImage> drawn;
    mutable qsizetype copyBytes = 0;
    // Texts drawn once and not copied yet.
    mutable QSet<Key> seenOnce;
};

HashValue qHash(const CellDelegate::Key &key, HashValue seed = 0);
