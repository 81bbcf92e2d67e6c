// SPDX-License-Identifier: MIT OR Apache-2.0
// The copies the window keeps of what it drew (table cells, the backdrops of
// the sliders and dials) against Qt's own drawing, where a copy could stand
// in for a drawing it no longer is: a cell whose look changed in one respect
// alone, a painter that is not the screen's, an image of another format, a
// window whose pixel ratio changed. And, as their pixels are Qt's, whether
// they serve at all where they are exact, told by what reaches the style.
#include "sfmlstandin.h"
#include "ui/backdrop.h"
#include "ui/mainwindow.h"
#include "windowpixels.h"
#include "windowprobe.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qwindowsysteminterface.h>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QDial>
#include <QSlider>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QtMath>
#include <QTest>

#include <new>
#include <utility>

using namespace pixels;

namespace {

standin::Device shown(float axes, int buttonStep)
{
    standin::Device d;
    d.connected = true;
    d.axes.fill(axes);
    for (int k = 0; k < 32; k += buttonStep)
        d.buttons[k] = true;
    return d;
}

// What the screen shows after each tick to these axes, every button of a
// pose in two pressed.
QList<QImage> screensThrough(MainWindow &window, const QList<float> &poses)
{
    QList<QImage> screens;
    for (float axes : poses) {
        pixels::tick(window, shown(axes, 2));
        screens << pixels::onScreen(window);
    }
    return screens;
}

// Fusion with wider margins around the texts of item views.
class TextMargins : public QProxyStyle
{
    Q_OBJECT

public:
    explicit TextMargins(int extra)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
        , extra(extra)
    {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_FocusFrameHMargin ? value + extra : value;
    }

private:
    int extra;
};

// Wider margins, as a type of its own.
class OtherTextMargins : public TextMargins
{
    Q_OBJECT

public:
    OtherTextMargins() : TextMargins(5) {}
};

// Fusion that marks the cell under the mouse, as some platforms' styles do.
class HoverMarked : public QProxyStyle
{
    Q_OBJECT

public:
    HoverMarked() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelItemViewItem && (option->state & State_MouseOver))
            painter->fillRect(option->rect, QColor(0xc8e0f8));
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// Fusion that counts what Qt draws through it: the table cells that reach
// it from Qt's delegate, each by its index, the group boxes, dials and sliders.
// What the window draws from a copy never reaches the style.
class CountingStyle : public QProxyStyle
{
    Q_OBJECT

public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ItemViewItem)
            ++cells[qstyleoption_cast<const QStyleOptionViewItem *>(option)->index];
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        if (control == CC_GroupBox)
            ++groupBoxes;
        if (control == CC_Dial)
            ++dials;
        if (control == CC_Slider)
            ++sliders;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    int cellsDrawn() const
    {
        int sum = 0;
        for (int count : std::as_const(cells))
            sum += count;
        return sum;
    }

    void clear()
    {
        cells.clear();
        groupBoxes = 0;
        dials = 0;
        sliders = 0;
    }

    mutable QHash<QModelIndex, int> cells;
    mutable int groupBoxes = 0;
    mutable int dials = 0;
    mutable int sliders = 0;
};

// Fusion that marks a dial or slider under the mouse in the active window,
// reading both from the widget, as the Windows XP and Vista styles do.
class HoverFromWidget : public QProxyStyle
{
    Q_OBJECT

public:
    HoverFromWidget() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if ((control == CC_Dial || control == CC_Slider) && widget
            && widget->testAttribute(Qt::WA_UnderMouse) && widget->isActiveWindow())
            painter->fillRect(QRect(option->rect.topLeft(), QSize(6, 6)), QColor(0xe05010));
    }
};

// The application's style from here on, until init() sets another.
CountingStyle *countingStyle()
{
    auto *style = new CountingStyle;
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
    return style;
}

// One thing about the cells changed, and nothing else, after the window has
// copies of them.
enum class CellChange {
    Font,
    TextColour,
    StyleOfTheSameType,
    StyleOfAnotherTypeAtTheSameAddress,
    Hover,
    Alignment,
    ElideMode,
    ApplicationLayoutDirection,
    TablesLayoutDirection,
    // The grid, which the window draws on its own where it can.
    GridColour,
    GridStyle,
};

// One thing about the dials and sliders changed, and nothing else, after
// they have copies of their poses. Notches and wrapping are the dials' alone,
// ticks the sliders'.
enum class ControlChange {
    Palette,
    Notches,
    Wrapping,
    Ticks,
    InvertedAppearance,
    Range,
    Enabled,
    UnderMouse,
};

// A cell's look that no copy may stand in for.
enum class CellLook {
    Selected,
    Current,
    Background,
    Icon,
    CheckBox,
    AlternateRow,
};

// Const, so that a loop over the list cannot detach it.
const QList<QTableWidget *> tables(const MainWindow &window)
{
    return {probe::axisTable(window), probe::buttonTable(window)};
}

