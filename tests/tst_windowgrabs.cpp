// SPDX-License-Identifier: MIT OR Apache-2.0
// The window's pixels as the screen shows them, against Qt's own drawing of
// the same window in the same environment, without the copies the window
// keeps of cells and backdrops: for a table of controller states, and for a
// table of looks (style, palette, font, each also switched at run time)
// against what users do (click, type, hover, resize, ...). ctest runs it at
// several QT_SCALE_FACTORs; each run also draws the window at a second pixel
// ratio after the first. The states are also held to committed reference
// images in tests/grabs/ at ratio 1, a folder for each Qt that draws them
// alike. Run with ORVALIS_WRITE_GRABS=1 to write the references of the Qt in
// use instead; they hold for the fonts of scripts/packages.txt.
#include "sfmlstandin.h"
#include "ui/mainwindow.h"
#include "windowpixels.h"
#include "windowprobe.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVersionNumber>
#include <QTest>

using namespace pixels;

namespace {

// Everything differs from every state of the tables, so a tick into any of
// them repaints every widget and every cell that shows a value.
standin::Device elsewhere()
{
    standin::Device d;
    d.connected = true;
    d.axes.fill(73.0f);
    for (int k = 0; k < 32; k += 2)
        d.buttons[k] = true;
    return d;
}

standin::Device attached()
{
    standin::Device d;
    d.connected = true;
    return d;
}

standin::Device different()
{
    standin::Device d = attached();
    d.axes = {10.0f, -20.0f, 33.3f, -47.5f, 100.0f / 3.0f, -0.001f, 99.9f, -100.0f};
    for (int k = 0; k < 32; k += 3)
        d.buttons[k] = true;
    return d;
}

// The whole window drawn afresh at another pixel ratio, as on a second screen,
// into the format of an X11 window's buffer (the offscreen one's is RGB32).
// Not every style covers every pixel.
QImage renderedAt(MainWindow &window, qreal ratio)
{
    QImage image(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    window.render(&image);
    return image;
}

// The references of the Qt that draws the window. Qt 6's Fusion style changes
// from one minor version to the next (6.8 draws the group boxes' frames a
// pixel higher than 6.4 and the vertical slider's handle with other edges),
// so its references go by minor version; Qt 5 is 5.15 alone.
QString referenceFolder()
{
    const QVersionNumber qt = QVersionNumber::fromString(QString::fromLatin1(qVersion()));
    const QString name = qt.majorVersion() == 5
        ? QStringLiteral("qt5")
        : QStringLiteral("qt%1.%2").arg(qt.majorVersion()).arg(qt.minorVersion());
    return QStringLiteral(ORVALIS_GRABS_DIR "/") + name;
}

QPalette darkPalette()
{
    // clang-format off
    const struct
    {
        QPalette::ColorRole role;
        QRgb colour;
    } colours[] = {
        {QPalette::Window, 0x353535}, {QPalette::WindowText, 0xffffff},
        {QPalette::Base, 0x232323}, {QPalette::AlternateBase, 0x353535},
        {QPalette::Text, 0xe6e6e6}, {QPalette::Button, 0x353535},
        {QPalette::ButtonText, 0xffffff}, {QPalette::Highlight, 0x2a82da},
        {QPalette::HighlightedText, 0x000000}, {QPalette::Light, 0x505050},
        {QPalette::Midlight, 0x424242}, {QPalette::Mid, 0x282828},
        {QPalette::Dark, 0x191919}, {QPalette::Shadow, 0x000000},
    };
    // clang-format on
    QPalette p;
    for (const auto &c : colours)
        p.setColor(c.role, QColor(c.colour));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7f7f7f));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7f7f7f));
    return p;
}

void useStyle(const char *name)
{
    QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(name)));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

// The looks users give the window: how it starts, and what is switched
// after it has drawn (and copied) in the first.
enum class Look { Fusion, Windows, Dark, LargerFont };

QFont startFont;

