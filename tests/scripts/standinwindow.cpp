// SPDX-License-Identifier: MIT OR Apache-2.0
// Stands in for Orvalis in the scripts' tests, misbehaving on demand:
//   standinwindow exit CODE     shows the window; closed, exits with CODE
//   standinwindow abort         aborts before showing it
//   standinwindow ignore-close  shows the window and never lets it close
// It carries Orvalis' title and an icon, so a script's checks of the
// window pass and only the misbehaviour is left to report.
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

namespace {

class Window : public QWidget
{
    Q_OBJECT

public:
    explicit Window(bool closes) : closes(closes) {}

protected:
    void closeEvent(QCloseEvent *event) override { event->setAccepted(closes); }

private:
    bool closes;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("abort"))
        std::abort();

    Window window(mode != QLatin1String("ignore-close"));
    window.setWindowTitle(QStringLiteral("Orvalis (based on SFML) :: Joystick not found"));
    QPixmap icon(32, 32);
    icon.fill(Qt::darkCyan);
    window.setWindowIcon(QIcon(icon));
    window.resize(320, 200);
    window.show();
    const int status = app.exec();
    return mode == QLatin1String("exit") && argc > 2 ? std::atoi(argv[2]) : status;
}

#include "standinwindow.moc"
