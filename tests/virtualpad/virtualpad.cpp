// SPDX-License-Identifier: MIT OR Apache-2.0
//
// A virtual game controller for test runs on Linux, preloaded into the
// program under test (LD_PRELOAD). It presents one joystick to the
// unmodified SFML of the system the way SFML finds and reads one there:
// libudev for discovery and hot-plug notices, then open(), ioctl() and
// non-blocking read() of struct js_event on the joystick device node. The
// node exists only inside this process; every other path and descriptor goes
// to the C library unchanged. Its descriptor polls readable while events
// wait, so a program that opens the node by its path and waits for input
// (jstest-gtk) can read it too.
//
// Commands arrive as lines on a FIFO named by VIRTUALPAD_CONTROL (made when
// missing), one per line: "axis N RAW" (N 0 to 7 or X Y Z R U V PovX PovY, RAW
// -32767 to 32767 as the js driver reports), "press N", "release N" (0 to
// 31), "plug", "unplug"; "#" starts a comment. VIRTUALPAD_PLUGGED=0 starts
// the device unplugged. VIRTUALPAD_POLL_LOG names a file to which each read
// that finds no event waiting appends its CLOCK_MONOTONIC time in seconds:
// SFML reads until then on every refresh, so these are a poller's polls.

#include <linux/input-event-codes.h>
#include <linux/joystick.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr const char *deviceNode = "/dev/input/js-virtualpad";
constexpr const char *systemPath = "/sys/devices/virtual/input/input-virtualpad/js-virtualpad";
constexpr const char *deviceName = "Orvalis Virtual Pad";

constexpr int axisCount = 8;
constexpr int buttonCount = 32;
// Axis n of the device carries SFML axis n: SFML reads ABS_RZ as R and
// ABS_RX, ABS_RY as U, V (ABS_Z could also be ABS_THROTTLE).
constexpr uint8_t axisMap[axisCount] = {
    ABS_X, ABS_Y, ABS_Z, ABS_RZ, ABS_RX, ABS_RY, ABS_HAT0X, ABS_HAT0Y,
};
const char *const axisNames[axisCount] = {"X", "Y", "Z", "R", "U", "V", "PovX", "PovY"};
// The js driver scales every axis to this range.
constexpr long axisLimit = 32767;

// Events waiting on one open descriptor. Like the js driver, a reader that
// falls this far behind gets the whole current state again instead.
constexpr int queueSize = 1024;
constexpr int maxOpen = 16;

struct OpenDevice
{
    bool used;
    int fd;        // a real descriptor, so close() and numbering stay honest
    bool gone;     // unplugged since it was opened
    bool resync;   // send the full state before anything else
    bool readable; // fd's counter is up: events wait
    int head, count;
    js_event queue[queueSize];
};

// The whole device; guarded by lock, since commands come from their own thread.
struct Device
{
    bool plugged;
    int16_t axes[axisCount];
    bool buttons[buttonCount];
    OpenDevice open[maxOpen];
};

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
Device device;
pthread_once_t startOnce = PTHREAD_ONCE_INIT;

// Fake libudev objects. SFML is this process's only libudev user, so every
// context is ours and so is everything made from one.
struct udev
{
    int unused;
};
struct udev_list_entry
{
    int unused;
};
struct udev_enumerate
{
    bool found;
    udev_list_entry entry;
};
struct udev_device
{
    const char *action; // null for a device found by a scan
};

// Hot-plug notices for the one monitor; its descriptor counts them
// (a semaphore eventfd), so select() on it works as on a netlink socket.
constexpr int noticeSize = 64;
struct udev_monitor
{
    int fd;
    int head, count;
    bool added[noticeSize];
};
udev_monitor *monitor;

template <typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char *, int, ...);
using CloseFn = int (*)(int);
using ReadFn = ssize_t (*)(int, void *, size_t);
using IoctlFn = int (*)(int, unsigned long, ...);