void apply(Look look)
{
    switch (look) {
    case Look::Fusion:
        useStyle("Fusion");
        break;
    case Look::Windows:
        useStyle("Windows");
        break;
    case Look::Dark:
        QApplication::setPalette(darkPalette());
        break;
    case Look::LargerFont: {
        QFont font = startFont;
        font.setPointSizeF(startFont.pointSizeF() * 1.4);
        QApplication::setFont(font);
        break;
    }
    }
}

enum class Action {
    Still,
    ValuesComeBack,
    Click,
    CtrlClick,
    Keys,
    TabFocus,
    Hover,
    ResizeWindow,
    NarrowFirstColumns,
    WidenFirstColumns,
    RetitleGroupBox,
};

QPoint cellCentre(QTableWidget *table, int row, int column)
{
    return table->visualItemRect(table->item(row, column)).center();
}

void perform(MainWindow &window, Action action)
{
    QTableWidget *axes = probe::axisTable(window);
    QTableWidget *buttons = probe::buttonTable(window);
    switch (action) {
    case Action::Still:
        break;
    case Action::ValuesComeBack: {
        standin::Device moved = different();
        moved.axes[0] = 55.5f;
        moved.axes[5] = -0.002f;
        moved.buttons.fill(false);
        tick(window, moved);
        tick(window, attached());
        tick(window, different());
        break;
    }
    case Action::Click:
        QTest::mouseClick(axes->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(axes, 1, 1));
        break;
    case Action::CtrlClick:
        // The second click takes the selection away and leaves the focus.
        QTest::mouseClick(buttons->viewport(), Qt::LeftButton, Qt::NoModifier,
                          cellCentre(buttons, 2, 1));
        QTest::mouseClick(buttons->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          cellCentre(buttons, 2, 1));
        QTest::mouseClick(axes->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          cellCentre(axes, 3, 0));
        break;
    case Action::Keys:
        QTest::mouseClick(buttons->viewport(), Qt::LeftButton, Qt::NoModifier,
                          cellCentre(buttons, 0, 0));
        QTest::keyClick(buttons, Qt::Key_Down);
        QTest::keyClick(buttons, Qt::Key_Right);
        // The current cell moves on, unselected, with its focus frame.
        QTest::keyClick(buttons, Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(buttons, Qt::Key_Down, Qt::ControlModifier);
        break;
    case Action::TabFocus:
        for (int k = 0; k < 3; ++k)
            QTest::keyClick(&window, Qt::Key_Tab);
        break;
    case Action::Hover:
        // As styles that show where the mouse is make the views do.
        for (QTableWidget *table : {axes, buttons})
            table->viewport()->setAttribute(Qt::WA_Hover);
        QTest::mouseMove(axes->viewport(), cellCentre(axes, 2, 1));
        QTest::mouseMove(buttons->viewport(), cellCentre(buttons, 4, 1));
        QTest::mouseMove(buttons->viewport(), cellCentre(buttons, 5, 0));
        break;
    case Action::ResizeWindow:
        window.resize(900, 600);
        QCoreApplication::processEvents();
        window.resize(760, 500);
        break;
    case Action::NarrowFirstColumns:
        for (QTableWidget *table : {axes, buttons})
            table->horizontalHeader()->resizeSection(0, 20);
        break;
    case Action::WidenFirstColumns:
        // The second columns become too narrow for their texts.
        for (QTableWidget *table : {axes, buttons})
            table->horizontalHeader()->resizeSection(0, table->viewport()->width() - 30);
        break;
    case Action::RetitleGroupBox:
        probe::child<QGroupBox>(window, "gbThrottle")->setTitle(QStringLiteral("Throttle, Z axis"));
        probe::child<QGroupBox>(window, "gbMoveXY")->setTitle(QStringLiteral("X and Y"));
        break;
    }
    QCoreApplication::processEvents();
}

} // namespace

Q_DECLARE_METATYPE(standin::Device)
Q_DECLARE_METATYPE(Look)
Q_DECLARE_METATYPE(Action)

