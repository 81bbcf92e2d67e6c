// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/mainwindowform.h"

#include <QBoxLayout>
#include <QDial>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>
#include <QVersionNumber>

#include <memory>
#include <utility>

namespace {

// Where an object of the form sits once set-up is done.
enum class Place {
    CentralWidget,  // the window's central widget
    MenuBar,        // the window's menu bar
    StatusBar,      // the window's status bar
    TopLevelLayout, // the layout of the widget given as container
    BoxItem,        // item `index` of the box layout given as container
    GridCell,       // cell (row, column) of the grid layout given as container
};

// Records which texts are looked up, and marks every one it is asked for, so a
// test can see both the lookups and that their results are used.
class RecordingTranslator : public QTranslator
{
    Q_OBJECT

public:
    // One call of translate(). The disambiguation is kept as a flag because a null pointer and an
    // empty string would look alike once turned into a QString.
    struct Lookup
    {
        QString context;
        QString source;
        bool hasDisambiguation;
        int n;
    };

    // QCoreApplication::translate() ends up here while the translator is installed, so each lookup
    // made during set-up lands in the list in the order it was made.
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        lookups.append({QString::fromUtf8(context), QString::fromUtf8(sourceText),
                        disambiguation != nullptr, n});
        // Toolkit code may look up texts in contexts of its own. A null string means there is no
        // translation, so those texts stay as they are, yet the lookup is still recorded and the
        // test has to filter by context.
        if (qstrcmp(context, "MainWindow") != 0)
            return QString();
        // The mark shows that the widget received the result of the lookup and not the bare source
        // text: "Throttle" comes back as "[tr]Throttle".
        return QStringLiteral("[tr]") + QString::fromUtf8(sourceText);
    }
    // No translation file is loaded, so the base class would report itself empty, and
    // installTranslator() returns false for an empty translator.
    bool isEmpty() const override { return false; }

    // Mutable because translate() is const in the base class and still has to append here.
    mutable QVector<Lookup> lookups;
};

} // namespace

// QTest::addColumn() and QFETCH carry values through the meta-type system, so a type used as a
// column below must be declared to it.
Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(QObject *)
Q_DECLARE_METATYPE(QLayout *)
Q_DECLARE_METATYPE(QHeaderView *)
Q_DECLARE_METATYPE(QTableWidget *)
Q_DECLARE_METATYPE(QAbstractSlider *)

// Stands in for the real window: a slot named after a form widget must be
// connected by set-up.
class SlotWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Counts slot calls rather than noting that one happened, so a doubled connection would show
    // as 2.
    int throttleChanges = 0;

public slots:
    // The name follows the pattern on_<object name>_<signal name> that
    // QMetaObject::connectSlotsByName() searches for. Renaming either the slot or the dial breaks
    // the match.
    void on_dialThrottle_valueChanged(int) { ++throttleChanges; }
};

// Most checks read one form that is set up once and never shown, so sizes and positions stay as
// set-up left them. QtTest runs initTestCase() before the _data functions, which is why those can
// already put the form's pointers into their rows. Tests that need another starting state, such as
// an installed translator or a window with a name, build a window and form of their own. Checks on
// the shared form must leave it unchanged, since later tests read it too.
class TestMainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void shouldBuildTheWidgetTree_data();
    void shouldBuildTheWidgetTree();
    void shouldCreateSiblingsInOrder();
    void shouldLeaveTheUnusedGridCellsEmpty();
    void shouldGiveExtraHeightToTheUpperRow();

    void shouldSetLayoutSpacingAndMargins_data();
    void shouldSetLayoutSpacingAndMargins();
    void shouldSetUpSliders_data();
    void shouldSetUpSliders();
    void shouldSetUpDials_data();
    void shouldSetUpDials();
    void shouldCreateTablesWithoutItems_data();
    void shouldCreateTablesWithoutItems();
    void shouldSetUpHeaders_data();
    void shouldSetUpHeaders();
    void shouldGiveTheNoticeOnlyFamilyAndSize();
    void shouldShowTheNoticeAsTwoLinesOfSmallRichText();
    void shouldNameTheMakerAndBothLicences();
    void shouldGiveTheProjectVersionAndItsReleaseDate();
    void shouldPlaceAnEmptyMenuBarAndStatusBar();

    void shouldSetTheTexts_data();
    void shouldSetTheTexts();
    void shouldLookUpEveryTextInTheWindowContext();

    void shouldResizeBeforeShowing();
    void shouldNameTheWindowOnlyWhenUnnamed_data();
    void shouldNameTheWindowOnlyWhenUnnamed();
    void shouldTakeTheIconFromTheResource();
    void shouldConnectSlotsByName();

