// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/posecopies.h"

#include <QDial>
#include <QPainter>
#include <QSlider>

#include <cstring>
#include <optional>
#include <utility>

namespace {

// Poses kept whole while no face is made (beyond them only one that may make
// it), and all the copies' bytes.
constexpr std::size_t mostWhole = 6;
constexpr qsizetype mostBytes = 4 * 1024 * 1024;

// Qt draws a dial or slider from this option alone, made by a protected
// function. A style that reads the widget too (Windows XP and Vista: whether
// it is under the mouse in the active window) finds there what the option's
// state holds already.
struct DialOption : QDial // clazy:exclude=missing-qobject-macro
{
    static QStyleOptionSlider of(const QAbstractSlider *dial)
    {
        QStyleOptionSlider option;
        (static_cast<const QDial *>(dial)->*(&DialOption::initStyleOption))(&option);
        return option;
    }
};

struct SliderOption : QSlider // clazy:exclude=missing-qobject-macro
{
    static QStyleOptionSlider of(const QAbstractSlider *slider)
    {
        QStyleOptionSlider option;
        (static_cast<const QSlider *>(slider)->*(&SliderOption::initStyleOption))(&option);
        return option;
    }
};

qint64 poseOf(const QStyleOptionSlider &option)
{
    return (qint64(option.sliderPosition) << 32) | quint32(option.sliderValue);
}

// Everything of the option that decides the pixels, but the pose.
bool sameButPose(const QStyleOptionSlider &a, const QStyleOptionSlider &b)
{
    return a.version == b.version && a.type == b.type && a.state == b.state
        && a.direction == b.direction && a.rect == b.rect && a.fontMetrics == b.fontMetrics
        && a.palette.cacheKey() == b.palette.cacheKey() && a.styleObject == b.styleObject
        && a.subControls == b.subControls && a.activeSubControls == b.activeSubControls
        && a.orientation == b.orientation && a.minimum == b.minimum && a.maximum == b.maximum
        && a.tickPosition == b.tickPosition && a.tickInterval == b.tickInterval
        && a.upsideDown == b.upsideDown && a.singleStep == b.singleStep && a.pageStep == b.pageStep
        && a.notchTarget == b.notchTarget && a.dialWrapping == b.dialWrapping
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        && a.keyboardModifiers == b.keyboardModifiers
#endif
        ;
}

// Tells drawings apart: two 32-bit hashes of the pixels.
quint64 fingerprint(const QImage &image)
{
    const uchar *bits = image.constBits();
    const auto size = std::size_t(image.sizeInBytes());
    return (quint64(qHashBits(bits, size, 0x9e3779b9U)) << 32)
        ^ quint64(quint32(qHashBits(bits, size, 0x85ebca6bU)));
}

// The rectangle where two opaque images of one size differ, grown to whole
// logical pixels so that it lands on them; empty where they are the same.
QRect differing(const QImage &a, const QImage &b, int ratio)
{
    const int width = a.width();
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        if (std::memcmp(rowA, rowB, std::size_t(width) * sizeof(QRgb)) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int x = 0;
        while (rowA[x] == rowB[x])
            ++x;
        left = qMin(left, x);
        x = width - 1;
        while (rowA[x] == rowB[x])
            --x;
        right = qMax(right, x);
    }
    if (top < 0)
        return {};
    const auto down = [ratio](int v) { return v / ratio * ratio; };
    const auto up = [ratio](int v) { return (v + ratio) / ratio * ratio - 1; };
    return QRect(QPoint(down(left), down(top)), QPoint(up(right), up(bottom)))
        & QRect(QPoint(), a.size());
}

} // namespace

// Where a pose differs from a face, if that is at most a share of the control.
std::optional<PoseCopies::Kept> PoseCopies::partFrom(const QImage &image, const QImage &against,
                                                     int share) const
{
    const QRect part = differing(image, against, int(ratio));
    if (qint64(part.width()) * part.height() * share > qint64(image.width()) * image.height())
        return std::nullopt;
    if (part.isEmpty())
        return Kept{part, QImage()};
    QImage copy = image.copy(part);
    copy.setDevicePixelRatio(ratio);
    return Kept{part, copy};
}

PoseCopies::PoseCopies(const QDial *dial) : control(dial), optionOf(&DialOption::of) {}

// A slider's groove may show the pose along its whole length (Fusion fills it
// up to the handle), so each pose is kept however much of it differs from
// the face, as far as the bytes allow.
PoseCopies::PoseCopies(const QSlider *slider)
    : control(slider)
    , optionOf(&SliderOption::of)
    , keptShare(1)
    , faceShare(1)
{}

QStyleOptionSlider PoseCopies::option() const
{
    return optionOf(control);
}

