// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/mainwindow.h"

#include "ui/mainwindowform.h"

#include <QDial>
#include <QSlider>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVector>

#include <algorithm>
#include <cmath>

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

// The ID column's texts never change, and formatting integers is most of
// what a tick with a still controller costs: format the usual rows once.
QString rowId(int row)
{
    static const QVector<QString> ids = [] {
        QVector<QString> texts;
        for (int i = 0; i < 64; ++i)
            texts << QStringLiteral("%1").arg(qint64(i));
        return texts;
    }();
    return row < ids.size() ? ids[row] : QStringLiteral("%1").arg(qint64(row));
}

void setText(QTableWidgetItem *item, const QString &text)
{
    item->setData(Qt::DisplayRole, QVariant(text));
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new MainWindowForm)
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

    // Polls with or without a controller, so one plugged in later shows up.
    timer.setInterval(pollIntervalMs);
    connect(&timer, SIGNAL(timeout()), this, SLOT(readJoystickState()));
    timer.start();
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

    for (int i = 0; i < qMin(input.axisCount(), axisGrid.rows); ++i) {
        setText(axisGrid.item(i, 0), rowId(i));
        const float value = input.axisPosition(i);
        setText(axisGrid.item(i, 1), QStringLiteral("%1").arg(static_cast<double>(value)));
    }

    for (int k = 0; k < buttonGrid.rows; ++k) {
        setText(buttonGrid.item(k, 0), rowId(k));
        setText(buttonGrid.item(k, 1), input.buttonPressed(k) ? QStringLiteral("Pressed")
                                                              : QStringLiteral("-"));
    }
}

void MainWindow::showPresence()
{
    setWindowTitle(QStringLiteral("%1 :: %2")
                       .arg(formTitle)
                       .arg(joystickPresent ? QStringLiteral("Joystick present")
                                            : QStringLiteral("Joystick not found")));
}
