// SPDX-License-Identifier: MIT OR Apache-2.0
// The window icon as the program finds it in its compiled-in resources.

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QResource>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

// Checks an icon at two levels: the raw bytes of its container, read through small integer
// helpers, and the images Qt decodes from it. The bytes are loaded once from the resource before
// the tests run, and the directory entries parsed from them lead to the stored images. Other tests
// open the same resource path through Qt's image reader, QIcon and QResource, the last to compare
// it with the source file on disk. The default locale is the one piece of global state changed
// here, and it is put back after each test.
const QString IconPath = QStringLiteral(":/icons/ResFiles/joystick.ico");

// Listed in the order the file stores them, because the locale test compares the decoded sizes
// with this list position by position.
const QList<QSize> ImageSizes = {QSize(512, 512), QSize(256, 256), QSize(128, 128),
                                 QSize(48, 48),   QSize(32, 32),   QSize(16, 16)};

// Little-endian, low byte first: 0x20 0x01 reads as 0x0120, or 288. The casts to quint8 matter
// where char is signed, since 0xFF would otherwise widen to -1 and set all the upper bits. The
// caller must make sure that at + 1 lies inside the data.
quint32 u16(const QByteArray &data, int at)
{
    return quint32(quint8(data[at])) | quint32(quint8(data[at + 1])) << 8;
}

quint32 u32(const QByteArray &data, int at)
{
    return u16(data, at) | u16(data, at + 2) << 16;
}

// PNG stores its integers high byte first, unlike the icon directory around it: 00 00 02 00 reads
// as 512.
quint32 u32BigEndian(const QByteArray &data, int at)
{
    return quint32(quint8(data[at])) << 24 | quint32(quint8(data[at + 1])) << 16
        | quint32(quint8(data[at + 2])) << 8 | quint32(quint8(data[at + 3]));
}

// An open that fails gives an empty array, which the size check in initTestCase turns into a test
// failure.
QByteArray iconFromResource()
{
    QFile file(IconPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// One directory entry in unpacked form. In the file it takes 16 bytes, with planes and bitCount
// only two bytes wide, so it has to be read field by field and not copied over as a block.
struct DirectoryEntry
{
    quint8 width;
    quint8 height;
    quint8 colourCount;
    quint8 reserved;
    quint32 planes;
    quint32 bitCount;
    quint32 bytes;
    quint32 offset;
};

// The entries follow a 6-byte header, so index 5 covers bytes 86 to 101. There is no bounds check
// here; initTestCase has already required more than 102 bytes, which covers indexes 0 to 5.
DirectoryEntry entryAt(const QByteArray &ico, int index)
{
    const int at = 6 + 16 * index;
    return {quint8(ico[at]),  quint8(ico[at + 1]), quint8(ico[at + 2]), quint8(ico[at + 3]),
            u16(ico, at + 4), u16(ico, at + 6),    u32(ico, at + 8),    u32(ico, at + 12)};
}

// Eight bytes plus the literal's terminating zero, so a comparison has to pass the length 8
// explicitly.
const char PngSignature[] = "\x89PNG\r\n\x1a\n";

// Mean per-channel distance of two premultiplied images of the same size.
double distance(const QImage &a, const QImage &b)
{
    // Premultiplying turns the colour under a fully transparent pixel into zero, so invisible
    // differences don't count.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q))
                + qAbs(qAlpha(p) - qAlpha(q));
        }
    }
    // Four channels per pixel give a mean from 0 to 255. A single pixel that differs by 4 in red
    // alone yields 1.0. The images must not be empty, or this divides by zero.
    return sum / (4.0 * x.width() * x.height());
}

} // namespace

class TestIcon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void shouldListSixImagesInsideTheFileWithoutOverlap();
    void shouldStoreEachImageAsDeclared_data();
    void shouldStoreEachImageAsDeclared();
    void shouldShowTheSamePictureAtEverySize();
    void shouldBeReadableByQtInEveryLocale_data();
    void shouldBeReadableByQtInEveryLocale();
    void shouldBeStoredUncompressed();

private:
    QByteArray ico;
    // A default-constructed QLocale takes the default in force at that moment, here when the test
    // object is created and before any test has changed it.
    QLocale startLocale;
};

void TestIcon::initTestCase()
{
    ico = iconFromResource();
    QVERIFY2(ico.size() > 6 + 16 * 6, "icon resource missing or truncated");
}

// Qt Test runs this after each test function and each data row, even a failed one, so a check that
// returns early can't leave a foreign locale behind.
void TestIcon::cleanup()
{
    QLocale::setDefault(startLocale);
}

