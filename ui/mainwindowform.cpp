// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/mainwindowform.h"

#include <QCoreApplication>
#include <QDial>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QPixmap>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int spacing = 6;
// Only layouts installed on a widget get this; nested ones get the spacing alone.
constexpr int margin = 11;

// Every object is named right after it is made, before anything else is set.
template <class Object>
Object *named(Object *object, const char *name)
{
    // Handing the object back with its own type lets creation, naming and assignment share one
    // expression.
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A widget's own layout: spacing and margins, then its name.
template <class Layout>
Layout *ownLayout(QWidget *widget, const char *name)
{
    // Made with the widget as its parent, the layout is installed on it at once and belongs to it.
    auto *layout = new Layout(widget);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margin, margin, margin, margin);
    return named(layout, name);
}

// A nested layout keeps the margins its parent layout gives it.
template <class Layout>
Layout *nestedLayout(const char *name)
{
    // Made without a parent, so nothing owns it until setUp() passes it to another layout's
    // addLayout().
    auto *layout = new Layout();
    layout->setSpacing(spacing);
    return named(layout, name);
}

// Disabled, a slider only displays: the user cannot move it, while setValue() from the window's
// poll still does.
QSlider *slider(QWidget *parent, const char *name, Qt::Orientation orientation)
{
    QSlider *slider = named(new QSlider(parent), name);
    slider->setEnabled(false);
    slider->setOrientation(orientation);
    return slider;
}

// The dials' first settings; orientation, inversion, wrapping and notches follow.
QDial *dial(QWidget *parent, const char *name)
{
    QDial *dial = named(new QDial(parent), name);
    dial->setEnabled(true);
    // The window's scale() yields 0 to 100, and QDial's own maximum of 99 would hold a full axis
    // one step short.
    dial->setMaximum(100);
    // Without tracking, a dial the user drags reports its new value only on release.
    dial->setTracking(false);
    return dial;
}

void finishDial(QDial *dial)
{
    // Wrapping closes the dial's range to a full circle, so 0 and 100 point the same way.
    dial->setWrapping(true);
    dial->setNotchTarget(1.0);
    dial->setNotchesVisible(true);
}

// The row count is fixed here and the two columns are the ones MainWindow titles and fills: the ID
// and the value or state. The cells are left without items.
QTableWidget *table(QWidget *parent, const char *name, int rows)
{
    QTableWidget *table = named(new QTableWidget(parent), name);
    table->setRowCount(rows);
    table->setColumnCount(2);
    return table;
}

// Every image of the icon file, kept in the format the reader gives. Left to
// QIcon::addFile, the two large images would be converted for the pixmaps and
// again for the X11 window property, and Qt hands conversions that large to
// its thread pool, whose threads, one a CPU, would then idle for 30 s.
QIcon iconFromFile(const QString &path)
{
    QIcon icon;
    // A file that cannot be read reports no images, so the loop does not run and the icon stays
    // null.
    QImageReader reader(path);
    // The ICO reader does not advance by itself: read() would repeat an image.
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
        const QImage image = reader.read();
        // An image that fails to decode is left out, and the remaining ones are still tried.
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image, Qt::NoFormatConversion), QIcon::Normal,
                           QIcon::Off);
    }
    return icon;
}

} // namespace

