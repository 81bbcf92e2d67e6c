// SPDX-License-Identifier: MIT OR Apache-2.0
// Draws the program icon, a joystick on a round base, and writes it as a
// Windows icon file or as a single PNG.
//
//   orvalis-icongen --ico FILE         six images: 512 and 256 as PNG, 128, 48, 32, 16 as bitmaps
//   orvalis-icongen --png SIZE FILE    one PNG of SIZE x SIZE
//
// The output is byte-for-byte reproducible with one Qt: no timestamps, no text
// chunks and a fixed resolution. Another Qt encodes PNGs otherwise and may
// round a gradient pixel one step away, so tests/tst_icongen.cpp compares a
// fresh run's pixels with the checked-in icon's.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QtMath>

#include <cstdio>
#include <vector>

namespace {

// The artwork is laid out on a 512 x 512 grid and scaled to the target size.
constexpr qreal Grid = 512.0;

// 96 dpi; a fixed value keeps the PNG's pHYs chunk the same on every machine.
constexpr int DotsPerMeter = 3780;

struct Layout
{
    QPointF baseCentre;
    qreal baseRx;
    qreal baseRy;
    qreal baseDepth;
    QPointF ballCentre;
    qreal ballRadius;
    qreal shaftWidth;
    qreal outline;   // in grid units
    bool buttons;    // too small to read below 32 px
    bool highlights; // specular spots, rim light and shadow
};

Layout layoutFor(int size)
{
    const qreal onePixel = Grid / size;
    // The three layouts broken alike, field for field.
    // clang-format off
    if (size <= 16) {
        // Fewer, bigger shapes and an upright shaft: at 16 px a button would be
        // a stray pixel and a slanted rod a smear.
        return {QPointF(256, 360), 246, 84, 62, QPointF(256, 144), 128, 96,
                onePixel, false, false};
    }
    if (size <= 48) {
        return {QPointF(256, 352), 232, 82, 60, QPointF(292, 146), 114, 64,
                qMax<qreal>(onePixel, 10), true, size > 32};
    }
    return {QPointF(256, 350), 214, 78, 56, QPointF(298, 150), 100, 42, 7, true,
            true};
    // clang-format on
}

QRectF ellipseRect(QPointF centre, qreal rx, qreal ry)
{
    return QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry);
}

// An upright disc seen from above and in front: top face plus the visible wall.
QPainterPath discOutline(QPointF centre, qreal rx, qreal ry, qreal depth)
{
    QPainterPath top;
    top.addEllipse(ellipseRect(centre, rx, ry));
    QPainterPath wall;
    wall.addRect(QRectF(centre.x() - rx, centre.y(), 2 * rx, depth));
    QPainterPath bottom;
    bottom.addEllipse(ellipseRect(centre + QPointF(0, depth), rx, ry));
    return top.united(wall).united(bottom);
}

void drawDisc(QPainter &p, QPointF centre, qreal rx, qreal ry, qreal depth, const QColor &wallDark,
              const QColor &wallLight, const QBrush &topFace, const QPen &outline)
{
    QLinearGradient wall(centre.x() - rx, 0, centre.x() + rx, 0);
    wall.setColorAt(0.0, wallDark);
    wall.setColorAt(0.4, wallLight);
    wall.setColorAt(1.0, wallDark);
    p.setPen(outline);
    p.setBrush(wall);
    p.drawPath(discOutline(centre, rx, ry, depth));
    p.setPen(Qt::NoPen);
    p.setBrush(topFace);
    p.drawEllipse(ellipseRect(centre, rx, ry));
}

void drawButton(QPainter &p, const Layout &l, QPointF centre, qreal rx, const QColor &light,
                const QColor &mid, const QColor &dark)
{
    const qreal ry = rx * 0.4;
    QRadialGradient face(centre, rx, centre + QPointF(-rx * 0.3, -ry * 0.4));
    face.setColorAt(0.0, light);
    face.setColorAt(1.0, mid);
    drawDisc(p, centre, rx, ry, rx * 0.3, dark, mid.darker(140), face,
             QPen(QColor(0x10, 0x16, 0x1c), l.outline * 0.6));
}