// The dials and sliders, without the tables' scroll bars.
const QList<QAbstractSlider *> dialsAndSliders(const MainWindow &window)
{
    QList<QAbstractSlider *> controls;
    const QList<QAbstractSlider *> all = window.findChildren<QAbstractSlider *>();
    for (QAbstractSlider *control : all) {
        if (qobject_cast<QDial *>(control) || qobject_cast<QSlider *>(control))
            controls << control;
    }
    return controls;
}

// Columns and rows that keep their sizes whatever the font or style.
void holdCells(QTableWidget *table, int columnWidth)
{
    for (QHeaderView *header : {table->horizontalHeader(), table->verticalHeader()})
        header->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setStretchLastSection(false);
    for (int c = 0; c < table->columnCount(); ++c)
        table->horizontalHeader()->resizeSection(c, columnWidth);
}

QList<QRect> cellPlaces(const MainWindow &window)
{
    QList<QRect> places;
    for (QTableWidget *table : tables(window))
        places << table->visualItemRect(table->item(0, 0))
               << table->visualItemRect(table->item(1, 1));
    return places;
}

QList<QSize> sizes(const QList<QRect> &places)
{
    QList<QSize> sizes;
    for (const QRect &place : places)
        sizes << place.size();
    return sizes;
}

QImage drawnThrough(QWidget &window, qreal ratio, const QTransform &transform,
                    QImage::Format format)
{
    const QSizeF size = transform.mapRect(QRectF(window.rect())).size() * ratio;
    QImage image(qCeil(size.width()), qCeil(size.height()), format);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setTransform(transform);
    window.render(&painter);
    return image;
}

// The pixel ratio windows start at, QT_SCALE_FACTOR's.
qreal startRatio = 1;

// Every window at another pixel ratio with the same logical DPI, as on a
// screen of another ratio (offscreen Qt has one screen). Qt's global factor
// is meant for start-up and warns that windows exist.
void scaleTo(qreal ratio)
{
    QTest::ignoreMessage(
        QtWarningMsg, "QHighDpiScaling::setFactor: Should only be called when no windows exist.");
    QHighDpiScaling::setGlobalFactor(ratio);
}

// The window told that it went to a screen of another ratio, as Qt tells
// it, which repaints it whole at once. Its native window keeps its size in
// device pixels, which at the new ratio is another size in the window's own,
// and Qt takes any report of it from the platform that comes after for a
// resize: at twice the ratio the window would shrink to half, its cells out
// of the tables' view, whenever such a report came. Told the window's size
// again, the native window follows, and every report from then on agrees.
// False if the two do not come to agree.
bool moveToRatio(MainWindow &window, qreal ratio)
{
    const QSize size = window.size();
    scaleTo(ratio);
    QWindow *native = window.windowHandle();
    emit native->screenChanged(native->screen());
    native->resize(size);
    QWindowSystemInterface::flushWindowSystemEvents();
    // At a fractional ratio the native size rounds, by a pixel at most.
    return QTest::qWaitFor([&] {
        const QSize now = window.size();
        return now == native->size() && qAbs(now.width() - size.width()) <= 1
            && qAbs(now.height() - size.height()) <= 1;
    });
}

// How often each thread of Qt's pools in this process has run so far, by the
// name such a thread takes, and its id: the third figure of its schedstat.
// Qt 6.6 and later paint through a pool of their own, not the global one,
// whose idle threads outlive a test, so a thread that runs a piece of a fill
// shows as one that ran again, or as a new one.
QHash<QString, qint64> pooledRuns()
{
    QHash<QString, qint64> runs;
    const QFileInfoList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &task : tasks) {
        QFile name(task.filePath() + QStringLiteral("/comm"));
        QFile stat(task.filePath() + QStringLiteral("/schedstat"));
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "Thread (pooled)"
            || !stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        if (fields.size() >= 3)
            runs.insert(task.fileName(), fields.at(2).toLongLong());
    }
    return runs;
}

// The pool's threads that ran between two counts: those that ran again, and
// those new since. One gone since (an idle thread that expired) ran no fill.
int pooledThreadsThatRan(const QHash<QString, qint64> &before, const QHash<QString, qint64> &after)
{
    int ran = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (it.value() > before.value(it.key(), -1))
            ++ran;
    }
    return ran;
}

} // namespace

Q_DECLARE_METATYPE(CellChange)
Q_DECLARE_METATYPE(CellLook)
Q_DECLARE_METATYPE(ControlChange)