private:
    // Owns the widgets and layouts through Qt's parent-child tree; the form's members merely point
    // into that tree.
    std::unique_ptr<QMainWindow> window;
    MainWindowForm form;
};

void TestMainWindowForm::initTestCase()
{
    window = std::make_unique<QMainWindow>();
    form.setUp(window.get());
}

void TestMainWindowForm::cleanupTestCase()
{
    // Deletes the whole object tree with the window. The form's pointers dangle from here on, so
    // nothing may read them afterwards.
    window.reset();
}

// The meaning of the last three columns depends on the place. A BoxItem uses index and stretch, a
// GridCell uses index as its row together with column, and the other places ignore all three,
// which are then 0. The row for horizontalLayout_3 ends in 1, 1, 0, so it is expected in cell (1,
// 1).
void TestMainWindowForm::shouldBuildTheWidgetTree_data()
{
    QTest::addColumn<QObject *>("object");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QObject *>("parent");
    QTest::addColumn<Place>("place");
    QTest::addColumn<QObject *>("container");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("stretch");

    // The type streamed into a row must match the declared column type exactly, so the window is
    // held as a QObject pointer here and the members below are cast to one.
    QObject *w = window.get();
    const MainWindowForm &f = form;
    // For a widget "parent" is its parent widget; for a layout it is the
    // object that owns it: the widget it lays out, or the layout it sits in.
    // clang-format off
    QTest::newRow("centralWidget") << static_cast<QObject *>(f.centralWidget) << "centralWidget"
        << "QWidget" << w << Place::CentralWidget << w << 0 << 0 << 0;
    QTest::newRow("verticalLayout_2") << static_cast<QObject *>(f.verticalLayout_2) << "verticalLayout_2"
        << "QVBoxLayout" << static_cast<QObject *>(f.centralWidget) << Place::TopLevelLayout
        << static_cast<QObject *>(f.centralWidget) << 0 << 0 << 0;
    // The only row with a stretch of 1: this layout takes the spare height of verticalLayout_2,
    // while the notice below it has 0.
    QTest::newRow("horizontalLayout_4") << static_cast<QObject *>(f.horizontalLayout_4) << "horizontalLayout_4"
        << "QHBoxLayout" << static_cast<QObject *>(f.verticalLayout_2) << Place::BoxItem
        << static_cast<QObject *>(f.verticalLayout_2) << 0 << 0 << 1;
    QTest::newRow("layoutLeft") << static_cast<QObject *>(f.layoutLeft) << "layoutLeft"
        << "QVBoxLayout" << static_cast<QObject *>(f.horizontalLayout_4) << Place::BoxItem
        << static_cast<QObject *>(f.horizontalLayout_4) << 0 << 0 << 0;
    // Parent and container differ here. A layout cannot be the parent of a widget, so a widget put
    // into a nested layout belongs to the widget that the outermost layout is set on, here
    // centralWidget.
    QTest::newRow("gbMoveXY") << static_cast<QObject *>(f.gbMoveXY) << "gbMoveXY"
        << "QGroupBox" << static_cast<QObject *>(f.centralWidget) << Place::BoxItem
        << static_cast<QObject *>(f.layoutLeft) << 0 << 0 << 0;
    QTest::newRow("gridLayout") << static_cast<QObject *>(f.gridLayout) << "gridLayout"
        << "QGridLayout" << static_cast<QObject *>(f.gbMoveXY) << Place::TopLevelLayout
        << static_cast<QObject *>(f.gbMoveXY) << 0 << 0 << 0;
    // A nested layout, unlike a widget, does have the layout around it as its parent, so parent
    // and container are the same object.
    QTest::newRow("horizontalLayout_3") << static_cast<QObject *>(f.horizontalLayout_3) << "horizontalLayout_3"
        << "QHBoxLayout" << static_cast<QObject *>(f.gridLayout) << Place::GridCell
        << static_cast<QObject *>(f.gridLayout) << 1 << 1 << 0;
    QTest::newRow("sliderHorizontal") << static_cast<QObject *>(f.sliderHorizontal) << "sliderHorizontal"
        << "QSlider" << static_cast<QObject *>(f.gbMoveXY) << Place::BoxItem
        << static_cast<QObject *>(f.horizontalLayout_3) << 0 << 0 << 0;
    QTest::newRow("verticalLayout") << static_cast<QObject *>(f.verticalLayout) << "verticalLayout"
        << "QVBoxLayout" << static_cast<QObject *>(f.gridLayout) << Place::GridCell
        << static_cast<QObject *>(f.gridLayout) << 0 << 0 << 0;
    QTest::newRow("sliderVertical") << static_cast<QObject *>(f.sliderVertical) << "sliderVertical"
        << "QSlider" << static_cast<QObject *>(f.gbMoveXY) << Place::BoxItem
        << static_cast<QObject *>(f.verticalLayout) << 0 << 0 << 0;
    QTest::newRow("layoutThrottleRotate") << static_cast<QObject *>(f.layoutThrottleRotate) << "layoutThrottleRotate"
        << "QHBoxLayout" << static_cast<QObject *>(f.layoutLeft) << Place::BoxItem
        << static_cast<QObject *>(f.layoutLeft) << 1 << 0 << 0;
    QTest::newRow("gbThrottle") << static_cast<QObject *>(f.gbThrottle) << "gbThrottle"
        << "QGroupBox" << static_cast<QObject *>(f.centralWidget) << Place::BoxItem
        << static_cast<QObject *>(f.layoutThrottleRotate) << 0 << 0 << 0;
    QTest::newRow("horizontalLayout") << static_cast<QObject *>(f.horizontalLayout) << "horizontalLayout"
        << "QHBoxLayout" << static_cast<QObject *>(f.gbThrottle) << Place::TopLevelLayout
        << static_cast<QObject *>(f.gbThrottle) << 0 << 0 << 0;
    QTest::newRow("dialThrottle") << static_cast<QObject *>(f.dialThrottle) << "dialThrottle"
        << "QDial" << static_cast<QObject *>(f.gbThrottle) << Place::BoxItem
        << static_cast<QObject *>(f.horizontalLayout) << 0 << 0 << 0;
    QTest::newRow("gbRotation") << static_cast<QObject *>(f.gbRotation) << "gbRotation"
        << "QGroupBox" << static_cast<QObject *>(f.centralWidget) << Place::BoxItem
        << static_cast<QObject *>(f.layoutThrottleRotate) << 1 << 0 << 0;
    QTest::newRow("horizontalLayout_2") << static_cast<QObject *>(f.horizontalLayout_2) << "horizontalLayout_2"
        << "QHBoxLayout" << static_cast<QObject *>(f.gbRotation) << Place::TopLevelLayout
        << static_cast<QObject *>(f.gbRotation) << 0 << 0 << 0;
    QTest::newRow("dialRotation") << static_cast<QObject *>(f.dialRotation) << "dialRotation"
        << "QDial" << static_cast<QObject *>(f.gbRotation) << Place::BoxItem
        << static_cast<QObject *>(f.horizontalLayout_2) << 0 << 0 << 0;
    QTest::newRow("tblAxis") << static_cast<QObject *>(f.tblAxis) << "tblAxis"
        << "QTableWidget" << static_cast<QObject *>(f.centralWidget) << Place::BoxItem
        << static_cast<QObject *>(f.horizontalLayout_4) << 1 << 0 << 0;
    QTest::newRow("tblButtons") << static_cast<QObject *>(f.tblButtons) << "tblButtons"
        << "QTableWidget" << static_cast<QObject *>(f.centralWidget) << Place::BoxItem
        << static_cast<QObject *>(f.horizontalLayout_4) << 2 << 0 << 0;
    QTest::newRow("lblAboutNotice") << static_cast<QObject *>(f.lblAboutNotice) << "lblAboutNotice"
        << "QLabel" << static_cast<QObject *>(f.centralWidget) << Place::BoxItem
        << static_cast<QObject *>(f.verticalLayout_2) << 1 << 0 << 0;
    QTest::newRow("menuBar") << static_cast<QObject *>(f.menuBar) << "menuBar"
        << "QMenuBar" << w << Place::MenuBar << w << 0 << 0 << 0;
    QTest::newRow("statusBar") << static_cast<QObject *>(f.statusBar) << "statusBar"
        << "QStatusBar" << w << Place::StatusBar << w << 0 << 0 << 0;
    // clang-format on
}

