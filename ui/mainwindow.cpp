// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/mainwindow.h"

#include "ui/backdrop.h"
#include "ui/mainwindowform.h"

#include <QDial>
#include <QSlider>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int pollIntervalMs = 15;

// -1..1 onto 0..100, fraction dropped toward zero (never rounded). A driver
// with a zero-width axis range makes SFML report nan or infinities, whose
// conversion to int is undefined: nan counts as centred, anything beyond an
// end as that end.
int scale(float position)
{
    if (std::isnan(position))
        return 50;
    const double shifted = (static_cast<double>(position) + 1.0) * 50.0;
    return static_cast<int>(std::clamp(shifted, 0.0, 100.0));
}

// Cell texts are ready, shared QStrings: a still tick formats nothing, and
// the grids recognise a string their cell already holds.
const QString &buttonState(bool pressed)
{
    static const QString down(QStringLiteral("Pressed"));
    static const QString up(QStringLiteral("-"));
    return pressed ? down : up;
}

// Bitwise, so that nan equals itself and -0 differs from 0 ("-0" and "0").
bool sameValue(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new MainWindowForm)
{
    ui->setUp(this);

    joystickPresent = input.open(0);
    formTitle = windowTitle();
    showPresence();

    axisGrid.init(ui->tblAxis);
    axisGrid.columnHeader(0)->setText(QStringLiteral("Axis ID"));
    axisGrid.columnHeader(1)->setText(QStringLiteral("Value"));

    buttonGrid.init(ui->tblButtons);
    buttonGrid.columnHeader(0)->setText(QStringLiteral("Button ID"));
    buttonGrid.columnHeader(1)->setText(QStringLiteral("State"));

#ifndef ORVALIS_NO_DRAWING_COPIES
    for (QWidget *moving : std::initializer_list<QWidget *>{
             ui->sliderVertical, ui->sliderHorizontal, ui->dialRotation, ui->dialThrottle})
        new Backdrop(moving, this);
    cellDelegate.serve(ui->tblAxis);
    cellDelegate.serve(ui->tblButtons);
#endif
    axisTexts.resize(qMin(input.axisCount(), axisGrid.rows));
    // The ID column's texts never change.
    for (int row = 0; row < qMax(axisGrid.rows, buttonGrid.rows); ++row)
        rowIds << QString::number(row);

    // Polls with or without a controller, so one plugged in later shows up.
    timer.setInterval(pollIntervalMs);
    connect(&timer, SIGNAL(timeout()), this, SLOT(readJoystickState()));
    timer.start();
    timerWake.follow(&timer);
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::readJoystickState()
{
    if (!input.update())
        return;

    // Written only on a change: a still tick causes no window-manager traffic.
    const bool present = input.connected();
    if (present != joystickPresent) {
        joystickPresent = present;
        showPresence();
    }

    ui->sliderVertical->setValue(scale(input.axisY));
    ui->sliderHorizontal->setValue(scale(input.axisX));
    ui->dialRotation->setValue(scale(input.axisR));
    ui->dialThrottle->setValue(scale(input.axisZ));

    for (int i = 0; i < axisTexts.size(); ++i) {
        axisGrid.write(i, 0, rowIds.at(i));
        axisGrid.write(i, 1, axisText(i, input.axisPosition(i)));
    }

    for (int k = 0; k < buttonGrid.rows; ++k) {
        buttonGrid.write(k, 0, rowIds.at(k));
        buttonGrid.write(k, 1, buttonState(input.buttonPressed(k)));
    }
}

const QString &MainWindow::axisText(int row, float value)
{
    ShownValue &shown = axisTexts[row];
    // Formatting a double is most of what a still tick would cost.
    if (shown.text.isNull() || !sameValue(shown.value, value)) {
        shown.value = value;
        shown.text = QStringLiteral("%1").arg(static_cast<double>(value));
    }
    return shown.text;
}

void MainWindow::showPresence()
{
    setWindowTitle(QStringLiteral("%1 :: %2")
                       .arg(formTitle,
                            joystickPresent ? QStringLiteral("Joystick present")
                                            : QStringLiteral("Joystick not found")));
}