// One line each: the four read as a table.
// clang-format off
OpenFn realOpen() { static OpenFn f = next<OpenFn>("open"); return f; }
CloseFn realClose() { static CloseFn f = next<CloseFn>("close"); return f; }
ReadFn realRead() { static ReadFn f = next<ReadFn>("read"); return f; }
IoctlFn realIoctl() { static IoctlFn f = next<IoctlFn>("ioctl"); return f; }
// clang-format on

uint32_t milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

OpenDevice *findOpen(int fd)
{
    for (OpenDevice &o : device.open) {
        if (o.used && o.fd == fd)
            return &o;
    }
    return nullptr;
}

OpenDevice *freeSlot()
{
    for (OpenDevice &o : device.open) {
        if (!o.used)
            return &o;
    }
    return nullptr;
}

// The descriptor polls readable exactly while events wait.
void setReadable(OpenDevice &o, bool readable)
{
    if (o.readable == readable)
        return;
    o.readable = readable;
    uint64_t count = 1;
    ssize_t done =
        readable ? write(o.fd, &count, sizeof count) : realRead()(o.fd, &count, sizeof count);
    if (done != sizeof count)
        fprintf(stderr, "virtualpad: descriptor readiness: %s\n", strerror(errno));
}

void push(OpenDevice &o, uint8_t type, uint8_t number, int16_t value)
{
    if (o.count == queueSize) {
        o.count = 0;
        o.resync = true;
        return;
    }
    o.queue[(o.head + o.count) % queueSize] = js_event{milliseconds(), value, type, number};
    ++o.count;
    setReadable(o, true);
}

// What the driver sends first on every open: the state of each control.
void pushState(OpenDevice &o)
{
    for (int b = 0; b < buttonCount; ++b)
        push(o, JS_EVENT_BUTTON | JS_EVENT_INIT, static_cast<uint8_t>(b), device.buttons[b]);
    for (int a = 0; a < axisCount; ++a)
        push(o, JS_EVENT_AXIS | JS_EVENT_INIT, static_cast<uint8_t>(a), device.axes[a]);
}

void broadcast(uint8_t type, uint8_t number, int16_t value)
{
    for (OpenDevice &o : device.open) {
        if (o.used && !o.gone && !o.resync)
            push(o, type, number, value);
    }
}

void notify(bool added)
{
    if (!monitor || monitor->count == noticeSize)
        return;
    monitor->added[(monitor->head + monitor->count) % noticeSize] = added;
    ++monitor->count;
    uint64_t one = 1;
    if (write(monitor->fd, &one, sizeof one) != sizeof one)
        fprintf(stderr, "virtualpad: hot-plug notice lost: %s\n", strerror(errno));
}

void setPlugged(bool plugged)
{
    if (device.plugged == plugged)
        return;
    device.plugged = plugged;
    if (!plugged) {
        for (OpenDevice &o : device.open) {
            o.gone = true;
            // A reader waiting for input learns of it from read().
            if (o.used)
                setReadable(o, true);
        }
    }
    notify(plugged);
}

int axisNumber(const char *word)
{
    for (int a = 0; a < axisCount; ++a) {
        if (strcasecmp(word, axisNames[a]) == 0)
            return a;
    }
    char *end;
    long n = strtol(word, &end, 10);
    return *word && !*end && n >= 0 && n < axisCount ? static_cast<int>(n) : -1;
}

bool number(const char *word, long low, long high, long *value)
{
    if (!word)
        return false;
    char *end;
    errno = 0;
    *value = strtol(word, &end, 10);
    return *word && !*end && errno == 0 && *value >= low && *value <= high;
}