void TestMainWindowForm::shouldBuildTheWidgetTree()
{
    QFETCH(QObject *, object);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QObject *, parent);
    QFETCH(Place, place);
    QFETCH(QObject *, container);
    QFETCH(int, index);
    QFETCH(int, column);
    QFETCH(int, stretch);

    // Checked first because everything after it dereferences the pointer.
    QVERIFY2(object, "set-up left the member unassigned");
    QCOMPARE(object->objectName(), name);
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    // QCOMPARE needs the same type on both sides, hence the cast of the parent widget back to
    // QObject.
    if (object->isWidgetType())
        QCOMPARE(static_cast<QObject *>(static_cast<QWidget *>(object)->parentWidget()), parent);
    else
        QCOMPARE(object->parent(), parent);

    // One of these two is null, since an object in the table is either a widget or a layout. The
    // cases below use that to choose the matching indexOf() overload.
    auto *widget = qobject_cast<QWidget *>(object);
    auto *layout = qobject_cast<QLayout *>(object);
    switch (place) {
    case Place::CentralWidget:
        QCOMPARE(window->centralWidget(), widget);
        return;
    case Place::MenuBar:
        QCOMPARE(window->menuWidget(), widget);
        return;
    case Place::StatusBar:
        QCOMPARE(static_cast<QWidget *>(window->statusBar()), widget);
        return;
    case Place::TopLevelLayout:
        // The unchecked cast holds because the rows with this place name a widget as container:
        // centralWidget or one of the group boxes.
        QCOMPARE(static_cast<QWidget *>(container)->layout(), layout);
        return;
    case Place::BoxItem: {
        auto *box = qobject_cast<QBoxLayout *>(container);
        QVERIFY(box);
        // indexOf() gives -1 for an object that is not in this layout. Comparing with the expected
        // index ends the test in that case, before itemAt() could return null and be dereferenced.
        const int at = widget ? box->indexOf(widget) : box->indexOf(layout);
        QCOMPARE(at, index);
        QCOMPARE(box->stretch(at), stretch);
        // No alignment flag means that the item fills the space it is given instead of keeping to
        // an edge or the centre.
        QCOMPARE(box->itemAt(at)->alignment(), Qt::Alignment());
        return;
    }
    case Place::GridCell: {
        auto *grid = qobject_cast<QGridLayout *>(container);
        QVERIFY(grid);
        // The index in a grid follows the order of insertion and says nothing about the cell, so
        // it is first tested for -1 and then translated into row, column and spans.
        const int at = widget ? grid->indexOf(widget) : grid->indexOf(layout);
        QVERIFY(at >= 0);
        int row = -1, col = -1, rowSpan = -1, colSpan = -1;
        grid->getItemPosition(at, &row, &col, &rowSpan, &colSpan);
        QCOMPARE(row, index);
        QCOMPARE(col, column);
        QCOMPARE(rowSpan, 1);
        QCOMPARE(colSpan, 1);
        QCOMPARE(grid->itemAt(at)->alignment(), Qt::Alignment());
        return;
    }
    }
}

