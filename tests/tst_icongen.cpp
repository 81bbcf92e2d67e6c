// SPDX-License-Identifier: MIT OR Apache-2.0
// The generator, run afresh, must draw the checked-in app/ResFiles/joystick.ico:
// the same images in the same order, pixel for pixel (within the tolerance
// below). The bytes may differ, as each Qt's PNG encoder compresses its own way.

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTest>

namespace {

const QString Committed = QStringLiteral(ORVALIS_ICON_FILE);
const QString Regenerated = QStringLiteral(ORVALIS_REGENERATED_ICON);

// Every image of an icon file in its stored order, as straight ARGB32, so
// that neither file's encoding nor the reader's choice of format counts.
QList<QImage> imagesOf(const QString &path, QString *error)
{
    QImageReader reader(path, "ico");
    QList<QImage> images;
    // The ICO reader does not advance by itself: read() would repeat an image.
    for (int i = 0; i < reader.imageCount(); ++i) {
        QImage image;
        if (reader.jumpToImage(i))
            image = reader.read();
        if (image.isNull()) {
            *error = QStringLiteral("%1: image %2 unreadable: %3")
                         .arg(path)
                         .arg(i + 1)
                         .arg(reader.errorString());
            return {};
        }
        images.append(image.convertToFormat(QImage::Format_ARGB32));
    }
    if (images.isEmpty())
        *error = QStringLiteral("%1 holds no image: %2").arg(path, reader.errorString());
    return images;
}

QString sizes(const QList<QImage> &images)
{
    QStringList list;
    for (const QImage &image : images)
        list << QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
    return list.join(QStringLiteral(", "));
}

// Qt 6's painter puts a few dozen gradient pixels (on the shaft and the
// base's wall) one step away from where Qt 5's does, so an icon made under
// either must hold under both; a changed colour or shape moves far more.
constexpr int Tolerance = 1;

// The largest difference of two pixels in one channel.
int channelDistance(QRgb a, QRgb b)
{
    return qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                qMax(qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))));
}

// Where two images of one size first differ by more than the tolerance, in
// how many pixels, and by how much at most in one channel.
QString difference(const QImage &a, const QImage &b)
{
    int count = 0;
    int largest = 0;
    QString first;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int distance = channelDistance(p[x], q[x]);
            if (distance <= Tolerance)
                continue;
            largest = qMax(largest, distance);
            if (count++ == 0)
                first = QStringLiteral("%1,%2: %3 against %4")
                            .arg(x)
                            .arg(y)
                            .arg(p[x], 8, 16, QLatin1Char('0'))
                            .arg(q[x], 8, 16, QLatin1Char('0'));
        }
    }
    if (count == 0)
        return {};
    return QStringLiteral(
               "%1 pixels differ by more than %2, by up to %3 in a channel, the first at %4")
        .arg(count)
        .arg(Tolerance)
        .arg(largest)
        .arg(first);
}

QString failure(const QString &what)
{
    return what
        + QStringLiteral(" (the fresh icon: %1); if the artwork changed on purpose, "
                         "regenerate it with: orvalis-icongen --ico %2")
              .arg(Regenerated, Committed);
}

} // namespace

class tst_IconGen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldWriteTheImagesInTheCommittedOrder();
    void shouldDrawEveryImageAsCommitted_data();
    void shouldDrawEveryImageAsCommitted();

private:
    QList<QImage> committed;
    QList<QImage> regenerated;
};

void tst_IconGen::initTestCase()
{
    QProcess generator;
    generator.start(QStringLiteral(ORVALIS_ICONGEN), {QStringLiteral("--ico"), Regenerated});
    QVERIFY2(generator.waitForFinished(60000), "orvalis-icongen did not finish within 60 s");
    QVERIFY2(generator.exitStatus() == QProcess::NormalExit && generator.exitCode() == 0,
             qPrintable("orvalis-icongen failed: "
                        + QString::fromLocal8Bit(generator.readAllStandardError())));

    QString error;
    committed = imagesOf(Committed, &error);
    QVERIFY2(!committed.isEmpty(), qPrintable(error));
    regenerated = imagesOf(Regenerated, &error);
    QVERIFY2(!regenerated.isEmpty(), qPrintable(error));
}

void tst_IconGen::shouldWriteTheImagesInTheCommittedOrder()
{
    QVERIFY2(
        sizes(regenerated) == sizes(committed),
        qPrintable(failure(QStringLiteral("%1 holds %2 images (%3), the generator writes %4 (%5)")
                               .arg(Committed)
                               .arg(committed.size())
                               .arg(sizes(committed))
                               .arg(regenerated.size())
                               .arg(sizes(regenerated)))));
}

void tst_IconGen::shouldDrawEveryImageAsCommitted_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < committed.size(); ++i)
        QTest::addRow("image %d, %dx%d", i + 1, committed[i].width(), committed[i].height()) << i;
}

void tst_IconGen::shouldDrawEveryImageAsCommitted()
{
    QFETCH(int, index);
    const QString name = QStringLiteral("image %1 of %2").arg(index + 1).arg(Committed);
    QVERIFY2(index < regenerated.size(),
             qPrintable(failure(QStringLiteral("the generator writes no ") + name)));
    const QImage &expected = committed[index];
    const QImage &actual = regenerated[index];
    QVERIFY2(actual.size() == expected.size(),
             qPrintable(failure(QStringLiteral("%1 is %2x%3, the generator's is %4x%5")
                                    .arg(name)
                                    .arg(expected.width())
                                    .arg(expected.height())
                                    .arg(actual.width())
                                    .arg(actual.height()))));
    const QString differs = difference(actual, expected);
    QVERIFY2(differs.isEmpty(),
             qPrintable(failure(
                 QStringLiteral("the generator draws %1 otherwise: %2").arg(name, differs))));
}

QTEST_GUILESS_MAIN(tst_IconGen)

#include "tst_icongen.moc"