// One command line; lock held.
void apply(char *line)
{
    char *hash = strchr(line, '#');
    if (hash)
        *hash = '\0';
    char said[128];
    snprintf(said, sizeof said, "%.120s", line);
    char *save;
    const char *verb = strtok_r(line, " \t\r", &save);
    if (!verb)
        return;
    const char *first = strtok_r(nullptr, " \t\r", &save);
    const char *second = strtok_r(nullptr, " \t\r", &save);
    const char *extra = strtok_r(nullptr, " \t\r", &save);
    long value;
    if (extra) {
        // falls through to the complaint below
    } else if (strcmp(verb, "axis") == 0 && first && axisNumber(first) >= 0
               && number(second, -axisLimit, axisLimit, &value)) {
        int a = axisNumber(first);
        device.axes[a] = static_cast<int16_t>(value);
        broadcast(JS_EVENT_AXIS, static_cast<uint8_t>(a), device.axes[a]);
        return;
    } else if ((strcmp(verb, "press") == 0 || strcmp(verb, "release") == 0) && !second
               && number(first, 0, buttonCount - 1, &value)) {
        bool down = verb[0] == 'p';
        device.buttons[value] = down;
        broadcast(JS_EVENT_BUTTON, static_cast<uint8_t>(value), down);
        return;
    } else if (strcmp(verb, "plug") == 0 && !first) {
        setPlugged(true);
        return;
    } else if (strcmp(verb, "unplug") == 0 && !first) {
        setPlugged(false);
        return;
    }
    fprintf(stderr,
            "virtualpad: ignored \"%s\"; commands: axis 0-7|X|Y|Z|R|U|V|PovX|PovY "
            "-32767..32767, press 0-31, release 0-31, plug, unplug\n",
            said);
}

// Reads the control FIFO for the life of the process. All lines that one
// read() returns are applied under one lock, so a burst written at once lands
// between two reads of the program.
void *control(void *path)
{
    int fd = realOpen()(static_cast<const char *>(path), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "virtualpad: cannot open %s: %s\n", static_cast<const char *>(path),
                strerror(errno));
        return nullptr;
    }
    static char buffer[65536];
    size_t kept = 0;
    for (;;) {
        ssize_t n = realRead()(fd, buffer + kept, sizeof buffer - 1 - kept);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        kept += static_cast<size_t>(n);
        pthread_mutex_lock(&lock);
        char *start = buffer;
        char *newline;
        while ((newline = static_cast<char *>(memchr(start, '\n', kept - (start - buffer))))) {
            *newline = '\0';
            apply(start);
            start = newline + 1;
        }
        pthread_mutex_unlock(&lock);
        kept -= static_cast<size_t>(start - buffer);
        memmove(buffer, start, kept);
        if (kept == sizeof buffer - 1) {
            fprintf(stderr, "virtualpad: dropped an endless line\n");
            kept = 0;
        }
    }
    realClose()(fd);
    return nullptr;
}

// The poll log's descriptor, or -1.
int pollLog = -1;

void logPoll()
{
    if (pollLog < 0)
        return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    const int length = snprintf(line, sizeof line, "%lld.%09ld\n",
                                static_cast<long long>(now.tv_sec), now.tv_nsec);
    if (write(pollLog, line, static_cast<size_t>(length)) != length)
        fprintf(stderr, "virtualpad: poll log: %s\n", strerror(errno));
}