class tst_DrawingCopies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void shouldRedrawACellWhoseLookAloneChanged_data();
    void shouldRedrawACellWhoseLookAloneChanged();
    void shouldRedrawADialOrSliderWhoseLookAloneChanged_data();
    void shouldRedrawADialOrSliderWhoseLookAloneChanged();
    void shouldDrawAsQtDoesThroughAnyPainter_data();
    void shouldDrawAsQtDoesThroughAnyPainter();
    void shouldShowWhatQtDrawsOnceTheRatioChanged_data();
    void shouldShowWhatQtDrawsOnceTheRatioChanged();
    void shouldDrawFromItsCopiesInAWindowWhereTheyAreExact_data();
    void shouldDrawFromItsCopiesInAWindowWhereTheyAreExact();
    void shouldShowEveryPoseOfTheDialsAndSlidersAsQtDrawsIt_data();
    void shouldShowEveryPoseOfTheDialsAndSlidersAsQtDrawsIt();
    void shouldKeepQtsFillsOnThePaintingThread_data();
    void shouldKeepQtsFillsOnThePaintingThread();
    void shouldLeaveToQtTheCellsNoCopyShows_data();
    void shouldLeaveToQtTheCellsNoCopyShows();
    void shouldDrawAsQtDoesIntoAnImageOfAnyFormat_data();
    void shouldDrawAsQtDoesIntoAnImageOfAnyFormat();
};

void tst_DrawingCopies::initTestCase()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    startRatio = screen->devicePixelRatio();
    // Qt makes a window's buffer anew at another ratio only if it was
    // scaling when the buffer was made, which at ratio 1 it is not until a
    // screen factor has been set.
    QHighDpiScaling::setScreenFactor(screen, 2);
    QHighDpiScaling::setScreenFactor(screen, 1);
}

