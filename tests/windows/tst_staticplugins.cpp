// SPDX-License-Identifier: MIT OR Apache-2.0
#include <QPluginLoader>
#include <QStringList>
#include <QTest>
#include <QtPlugin>

// Stand-ins for the plug-ins of a static Qt for Windows. Each one's metadata
// function returns its class name, so the test can tell them apart; a class
// name the registration unit misspells leaves a symbol undefined and this test
// unlinked, as it would leave the Windows build.
#define ORVALIS_STAND_IN_PLUGIN(name)                                                              \
    const QStaticPlugin qt_static_plugin_##name()                                                  \
    {                                                                                              \
        return {[]() -> QObject * { return nullptr; }, []() { return #name; }};                    \
    }

ORVALIS_STAND_IN_PLUGIN(QWindowsVistaStylePlugin)
ORVALIS_STAND_IN_PLUGIN(QWindowsIntegrationPlugin)
ORVALIS_STAND_IN_PLUGIN(QGifPlugin)
ORVALIS_STAND_IN_PLUGIN(QICNSPlugin)
ORVALIS_STAND_IN_PLUGIN(QICOPlugin)
ORVALIS_STAND_IN_PLUGIN(QJpegPlugin)
ORVALIS_STAND_IN_PLUGIN(QTgaPlugin)
ORVALIS_STAND_IN_PLUGIN(QTiffPlugin)
ORVALIS_STAND_IN_PLUGIN(QWbmpPlugin)
ORVALIS_STAND_IN_PLUGIN(QWebpPlugin)

class TestStaticPlugins : public QObject
{
    Q_OBJECT

private slots:
    void shouldRegisterEachPluginOnceInOrder();
};

void TestStaticPlugins::shouldRegisterEachPluginOnceInOrder()
{
    // Registration happens during static initialisation, before main().
    QStringList registered;
    const auto plugins = QPluginLoader::staticPlugins();
    for (const QStaticPlugin &plugin : plugins)
        registered << QString::fromLatin1(plugin.rawMetaData());

    // The build names the classes it expects, in order: all ten, or the
    // ones a Qt without the optional image formats leaves.
    const QStringList expected =
        QString::fromLatin1(ORVALIS_EXPECTED_PLUGINS).split(QLatin1Char(' '));
    QCOMPARE(registered, expected);
}

QTEST_APPLESS_MAIN(TestStaticPlugins)
#include "tst_staticplugins.moc"