// Builds the tree from the outside in: a group box is made, then its layout, then the controls
// inside, and each finished part is added to the layout around it. The order of the add calls is
// the order on screen. Meant to run once per window, before anything reads the pointers or the
// window's title.
void MainWindowForm::setUp(QMainWindow *window)
{
    // A name the caller has already given the window is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(802, 531);
    window->setWindowIcon(iconFromFile(QStringLiteral(":/icons/ResFiles/joystick.ico")));

    centralWidget = named(new QWidget(window), "centralWidget");
    // The outer column holds two things: the row with the controls and both tables, and the notice
    // under it.
    verticalLayout_2 = ownLayout<QVBoxLayout>(centralWidget, "verticalLayout_2");
    horizontalLayout_4 = nestedLayout<QHBoxLayout>("horizontalLayout_4");
    layoutLeft = nestedLayout<QVBoxLayout>("layoutLeft");

    gbMoveXY = named(new QGroupBox(centralWidget), "gbMoveXY");
    gridLayout = ownLayout<QGridLayout>(gbMoveXY, "gridLayout");
    horizontalLayout_3 = nestedLayout<QHBoxLayout>("horizontalLayout_3");
    sliderHorizontal = slider(gbMoveXY, "sliderHorizontal", Qt::Horizontal);
    horizontalLayout_3->addWidget(sliderHorizontal);
    // The vertical slider sits in cell (0, 0) and the horizontal one in (1, 1), so the two meet at
    // a corner like a pair of axes.
    gridLayout->addLayout(horizontalLayout_3, 1, 1, 1, 1);
    verticalLayout = nestedLayout<QVBoxLayout>("verticalLayout");
    sliderVertical = slider(gbMoveXY, "sliderVertical", Qt::Vertical);
    verticalLayout->addWidget(sliderVertical);
    gridLayout->addLayout(verticalLayout, 0, 0, 1, 1);
    layoutLeft->addWidget(gbMoveXY);

    layoutThrottleRotate = nestedLayout<QHBoxLayout>("layoutThrottleRotate");
    gbThrottle = named(new QGroupBox(centralWidget), "gbThrottle");
    horizontalLayout = ownLayout<QHBoxLayout>(gbThrottle, "horizontalLayout");
    dialThrottle = dial(gbThrottle, "dialThrottle");
    // Only the throttle dial is given these; they equal the defaults anyway.
    dialThrottle->setOrientation(Qt::Horizontal);
    dialThrottle->setInvertedAppearance(false);
    dialThrottle->setInvertedControls(false);
    // Comes after the orientation and inversion settings, which is why it is not part of dial().
    finishDial(dialThrottle);
    horizontalLayout->addWidget(dialThrottle);
    layoutThrottleRotate->addWidget(gbThrottle);

    gbRotation = named(new QGroupBox(centralWidget), "gbRotation");
    horizontalLayout_2 = ownLayout<QHBoxLayout>(gbRotation, "horizontalLayout_2");
    dialRotation = dial(gbRotation, "dialRotation");
    finishDial(dialRotation);
    horizontalLayout_2->addWidget(dialRotation);
    layoutThrottleRotate->addWidget(gbRotation);
    layoutLeft->addLayout(layoutThrottleRotate);
    horizontalLayout_4->addLayout(layoutLeft);

    tblAxis = table(centralWidget, "tblAxis", 10);
    // The grid lines drawn by gridLines::draw() are meant for tables that show both headers, so
    // hiding either one here affects that drawing too.
    tblAxis->horizontalHeader()->setVisible(true);
    tblAxis->horizontalHeader()->setCascadingSectionResizes(false);
    tblAxis->horizontalHeader()->setMinimumSectionSize(20);
    tblAxis->horizontalHeader()->setDefaultSectionSize(75);
    tblAxis->horizontalHeader()->setHighlightSections(false);
    // The last column takes whatever width is left, so the default of 75 holds for the ID column
    // alone.
    tblAxis->horizontalHeader()->setStretchLastSection(true);
    tblAxis->verticalHeader()->setVisible(true);
    tblAxis->verticalHeader()->setCascadingSectionResizes(false);
    tblAxis->verticalHeader()->setDefaultSectionSize(17);
    tblAxis->verticalHeader()->setHighlightSections(false);
    horizontalLayout_4->addWidget(tblAxis);

    // At 17 pixels each, the 24 rows need 408 of the window's initial height of 531.
    tblButtons = table(centralWidget, "tblButtons", 24);
    tblButtons->horizontalHeader()->setVisible(true);
    tblButtons->horizontalHeader()->setCascadingSectionResizes(false);
    tblButtons->horizontalHeader()->setDefaultSectionSize(75);
    tblButtons->horizontalHeader()->setHighlightSections(false);
    tblButtons->horizontalHeader()->setStretchLastSection(true);
    // This header's visibility is not set, and a table shows its vertical header by default.
    tblButtons->verticalHeader()->setCascadingSectionResizes(false);
    tblButtons->verticalHeader()->setDefaultSectionSize(17);
    tblButtons->verticalHeader()->setHighlightSections(false);
    horizontalLayout_4->addWidget(tblButtons);
    verticalLayout_2->addLayout(horizontalLayout_4);

    lblAboutNotice = named(new QLabel(centralWidget), "lblAboutNotice");
    QFont font;
    font.setFamily(QStringLiteral("Tahoma"));
    font.setPointSize(9);
    // The notice is rich text whose spans name their own family and size, and those win over this
    // font.
    lblAboutNotice->setFont(font);
    verticalLayout_2->addWidget(lblAboutNotice);
    // Extra height goes to the upper row; the notice keeps its own height.
    verticalLayout_2->setStretch(0, 1);
    window->setCentralWidget(centralWidget);

    menuBar = named(new QMenuBar(window), "menuBar");
    // The main window's layout places the bar itself once it is set, so this geometry does not
    // last.
    menuBar->setGeometry(QRect(0, 0, 802, 20));
    window->setMenuBar(menuBar);
    statusBar = named(new QStatusBar(window), "statusBar");
    window->setStatusBar(statusBar);

    // Needs the group boxes and the notice to exist. It also sets the window title, which
    // MainWindow reads right after setUp() as the start of its composed titles.
    retranslate(window);

    // Finds objects by name, so it must follow the naming of the whole tree. It connects slots
    // called on_<object>_<signal>; MainWindow's one slot has no such name and is connected to its
    // timer by hand.
    QMetaObject::connectSlotsByName(window);
}