void tst_DrawingCopies::init()
{
    standin::reset();
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void tst_DrawingCopies::shouldRedrawACellWhoseLookAloneChanged_data()
{
    QTest::addColumn<CellChange>("change");
    QTest::newRow("a font of the same size") << CellChange::Font;
    QTest::newRow("the text colour") << CellChange::TextColour;
    QTest::newRow("the tables' style, for one of its type") << CellChange::StyleOfTheSameType;
    QTest::newRow("the tables' style, for another type at its address")
        << CellChange::StyleOfAnotherTypeAtTheSameAddress;
    QTest::newRow("the mouse over cells, in a style that shows it") << CellChange::Hover;
    QTest::newRow("the alignment") << CellChange::Alignment;
    QTest::newRow("the elision of texts too wide") << CellChange::ElideMode;
    // The cells mirror; their sizes stay.
    QTest::newRow("the application's layout direction") << CellChange::ApplicationLayoutDirection;
    QTest::newRow("the tables' layout direction") << CellChange::TablesLayoutDirection;
    QTest::newRow("the grid's colour") << CellChange::GridColour;
    QTest::newRow("the grid's style") << CellChange::GridStyle;
}

// Each cell's look changed in one respect while its copy exists, with its
// size held: the copy must not stand in for the new look.
void tst_DrawingCopies::shouldRedrawACellWhoseLookAloneChanged()
{
    QFETCH(CellChange, change);
    // Before the window, so that they outlive it.
    TextMargins firstStyle(0);
    TextMargins sameType(5);
    HoverMarked hoverMarked;
    // A style in storage of its own, so that the next can take its place.
    alignas(TextMargins) unsigned char slot[sizeof(TextMargins)];
    static_assert(sizeof(TextMargins) == sizeof(OtherTextMargins), "one slot for both");
    QStyle *inSlot = new (slot) TextMargins(0);
    const auto clearSlot = qScopeGuard([&] { inSlot->~QStyle(); });

    QStyledItemDelegate plainCells;
    MainWindow window;
    // Narrow enough that longer texts are elided.
    const int columnWidth = change == CellChange::ElideMode ? 30 : 90;
    for (QTableWidget *table : tables(window)) {
        holdCells(table, columnWidth);
        if (change == CellChange::StyleOfTheSameType)
            table->setStyle(&firstStyle);
        if (change == CellChange::StyleOfAnotherTypeAtTheSameAddress)
            table->setStyle(inSlot);
        if (change == CellChange::Hover) {
            table->setStyle(&hoverMarked);
            table->viewport()->setAttribute(Qt::WA_Hover);
        }
    }
    showWithCopies(window, shown(73.0f, 2), shown(-20.5f, 3));
    const QList<QRect> places = cellPlaces(window);

    for (QTableWidget *table : tables(window)) {
        switch (change) {
        case CellChange::Font: {
            QFont font = table->font();
            font.setItalic(true);
            table->setFont(font);
            break;
        }
        case CellChange::TextColour: {
            QPalette palette = table->palette();
            palette.setColor(QPalette::Text, QColor(0xb03020));
            table->setPalette(palette);
            break;
        }
        case CellChange::StyleOfTheSameType:
            table->setStyle(&sameType);
            break;
        case CellChange::StyleOfAnotherTypeAtTheSameAddress:
            table->setStyle(nullptr);
            break;
        case CellChange::Hover:
            QTest::mouseMove(table->viewport(), table->visualItemRect(table->item(1, 1)).center());
            break;
        case CellChange::Alignment: {
            const QList<QTableWidgetItem *> items = probe::allItems(table);
            for (QTableWidgetItem *item : items)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            break;
        }
        case CellChange::ElideMode:
            table->setTextElideMode(Qt::ElideLeft);
            break;
        case CellChange::ApplicationLayoutDirection:
            QApplication::setLayoutDirection(Qt::RightToLeft);
            break;
        case CellChange::TablesLayoutDirection:
            table->setLayoutDirection(Qt::RightToLeft);
            break;
        case CellChange::GridColour: {
            // Fusion's grid follows the window colour, the common style's Mid.
            QPalette palette = table->palette();
            palette.setColor(QPalette::Window, QColor(0x3050b0));
            palette.setColor(QPalette::Mid, QColor(0x3050b0));
            table->setPalette(palette);
            break;
        }
        case CellChange::GridStyle:
            table->setGridStyle(Qt::DashDotLine);
            break;
        }
    }
    if (change == CellChange::StyleOfAnotherTypeAtTheSameAddress) {
        inSlot->~QStyle();
        inSlot = new (slot) OtherTextMargins;
        for (QTableWidget *table : tables(window))
            table->setStyle(inSlot);
    }
    QCoreApplication::processEvents();
    const bool mirrored = change == CellChange::ApplicationLayoutDirection
        || change == CellChange::TablesLayoutDirection;
    if (mirrored) {
        QVERIFY(cellPlaces(window) != places);
        QCOMPARE(sizes(cellPlaces(window)), sizes(places));
    } else {
        QCOMPARE(cellPlaces(window), places);
    }

    QVERIFY(repaintWhole(window));
    const QImage shown = onScreen(window);
    QVERIFY(drawAsQtDoes(window, plainCells));
    COMPARE_IMAGES(shown, onScreen(window), "drawn by Qt");
    // Drawn by Qt in the style asked for, which the window left alone.
    if (change == CellChange::GridStyle) {
        for (QTableWidget *table : tables(window))
            QCOMPARE(table->gridStyle(), Qt::DashDotLine);
    }
}

void tst_DrawingCopies::shouldRedrawADialOrSliderWhoseLookAloneChanged_data()
{
    QTest::addColumn<ControlChange>("change");
    QTest::newRow("its colours") << ControlChange::Palette;
    QTest::newRow("its notches hidden") << ControlChange::Notches;
    QTest::newRow("its wrapping off") << ControlChange::Wrapping;
    QTest::newRow("its ticks shown") << ControlChange::Ticks;
    QTest::newRow("its appearance inverted") << ControlChange::InvertedAppearance;
    QTest::newRow("its range") << ControlChange::Range;
    QTest::newRow("enabled or disabled") << ControlChange::Enabled;
    QTest::newRow("under the mouse, in a style that reads it from the widget")
        << ControlChange::UnderMouse;
}

// Each dial's and slider's look changed in one respect while copies of
// their poses exist, with what lies under them the same: no copy may stand
// in for the new look, at any pose.
void tst_DrawingCopies::shouldRedrawADialOrSliderWhoseLookAloneChanged()
{
    QFETCH(ControlChange, change);
    // Qt's own repaint of one widget at a fractional ratio lands a few
    // pixels off its repaint of the whole window, and no copy serves there.
    if (startRatio != qFloor(startRatio))
        QSKIP("no copies at a fractional ratio");
    HoverFromWidget hoverFromWidget;
    QStyledItemDelegate plainCells;
    MainWindow window;
    const QList<QAbstractSlider *> controls = dialsAndSliders(window);
    QCOMPARE(controls.size(), 4);
    if (change == ControlChange::UnderMouse) {
        for (QAbstractSlider *control : controls)
            control->setStyle(&hoverFromWidget);
    }
    showWithCopies(window, shown(73.0f, 2), shown(-20.5f, 3));
    const QList<float> poses{-100.0f, -60.0f, -20.0f, 20.0f, 60.0f, 100.0f, 73.0f, -20.5f};
    for (int round = 0; round < 2; ++round) {
        for (float axes : poses)
            tick(window, shown(axes, 2));
    }

    for (QAbstractSlider *control : controls) {
        auto *dial = qobject_cast<QDial *>(control);
        auto *slider = qobject_cast<QSlider *>(control);
        switch (change) {
        case ControlChange::Palette: {
            QPalette palette = control->palette();
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
                palette.setColor(group, QPalette::Button, QColor(0x80c0ff));
                palette.setColor(group, QPalette::Highlight, QColor(0x20a040));
            }
            control->setPalette(palette);
            break;
        }
        case ControlChange::Notches:
            if (dial)
                dial->setNotchesVisible(false);
            break;
        case ControlChange::Wrapping:
            if (dial)
                dial->setWrapping(false);
            break;
        case ControlChange::Ticks:
            if (slider)
                slider->setTickPosition(QSlider::TicksBothSides);
            break;
        case ControlChange::InvertedAppearance:
            control->setInvertedAppearance(!control->invertedAppearance());
            break;
        case ControlChange::Range:
            control->setMaximum(200);
            break;
        case ControlChange::Enabled:
            control->setEnabled(!control->isEnabled());
            break;
        case ControlChange::UnderMouse:
            control->setAttribute(Qt::WA_UnderMouse);
            break;
        }
    }
    // Twice through the poses in the new look first: the first time Fusion
    // draws a slider's ticks, it draws them darker than ever after.
    for (int round = 0; round < 2; ++round)
        screensThrough(window, poses);
    const QList<QImage> withCopies = screensThrough(window, poses);
    QVERIFY(drawAsQtDoes(window, plainCells));
    const QList<QImage> byQt = screensThrough(window, poses);
    for (int k = 0; k < poses.size(); ++k)
        COMPARE_IMAGES(withCopies.at(k), byQt.at(k), QStringLiteral("at %1").arg(poses.at(k)));
}

