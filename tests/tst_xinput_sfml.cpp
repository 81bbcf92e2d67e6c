// SPDX-License-Identifier: MIT OR Apache-2.0
#include "input/xinput.h"

#include <QTest>

// Runs on machines without a controller: SFML itself must then report the
// slot empty and every value neutral.
class TestXInputSfml : public QObject
{
    Q_OBJECT

private slots:
    void shouldReportNoControllerAndNeutralValues();
};

void TestXInputSfml::shouldReportNoControllerAndNeutralValues()
{
    sf::Joystick::update();
    if (sf::Joystick::isConnected(0))
        QSKIP("a controller is attached at slot 0; this check needs none");

    XInput reader;
    QVERIFY(!reader.open(0));
    QVERIFY(reader.opened);

    for (int poll = 0; poll < 3; ++poll) {
        QVERIFY(reader.update());
        QCOMPARE(reader.axisX, 0.0f);
        QCOMPARE(reader.axisY, 0.0f);
        QCOMPARE(reader.axisR, 0.0f);
        QCOMPARE(reader.axisZ, 0.0f);
        for (int n = 0; n < reader.axisCount(); ++n)
            QCOMPARE(reader.axisPosition(n), 0.0f);
        for (int n = 0; n < 32; ++n)
            QVERIFY2(!reader.buttonPressed(n), qPrintable(QString::number(n)));
    }

    QVERIFY(reader.close());
    QVERIFY(!reader.update());
}

QTEST_GUILESS_MAIN(TestXInputSfml)
#include "tst_xinput_sfml.moc"