void TestIcon::shouldListSixImagesInsideTheFileWithoutOverlap()
{
    QCOMPARE(u16(ico, 0), 0u); // reserved
    QCOMPARE(u16(ico, 2), 1u); // icon, not cursor
    QCOMPARE(u16(ico, 4), 6u);

    const quint32 directoryEnd = 6 + 16 * 6;
    std::vector<DirectoryEntry> entries;
    for (int i = 0; i < 6; ++i) {
        const DirectoryEntry entry = entryAt(ico, i);
        QVERIFY2(entry.bytes > 0, qPrintable(QString("entry %1 is empty").arg(i + 1)));
        QVERIFY2(entry.offset >= directoryEnd,
                 qPrintable(QString("entry %1 starts inside the directory").arg(i + 1)));
        // Added in 64 bits, since a 32-bit sum could wrap: offset 0xFFFFFFFF plus 2 bytes would
        // become 1 and pass.
        QVERIFY2(quint64(entry.offset) + entry.bytes <= quint64(ico.size()),
                 qPrintable(QString("entry %1 runs past the end of the file").arg(i + 1)));
        entries.push_back(entry);
    }
    // The directory need not list images in the order their bytes are stored. Once sorted by
    // offset, comparing neighbours is enough to find an overlap; images that merely touch are
    // accepted.
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.offset < b.offset; });
    for (size_t i = 1; i < entries.size(); ++i)
        QVERIFY2(entries[i - 1].offset + entries[i - 1].bytes <= entries[i].offset,
                 "two images share bytes");
}

void TestIcon::shouldStoreEachImageAsDeclared_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("declared"); // the directory's byte, 0 meaning 256
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("png");

    // One byte can't hold 512, so the directory says 0 and the true size has to come from the PNG
    // header.
    QTest::newRow("1: 512 px PNG declared as 256") << 0 << 0 << 512 << true;
    QTest::newRow("2: 256 px PNG") << 1 << 0 << 256 << true;
    QTest::newRow("3: 128 px bitmap") << 2 << 128 << 128 << false;
    QTest::newRow("4: 48 px bitmap") << 3 << 48 << 48 << false;
    QTest::newRow("5: 32 px bitmap") << 4 << 32 << 32 << false;
    QTest::newRow("6: 16 px bitmap") << 5 << 16 << 16 << false;
}

void TestIcon::shouldStoreEachImageAsDeclared()
{
    QFETCH(int, index);
    QFETCH(int, declared);
    QFETCH(int, pixels);
    QFETCH(bool, png);

    const DirectoryEntry entry = entryAt(ico, index);
    QCOMPARE(int(entry.width), declared);
    QCOMPARE(int(entry.height), declared);
    QCOMPARE(int(entry.colourCount), 0);
    QCOMPARE(int(entry.reserved), 0);
    QCOMPARE(entry.planes, 1u);
    QCOMPARE(entry.bitCount, 32u);
    // mid() stops at the end of the array without an error, so the size comparison below catches
    // an entry that was cut short.
    const QByteArray data = ico.mid(int(entry.offset), int(entry.bytes));
    QCOMPARE(quint32(data.size()), entry.bytes);

    if (png) {
        QVERIFY(data.startsWith(QByteArray(PngSignature, 8)));
        // After the 8-byte signature come a 4-byte chunk length and the chunk type at 12, then
        // width at 16, height at 20, bit depth at 24 and colour type at 25.
        QCOMPARE(data.mid(12, 4), QByteArray("IHDR"));
        QCOMPARE(int(u32BigEndian(data, 16)), pixels);
        QCOMPARE(int(u32BigEndian(data, 20)), pixels);
        QCOMPARE(int(quint8(data[24])), 8); // bits per channel
        QCOMPARE(int(quint8(data[25])), 6); // colour type: RGBA
        const QImage image = QImage::fromData(data, "PNG");
        QCOMPARE(image.size(), QSize(pixels, pixels));
        QVERIFY(image.hasAlphaChannel());
        return;
    }

    QCOMPARE(u32(data, 0), 40u); // BITMAPINFOHEADER
    QCOMPARE(int(u32(data, 4)), pixels);
    QCOMPARE(int(u32(data, 8)), 2 * pixels); // colour rows plus mask rows
    QCOMPARE(u16(data, 12), 1u);
    QCOMPARE(u16(data, 14), 32u);
    QCOMPARE(u32(data, 16), 0u); // BI_RGB
    // The mask has one bit per pixel, with rows padded to 32 bits: 48 pixels give 79 / 32 = 2
    // words, or 8 bytes. The 48 px image therefore takes 40 + 9216 + 384 = 9640 bytes.
    const int maskStride = (pixels + 31) / 32 * 4;
    const int colourBytes = pixels * pixels * 4;
    QCOMPARE(data.size(), 40 + colourBytes + maskStride * pixels);

    // The alpha channel carries the shape, and the mask agrees with it for
    // readers that only look at the mask. Both are stored bottom-up.
    int transparent = 0;
    int opaque = 0;
    for (int row = 0; row < pixels; ++row) {
        for (int x = 0; x < pixels; ++x) {
            const int alpha = quint8(data[40 + (row * pixels + x) * 4 + 3]);
            // The leftmost pixel is the top bit of its byte: x = 10 tests 0x20 in byte 1 of the
            // row.
            const bool masked =
                quint8(data[40 + colourBytes + row * maskStride + x / 8]) & (0x80 >> (x % 8));
            transparent += alpha == 0;
            opaque += alpha == 255;
            // Only alpha 0 may be masked; a half-transparent edge pixel must stay unmasked.
            if (masked != (alpha == 0))
                QFAIL(qPrintable(
                    QString("mask disagrees with alpha at row %1, x %2").arg(row).arg(x)));
        }
    }
    QVERIFY2(transparent > 0 && opaque > 0, "alpha channel does not outline the artwork");
}