void tst_DrawingCopies::shouldDrawAsQtDoesThroughAnyPainter_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<QImage::Format>("format");

    const QImage::Format x11 = QImage::Format_ARGB32_Premultiplied;
    const QImage::Format offscreen = QImage::Format_RGB32;
    // Where text and lines fall between device pixels differs from style to style.
    for (const QString &style : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        const QByteArray s = style.toLatin1();
        // As a thumbnail, a print or a screenshot tool draws the window.
        // clang-format off
        QTest::addRow("%s, moved by half a pixel", s.data()) << style << 1.0 << QTransform::fromTranslate(0.5, 0.5) << x11;
        QTest::addRow("%s, moved by half a pixel at ratio 2", s.data()) << style << 2.0 << QTransform::fromTranslate(0.5, 0.5) << x11;
        QTest::addRow("%s, moved by a quarter pixel at ratio 2", s.data()) << style << 2.0 << QTransform::fromTranslate(0.25, 0.75) << offscreen;
        QTest::addRow("%s, scaled to half", s.data()) << style << 1.0 << QTransform::fromScale(0.5, 0.5) << x11;
        QTest::addRow("%s, scaled by 1.5", s.data()) << style << 1.0 << QTransform::fromScale(1.5, 1.5) << offscreen;
        QTest::addRow("%s, scaled by 2", s.data()) << style << 1.0 << QTransform::fromScale(2, 2) << x11;
        // On a screen of fractional ratio, in either window buffer's format.
        for (qreal ratio : {1.25, 1.5, 1.75}) {
            QTest::addRow("%s, at ratio %g", s.data(), ratio) << style << ratio << QTransform() << x11;
            QTest::addRow("%s, at ratio %g, offscreen", s.data(), ratio) << style << ratio << QTransform() << offscreen;
        }
        // clang-format on
    }
}

void tst_DrawingCopies::shouldDrawAsQtDoesThroughAnyPainter()
{
    QFETCH(QString, style);
    QApplication::setStyle(QStyleFactory::create(style));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFETCH(qreal, ratio);
    QFETCH(QTransform, transform);
    QFETCH(QImage::Format, format);

    QStyledItemDelegate plainCells;
    MainWindow window;
    showWithCopies(window, shown(73.0f, 2), shown(-20.5f, 3));
    // The second drawing is the first from its copies, wherever they may serve.
    drawnThrough(window, ratio, transform, format);
    const QImage drawn = drawnThrough(window, ratio, transform, format);

    QVERIFY(drawAsQtDoes(window, plainCells));
    const QImage byQt = drawnThrough(window, ratio, transform, format);
    const QTransform device = transform * QTransform::fromScale(ratio, ratio);
    for (QTableWidget *table : tables(window)) {
        const QRectF logical(table->viewport()->mapTo(&window, QPoint()),
                             table->viewport()->size());
        const QRect place = device.mapRect(logical).toAlignedRect();
        COMPARE_IMAGES(drawn.copy(place), byQt.copy(place), table->objectName());
    }
    COMPARE_IMAGES(drawn, byQt, "drawn by Qt");
}

void tst_DrawingCopies::shouldShowWhatQtDrawsOnceTheRatioChanged_data()
{
    QTest::addColumn<qreal>("ratio");
    // From the ratio ctest starts the window at, whole or fractional.
    for (qreal ratio : {1.0, 1.25, 1.5, 2.0})
        QTest::addRow("to %g", ratio) << ratio;
}

// The window goes to a screen of another ratio and nothing changes after:
// what it painted for that move is all the screen shows. At a fractional
// ratio the sliders and dials are Qt's again, which must paint the group
// boxes under them; at another whole one the copies are made anew.
void tst_DrawingCopies::shouldShowWhatQtDrawsOnceTheRatioChanged()
{
    QFETCH(qreal, ratio);
    if (ratio == startRatio)
        QSKIP("the window starts at this ratio");
    QStyledItemDelegate plainCells;
    MainWindow window;
    showWithCopies(window, shown(73.0f, 2), shown(-20.5f, 3));

    const auto back = qScopeGuard([] { scaleTo(startRatio); });
    QVERIFY(moveToRatio(window, ratio));
    QCOMPARE(window.devicePixelRatioF(), ratio);
    QCoreApplication::processEvents();
    const QImage shown = onScreen(window);
    QCOMPARE(shown.size(), window.size() * ratio);

    QVERIFY(drawAsQtDoes(window, plainCells));
    COMPARE_IMAGES(shown, onScreen(window), "drawn by Qt");
}