// Qt keeps children in creation order, which shows the build order among
// objects that share an owner.
void TestMainWindowForm::shouldCreateSiblingsInOrder()
{
    // clang-format off
    const QVector<QObject *> order = {
        form.centralWidget, form.verticalLayout_2, form.horizontalLayout_4, form.layoutLeft,
        form.gbMoveXY, form.gridLayout, form.horizontalLayout_3, form.sliderHorizontal,
        form.verticalLayout, form.sliderVertical, form.layoutThrottleRotate, form.gbThrottle,
        form.horizontalLayout, form.dialThrottle, form.gbRotation, form.horizontalLayout_2,
        form.dialRotation, form.tblAxis, form.tblButtons, form.lblAboutNotice, form.menuBar,
        form.statusBar,
    };
    // Only widgets are listed as owners. Nested layouts such as horizontalLayout_3 have a layout
    // as parent, so they match none of these and their order is not compared.
    const QVector<QObject *> owners = {
        window.get(), form.centralWidget, form.gbMoveXY, form.gbThrottle, form.gbRotation,
    };
    // clang-format on
    QVector<QObject *> expected;
    QVector<QObject *> actual;
    // Both lists are narrowed to the same set before they are compared. For gbMoveXY the expected
    // list becomes gridLayout, sliderHorizontal, sliderVertical, and its children must appear in
    // just that sequence.
    for (QObject *owner : owners) {
        expected.clear();
        for (QObject *object : order) {
            if (object->parent() == owner)
                expected.append(object);
        }
        actual.clear();
        // An owner can also have children that Qt creates for itself, such as the layout inside a
        // QMainWindow. Those are not in the list and are skipped.
        for (QObject *child : owner->children()) {
            if (order.contains(child))
                actual.append(child);
        }
        QVERIFY2(actual == expected, qPrintable(owner->objectName()));
    }
}

void TestMainWindowForm::shouldLeaveTheUnusedGridCellsEmpty()
{
    // The two items sit on the diagonal, in cells (0, 0) and (1, 1), which leaves the other two
    // cells to be checked as empty.
    QCOMPARE(form.gridLayout->count(), 2);
    QCOMPARE(form.gridLayout->itemAtPosition(0, 1), nullptr);
    QCOMPARE(form.gridLayout->itemAtPosition(1, 0), nullptr);
}