void TestIcon::shouldShowTheSamePictureAtEverySize()
{
    // Small sizes are drawn simplified, so no exact match: each image must just
    // resemble the largest one better than it would upside down or with red and
    // blue swapped, the usual ways of getting bitmap rows or BGRA order wrong.
    QImageReader reader(IconPath, "ico");
    QCOMPARE(reader.imageCount(), 6);
    const QImage largest = reader.read();
    QVERIFY(!largest.isNull());
    for (int i = 1; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        // The largest image is scaled down to the size of the one under test, as distance() needs
        // equal sizes.
        const QImage reference =
            largest.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double asStored = distance(image, reference);
        const QString size = QString::number(image.width());
        // The comparison is strict, so it depends on artwork that isn't symmetric from top to
        // bottom; a symmetric one would tie and fail. The channel swap below likewise needs red
        // and blue to differ.
        QVERIFY2(asStored < distance(image.mirrored(false, true), reference),
                 qPrintable(size + " px image is upside down"));
        QVERIFY2(asStored < distance(image.rgbSwapped(), reference),
                 qPrintable(size + " px image has red and blue swapped"));
    }
}

void TestIcon::shouldBeReadableByQtInEveryLocale_data()
{
    QTest::addColumn<QLocale>("locale");

    QTest::newRow("C") << QLocale::c();
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan);
    QTest::newRow("Arabic, right to left") << QLocale(QLocale::Arabic, QLocale::Egypt);
    QTest::newRow("Turkish, dotless i") << QLocale(QLocale::Turkish, QLocale::Turkey);
}

void TestIcon::shouldBeReadableByQtInEveryLocale()
{
    QFETCH(QLocale, locale);
    // Set before the reader and the icon are created, so that both work under this locale.
    QLocale::setDefault(locale);

    QImageReader reader(IconPath, "ico");
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
    QCOMPARE(reader.imageCount(), 6);
    QList<QSize> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QVERIFY(image.hasAlphaChannel());
        sizes << image.size();
    }
    QCOMPARE(sizes, ImageSizes);

    const QIcon icon(IconPath);
    QVERIFY(!icon.isNull());
    const QList<QSize> available = icon.availableSizes();
    for (const QSize &size : ImageSizes)
        QVERIFY2(available.contains(size), qPrintable(QString("no %1 px image").arg(size.width())));
}

void TestIcon::shouldBeStoredUncompressed()
{
    const QResource resource(IconPath);
    QVERIFY(resource.isValid());
    // Without compression, data() and size() describe the file's own bytes, which the comparison
    // below relies on.
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

    QFile source(QStringLiteral(ORVALIS_ICON_FILE));
    QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
    const QByteArray onDisk = source.readAll();
    QCOMPARE(resource.size(), qint64(onDisk.size()));
    // fromRawData() wraps the resource's memory without copying it, which is fine for a temporary
    // that ends with this statement.
    QVERIFY(QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                    int(resource.size()))
            == onDisk);
}

QTEST_MAIN(TestIcon)
#include "tst_icon.moc"
