// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <QHash>
#include <QImage>
#include <QSet>
#include <QStyledItemDelegate>

// Draws a table cell the way Qt's own delegate does, but only once for each
// distinct text and look: laying out and shaping a cell's text is most of
// what repainting a table costs, and most cells of this window show one of
// a few texts again and again. A text is copied when it comes back: an axis
// on the move shows ever new values, for which a copy would only add the
// cost of making it. Cells whose look the copy could not reproduce (selected,
// with a background, an icon or a check box) are drawn by Qt every time.
class CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // Everything that decides a cell's pixels besides its text.
    struct Look
    {
        QSize size;
        int state = 0;
        int features = 0;
        int alignment = 0;
        int elideMode = 0;
        int direction = 0;
        int colorGroup = 0;
        qint64 palette = 0;
        QRgb background = 0;
        QFont font;
        const QWidget *widget = nullptr;

        bool operator==(const Look &other) const;
    };

private:
    struct Key
    {
        QString text;
        Look look;

        bool operator==(const Key &other) const { return text == other.text && look == other.look; }
    };
    friend uint qHash(const Key &key, uint seed);

    mutable QHash<Key, QImage> drawn;
    mutable qsizetype copyBytes = 0;
    // Texts drawn once and not copied yet.
    mutable QSet<Key> seenOnce;
};