bool PoseCopies::sameLook(const QStyleOptionSlider &now, qreal atRatio, quint64 under)
{
    const QStyle *nowStyle = control->style();
    if (ratio == atRatio && backdrop == under && style == nowStyle
        && styleType == nowStyle->metaObject() && font == control->font() && sameButPose(look, now))
        return true;
    look = now;
    style = nowStyle;
    styleType = nowStyle->metaObject();
    font = control->font();
    ratio = atRatio;
    backdrop = under;
    face = QImage();
    kept.clear();
    whole.clear();
    bytes = 0;
    seen.clear();
    return false;
}

bool PoseCopies::draw(QPainter &painter, qreal atRatio, quint64 under)
{
    const QStyleOptionSlider now = option();
    if (!sameLook(now, atRatio, under))
        return false;
    const auto it = kept.constFind(poseOf(now));
    if (it == kept.cend())
        return false;
    if (!face.isNull())
        painter.drawImage(0, 0, face);
    if (!it->image.isNull())
        painter.drawImage(QPointF(it->place.topLeft()) / ratio, it->image);
    return true;
}

void PoseCopies::keep(const QImage &drawn, QRect place, qreal atRatio, quint64 under)
{
    const QStyleOptionSlider now = option();
    sameLook(now, atRatio, under);
    const qint64 pose = poseOf(now);
    if (kept.contains(pose) || bytes >= mostBytes)
        return;
    QImage image = drawn.copy(place).convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // Kept once Qt has drawn it alike the last two times: a style may draw a
    // look differently the first time (Fusion darkens a slider's tick marks
    // while it caches the groove), and a copy of that would stay.
    const quint64 print = fingerprint(image);
    const auto last = seen.constFind(pose);
    if (last == seen.cend() || *last != print) {
        seen.insert(pose, print);
        return;
    }
    if (face.isNull() && whole.size() >= mostWhole && !partners(now.sliderPosition))
        return;
    seen.remove(pose);
    if (face.isNull()) {
        bytes += image.sizeInBytes();
        kept.insert(pose, {QRect(QPoint(), image.size()), image});
        whole.push_back(pose);
        makeFace();
        return;
    }
    // A dial's pose that differs from the face over half of it is left to Qt.
    const auto copy = partFrom(image, face, keptShare);
    if (!copy)
        return;
    bytes += copy->image.sizeInBytes();
    kept.insert(pose, *copy);
}

// Whether two handle positions lie a sixth of the range apart, so far that
// a style's handle seldom covers both (where one does, the poses' check
// against the face keeps the face from being made of it).
bool PoseCopies::apart(int a, int b) const
{
    const int range = look.maximum - look.minimum;
    int distance = qAbs(a - b);
    if (look.dialWrapping)
        distance = qMin(distance, range - distance);
    return distance * 6 >= range && range > 0;
}

// Two poses kept whole whose handles lie apart from each other and from
// one at this position: the three the face can be made from.
std::optional<std::pair<qint64, qint64>> PoseCopies::partners(int position) const
{
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const int first = int(whole[i] >> 32);
        if (!apart(first, position))
            continue;
        for (std::size_t j = i + 1; j < whole.size(); ++j) {
            const int second = int(whole[j] >> 32);
            if (apart(second, position) && apart(second, first))
                return std::pair(whole[i], whole[j]);
        }
    }
    return std::nullopt;
}

// From three poses kept whole whose handles lie apart, once each pose kept
// differs from the face in its share at most (a dial's quarter). Where two
// handles overlapped, the face would keep a piece of one.
void PoseCopies::makeFace()
{
    if (whole.size() < 3)
        return;
    const qint64 c = whole.back();
    const auto others = partners(int(c >> 32));
    if (!others)
        return;
    const QImage ia = kept.value(others->first).image;
    const QImage ib = kept.value(others->second).image;
    const QImage ic = kept.value(c).image;
    QImage made(ia.size(), QImage::Format_RGB32);
    made.setDevicePixelRatio(ratio);
    for (int y = 0; y < ia.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(ia.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(ib.constScanLine(y));
        const auto *pc = reinterpret_cast<const QRgb *>(ic.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(made.scanLine(y));
        for (int x = 0; x < ia.width(); ++x)
            out[x] = (pa[x] == pb[x] || pa[x] == pc[x]) ? pa[x] : pb[x] == pc[x] ? pb[x] : pc[x];
    }
    QHash<qint64, Kept> parts;
    qsizetype partBytes = made.sizeInBytes();
    for (qint64 pose : whole) {
        const auto copy = partFrom(kept.value(pose).image, made, faceShare);
        if (!copy)
            return;
        partBytes += copy->image.sizeInBytes();
        parts.insert(pose, *copy);
    }
    face = made;
    kept = parts;
    whole.clear();
    bytes = partBytes;
}