class tst_WindowGrabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void shouldShowEveryStateAsQtDrawsIt_data();
    void shouldShowEveryStateAsQtDrawsIt();
    void shouldLookAsQtDrawsItWhateverTheUserDoes_data();
    void shouldLookAsQtDrawsItWhateverTheUserDoes();
    void shouldShowTheSlidersAndDialsAsQtDrawsThem_data();
    void shouldShowTheSlidersAndDialsAsQtDrawsThem();
};

void tst_WindowGrabs::initTestCase()
{
    startFont = QApplication::font();
}

void tst_WindowGrabs::init()
{
    standin::reset();
    QApplication::setFont(startFont);
    useStyle("Fusion");
}

void tst_WindowGrabs::shouldShowEveryStateAsQtDrawsIt_data()
{
    QTest::addColumn<standin::Device>("device");
    QTest::addColumn<bool>("ticked");

    standin::Device pressed = attached();
    pressed.buttons.fill(true);
    standin::Device high = attached();
    high.axes.fill(100.0f);
    standin::Device low = attached();
    low.axes.fill(-100.0f);
    standin::Device otherwise = different();
    otherwise.buttons.fill(false);

    QTest::newRow("centred") << attached() << true;
    QTest::newRow("every axis at a different value") << otherwise << true;
    QTest::newRow("all buttons pressed") << pressed << true;
    QTest::newRow("full deflection high") << high << true;
    QTest::newRow("full deflection low") << low << true;
    QTest::newRow("no controller") << standin::Device() << true;
    QTest::newRow("no controller, before the first tick") << standin::Device() << false;
}

void tst_WindowGrabs::shouldShowEveryStateAsQtDrawsIt()
{
    QFETCH(standin::Device, device);
    QFETCH(bool, ticked);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',')
        + QStringLiteral(".png");

    QStyledItemDelegate plainCells;
    MainWindow window;
    // The test ticks by hand; the window's own ticks would fill the cells
    // before the first one.
    window.timer.stop();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Twice into the state, so that what the window draws from copies of
    // what it drew before shows too.
    for (int round = 0; ticked && round < 2; ++round) {
        tick(window, elsewhere());
        tick(window, device);
    }
    const QImage shown = onScreen(window);

    // All of it repainted at once, from the copies where there are any.
    QVERIFY(repaintWhole(window));
    COMPARE_IMAGES(onScreen(window), shown, "repainted");

    // Qt's own drawing, made here and now: whatever the fonts, not one pixel
    // may differ.
    QVERIFY(drawAsQtDoes(window, plainCells));
    COMPARE_IMAGES(shown, onScreen(window), "drawn by Qt");

    if (shown.size() != window.size())
        QSKIP("the references are at pixel ratio 1");
    const QString family = QFontInfo(window.font()).family();
    if (family != QStringLiteral("DejaVu Sans"))
        QSKIP(qPrintable("the references were made with DejaVu Sans, not " + family));
    const QString folder = referenceFolder();
    const QString path = folder + QLatin1Char('/') + name;
    if (qEnvironmentVariableIsSet("ORVALIS_WRITE_GRABS")) {
        QDir().mkpath(folder);
        QVERIFY(shown.save(path));
        QSKIP("reference written");
    }
    // Another Qt 6 minor version may draw otherwise; Qt's own drawing above
    // still holds the window there.
    if (!QFileInfo::exists(folder))
        QSKIP(qPrintable(QStringLiteral("no references for Qt %1: %2 is missing")
                             .arg(QString::fromLatin1(qVersion()), folder)));
    const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!reference.isNull(), qPrintable(path));
    COMPARE_IMAGES(shown, reference, "against " + name);
}

