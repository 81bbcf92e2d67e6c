// SPDX-License-Identifier: MIT OR Apache-2.0
// The window as the program shows it: real SFML with no controller attached,
// on a real X server (run through e2e/in-xsession.sh).
#include "ui/mainwindow.h"
#include "windowprobe.h"

#include <SFML/Window/Joystick.hpp>

#include <QAbstractSlider>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QWindow>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <vector>

namespace {

using probe::child;
using probe::gauges;

// The process's threads. Qt 6's raster engine splits a large fill among
// the workers of a thread pool, which idle on for 30 s: those are the
// toolkit's and not counted there. Qt 5 draws on the GUI thread alone, so
// under it a pooled thread is the program's, and counts.
int threadCount()
{
    int threads = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    const QStringList names = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : names) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        const bool pooled =
            name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)";
        if (!pooled || QT_VERSION < QT_VERSION_CHECK(6, 0, 0))
            ++threads;
    }
    return threads;
}

// The files a process has mapped.
QSet<QString> mappedFiles(qint64 pid)
{
    QSet<QString> files;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QString path = QString::fromLocal8Bit(line).section(QLatin1Char(' '), -1);
        if (path.startsWith(QLatin1Char('/')))
            files.insert(path);
    }
    return files;
}

// The window's _NET_WM_ICON, read back from the X server: what the window
// manager shows. Xlib hands 32-bit items over as longs.
std::vector<quint32> netWmIcon(unsigned long window)
{
    std::vector<quint32> icon;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return icon;
    const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1L << 24, False, XA_CARDINAL, &type,
                           &format, &items, &left, &data)
            == Success
        && data && format == 32) {
        const auto *values = reinterpret_cast<const unsigned long *>(data);
        icon.assign(values, values + items);
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return icon;
}

// The top-level window that the window manager lists for a process, or 0.
unsigned long windowOf(qint64 pid)
{
    unsigned long found = 0;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return found;
    auto property = [display](Window window, const char *name, Atom type, unsigned long &items) {
        Atom actual = None;
        int format = 0;
        unsigned long left = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1L << 16, False,
                           type, &actual, &format, &items, &left, &data);
        if (format != 32)
            items = 0;
        return data;
    };
    unsigned long count = 0;
    unsigned char *clients =
        property(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW, count);
    for (unsigned long k = 0; k < count && !found; ++k) {
        const Window client = reinterpret_cast<const unsigned long *>(clients)[k];
        unsigned long items = 0;
        unsigned char *owner = property(client, "_NET_WM_PID", XA_CARDINAL, items);
        if (items == 1 && qint64(*reinterpret_cast<const unsigned long *>(owner)) == pid)
            found = client;
        if (owner)
            XFree(owner);
    }
    if (clients)
        XFree(clients);
    XCloseDisplay(display);
    return found;
}

} // namespace

class tst_MainWindowX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldTellThatNoJoystickWasFound();
    void shouldCaptionBothColumnsOfBothTables_data();
    void shouldCaptionBothColumnsOfBothTables();
    void shouldShowTheEmptySlotInEveryCell_data();
    void shouldShowTheEmptySlotInEveryCell();
    void shouldCentreSlidersAndDials();
    void shouldGiveTheNativeWindowTheIcon();
    void shouldRunNoThreadBeyondABareWindow();
    void shouldStartWithoutLoadingAGLDriver();

private:
    std::unique_ptr<MainWindow> window;
    int bareWindowThreads = 0;
    // What this process maps before it shows anything: the libraries that
    // it, like the program, links.
    QSet<QString> linkedFiles;
};

void tst_MainWindowX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    linkedFiles = mappedFiles(QCoreApplication::applicationPid());
    sf::Joystick::update();
    if (sf::Joystick::isConnected(0))
        QSKIP("a controller is attached at slot 0; these checks need none");

    // What the platform itself runs once a window is shown.
    QWidget bare;
    bare.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bare));
    QTest::qWait(100);
    bareWindowThreads = threadCount();
}

void tst_MainWindowX11::init()
{
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void tst_MainWindowX11::cleanup()
{
    window.reset();
}

void tst_MainWindowX11::shouldTellThatNoJoystickWasFound()
{
    const QString expected = QStringLiteral("Orvalis (based on SFML) :: Joystick not found");
    QCOMPARE(window->windowTitle(), expected);
    QCOMPARE(window->windowHandle()->title(), expected);
}

void tst_MainWindowX11::shouldCaptionBothColumnsOfBothTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("caption");

    QTest::newRow("axis ids") << "tblAxis" << 0 << "Axis ID";
    QTest::newRow("axis values") << "tblAxis" << 1 << "Value";
    QTest::newRow("button ids") << "tblButtons" << 0 << "Button ID";
    QTest::newRow("button states") << "tblButtons" << 1 << "State";
}

