// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include "input/xinput.h"
#include "ui/celldelegate.h"
#include "ui/tableitemgrid.h"
#include "ui/timerwake.h"

#include <QMainWindow>
#include <QTimer>
#include <QString>
#include <QVector>

struct MainWindowForm;

// The only window: shows what the reader last saw of controller slot 0.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

public slots:
    void readJoystickState();

private:
    // Lets the tests close the reader and look at or stop the timer.
    friend class tst_MainWindow;
    friend class tst_WindowGrabs;
    friend class tst_PartialRepaints;

    // Destroyed in reverse: the grids delete their items while the tables
    // (children of the base class) still exist.
    MainWindowForm *ui;
    XInput input;
    QTimer timer;
    TimerWake timerWake;
    TableItemGrid axisGrid;
    TableItemGrid buttonGrid;
    CellDelegate cellDelegate;
    bool joystickPresent = false;
    // The form's title, which every composed title starts from.
    QString formTitle;

    // Each shown axis row's last value and the text made of it.
    struct ShownValue
    {
        float value = 0.0f;
        QString text;
    };
    QVector<ShownValue> axisTexts;
    QVector<QString> rowIds;

    void showPresence();
    const QString &axisText(int row, float value);
};