void tst_DrawingCopies::shouldDrawFromItsCopiesInAWindowWhereTheyAreExact_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("fromCopies");
    for (qreal ratio : {1.0, 2.0})
        QTest::addRow("at ratio %g", ratio) << ratio << true;
    for (qreal ratio : {1.25, 1.5, 1.75})
        QTest::addRow("at ratio %g, drawn by Qt", ratio) << ratio << false;
}

// The window's own buffer, once the copies of both poses exist. Where they
// are exact, neither the cells the ticks change nor a whole repaint of the
// tables has Qt lay out a text, the sliders and dials move without their
// group boxes being drawn under them, and they are not drawn at all;
// elsewhere Qt draws every cell, and a group box under every move and every
// dial and slider, as it does without the copies. Told by what reaches the
// style.
void tst_DrawingCopies::shouldDrawFromItsCopiesInAWindowWhereTheyAreExact()
{
    QFETCH(qreal, ratio);
    QFETCH(bool, fromCopies);
    CountingStyle *style = countingStyle();
    QStyledItemDelegate plainCells;
    MainWindow window;
    const standin::Device first = shown(73.0f, 2);
    const standin::Device second = shown(-20.5f, 3);
    showWithCopies(window, first, second);
    const auto back = qScopeGuard([&] {
        if (ratio != startRatio)
            scaleTo(startRatio);
    });
    if (ratio != startRatio)
        QVERIFY(moveToRatio(window, ratio));
    QCOMPARE(window.devicePixelRatioF(), ratio);

    struct Drawn
    {
        int cellsTicked = 0;
        int groupBoxesTicked = 0;
        int dialsTicked = 0;
        int slidersTicked = 0;
        int cellsRepainted = 0;
    };
    const auto drawing = [&] {
        Drawn drawn;
        style->clear();
        for (int round = 0; round < 2; ++round) {
            tick(window, first);
            tick(window, second);
        }
        drawn.cellsTicked = style->cellsDrawn();
        drawn.groupBoxesTicked = style->groupBoxes;
        drawn.dialsTicked = style->dials;
        drawn.slidersTicked = style->sliders;
        style->clear();
        for (QTableWidget *table : tables(window))
            table->viewport()->repaint();
        drawn.cellsRepainted = style->cellsDrawn();
        return drawn;
    };
    // Every text and pose drawn twice at this ratio, so that each has its copy.
    drawing();
    drawing();
    const Drawn withCopies = drawing();
    QVERIFY(drawAsQtDoes(window, plainCells));
    const Drawn byQt = drawing();
    QVERIFY(byQt.cellsTicked > 0);
    QVERIFY(byQt.groupBoxesTicked > 0);
    QVERIFY(byQt.dialsTicked > 0);
    QVERIFY(byQt.slidersTicked > 0);
    QVERIFY(byQt.cellsRepainted > 0);
    if (fromCopies) {
        QCOMPARE(withCopies.cellsTicked, 0);
        QCOMPARE(withCopies.groupBoxesTicked, 0);
        QCOMPARE(withCopies.dialsTicked, 0);
        QCOMPARE(withCopies.slidersTicked, 0);
        QCOMPARE(withCopies.cellsRepainted, 0);
    } else {
        QCOMPARE(withCopies.cellsRepainted, byQt.cellsRepainted);
        QCOMPARE(withCopies.groupBoxesTicked, byQt.groupBoxesTicked);
        QCOMPARE(withCopies.dialsTicked, byQt.dialsTicked);
        QCOMPARE(withCopies.slidersTicked, byQt.slidersTicked);
    }
}

void tst_DrawingCopies::shouldShowEveryPoseOfTheDialsAndSlidersAsQtDrawsIt_data()
{
    QTest::addColumn<qreal>("ratio");
    for (qreal ratio : {1.0, 2.0})
        QTest::addRow("at ratio %g", ratio) << ratio;
}

