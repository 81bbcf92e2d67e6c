// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The window draws with the raster engine only. Without this Qt readies
    // every top-level window for GL children and so loads the GL driver: on
    // X11 that took a third of the start and 11 MiB of private memory.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