void TestMainWindowForm::shouldGiveExtraHeightToTheUpperRow()
{
    QCOMPARE(form.verticalLayout_2->stretch(0), 1);
    QCOMPARE(form.verticalLayout_2->stretch(1), 0);
}

void TestMainWindowForm::shouldSetLayoutSpacingAndMargins_data()
{
    QTest::addColumn<QLayout *>("layout");
    // Counts direct items alone, a nested layout being one. verticalLayout_2 has 2:
    // horizontalLayout_4 and the notice.
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("margin"); // the same on all four sides

    // Expected of layouts that are set directly on a widget, such as gridLayout on gbMoveXY.
    const int topLevel = 11;
    const int nested = 0; // none set: a nested layout reports 0
    // clang-format off
    QTest::newRow("verticalLayout_2") << static_cast<QLayout *>(form.verticalLayout_2) << 2 << topLevel;
    QTest::newRow("horizontalLayout_4") << static_cast<QLayout *>(form.horizontalLayout_4) << 3 << nested;
    QTest::newRow("layoutLeft") << static_cast<QLayout *>(form.layoutLeft) << 2 << nested;
    QTest::newRow("gridLayout") << static_cast<QLayout *>(form.gridLayout) << 2 << topLevel;
    QTest::newRow("horizontalLayout_3") << static_cast<QLayout *>(form.horizontalLayout_3) << 1 << nested;
    QTest::newRow("verticalLayout") << static_cast<QLayout *>(form.verticalLayout) << 1 << nested;
    QTest::newRow("layoutThrottleRotate") << static_cast<QLayout *>(form.layoutThrottleRotate) << 2 << nested;
    QTest::newRow("horizontalLayout") << static_cast<QLayout *>(form.horizontalLayout) << 1 << topLevel;
    QTest::newRow("horizontalLayout_2") << static_cast<QLayout *>(form.horizontalLayout_2) << 1 << topLevel;
    // clang-format on
}

void TestMainWindowForm::shouldSetLayoutSpacingAndMargins()
{
    QFETCH(QLayout *, layout);
    QFETCH(int, items);
    QFETCH(int, margin);

    QCOMPARE(layout->count(), items);
    // For a grid, spacing() returns -1 when the horizontal and vertical values differ. The
    // separate checks that follow name the direction that is wrong.
    QCOMPARE(layout->spacing(), 6);
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        QCOMPARE(grid->horizontalSpacing(), 6);
        QCOMPARE(grid->verticalSpacing(), 6);
    }
    QCOMPARE(layout->contentsMargins(), QMargins(margin, margin, margin, margin));
}

void TestMainWindowForm::shouldSetUpSliders_data()
{
    QTest::addColumn<QAbstractSlider *>("slider");
    QTest::addColumn<Qt::Orientation>("orientation");

    // clang-format off
    QTest::newRow("sliderHorizontal") << static_cast<QAbstractSlider *>(form.sliderHorizontal) << Qt::Horizontal;
    QTest::newRow("sliderVertical") << static_cast<QAbstractSlider *>(form.sliderVertical) << Qt::Vertical;
    // clang-format on
}

void TestMainWindowForm::shouldSetUpSliders()
{
    QFETCH(QAbstractSlider *, slider);
    QFETCH(Qt::Orientation, orientation);

    // The sliders are disabled, so they only display a value and the user cannot move them. The
    // dials, in contrast, are expected to be enabled.
    QVERIFY(!slider->isEnabled());
    QCOMPARE(slider->orientation(), orientation);
    QCOMPARE(slider->minimum(), 0);
    // The sliders end at 99 but the dials at 100, so a value of 100 would be cut to 99 on a
    // slider.
    QCOMPARE(slider->maximum(), 99);
    QCOMPARE(slider->value(), 0);
}

void TestMainWindowForm::shouldSetUpDials_data()
{
    QTest::addColumn<QAbstractSlider *>("dial");

    QTest::newRow("dialThrottle") << static_cast<QAbstractSlider *>(form.dialThrottle);
    QTest::newRow("dialRotation") << static_cast<QAbstractSlider *>(form.dialRotation);
}