void drawJoystick(QPainter &p, const Layout &l)
{
    const QPointF c = l.baseCentre;

    if (l.highlights) {
        const QPointF shadowCentre(c.x(), c.y() + l.baseDepth + l.baseRy * 0.55);
        QRadialGradient shadow(shadowCentre, l.baseRx * 1.05);
        shadow.setColorAt(0.0, QColor(0, 0, 0, 110));
        shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
        p.save();
        p.translate(shadowCentre);
        p.scale(1.0, 0.2);
        p.translate(-shadowCentre);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawEllipse(shadowCentre, l.baseRx * 1.05, l.baseRx * 1.05);
        p.restore();
    }

    // Base.
    QLinearGradient top(0, c.y() - l.baseRy, 0, c.y() + l.baseRy);
    top.setColorAt(0.0, QColor(0x74, 0x86, 0x97));
    top.setColorAt(1.0, QColor(0x3a, 0x47, 0x55));
    drawDisc(p, c, l.baseRx, l.baseRy, l.baseDepth, QColor(0x16, 0x1d, 0x24),
             QColor(0x3b, 0x48, 0x56), top, QPen(QColor(0x10, 0x16, 0x1c), l.outline));
    if (l.highlights) {
        p.setPen(QPen(QColor(0xa9, 0xba, 0xc9, 160), l.outline * 0.6));
        p.setBrush(Qt::NoBrush);
        p.drawArc(ellipseRect(c, l.baseRx - l.outline, l.baseRy - l.outline * 0.6), 20 * 16,
                  140 * 16);
    }

    if (l.buttons) {
        const qreal rx = l.baseRx * 0.19;
        drawButton(p, l, c + QPointF(-l.baseRx * 0.56, l.baseRy * 0.28), rx,
                   QColor(0x90, 0xca, 0xff), QColor(0x1e, 0x6f, 0xd0), QColor(0x0b, 0x2f, 0x63));
        drawButton(p, l, c + QPointF(l.baseRx * 0.56, l.baseRy * 0.28), rx,
                   QColor(0xff, 0xec, 0x99), QColor(0xf5, 0xa6, 0x18), QColor(0x7a, 0x4b, 0x00));
    }

    // Rubber boot where the shaft enters the base.
    const qreal bootRx = l.shaftWidth * (l.buttons ? 1.5 : 1.1);
    QRadialGradient boot(c, bootRx);
    boot.setColorAt(0.0, QColor(0x05, 0x08, 0x0b));
    boot.setColorAt(0.7, QColor(0x1a, 0x22, 0x2a));
    boot.setColorAt(1.0, QColor(0x2c, 0x36, 0x40));
    p.setPen(QPen(QColor(0x10, 0x16, 0x1c), l.outline * 0.6));
    p.setBrush(boot);
    p.drawEllipse(ellipseRect(c, bootRx, bootRx * 0.38));

    // Shaft, shaded across its width like a polished rod.
    const QLineF axis(c, l.ballCentre);
    const QPointF normal = QPointF(-axis.dy(), axis.dx()) / axis.length() * (l.shaftWidth / 2);
    QLinearGradient metal(c - normal, c + normal);
    metal.setColorAt(0.0, QColor(0x4c, 0x55, 0x5e));
    metal.setColorAt(0.35, QColor(0xee, 0xf2, 0xf5));
    metal.setColorAt(0.6, QColor(0xa8, 0xb2, 0xbb));
    metal.setColorAt(1.0, QColor(0x3e, 0x46, 0x4e));
    p.setPen(
        QPen(QColor(0x10, 0x16, 0x1c), l.shaftWidth + 2 * l.outline, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(axis);
    p.setPen(QPen(QBrush(metal), l.shaftWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(axis);

    // Ball top, lit from the upper left.
    const qreal r = l.ballRadius;
    QRadialGradient ball(l.ballCentre, r, l.ballCentre + QPointF(-r * 0.35, -r * 0.4));
    ball.setColorAt(0.0, QColor(0xff, 0xa8, 0x98));
    ball.setColorAt(0.25, QColor(0xf4, 0x4a, 0x3b));
    ball.setColorAt(0.75, QColor(0xc4, 0x22, 0x22));
    ball.setColorAt(1.0, QColor(0x7a, 0x0e, 0x0e));
    p.setPen(QPen(QColor(0x4a, 0x08, 0x08), l.outline));
    p.setBrush(ball);
    p.drawEllipse(l.ballCentre, r, r);

    if (l.highlights) {
        const QPointF spot = l.ballCentre + QPointF(-r * 0.32, -r * 0.46);
        QRadialGradient shine(spot, r * 0.42);
        shine.setColorAt(0.0, QColor(255, 255, 255, 210));
        shine.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.save();
        p.translate(spot);
        p.rotate(-30);
        p.scale(1.0, 0.6);
        p.translate(-spot);
        p.setPen(Qt::NoPen);
        p.setBrush(shine);
        p.drawEllipse(spot, r * 0.42, r * 0.42);
        p.restore();
    }
}

// Icon bitmaps and PNGs both carry straight alpha. Done by hand because Qt's
// own conversion rounds differently depending on the CPU's vector extensions,
// and the output must not depend on the machine it was made on.
QImage unpremultiplied(const QImage &premultiplied)
{
    QImage image(premultiplied.size(), QImage::Format_ARGB32);
    image.setDotsPerMeterX(premultiplied.dotsPerMeterX());
    image.setDotsPerMeterY(premultiplied.dotsPerMeterY());
    for (int y = 0; y < image.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(premultiplied.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(in[x]);
            if (a == 0) {
                out[x] = 0;
                continue;
            }
            const auto straight = [a](int c) { return qMin(255, (c * 255 + a / 2) / a); };
            out[x] =
                qRgba(straight(qRed(in[x])), straight(qGreen(in[x])), straight(qBlue(in[x])), a);
        }
    }
    return image;
}

QImage render(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / Grid, size / Grid);
        drawJoystick(p, layoutFor(size));
    }
    image.setDotsPerMeterX(DotsPerMeter);
    image.setDotsPerMeterY(DotsPerMeter);
    return unpremultiplied(image);
}

QByteArray pngData(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return data;
}

void putU16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void putU32(QByteArray &out, quint32 v)
{
    putU16(out, quint16(v & 0xffff));
    putU16(out, quint16(v >> 16));
}

// An icon bitmap: BITMAPINFOHEADER, 32-bit BGRA rows bottom-up, then the 1-bit
// AND mask, also bottom-up with rows padded to 32 bits. The header's height
// counts both halves, as icon bitmaps require.
QByteArray bitmapData(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    const int maskStride = ((w + 31) / 32) * 4;
    const quint32 pixelBytes = quint32(w) * quint32(h) * 4;
    const quint32 maskBytes = quint32(maskStride) * quint32(h);

    QByteArray out;
    out.reserve(int(40 + pixelBytes + maskBytes));
    // The header's fields, named in one column.
    // clang-format off
    putU32(out, 40);    // biSize
    putU32(out, quint32(w));
    putU32(out, quint32(2 * h));
    putU16(out, 1);     // biPlanes
    putU16(out, 32);    // biBitCount
    putU32(out, 0);     // biCompression: BI_RGB
    putU32(out, pixelBytes + maskBytes);
    putU32(out, 0);     // biXPelsPerMeter
    putU32(out, 0);     // biYPelsPerMeter
    putU32(out, 0);     // biClrUsed
    putU32(out, 0);     // biClrImportant
    // clang-format on

    for (int y = h - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.append(char(qBlue(row[x])));
            out.append(char(qGreen(row[x])));
            out.append(char(qRed(row[x])));
            out.append(char(qAlpha(row[x])));
        }
    }
    // Readers that ignore alpha fall back on the mask: set where fully transparent.
    for (int y = h - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QByteArray bits(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) == 0)
                bits[x / 8] = char(bits[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(bits);
    }
    return out;
}

struct IconImage
{
    int size;
    bool png;
};

// Big images as PNG keep the file small; the small ones stay bitmaps, which
// every reader of icon files understands.
const IconImage IconImages[] = {
    {512, true}, {256, true}, {128, false}, {48, false}, {32, false}, {16, false},
};

QByteArray icoData()
{
    std::vector<QByteArray> images;
    for (const IconImage &entry : IconImages) {
        const QImage image = render(entry.size);
        images.push_back(entry.png ? pngData(image) : bitmapData(image));
        if (images.back().isEmpty())
            return {};
    }

    const int count = int(images.size());
    QByteArray out;
    putU16(out, 0); // reserved
    putU16(out, 1); // type: icon
    putU16(out, quint16(count));

    quint32 offset = quint32(6 + 16 * count);
    for (int i = 0; i < count; ++i) {
        // The directory has one byte per dimension; 0 stands for 256, and
        // anything larger is declared as 256 too.
        const quint8 declared = IconImages[i].size >= 256 ? 0 : quint8(IconImages[i].size);
        out.append(char(declared)); // width
        out.append(char(declared)); // height
        out.append('\0');           // colour count
        out.append('\0');           // reserved
        putU16(out, 1);             // planes
        putU16(out, 32);            // bits per pixel
        putU32(out, quint32(images[size_t(i)].size()));
        putU32(out, offset);
        offset += quint32(images[size_t(i)].size());
    }
    for (const QByteArray &image : images)
        out.append(image);
    return out;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    if (data.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    return file.commit();
}

int usage()
{
    std::fputs("usage: orvalis-icongen --ico FILE\n"
               "       orvalis-icongen --png SIZE FILE\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QString path;
    QByteArray data;
    if (args.size() == 2 && args[0] == QLatin1String("--ico")) {
        path = args[1];
        data = icoData();
    } else if (args.size() == 3 && args[0] == QLatin1String("--png")) {
        bool ok = false;
        const int size = args[1].toInt(&ok);
        if (!ok || size < 1 || size > 4096)
            return usage();
        path = args[2];
        data = pngData(render(size));
    } else {
        return usage();
    }

    if (!writeFile(path, data)) {
        std::fprintf(stderr, "orvalis-icongen: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