// The dials and sliders moved through their whole range, a pose every few
// steps, and then in another order: by then each pose is drawn from the face
// the control keeps and the part of it where the pose differs, and the
// screen shows at each pose what Qt draws there. (A pose is kept once Qt
// has drawn it alike twice; one that came then while no face could be made
// yet, with enough poses kept whole, when it comes again.)
void tst_DrawingCopies::shouldShowEveryPoseOfTheDialsAndSlidersAsQtDrawsIt()
{
    QFETCH(qreal, ratio);
    CountingStyle *style = countingStyle();
    QStyledItemDelegate plainCells;
    MainWindow window;
    showWithCopies(window, shown(73.0f, 2), shown(-20.5f, 3));
    const auto back = qScopeGuard([&] {
        if (ratio != startRatio)
            scaleTo(startRatio);
    });
    if (ratio != startRatio)
        QVERIFY(moveToRatio(window, ratio));

    // Both turns end far from where they start, so that every pose is a move.
    QList<float> steps;
    for (int step = 0; step <= 33; ++step)
        steps << -100.0f + 6.0f * float(step);
    QList<float> reordered;
    for (int k = 0; k < steps.size(); ++k)
        reordered << steps.at((k * 7 + 20) % steps.size());
    const QList<float> turn = steps;
    const QList<float> backAgain = reordered;
    for (int round = 0; round < 3; ++round) {
        for (float axes : turn)
            tick(window, shown(axes, 2));
    }

    style->clear();
    const QList<QImage> withCopies = screensThrough(window, backAgain);
    QCOMPARE(style->dials, 0);
    QCOMPARE(style->sliders, 0);

    QVERIFY(drawAsQtDoes(window, plainCells));
    const QList<QImage> byQt = screensThrough(window, backAgain);
    for (int k = 0; k < backAgain.size(); ++k)
        COMPARE_IMAGES(withCopies.at(k), byQt.at(k), QStringLiteral("at %1").arg(backAgain.at(k)));
    QVERIFY(style->dials > 0);
    QVERIFY(style->sliders > 0);
}

void tst_DrawingCopies::shouldKeepQtsFillsOnThePaintingThread_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addRow("at ratio 1") << 1.0;
}

// Under Qt 6 the sliders and dials, taller than the rows from which Qt hands
// a fill to its thread pool, paint themselves in bands at ratio 1, and their
// copies go whole: ticks that move them all, to poses copied and to poses
// not yet copied, run no thread of the pool. Painted whole, as Qt paints
// them, the same ticks do run one (Qt 5 never splits its fills, and runs none
// either way). In a window that started
// at ratio 1: one moved there keeps images its style made at the ratio it
// left, which Qt draws scaled, through more spans a row.
void tst_DrawingCopies::shouldKeepQtsFillsOnThePaintingThread()
{
    QFETCH(qreal, ratio);
    if (startRatio != ratio)
        QSKIP("for a window that starts at ratio 1 (QT_SCALE_FACTOR=1)");
    MainWindow window;
    const standin::Device first = shown(73.0f, 2);
    const standin::Device second = shown(-20.5f, 3);
    showWithCopies(window, first, second);
    for (int round = 0; round < 2; ++round) {
        tick(window, first);
        tick(window, second);
    }
    const auto back =
        qScopeGuard([] { Backdrop::setBanded(QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)); });
    QCOMPARE(window.devicePixelRatioF(), ratio);

    // Two poses with copies by now, then two new ones.
    int pose = 0;
    const auto poolThreadsRunForTicks = [&] {
        const QHash<QString, qint64> before = pooledRuns();
        tick(window, first);
        tick(window, second);
        for (int k = 0; k < 2; ++k)
            tick(window, shown(-95.0f + 11.0f * float(pose++), 2 + k % 2));
        return pooledThreadsThatRan(before, pooledRuns());
    };
    // A pool thread woken by anything else may run during one measurement;
    // fills handed to the pool run in every one.
    int banded = poolThreadsRunForTicks();
    for (int again = 0; banded > 0 && again < 2; ++again)
        banded = poolThreadsRunForTicks();
    QCOMPARE(banded, 0);
    Backdrop::setBanded(false);
    const int paintedWhole = poolThreadsRunForTicks();
    if (QT_VERSION >= QT_VERSION_CHECK(6, 0, 0))
        QVERIFY2(paintedWhole > 0, "Qt split no fill of the widgets painted whole");
}

void tst_DrawingCopies::shouldLeaveToQtTheCellsNoCopyShows_data()
{
    QTest::addColumn<CellLook>("look");
    QTest::addColumn<qreal>("ratio");
    const struct
    {
        const char *name;
        CellLook look;
    } looks[] = {
        {"selected", CellLook::Selected},
        {"the current cell, its table focused", CellLook::Current},
        {"with a background", CellLook::Background},
        {"with an icon", CellLook::Icon},
        {"with a check box", CellLook::CheckBox},
        {"in an alternate row", CellLook::AlternateRow},
    };
    for (const auto &look : looks) {
        for (qreal ratio : {1.0, 2.0})
            QTest::addRow("%s, at ratio %g", look.name, ratio) << look.look << ratio;
    }
}

