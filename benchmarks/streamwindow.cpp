// SPDX-License-Identifier: MIT OR Apache-2.0
// The program as it ships, but polling the SFML stand-in with a controller
// that moves on every poll: what a moving stream costs the whole process.
#include "stream.h"
#include "ui/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    bench::startStream();
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
