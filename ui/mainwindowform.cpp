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
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

void setUpDial(QDial *dial)
{
    dial->setEnabled(true);
    dial->setMaximum(100);
    dial->setTracking(false);
}

void setUpTable(QTableWidget *table, int rows)
{
    table->setRowCount(rows);
    table->setColumnCount(2);
}

} // namespace

void MainWindowForm::setUp(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(802, 531);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/ResFiles/joystick.ico"), QSize(), QIcon::Normal, QIcon::Off);
    window->setWindowIcon(icon);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout_2 = new QVBoxLayout(centralWidget);
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setSpacing(6);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    layoutLeft = new QVBoxLayout();
    layoutLeft->setSpacing(6);
    layoutLeft->setObjectName(QStringLiteral("layoutLeft"));

    gbMoveXY = new QGroupBox(centralWidget);
    gbMoveXY->setObjectName(QStringLiteral("gbMoveXY"));
    gridLayout = new QGridLayout(gbMoveXY);
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(11, 11, 11, 11);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    sliderHorizontal = new QSlider(gbMoveXY);
    sliderHorizontal->setObjectName(QStringLiteral("sliderHorizontal"));
    sliderHorizontal->setEnabled(false);
    sliderHorizontal->setOrientation(Qt::Horizontal);
    horizontalLayout_3->addWidget(sliderHorizontal);
    gridLayout->addLayout(horizontalLayout_3, 1, 1, 1, 1);

    verticalLayout = new QVBoxLayout();
    verticalLayout->setSpacing(6);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    sliderVertical = new QSlider(gbMoveXY);
    sliderVertical->setObjectName(QStringLiteral("sliderVertical"));
    sliderVertical->setEnabled(false);
    sliderVertical->setOrientation(Qt::Vertical);
    verticalLayout->addWidget(sliderVertical);
    gridLayout->addLayout(verticalLayout, 0, 0, 1, 1);
    layoutLeft->addWidget(gbMoveXY);

    layoutThrottleRotate = new QHBoxLayout();
    layoutThrottleRotate->setSpacing(6);
    layoutThrottleRotate->setObjectName(QStringLiteral("layoutThrottleRotate"));
    gbThrottle = new QGroupBox(centralWidget);
    gbThrottle->setObjectName(QStringLiteral("gbThrottle"));
    horizontalLayout = new QHBoxLayout(gbThrottle);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    dialThrottle = new QDial(gbThrottle);
    dialThrottle->setObjectName(QStringLiteral("dialThrottle"));
    setUpDial(dialThrottle);
    // Only the throttle dial is given these; they equal the defaults anyway.
    dialThrottle->setOrientation(Qt::Horizontal);
    dialThrottle->setInvertedAppearance(false);
    dialThrottle->setInvertedControls(false);
    dialThrottle->setWrapping(true);
    dialThrottle->setNotchTarget(1.0);
    dialThrottle->setNotchesVisible(true);
    horizontalLayout->addWidget(dialThrottle);
    layoutThrottleRotate->addWidget(gbThrottle);

    gbRotation = new QGroupBox(centralWidget);
    gbRotation->setObjectName(QStringLiteral("gbRotation"));
    horizontalLayout_2 = new QHBoxLayout(gbRotation);
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(11, 11, 11, 11);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    dialRotation = new QDial(gbRotation);
    dialRotation->setObjectName(QStringLiteral("dialRotation"));
    setUpDial(dialRotation);
    dialRotation->setWrapping(true);
    dialRotation->setNotchTarget(1.0);
    dialRotation->setNotchesVisible(true);
    horizontalLayout_2->addWidget(dialRotation);
    layoutThrottleRotate->addWidget(gbRotation);
    layoutLeft->addLayout(layoutThrottleRotate);
    horizontalLayout_4->addLayout(layoutLeft);

    tblAxis = new QTableWidget(centralWidget);
    tblAxis->setObjectName(QStringLiteral("tblAxis"));
    setUpTable(tblAxis, 10);
    tblAxis->horizontalHeader()->setVisible(true);
    tblAxis->horizontalHeader()->setCascadingSectionResizes(false);
    tblAxis->horizontalHeader()->setMinimumSectionSize(20);
    tblAxis->horizontalHeader()->setDefaultSectionSize(75);
    tblAxis->horizontalHeader()->setHighlightSections(false);
    tblAxis->horizontalHeader()->setStretchLastSection(true);
    tblAxis->verticalHeader()->setVisible(true);
    tblAxis->verticalHeader()->setCascadingSectionResizes(false);
    tblAxis->verticalHeader()->setDefaultSectionSize(17);
    tblAxis->verticalHeader()->setHighlightSections(false);
    horizontalLayout_4->addWidget(tblAxis);

    tblButtons = new QTableWidget(centralWidget);
    tblButtons->setObjectName(QStringLiteral("tblButtons"));
    setUpTable(tblButtons, 24);
    tblButtons->horizontalHeader()->setVisible(true);
    tblButtons->horizontalHeader()->setCascadingSectionResizes(false);
    tblButtons->horizontalHeader()->setDefaultSectionSize(75);
    tblButtons->horizontalHeader()->setHighlightSections(false);
    tblButtons->horizontalHeader()->setStretchLastSection(true);
    tblButtons->verticalHeader()->setCascadingSectionResizes(false);
    tblButtons->verticalHeader()->setDefaultSectionSize(17);
    tblButtons->verticalHeader()->setHighlightSections(false);
    horizontalLayout_4->addWidget(tblButtons);
    verticalLayout_2->addLayout(horizontalLayout_4);

    lblAboutNotice = new QLabel(centralWidget);
    lblAboutNotice->setObjectName(QStringLiteral("lblAboutNotice"));
    QFont font;
    font.setFamily(QStringLiteral("Tahoma"));
    font.setPointSize(9);
    lblAboutNotice->setFont(font);
    verticalLayout_2->addWidget(lblAboutNotice);
    // Extra height goes to the upper row; the notice keeps its own height.
    verticalLayout_2->setStretch(0, 1);
    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(QRect(0, 0, 802, 20));
    window->setMenuBar(menuBar);
    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);

    retranslate(window);

    QMetaObject::connectSlotsByName(window);
}

void MainWindowForm::retranslate(QMainWindow *window)
{
    window->setWindowTitle(QCoreApplication::translate("MainWindow", "Orvalis (based on SFML)", nullptr));
    gbMoveXY->setTitle(QCoreApplication::translate("MainWindow", "Vertical and Horizontal position", nullptr));
    gbThrottle->setTitle(QCoreApplication::translate("MainWindow", "Throttle", nullptr));
    gbRotation->setTitle(QCoreApplication::translate("MainWindow", "Rotation", nullptr));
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
        "Version 0.3, released 2026-12-20. Icon \"Joystick\" from the Orvalis icon set, "
        "https://orvalis.example.org/, free for non-commercial use."
        "</span></p></body></html>",
        nullptr));
}