void tst_MainWindowX11::shouldCaptionBothColumnsOfBothTables()
{
    QFETCH(QString, table);
    QFETCH(int, column);
    QFETCH(QString, caption);

    auto *widget = child<QTableWidget>(*window, qPrintable(table));
    QVERIFY(widget);
    const QTableWidgetItem *header = widget->horizontalHeaderItem(column);
    QVERIFY(header);
    QCOMPARE(header->text(), caption);
}

void tst_MainWindowX11::shouldShowTheEmptySlotInEveryCell_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("shownRows");
    QTest::addColumn<QString>("neutral");

    QTest::newRow("axis table") << "tblAxis" << 10 << 8 << "0";
    QTest::newRow("button table") << "tblButtons" << 24 << 24 << "-";
}

void tst_MainWindowX11::shouldShowTheEmptySlotInEveryCell()
{
    QFETCH(QString, table);
    QFETCH(int, rows);
    QFETCH(int, shownRows);
    QFETCH(QString, neutral);

    auto *widget = child<QTableWidget>(*window, qPrintable(table));
    QCOMPARE(widget->rowCount(), rows);
    QCOMPARE(widget->columnCount(), 2);

    // Polling runs without a controller too.
    QTRY_COMPARE(widget->item(0, 1)->text(), neutral);
    for (int r = 0; r < rows; ++r) {
        const bool shown = r < shownRows;
        QCOMPARE(widget->item(r, 0)->text(), shown ? QString::number(r) : QString());
        QCOMPARE(widget->item(r, 1)->text(), shown ? neutral : QString());
    }
}

void tst_MainWindowX11::shouldCentreSlidersAndDials()
{
    for (const auto &g : gauges)
        QTRY_COMPARE(child<QAbstractSlider>(*window, g.name)->value(), 50);
}

void tst_MainWindowX11::shouldGiveTheNativeWindowTheIcon()
{
    // Every image of the compiled-in file, pixel for pixel, in the order of
    // its directory: width, height, then the rows of non-premultiplied ARGB.
    std::vector<quint32> expected;
    QImageReader reader(QStringLiteral(":/icons/ResFiles/joystick.ico"), "ico");
    QCOMPARE(reader.imageCount(), 6);
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        // The reader gives the bitmaps premultiplied; the property never is.
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        expected.push_back(quint32(image.width()));
        expected.push_back(quint32(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            expected.insert(expected.end(), row, row + image.width());
        }
    }
    const std::vector<quint32> shown = netWmIcon(window->winId());
    QCOMPARE(shown.size(), expected.size());
    QVERIFY2(shown == expected, "the window manager is given other pixels than the file's");
}

void tst_MainWindowX11::shouldRunNoThreadBeyondABareWindow()
{
    // A thread pool started while the window is built or shown would idle on
    // for 30 s; a few passes of the event loop let anything deferred start.
    QTest::qWait(200);
    const int threads = threadCount();
    QVERIFY2(threads <= bareWindowThreads,
             qPrintable(QStringLiteral("%1 threads, a bare window runs %2")
                            .arg(threads)
                            .arg(bareWindowThreads)));
}

// The program as users start it draws with the raster engine alone: a GL
// driver loaded for nothing took a third of the start and 11 MiB. The GL
// libraries that Qt's GUI library links (Qt 6's links libEGL) are loaded
// whatever the program does; a driver is what comes with a GL integration on
// top of them.
void tst_MainWindowX11::shouldStartWithoutLoadingAGLDriver()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The sanitizer run keeps Qt's GL integration out of every program.
    environment.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(ORVALIS_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());
    const auto stop = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished();
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(windowOf(program.processId()) != 0, 60000);

    static const QRegularExpression driver(QStringLiteral(
        "/dri/|xcbglintegrations|egldeviceintegrations|libGLX_|libEGL|libglapi|libgbm|mesa"));
    QStringList loaded;
    const QSet<QString> mapped = mappedFiles(program.processId());
    for (const QString &path : mapped) {
        if (path.contains(driver) && !linkedFiles.contains(path))
            loaded << path;
    }
    QVERIFY2(loaded.isEmpty(), qPrintable(loaded.join(QStringLiteral(", "))));
}

QTEST_MAIN(tst_MainWindowX11)
#include "tst_mainwindow_x11.moc"