void TestMainWindowForm::shouldSetUpDials()
{
    QFETCH(QAbstractSlider *, dial);
    // Wrapping and notches exist only in QDial, while the column holds the base class that both
    // kinds of control share.
    auto *d = qobject_cast<QDial *>(dial);
    QVERIFY(d);

    QVERIFY(d->isEnabled());
    QCOMPARE(d->minimum(), 0);
    QCOMPARE(d->maximum(), 100);
    QCOMPARE(d->value(), 0);
    // Without tracking, a drag by the user emits valueChanged only on release. A call of
    // setValue() still emits it at once, which shouldConnectSlotsByName() relies on.
    QVERIFY(!d->hasTracking());
    QCOMPARE(d->orientation(), Qt::Horizontal);
    QVERIFY(!d->invertedAppearance());
    QVERIFY(!d->invertedControls());
    // Wrapping closes the scale into a full circle, so 0 and 100 meet at the same point.
    QVERIFY(d->wrapping());
    QCOMPARE(d->notchTarget(), 1.0);
    QVERIFY(d->notchesVisible());
}

void TestMainWindowForm::shouldCreateTablesWithoutItems_data()
{
    QTest::addColumn<QTableWidget *>("table");
    QTest::addColumn<int>("rows");

    QTest::newRow("tblAxis") << form.tblAxis << 10;
    QTest::newRow("tblButtons") << form.tblButtons << 24;
}

// The form fixes only the number of rows and columns. Captions and cell texts are not part of
// set-up, so code that fills a table has to create the items first, as item() returns null until
// then.
void TestMainWindowForm::shouldCreateTablesWithoutItems()
{
    QFETCH(QTableWidget *, table);
    QFETCH(int, rows);

    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->columnCount(), 2);
    for (int c = 0; c < 2; ++c)
        QCOMPARE(table->horizontalHeaderItem(c), nullptr);
    for (int r = 0; r < rows; ++r) {
        QCOMPARE(table->verticalHeaderItem(r), nullptr);
        for (int c = 0; c < 2; ++c)
            QCOMPARE(table->item(r, c), nullptr);
    }
}

void TestMainWindowForm::shouldSetUpHeaders_data()
{
    QTest::addColumn<QHeaderView *>("header");
    QTest::addColumn<int>("minimumSectionSize"); // -1: the toolkit's default
    // What set-up asks for, not always what the header reports. With a minimum of 20, a request of
    // 75 stays 75; with a minimum of 24, a request of 17 would be reported as 24.
    QTest::addColumn<int>("requestedDefaultSize");
    QTest::addColumn<bool>("stretchLastSection");

    // clang-format off
    QTest::newRow("tblAxis horizontal") << form.tblAxis->horizontalHeader() << 20 << 75 << true;
    QTest::newRow("tblAxis vertical") << form.tblAxis->verticalHeader() << -1 << 17 << false;
    QTest::newRow("tblButtons horizontal") << form.tblButtons->horizontalHeader() << -1 << 75 << true;
    QTest::newRow("tblButtons vertical") << form.tblButtons->verticalHeader() << -1 << 17 << false;
    // clang-format on
}

void TestMainWindowForm::shouldSetUpHeaders()
{
    QFETCH(QHeaderView *, header);
    QFETCH(int, minimumSectionSize);
    QFETCH(int, requestedDefaultSize);
    QFETCH(bool, stretchLastSection);

    // Replaces the -1 before any comparison, so the checks below work with a real size.
    if (minimumSectionSize < 0) {
        // The default depends on style and font: ask an untouched table.
        QTableWidget untouched(1, 1);
        // The toolkit's minimum can differ between the two directions, so the reference must be
        // the header with the same orientation.
        QHeaderView *reference = header->orientation() == Qt::Horizontal
            ? untouched.horizontalHeader()
            : untouched.verticalHeader();
        minimumSectionSize = reference->minimumSectionSize();
    }

    // isHidden() is asked because the window is never shown: isVisible() would be false here even
    // for a header that is going to appear.
    QVERIFY(!header->isHidden());
    QVERIFY(!header->cascadingSectionResizes());
    QCOMPARE(header->minimumSectionSize(), minimumSectionSize);
    // A requested default below the minimum is raised to it.
    QCOMPARE(header->defaultSectionSize(), qMax(requestedDefaultSize, minimumSectionSize));
    QVERIFY(!header->highlightSections());
    QCOMPARE(header->stretchLastSection(), stretchLastSection);
}