// Sets texts and nothing else, so it can run again after a change of language. That would put the
// bare form title back in place of the one MainWindow composed, which returns only when
// showPresence() next runs.
void MainWindowForm::retranslate(QMainWindow *window)
{
    // As uic writes it, the notice's rich text line by line.
    // clang-format off
    window->setWindowTitle(QCoreApplication::translate("MainWindow", "Orvalis (based on SFML)", nullptr));
    // "MainWindow" is the translation context. It and the source text together form the lookup
    // key, so changing either one loses an existing translation.
    gbMoveXY->setTitle(QCoreApplication::translate("MainWindow", "Vertical and Horizontal position", nullptr));
    gbThrottle->setTitle(QCoreApplication::translate("MainWindow", "Throttle", nullptr));
    gbRotation->setTitle(QCoreApplication::translate("MainWindow", "Rotation", nullptr));
    // The pieces join into one literal at compile time, so the version and release macros must
    // expand to string literals themselves.
    lblAboutNotice->setText(QCoreApplication::translate("MainWindow",
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
        "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
        "p, li { white-space: pre-wrap; }\n"
        "</style></head><body style=\" font-family:'Tahoma'; font-size:9pt; font-weight:400; font-style:normal;\">\n"
        "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">"
        "<span style=\" font-family:'MS Shell Dlg 2'; font-size:7pt;\">"
        "Copyright (C) 2026 the Orvalis developers. Controller tester, tested with a simulated controller. "
        "MIT or Apache-2.0 licence. developers@orvalis.example.org"
        "</span></p>\n"
        "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">"
        "<span style=\" font-family:'MS Shell Dlg 2'; font-size:7pt;\">"
        "Version " ORVALIS_PRODUCT_VERSION ", released " ORVALIS_RELEASE_DATE ". Icon \"Joystick\" from the Orvalis icon set, "
        "https://orvalis.example.org/, free for non-commercial use."
        "</span></p></body></html>",
        nullptr));
    // clang-format on
}
