// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QStyleOptionSlider>

#include <optional>
#include <utility>
#include <vector>

class QAbstractSlider;
class QDial;
class QPainter;
class QSlider;
class QStyle;

// Copies of a dial or slider as Qt drew it, one a pose. Qt draws a dial's
// face and notches, or a slider's groove, anew on every move although only
// the handle moves, and that is most of what a moving control costs. So one
// copy, the face, holds the control as it looks in every pose: made from
// three poses Qt drew, each pixel the colour two of them agree on. Of every
// other pose only the rectangle where Qt's drawing of it differs from the
// face is kept, found by comparing the two, so that the face with that
// rectangle over it is the very pixels Qt drew, whatever the style draws.
// A pose is kept once Qt has drawn it twice alike. Until three poses apart
// have come, each pose is kept whole. Everything is dropped when anything
// but the pose changes: the style, palette, font, state (hover and the
// window's activation among it, all a style reads of them from the widget),
// size, range, notches or ticks, the pixel ratio, or what lies under the
// control.
class PoseCopies
{
public:
    explicit PoseCopies(const QDial *dial);
    explicit PoseCopies(const QSlider *slider);

    // Draws the control's pose from the copies, if they hold it under this
    // backdrop (a count that changes with it) at this ratio; says whether.
    bool draw(QPainter &painter, qreal ratio, quint64 backdrop);
    // Keeps the control's pose from Qt's drawing of all of it at place (device
    // pixels) in drawn, opaque.
    void keep(const QImage &drawn, QRect place, qreal ratio, quint64 backdrop);

    // What they hold, for the tests: whether the face is made, and how many poses.
    bool hasFace() const { return !face.isNull(); }
    int poses() const { return int(kept.size()); }

private:
    struct Kept
    {
        QRect place; // device pixels; the whole control until the face is made
        QImage image;
    };

    const QAbstractSlider *control;
    QStyleOptionSlider (*optionOf)(const QAbstractSlider *);
    // A pose is kept where it differs from the face in at most this share of
    // the control, and the face is made once each pose kept whole differs
    // from it in at most the second.
    int keptShare = 2;
    int faceShare = 4;
    QStyleOptionSlider look;
    const QStyle *style = nullptr;
    const QMetaObject *styleType = nullptr;
    QFont font;
    qreal ratio = 0;
    quint64 backdrop = 0;
    QImage face;
    QHash<qint64, Kept> kept;
    // The poses kept whole, in the order they came, until the face is made.
    std::vector<qint64> whole;
    qsizetype bytes = 0;
    // A fingerprint of Qt's last drawing of each pose not kept yet.
    QHash<qint64, quint64> seen;

    QStyleOptionSlider option() const;
    // Whether the copies were made for what the control shows now but its pose;
    // drops them if not.
    bool sameLook(const QStyleOptionSlider &now, qreal ratio, quint64 backdrop);
    void makeFace();
    bool apart(int a, int b) const;
    std::optional<std::pair<qint64, qint64>> partners(int position) const;
    std::optional<Kept> partFrom(const QImage &image, const QImage &against, int share) const;
};