// Once, when SFML first looks for joysticks.
void start()
{
    const char *log = getenv("VIRTUALPAD_POLL_LOG");
    if (log && *log) {
        pollLog = realOpen()(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (pollLog < 0)
            fprintf(stderr, "virtualpad: cannot open %s: %s\n", log, strerror(errno));
    }

    const char *plugged = getenv("VIRTUALPAD_PLUGGED");
    device.plugged = !plugged || strcmp(plugged, "0") != 0;

    const char *path = getenv("VIRTUALPAD_CONTROL");
    if (!path || !*path)
        return;
    struct stat info;
    if (stat(path, &info) != 0 && mkfifo(path, 0600) != 0 && errno != EEXIST) {
        fprintf(stderr, "virtualpad: cannot make %s: %s\n", path, strerror(errno));
        return;
    }
    if (stat(path, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        fprintf(stderr, "virtualpad: %s is not a FIFO\n", path);
        return;
    }
    // The program's signals stay with its own threads.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, control, strdup(path)) == 0)
        pthread_detach(thread);
    else
        fprintf(stderr, "virtualpad: no control thread\n");
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// What the js driver answers on a descriptor of a device that has gone.
int unplugged()
{
    errno = ENODEV;
    return -1;
}

// A non-blocking read of a live descriptor: whole events only.
ssize_t takeEvents(OpenDevice &o, void *buffer, size_t size)
{
    if (size < sizeof(js_event)) {
        errno = EINVAL;
        return -1;
    }
    if (o.resync) {
        o.resync = false;
        o.count = 0;
        pushState(o);
    }
    if (o.count == 0) {
        logPoll();
        errno = EAGAIN;
        return -1;
    }
    size_t done = 0;
    while (o.count > 0 && size - done >= sizeof(js_event)) {
        memcpy(static_cast<char *>(buffer) + done, &o.queue[o.head], sizeof(js_event));
        o.head = (o.head + 1) % queueSize;
        --o.count;
        done += sizeof(js_event);
    }
    if (o.count == 0)
        setReadable(o, false);
    return static_cast<ssize_t>(done);
}

// The joystick ioctls SFML asks, as the js driver answers them.
int answer(unsigned long request, void *argument)
{
    if (_IOC_TYPE(request) == 'j' && _IOC_NR(request) == _IOC_NR(JSIOCGNAME(0))
        && _IOC_DIR(request) == _IOC_READ) {
        size_t length = strlen(deviceName) + 1;
        size_t room = _IOC_SIZE(request);
        memcpy(argument, deviceName, length < room ? length : room);
        return static_cast<int>(length < room ? length : room);
    }
    switch (request) {
    case JSIOCGAXES:
        *static_cast<uint8_t *>(argument) = axisCount;
        return 0;
    case JSIOCGBUTTONS:
        *static_cast<uint8_t *>(argument) = buttonCount;
        return 0;
    case JSIOCGAXMAP:
        memset(argument, 0, ABS_CNT);
        memcpy(argument, axisMap, sizeof axisMap);
        return 0;
    case JSIOCGVERSION:
        *static_cast<uint32_t *>(argument) = JS_VERSION;
        return 0;
    // What jstest-gtk asks besides: one correction an axis (none, as the
    // axes report the driver's range already), and the buttons' codes.
    case JSIOCGCORR:
        memset(argument, 0, sizeof(js_corr) * axisCount);
        return 0;
    case JSIOCGBTNMAP: {
        uint16_t *map = static_cast<uint16_t *>(argument);
        memset(map, 0, _IOC_SIZE(JSIOCGBTNMAP));
        for (int b = 0; b < buttonCount; ++b)
            map[b] = static_cast<uint16_t>(b < 16 ? BTN_JOYSTICK + b : BTN_TRIGGER_HAPPY1 + b - 16);
        return 0;
    }
    default:
        errno = EINVAL;
        return -1;
    }
}

class Locked
{
public:
    Locked() { pthread_mutex_lock(&lock); }
    ~Locked() { pthread_mutex_unlock(&lock); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

} // namespace

extern "C" {

// The joystick device node.

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | __O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (strcmp(path, deviceNode) != 0)
        return realOpen()(path, flags, mode);

    // A program may open the node without asking libudev first.
    pthread_once(&startOnce, start);
    Locked locked;
    if (!device.plugged) {
        errno = ENOENT;
        return -1;
    }
    OpenDevice *o = freeSlot();
    if (!o) {
        errno = EMFILE;
        return -1;
    }
    // Up from the start: the state comes first.
    int fd = eventfd(1, EFD_NONBLOCK | ((flags & O_CLOEXEC) ? EFD_CLOEXEC : 0));
    if (fd < 0)
        return -1;
    o->used = true;
    o->fd = fd;
    o->gone = false;
    o->resync = true;
    o->readable = true;
    o->head = o->count = 0;
    return fd;
}

int close(int fd)
{
    {
        Locked locked;
        if (OpenDevice *o = findOpen(fd))
            o->used = false;
    }
    return realClose()(fd);
}

ssize_t read(int fd, void *buffer, size_t size)
{
    {
        Locked locked;
        if (OpenDevice *o = findOpen(fd))
            return o->gone ? unplugged() : takeEvents(*o, buffer, size);
    }
    return realRead()(fd, buffer, size);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    {
        Locked locked;
        if (OpenDevice *o = findOpen(fd))
            return o->gone ? unplugged() : answer(request, argument);
    }
    return realIoctl()(fd, request, argument);
}

// libudev, as far as SFML uses it.

udev *udev_new(void)
{
    pthread_once(&startOnce, start);
    return new udev{};
}

udev *udev_unref(udev *context)
{
    delete context;
    return nullptr;
}

udev_enumerate *udev_enumerate_new(udev *)
{
    return new udev_enumerate{};
}

int udev_enumerate_add_match_subsystem(udev_enumerate *, const char *subsystem)
{
    // The device is an input device; SFML asks for exactly those.
    return subsystem && strcmp(subsystem, "input") == 0 ? 0 : -EINVAL;
}

int udev_enumerate_scan_devices(udev_enumerate *enumerate)
{
    Locked locked;
    enumerate->found = device.plugged;
    return 0;
}

udev_list_entry *udev_enumerate_get_list_entry(udev_enumerate *enumerate)
{
    return enumerate && enumerate->found ? &enumerate->entry : nullptr;
}

udev_list_entry *udev_list_entry_get_next(udev_list_entry *)
{
    return nullptr;
}

const char *udev_list_entry_get_name(udev_list_entry *)
{
    return systemPath;
}

udev_enumerate *udev_enumerate_unref(udev_enumerate *enumerate)
{
    delete enumerate;
    return nullptr;
}

udev_device *udev_device_new_from_syspath(udev *, const char *path)
{
    Locked locked;
    if (!path || strcmp(path, systemPath) != 0 || !device.plugged) {
        errno = ENODEV;
        return nullptr;
    }
    return new udev_device{nullptr};
}

udev_device *udev_device_unref(udev_device *d)
{
    delete d;
    return nullptr;
}

const char *udev_device_get_devnode(udev_device *d)
{
    return d ? deviceNode : nullptr;
}

const char *udev_device_get_syspath(udev_device *d)
{
    return d ? systemPath : nullptr;
}

const char *udev_device_get_action(udev_device *d)
{
    return d ? d->action : nullptr;
}

const char *udev_device_get_property_value(udev_device *d, const char *key)
{
    if (!d || !key)
        return nullptr;
    if (strcmp(key, "ID_INPUT") == 0 || strcmp(key, "ID_INPUT_JOYSTICK") == 0)
        return "1";
    // pid.codes' vendor id and a test product id.
    if (strcmp(key, "ID_VENDOR_ID") == 0)
        return "1209";
    if (strcmp(key, "ID_MODEL_ID") == 0)
        return "0001";
    return nullptr;
}

udev_device *udev_device_get_parent_with_subsystem_devtype(udev_device *, const char *,
                                                           const char *)
{
    // Not on a USB bus.
    errno = ENOENT;
    return nullptr;
}

const char *udev_device_get_sysattr_value(udev_device *, const char *)
{
    return nullptr;
}

udev_monitor *udev_monitor_new_from_netlink(udev *, const char *)
{
    Locked locked;
    if (monitor) {
        errno = EBUSY;
        return nullptr;
    }
    int fd = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    monitor = new udev_monitor{fd, 0, 0, {}};
    return monitor;
}

int udev_monitor_filter_add_match_subsystem_devtype(udev_monitor *, const char *, const char *)
{
    return 0;
}

int udev_monitor_enable_receiving(udev_monitor *)
{
    return 0;
}

int udev_monitor_get_fd(udev_monitor *m)
{
    return m ? m->fd : -EINVAL;
}

udev_device *udev_monitor_receive_device(udev_monitor *m)
{
    Locked locked;
    uint64_t one;
    if (!m || m->count == 0 || realRead()(m->fd, &one, sizeof one) != sizeof one) {
        errno = EAGAIN;
        return nullptr;
    }
    bool added = m->added[m->head];
    m->head = (m->head + 1) % noticeSize;
    --m->count;
    return new udev_device{added ? "add" : "remove"};
}

udev_monitor *udev_monitor_unref(udev_monitor *m)
{
    if (!m)
        return nullptr;
    Locked locked;
    realClose()(m->fd);
    if (m == monitor)
        monitor = nullptr;
    delete m;
    return nullptr;
}

} // extern "C"