void tst_WindowGrabs::shouldLookAsQtDrawsItWhateverTheUserDoes_data()
{
    QTest::addColumn<Look>("look");
    // Whether the look comes after the window has drawn in the Fusion
    // style's own palette and the starting font.
    QTest::addColumn<bool>("switched");
    QTest::addColumn<Action>("action");

    const struct
    {
        const char *name;
        Look look;
        bool switched;
    } looks[] = {
        {"Fusion", Look::Fusion, false},
        {"Windows", Look::Windows, false},
        {"dark palette", Look::Dark, false},
        {"larger font", Look::LargerFont, false},
        {"switched to Windows", Look::Windows, true},
        {"switched to a dark palette", Look::Dark, true},
        {"switched to a larger font", Look::LargerFont, true},
    };
    const struct
    {
        const char *name;
        Action action;
    } actions[] = {
        {"still", Action::Still},
        {"values changing and coming back", Action::ValuesComeBack},
        {"a cell clicked", Action::Click},
        {"cells Ctrl+clicked", Action::CtrlClick},
        {"arrow keys", Action::Keys},
        {"Tab through the window", Action::TabFocus},
        {"hovering over cells", Action::Hover},
        {"the window resized", Action::ResizeWindow},
        {"first columns narrowed", Action::NarrowFirstColumns},
        {"first columns widened, second narrowed", Action::WidenFirstColumns},
        {"group box titles changed", Action::RetitleGroupBox},
    };
    for (const auto &look : looks) {
        for (const auto &action : actions) {
            QTest::addRow("%s, %s", look.name, action.name)
                << look.look << look.switched << action.action;
        }
    }
}

void tst_WindowGrabs::shouldLookAsQtDrawsItWhateverTheUserDoes()
{
    QFETCH(Look, look);
    QFETCH(bool, switched);
    QFETCH(Action, action);

    if (!switched)
        apply(look);
    QStyledItemDelegate plainCells;
    MainWindow window;
    window.timer.stop();
    showWithCopies(window, elsewhere(), different());
    if (switched) {
        apply(look);
        QCoreApplication::processEvents();
    }
    perform(window, action);
    // Then the values move on and come back, to what the copies hold.
    tick(window, elsewhere());
    tick(window, different());

    const QImage shown = onScreen(window);
    QVERIFY(repaintWhole(window));
    COMPARE_IMAGES(onScreen(window), shown, "repainted");
    // The second drawing at the other ratio is the first from its copies.
    const qreal ratio = window.devicePixelRatioF() == 2 ? 1 : 2;
    renderedAt(window, ratio);
    const QImage rendered = renderedAt(window, ratio);
    QVERIFY(repaintWhole(window));
    COMPARE_IMAGES(onScreen(window), shown, "repainted after another pixel ratio");

    QVERIFY(drawAsQtDoes(window, plainCells));
    COMPARE_IMAGES(shown, onScreen(window), "drawn by Qt");
    COMPARE_IMAGES(rendered, renderedAt(window, ratio), "drawn by Qt at another pixel ratio");
}

void tst_WindowGrabs::shouldShowTheSlidersAndDialsAsQtDrawsThem_data()
{
    QTest::addColumn<Look>("look");
    QTest::newRow("Fusion") << Look::Fusion;
    QTest::newRow("Windows") << Look::Windows;
    QTest::newRow("dark palette") << Look::Dark;
}

// What lies under the sliders and dials, region by region. Also run alone on
// a real X server at fractional scale factors, whose window buffer paints
// otherwise than the offscreen one (the tables there: tst_partialrepaints).
void tst_WindowGrabs::shouldShowTheSlidersAndDialsAsQtDrawsThem()
{
    QFETCH(Look, look);
    apply(look);
    QStyledItemDelegate plainCells;
    MainWindow window;
    window.timer.stop();
    showWithCopies(window, elsewhere(), different());
    tick(window, elsewhere());
    tick(window, different());
    const QImage shown = onScreen(window);
    QVERIFY(drawAsQtDoes(window, plainCells));
    const QImage byQt = onScreen(window);

    const qreal ratio = window.devicePixelRatioF();
    for (const char *name :
         {"sliderHorizontal", "sliderVertical", "dialThrottle", "dialRotation"}) {
        auto *gauge = window.findChild<QWidget *>(QLatin1String(name));
        QVERIFY(gauge);
        const QRectF logical(gauge->mapTo(&window, QPoint()), gauge->size());
        const QRect place =
            QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect();
        COMPARE_IMAGES(shown.copy(place), byQt.copy(place), name);
    }
}

QTEST_MAIN(tst_WindowGrabs)

#include "tst_windowgrabs.moc"
