// SPDX-License-Identifier: MIT OR Apache-2.0
// Plugging the virtual controller in and out under the real SFML: the window
// shows each change on the first tick after it. Runs with the virtual
// controller preloaded (virtualpad/preloaded.sh).
#include "ui/mainwindow.h"
#include "windowprobe.h"

#include <QAbstractSlider>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

using probe::axisTable;
using probe::buttonTable;
using probe::child;

// The virtual controller's device node, which opens only while it is plugged in.
constexpr const char *deviceNode = "/dev/input/js-virtualpad";

const QString present = QStringLiteral("Orvalis (based on SFML) :: Joystick present");
const QString missing = QStringLiteral("Orvalis (based on SFML) :: Joystick not found");

// What the window shows for the stick's X, button 2 and button 7.
struct Shown
{
    QString title;
    int slider;
    QString axisText;
    QString button2;
    QString button7;

    bool operator==(const Shown &other) const
    {
        return title == other.title && slider == other.slider && axisText == other.axisText
            && button2 == other.button2 && button7 == other.button7;
    }
};

QString describe(const Shown &s)
{
    return QStringLiteral("\"%1\", slider %2, X \"%3\", button 2 \"%4\", button 7 \"%5\"")
        .arg(s.title)
        .arg(s.slider)
        .arg(s.axisText, s.button2, s.button7);
}

Shown shownBy(const MainWindow &window)
{
    return {window.windowTitle(), child<QAbstractSlider>(window, "sliderHorizontal")->value(),
            axisTable(window)->item(0, 1)->text(), buttonTable(window)->item(2, 1)->text(),
            buttonTable(window)->item(7, 1)->text()};
}

// Whether the virtual controller is plugged in as of now; the node is opened
// through the controller's own open(), as SFML opens it.
bool plugged()
{
    const int fd = ::open(deviceNode, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

class TestHotplugSfml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldShowEachPlugAndUnplugOnTheTickAfterIt();

private:
    // Hands the controller one burst of commands, which it applies at once,
    // and waits until it has: the next tick is the first that can see them.
    void send(const char *commands, bool pluggedAfter);

    QTemporaryDir work;
    int control = -1;
};

void TestHotplugSfml::initTestCase()
{
    Dl_info info{};
    const void *monitor = dlsym(RTLD_DEFAULT, "udev_monitor_receive_device");
    QVERIFY2(monitor && dladdr(monitor, &info) && strstr(info.dli_fname, "virtualpad"),
             "the virtual controller is not preloaded (run through virtualpad/preloaded.sh)");

    // Read by the controller when SFML first looks for joysticks, which the
    // window's construction does.
    QVERIFY(work.isValid());
    const QByteArray fifo = QFile::encodeName(work.filePath(QStringLiteral("control")));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    // Open for reading too, so a write never waits for the controller's thread.
    control = ::open(fifo.constData(), O_RDWR);
    QVERIFY(control >= 0);
    qputenv("VIRTUALPAD_CONTROL", fifo);
    qputenv("VIRTUALPAD_PLUGGED", "0");
}

void TestHotplugSfml::send(const char *commands, bool pluggedAfter)
{
    const auto size = static_cast<ssize_t>(strlen(commands));
    QCOMPARE(::write(control, commands, static_cast<size_t>(size)), size);
    QTRY_COMPARE_WITH_TIMEOUT(plugged(), pluggedAfter, 20000);
}

// SFML 2.5 on Linux hears of a plugged-in device from its udev monitor when
// sf::Joystick::update() asks whether an empty slot is attached, and opens
// and reads the device in that same update; a device that is gone fails its
// read in the first update after. So one tick after the change is all SFML
// needs, each way: no tick may show the state before it.
void TestHotplugSfml::shouldShowEachPlugAndUnplugOnTheTickAfterIt()
{
    // Not shown, so its own timer never ticks in between.
    MainWindow window;
    QCOMPARE(window.windowTitle(), missing);

    const struct
    {
        const char *what;
        const char *commands;
        bool plugged;
        Shown shown;
    } steps[] = {
        {"plugged in, stick right, button 2 held",
         "axis X 32767\npress 2\nplug\n",
         true,
         {present, 99, "1", "Pressed", "-"}},
        {"unplugged", "unplug\n", false, {missing, 50, "0", "-", "-"}},
        {"plugged in again, stick left, button 7 held",
         "axis X -32767\nrelease 2\npress 7\nplug\n",
         true,
         {present, 0, "-1", "-", "Pressed"}},
    };
    for (const auto &step : steps) {
        send(step.commands, step.plugged);
        window.readJoystickState();
        const Shown seen = shownBy(window);
        QVERIFY2(
            seen == step.shown,
            qPrintable(QStringLiteral("%1: shows %2, expected %3")
                           .arg(QLatin1String(step.what), describe(seen), describe(step.shown))));
    }
}

QTEST_MAIN(TestHotplugSfml)
#include "tst_hotplug_sfml.moc"