// A cell of a look no copy stands in for, beside one of the same text that
// has its copy: each repaint of the table has Qt draw the first, and not the
// second.
void tst_DrawingCopies::shouldLeaveToQtTheCellsNoCopyShows()
{
    QFETCH(CellLook, look);
    QFETCH(qreal, ratio);
    CountingStyle *style = countingStyle();
    MainWindow window;
    showWithCopies(window, shown(73.0f, 2), shown(-20.5f, 3));
    const auto back = qScopeGuard([&] {
        if (ratio != startRatio)
            scaleTo(startRatio);
    });
    if (ratio != startRatio)
        QVERIFY(moveToRatio(window, ratio));

    // Both released in the last pose; row 1 is an alternate row, row 2 is not.
    QTableWidget *table = probe::buttonTable(window);
    QTableWidgetItem *item = table->item(1, 1);
    QCOMPARE(item->text(), table->item(2, 1)->text());
    switch (look) {
    case CellLook::Selected:
        item->setSelected(true);
        break;
    case CellLook::Current:
        table->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(table->hasFocus());
        table->selectionModel()->setCurrentIndex(table->model()->index(1, 1),
                                                 QItemSelectionModel::NoUpdate);
        QVERIFY(!item->isSelected());
        break;
    case CellLook::Background:
        item->setBackground(QColor(0xfff2c0));
        break;
    case CellLook::Icon: {
        QPixmap icon(16, 16);
        icon.fill(QColor(0x3070c0));
        item->setIcon(QIcon(icon));
        break;
    }
    case CellLook::CheckBox:
        item->setCheckState(Qt::Checked);
        break;
    case CellLook::AlternateRow:
        table->setAlternatingRowColors(true);
        break;
    }
    QCoreApplication::processEvents();
    // Twice, so that the text of the other cell has its copy at this ratio.
    table->viewport()->repaint();
    table->viewport()->repaint();

    style->clear();
    constexpr int repaints = 3;
    for (int k = 0; k < repaints; ++k)
        table->viewport()->repaint();
    QCOMPARE(style->cells.value(table->model()->index(1, 1)), repaints);
    QCOMPARE(style->cells.value(table->model()->index(2, 1)), 0);
}

void tst_DrawingCopies::shouldDrawAsQtDoesIntoAnImageOfAnyFormat_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("fromCopies");
    // clang-format off
#define FORMAT(name) {#name, QImage::Format_##name}
    // Every format a painter can draw on, as a screenshot or thumbnail tool
    // may make: a window buffer's two, those of other depths and orders, and
    // those without colour.
    const struct
    {
        const char *name;
        QImage::Format format;
    } formats[] = {
        FORMAT(RGB32), FORMAT(ARGB32_Premultiplied), FORMAT(ARGB32), FORMAT(RGB16), FORMAT(RGB30),
        FORMAT(RGB888), FORMAT(BGR888), FORMAT(BGR30), FORMAT(A2RGB30_Premultiplied),
        FORMAT(A2BGR30_Premultiplied), FORMAT(RGBX8888), FORMAT(RGBA8888), FORMAT(RGBA8888_Premultiplied),
        FORMAT(RGB444), FORMAT(ARGB4444_Premultiplied), FORMAT(RGB555), FORMAT(ARGB8555_Premultiplied),
        FORMAT(RGB666), FORMAT(ARGB6666_Premultiplied), FORMAT(ARGB8565_Premultiplied),
        FORMAT(RGBX64), FORMAT(RGBA64), FORMAT(RGBA64_Premultiplied),
#if QT_VERSION >= QT_VERSION_CHECK(6, 2, 0)
        FORMAT(RGBX16FPx4), FORMAT(RGBA16FPx4), FORMAT(RGBA16FPx4_Premultiplied),
        FORMAT(RGBX32FPx4), FORMAT(RGBA32FPx4), FORMAT(RGBA32FPx4_Premultiplied),
#endif
        FORMAT(Grayscale8), FORMAT(Grayscale16), FORMAT(Alpha8), FORMAT(Mono), FORMAT(MonoLSB),
    };
#undef FORMAT
    // clang-format on
    for (const auto &f : formats) {
        const bool windowBuffer =
            f.format == QImage::Format_RGB32 || f.format == QImage::Format_ARGB32_Premultiplied;
        for (qreal ratio : {1.0, 2.0})
            QTest::addRow("%s at ratio %g", f.name, ratio) << f.format << ratio << windowBuffer;
    }
}

// The window rendered into an image, as screenshot and thumbnail tools do,
// against Qt's own drawing of it into the same format. Copies are made in
// a window buffer's format and serve in images of it; in any other, Qt
// draws every cell.
void tst_DrawingCopies::shouldDrawAsQtDoesIntoAnImageOfAnyFormat()
{
    QFETCH(QImage::Format, format);
    QFETCH(qreal, ratio);
    QFETCH(bool, fromCopies);
    CountingStyle *style = countingStyle();
    QStyledItemDelegate plainCells;
    MainWindow window;
    showWithCopies(window, shown(73.0f, 2), shown(-20.5f, 3));
    const auto rendered = [&] {
        QImage image(window.size() * ratio, format);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        style->clear();
        window.render(&image);
        return image;
    };
    // The third drawing is the first from copies made at the image's ratio.
    rendered();
    rendered();
    const QImage drawn = rendered();
    const int cellsDrawn = style->cellsDrawn();

    QVERIFY(drawAsQtDoes(window, plainCells));
    const QImage byQt = rendered();
    COMPARE_IMAGES(drawn, byQt, "drawn by Qt");
    QVERIFY(style->cellsDrawn() > 0);
    QCOMPARE(cellsDrawn, fromCopies ? 0 : style->cellsDrawn());
}

QTEST_MAIN(tst_DrawingCopies)

#include "tst_drawingcopies.moc"