void TestMainWindowForm::shouldGiveTheNoticeOnlyFamilyAndSize()
{
    const QFont font = form.lblAboutNotice->font();
    QCOMPARE(font.family(), QStringLiteral("Tahoma"));
    QCOMPARE(font.pointSize(), 9);
    // What a font given only a family and a size has resolved: Qt 6 resolves
    // a family as a list of families.
    QFont familyAndSize;
    familyAndSize.setFamily(QStringLiteral("Tahoma"));
    familyAndSize.setPointSize(9);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // The mask records which attributes were set explicitly. Equal masks mean that weight, style
    // and the rest are still inherited; setting bold, for example, would add a bit and fail here.
    QCOMPARE(font.resolveMask(), familyAndSize.resolveMask());
#else
    // The same mask under its Qt 5 name.
    QCOMPARE(font.resolve(), familyAndSize.resolve());
#endif
}

void TestMainWindowForm::shouldShowTheNoticeAsTwoLinesOfSmallRichText()
{
    const QLabel *label = form.lblAboutNotice;
    // With AutoText the label decides by itself whether the text is markup. If mightBeRichText()
    // said no, the user would see the raw tags.
    QCOMPARE(label->textFormat(), Qt::AutoText);
    QVERIFY(Qt::mightBeRichText(label->text()));
    QVERIFY(!label->wordWrap());
    QVERIFY(label->text().startsWith(
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"")));
    QVERIFY(label->text().contains(QStringLiteral("<meta name=\"qrichtext\" content=\"1\" />")));

    QTextDocument document;
    // Parsing the text into a document of its own gives access to paragraphs and formats, which
    // QLabel does not expose.
    document.setHtml(label->text());
    QCOMPARE(document.blockCount(), 2);
    // Each block is one paragraph. Zero margins keep the two lines close together, and an empty
    // paragraph would add a visible gap.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QVERIFY2(!block.text().trimmed().isEmpty(), "a paragraph is empty");
        QCOMPARE(block.blockFormat().topMargin(), 0.0);
        QCOMPARE(block.blockFormat().bottomMargin(), 0.0);
        // A fragment is a run of text with one character format. Every run must carry 7 points
        // itself, or it would fall back to the 9 points of the label's font.
        for (auto it = block.begin(); !it.atEnd(); ++it)
            QCOMPARE(it.fragment().charFormat().fontPointSize(), 7.0);
    }
}

void TestMainWindowForm::shouldNameTheMakerAndBothLicences()
{
    QTextDocument document;
    document.setHtml(form.lblAboutNotice->text());
    // Searching the plain text rather than the HTML makes sure that the words are visible and not
    // just part of a tag or attribute.
    const QString notice = document.toPlainText();
    QVERIFY(notice.contains(QStringLiteral("the Orvalis developers")));
    QVERIFY(notice.contains(QStringLiteral("MIT")));
    QVERIFY(notice.contains(QStringLiteral("Apache-2.0")));
}

// A new version in project() must reach the notice without further edits.
void TestMainWindowForm::shouldGiveTheProjectVersionAndItsReleaseDate()
{
    // Only the major and minor numbers are shown. A project version of 3.5.2 would be expected as
    // "Version 3.5", with the last number dropped.
    const QVersionNumber version =
        QVersionNumber::fromString(QStringLiteral(ORVALIS_PROJECT_VERSION));
    QTextDocument document;
    document.setHtml(form.lblAboutNotice->text());
    // The version opens the last paragraph. Text may follow, but the full stop and space in the
    // pattern make sure that the date ends where expected.
    QVERIFY(document.lastBlock().text().startsWith(QStringLiteral("Version %1.%2, released %3. ")
                                                       .arg(version.majorVersion())
                                                       .arg(version.minorVersion())
                                                       .arg(QStringLiteral(ORVALIS_RELEASE_DATE))));
}

void TestMainWindowForm::shouldPlaceAnEmptyMenuBarAndStatusBar()
{
    // This is the geometry that set-up assigned; no layout pass has changed it, as the window is
    // not shown. The width equals the window's initial width of 802.
    QCOMPARE(form.menuBar->geometry(), QRect(0, 0, 802, 20));
    QVERIFY(form.menuBar->actions().isEmpty());
    QVERIFY(form.statusBar->currentMessage().isEmpty());
}

void TestMainWindowForm::shouldSetTheTexts_data()
{
    // The texts are read while the rows are built, so the test itself only compares two strings.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    QTest::newRow("window title") << window->windowTitle() << "Orvalis (based on SFML)";
    QTest::newRow("gbMoveXY") << form.gbMoveXY->title() << "Vertical and Horizontal position";
    QTest::newRow("gbThrottle") << form.gbThrottle->title() << "Throttle";
    QTest::newRow("gbRotation") << form.gbRotation->title() << "Rotation";
}

