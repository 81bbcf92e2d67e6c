// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

class QDial;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenuBar;
class QSlider;
class QStatusBar;
class QTableWidget;
class QVBoxLayout;
class QWidget;

// The window's widget tree, written by hand. Every pointer is non-owning:
// the widgets belong to the window through Qt's parent chain.
struct MainWindowForm
{
    QWidget *centralWidget = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QVBoxLayout *layoutLeft = nullptr;
    QGroupBox *gbMoveXY = nullptr;
    QGridLayout *gridLayout = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QSlider *sliderHorizontal = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QSlider *sliderVertical = nullptr;
    QHBoxLayout *layoutThrottleRotate = nullptr;
    QGroupBox *gbThrottle = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QDial *dialThrottle = nullptr;
    QGroupBox *gbRotation = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QDial *dialRotation = nullptr;
    QTableWidget *tblAxis = nullptr;
    QTableWidget *tblButtons = nullptr;
    QLabel *lblAboutNotice = nullptr;
    QMenuBar *menuBar = nullptr;
    QStatusBar *statusBar = nullptr;

    void setUp(QMainWindow *window);
    void retranslate(QMainWindow *window);
};
