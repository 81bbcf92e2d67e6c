// SPDX-License-Identifier: MIT OR Apache-2.0
// Registers the Qt plug-ins a static Windows build carries; the build adds
// this file only when Qt itself is static. Static initialisation runs these
// in this order, before main(). The build defines ORVALIS_WITHOUT_<class> for
// each optional image format the Qt in use does not have.
#include <QtPlugin>

Q_IMPORT_PLUGIN(QWindowsVistaStylePlugin)
Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
#ifndef ORVALIS_WITHOUT_QGifPlugin
Q_IMPORT_PLUGIN(QGifPlugin)
#endif
#ifndef ORVALIS_WITHOUT_QICNSPlugin
Q_IMPORT_PLUGIN(QICNSPlugin)
#endif
Q_IMPORT_PLUGIN(QICOPlugin)
#ifndef ORVALIS_WITHOUT_QJpegPlugin
Q_IMPORT_PLUGIN(QJpegPlugin)
#endif
#ifndef ORVALIS_WITHOUT_QTgaPlugin
Q_IMPORT_PLUGIN(QTgaPlugin)
#endif
#ifndef ORVALIS_WITHOUT_QTiffPlugin
Q_IMPORT_PLUGIN(QTiffPlugin)
#endif
#ifndef ORVALIS_WITHOUT_QWbmpPlugin
Q_IMPORT_PLUGIN(QWbmpPlugin)
#endif
#ifndef ORVALIS_WITHOUT_QWebpPlugin
Q_IMPORT_PLUGIN(QWebpPlugin)
#endif