void TestMainWindowForm::shouldSetTheTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestMainWindowForm::shouldLookUpEveryTextInTheWindowContext()
{
    RecordingTranslator translator;
    // Must come before setUp(), which looks the texts up as it runs. The shared form was built
    // without a translator and therefore holds the plain source texts.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QMainWindow translated;
    MainWindowForm translatedForm;
    translatedForm.setUp(&translated);
    // The lookups of interest are over, so nothing later is recorded. The widgets keep the strings
    // they were given, and the marks can still be checked below.
    QCoreApplication::removeTranslator(&translator);

    QStringList sources;
    // The const view keeps the loop from detaching, and so copying, the list.
    for (const RecordingTranslator::Lookup &lookup : std::as_const(translator.lookups)) {
        if (lookup.context != QLatin1String("MainWindow"))
            continue;
        // A disambiguation or a plural count would make a different key for the translation files.
        // The count is -1 when a text has no plural form.
        QVERIFY(!lookup.hasDisambiguation);
        QCOMPARE(lookup.n, -1);
        sources.append(lookup.source);
    }
    // The window title, three group box titles and the notice. A text added to the form changes
    // this number and the ordered list below.
    QCOMPARE(sources.size(), 5);
    QCOMPARE(sources.mid(0, 4),
             QStringList({
                 QStringLiteral("Orvalis (based on SFML)"),
                 QStringLiteral("Vertical and Horizontal position"),
                 QStringLiteral("Throttle"),
                 QStringLiteral("Rotation"),
             }));
    // The notice is compared with the shared form instead of being repeated here: without a
    // translator, a lookup returns its source text unchanged.
    QCOMPARE(sources.at(4), form.lblAboutNotice->text());

    QCOMPARE(translated.windowTitle(), QStringLiteral("[tr]Orvalis (based on SFML)"));
    QCOMPARE(translatedForm.gbMoveXY->title(),
             QStringLiteral("[tr]Vertical and Horizontal position"));
    QCOMPARE(translatedForm.gbThrottle->title(), QStringLiteral("[tr]Throttle"));
    QCOMPARE(translatedForm.gbRotation->title(), QStringLiteral("[tr]Rotation"));
    QVERIFY(translatedForm.lblAboutNotice->text().startsWith(QStringLiteral("[tr]")));
}

void TestMainWindowForm::shouldResizeBeforeShowing()
{
    QMainWindow fresh;
    MainWindowForm freshForm;
    freshForm.setUp(&fresh);
    QVERIFY(!fresh.isVisible());
    // The size comes from setUp() alone, as no window manager or show event has had a part in it
    // yet.
    QCOMPARE(fresh.size(), QSize(802, 531));
}

void TestMainWindowForm::shouldNameTheWindowOnlyWhenUnnamed_data()
{
    QTest::addColumn<QString>("nameBefore");
    QTest::addColumn<QString>("nameAfter");

    // A null name counts as unnamed, so set-up fills in its default; the second row shows that an
    // existing name survives.
    QTest::newRow("unnamed") << QString() << "MainWindow";
    QTest::newRow("named before set-up") << "keptName"
                                         << "keptName";
}

void TestMainWindowForm::shouldNameTheWindowOnlyWhenUnnamed()
{
    QFETCH(QString, nameBefore);
    QFETCH(QString, nameAfter);

    QMainWindow named;
    // The name has to be in place before setUp() runs, because that is when the choice is made.
    named.setObjectName(nameBefore);
    MainWindowForm namedForm;
    namedForm.setUp(&named);
    QCOMPARE(named.objectName(), nameAfter);
}

void TestMainWindowForm::shouldTakeTheIconFromTheResource()
{
    // An icon added from a missing file is not null, so look at its images.
    const QIcon icon = window->windowIcon();
    QVERIFY(!icon.isNull());
    // Needed before the comparison below: if the resource were missing, both sides would be empty
    // lists and would compare equal.
    QVERIFY(!icon.availableSizes().isEmpty());
    QCOMPARE(icon.availableSizes(),
             QIcon(QStringLiteral(":/icons/ResFiles/joystick.ico")).availableSizes());
}

void TestMainWindowForm::shouldConnectSlotsByName()
{
    SlotWindow slotWindow;
    MainWindowForm slotForm;
    slotForm.setUp(&slotWindow);
    // The dial starts at 0, so 42 is a real change within its range of 0 to 100 and emits
    // valueChanged once. Setting 0 would emit nothing.
    slotForm.dialThrottle->setValue(42);
    // Exactly 1 also shows that the slot was not called during set-up and is not connected twice.
    QCOMPARE(slotWindow.throttleChanges, 1);
}

// Creates the QApplication that widgets need and runs the slots. The generated file is included
// after it because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
