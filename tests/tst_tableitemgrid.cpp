// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/tableitemgrid.h"

#include <QHeaderView>
#include <QSet>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <type_traits>
#include <utility>

// Each grid lives in one place for the life of its table's items.
static_assert(std::is_default_constructible<TableItemGrid>::value, "a grid starts empty");
// The destructor deletes the items the grid put into its table. A second grid holding the same
// pointers would delete them again, so neither copies nor moves may compile.
static_assert(!std::is_copy_constructible<TableItemGrid>::value, "a grid must not be copied");
static_assert(!std::is_copy_assignable<TableItemGrid>::value, "a grid must not be copied");
static_assert(!std::is_move_constructible<TableItemGrid>::value, "a grid must not be moved");
static_assert(!std::is_move_assignable<TableItemGrid>::value, "a grid must not be moved");

namespace {

// Every item the table itself holds, cells and both headers.
int itemsInTable(const QTableWidget &table)
{
    // Adding a comparison with nullptr adds 0 or 1. A table of 10 x 2 filled by a grid counts 2
    // column headers, 10 row headers and 20 cells, 32 in all.
    int count = 0;
    for (int c = 0; c < table.columnCount(); ++c)
        count += table.horizontalHeaderItem(c) != nullptr;
    for (int r = 0; r < table.rowCount(); ++r) {
        count += table.verticalHeaderItem(r) != nullptr;
        for (int c = 0; c < table.columnCount(); ++c)
            count += table.item(r, c) != nullptr;
    }
    return count;
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in declaration order. A slot
// ending in _data is not a test itself: it fills the table of rows for the slot with the same name
// without the suffix.
class TestTableItemGrid : public QObject
{
    Q_OBJECT

private slots:
    void shouldStartEmpty();

    void shouldGiveEveryCellAndSectionItsOwnItem_data();
    void shouldGiveEveryCellAndSectionItsOwnItem();
    void shouldShowBothHeadersWithBlankSections_data();
    void shouldShowBothHeadersWithBlankSections();
    void shouldReturnNullOutsideTheGrid_data();
    void shouldReturnNullOutsideTheGrid();
    void shouldReturnNullForColumnHeaderOutsideTheGrid_data();
    void shouldReturnNullForColumnHeaderOutsideTheGrid();
    void shouldHandleTablesWithAnEmptyDimension_data();
    void shouldHandleTablesWithAnEmptyDimension();
    void shouldKeepTheSizesFoundByInit();

    void shouldEmptyTheTableWhenDestroyed_data();
    void shouldEmptyTheTableWhenDestroyed();
    void shouldLeaveTheTableAloneWhenNeverInitialised();
    void shouldDeleteItsItemsOnSecondInit_data();
    void shouldDeleteItsItemsOnSecondInit();

    void shouldWriteAsSetDataWouldWhateverChangedTheCell_data();
    void shouldWriteAsSetDataWouldWhateverChangedTheCell();
    void shouldIgnoreWritesOutsideTheGrid();
};

// Both lookups must work on a const grid before init() and give null for index 0, which is already
// out of range while rows and columns are 0.
void TestTableItemGrid::shouldStartEmpty()
{
    const TableItemGrid grid;
    QCOMPARE(grid.rows, 0);
    QCOMPARE(grid.columns, 0);
    QCOMPARE(grid.table, nullptr);
    QVERIFY(grid.rowHeaders.isEmpty());
    QVERIFY(grid.columnHeaders.isEmpty());
    QCOMPARE(grid.item(0, 0), nullptr);
    QCOMPARE(grid.columnHeader(0), nullptr);
}

// Shared by the tests that run on both table sizes. The column names and types must match the
// QFETCH lines there. Rows and columns differ in number, so code that swaps the two shows up.
static void addTableSizes()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");

    QTest::newRow("axis table, 10 x 2") << 10 << 2;
    QTest::newRow("button table, 24 x 2") << 24 << 2;
}

void TestTableItemGrid::shouldGiveEveryCellAndSectionItsOwnItem_data()
{
    addTableSizes();
}

// Compares three views of the same items: the grid's lists, its lookup methods and what the table
// itself returns. The pointers are then collected to prove that no item serves two places.
void TestTableItemGrid::shouldGiveEveryCellAndSectionItsOwnItem()
{
    QFETCH(int, rows);
    QFETCH(int, columns);

    QTableWidget table(rows, columns);
    TableItemGrid grid;
    grid.init(&table);

    QCOMPARE(grid.table, &table);
    QCOMPARE(grid.rows, rows);
    QCOMPARE(grid.columns, columns);
    QCOMPARE(grid.columnHeaders.size(), columns);
    QCOMPARE(grid.rowHeaders.size(), rows);

    for (int c = 0; c < columns; ++c) {
        QCOMPARE(grid.columnHeader(c), grid.columnHeaders.at(c));
        QCOMPARE(table.horizontalHeaderItem(c), grid.columnHeaders.at(c));
    }
    // Starts with the headers and gains the cells in the loop below: for 10 x 2, 2 + 10 + 20 = 32
    // pointers.
    QVector<QTableWidgetItem *> all = grid.columnHeaders + grid.rowHeaders;
    for (int r = 0; r < rows; ++r) {
        QCOMPARE(table.verticalHeaderItem(r), grid.rowHeaders.at(r));
        for (int c = 0; c < columns; ++c) {
            QCOMPARE(grid.item(r, c), table.item(r, c));
            all << grid.item(r, c);
        }
    }

    QSet<QTableWidgetItem *> distinct;
    for (QTableWidgetItem *item : std::as_const(all)) {
        // Null has to be ruled out first, as the checks after it dereference the pointer.
        QVERIFY(item);
        QCOMPARE(item->type(), int(QTableWidgetItem::Type));
        QCOMPARE(item->tableWidget(), &table);
        // A fresh item holds no display value at all. An empty string would not pass, since a
        // variant holding a QString is valid even when the text is empty.
        QVERIFY(!item->data(Qt::DisplayRole).isValid());
        distinct.insert(item);
    }
    // The set drops repeated pointers, so a shared item would make it smaller than the list.
    QCOMPARE(distinct.size(), all.size());
}

void TestTableItemGrid::shouldShowBothHeadersWithBlankSections_data()
{
    addTableSizes();
}

void TestTableItemGrid::shouldShowBothHeadersWithBlankSections()
{
    QFETCH(int, rows);
    QFETCH(int, columns);

    QTableWidget table(rows, columns);
    // Hidden beforehand, so that the test passes only if init() shows the headers again.
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    TableItemGrid grid;
    grid.init(&table);

    // isHidden() and not isVisible(): the table is never shown, and a child of a window that is
    // not shown is not visible, whatever its own setting.
    QVERIFY(!table.horizontalHeader()->isHidden());
    QVERIFY(!table.verticalHeader()->isHidden());
    // Without an item a section would show its number, counted from 1.
    const QAbstractItemModel *model = table.model();
    for (int c = 0; c < columns; ++c)
        QVERIFY(model->headerData(c, Qt::Horizontal).toString().isEmpty());
    for (int r = 0; r < rows; ++r)
        QVERIFY(model->headerData(r, Qt::Vertical).toString().isEmpty());
}

void TestTableItemGrid::shouldReturnNullOutsideTheGrid_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    QTest::newRow("row past the end") << 10 << 0;
    QTest::newRow("column past the end") << 0 << 2;
    QTest::newRow("negative row") << -1 << 0;
    QTest::newRow("negative column") << 0 << -1;
    // Would land on an existing entry if only the flat index were checked.
    QTest::newRow("column past the end, next row's entry") << 3 << 2;
    // Counted as row * columns + column, this cell gives 3 * 2 - 1 = 5, the entry of row 2, column
    // 1. The row before it gives 3 * 2 + 2 = 8, the entry of row 4, column 0. Row and column
    // therefore need range checks of their own.
    QTest::newRow("negative column, previous row's entry") << 3 << -1;
}

void TestTableItemGrid::shouldReturnNullOutsideTheGrid()
{
    QFETCH(int, row);
    QFETCH(int, column);

    QTableWidget table(10, 2);
    TableItemGrid grid;
    grid.init(&table);
    QCOMPARE(grid.item(row, column), nullptr);
}

void TestTableItemGrid::shouldReturnNullForColumnHeaderOutsideTheGrid_data()
{
    QTest::addColumn<int>("column");

    QTest::newRow("negative") << -1;
    QTest::newRow("past the end") << 2;
}

// The table has columns 0 and 1, so -1 and 2 are the nearest indexes outside. columnHeader() has
// to check the range itself, because at() on the list does not accept an index outside it.
void TestTableItemGrid::shouldReturnNullForColumnHeaderOutsideTheGrid()
{
    QFETCH(int, column);

    QTableWidget table(10, 2);
    TableItemGrid grid;
    grid.init(&table);
    QCOMPARE(grid.columnHeader(column), nullptr);
}

void TestTableItemGrid::shouldHandleTablesWithAnEmptyDimension_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");

    QTest::newRow("no rows") << 0 << 2;
    QTest::newRow("no columns") << 10 << 0;
}

// With one dimension empty there are no cells, yet the other dimension still gets its header
// items, and these too must be gone once the grid is destroyed.
void TestTableItemGrid::shouldHandleTablesWithAnEmptyDimension()
{
    QFETCH(int, rows);
    QFETCH(int, columns);

    QTableWidget table(rows, columns);
    {
        TableItemGrid grid;
        grid.init(&table);

        QCOMPARE(grid.columnHeaders.size(), columns);
        QCOMPARE(grid.rowHeaders.size(), rows);
        for (int c = 0; c < columns; ++c)
            QCOMPARE(table.horizontalHeaderItem(c), grid.columnHeaders.at(c));
        for (int r = 0; r < rows; ++r)
            QCOMPARE(table.verticalHeaderItem(r), grid.rowHeaders.at(r));
        // Runs from one before the start to one past the end, and at least up to 1, so that an
        // empty dimension is also probed at 0 and 1. For 0 x 2 that is rows -1 to 1 and columns -1
        // to 2.
        for (int r = -1; r <= qMax(rows, 1); ++r) {
            for (int c = -1; c <= qMax(columns, 1); ++c)
                QCOMPARE(grid.item(r, c), nullptr);
        }
    }
    QCOMPARE(itemsInTable(table), 0);
}

// The grid does not follow a table that grows after init(): the new cells stay outside it, while
// the old ones, up to the last at (9, 1), are still found under the same indexes.
void TestTableItemGrid::shouldKeepTheSizesFoundByInit()
{
    QTableWidget table(10, 2);
    TableItemGrid grid;
    grid.init(&table);
    table.setRowCount(12);
    table.setColumnCount(3);

    QCOMPARE(grid.rows, 10);
    QCOMPARE(grid.columns, 2);
    QCOMPARE(grid.item(11, 0), nullptr);
    // Column 2 now exists in the table, but the grid must go on checking against its own 2
    // columns.
    QCOMPARE(grid.item(0, 2), nullptr);
    QCOMPARE(grid.item(9, 1), table.item(9, 1));
}

void TestTableItemGrid::shouldEmptyTheTableWhenDestroyed_data()
{
    addTableSizes();
}

// The table is deleted after the grid: a second delete of any item there is
// what a sanitizer build reports.
void TestTableItemGrid::shouldEmptyTheTableWhenDestroyed()
{
    QFETCH(int, rows);
    QFETCH(int, columns);

    // Held by pointer so that the test can delete the table at a point of its choosing, after the
    // grid has gone and the counts are checked.
    auto table = std::make_unique<QTableWidget>(rows, columns);
    {
        TableItemGrid grid;
        grid.init(table.get());
        // 32 items for 10 x 2 and 74 for 24 x 2. This shows that the table was full, so that the
        // zero after the block means something.
        QCOMPARE(itemsInTable(*table), columns + rows + rows * columns);
    }
    QCOMPARE(itemsInTable(*table), 0);
    // Only the items go: the table keeps its rows and columns.
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->columnCount(), columns);
    table.reset();
}

// The destructor also has to cope with a grid that has no table. The item set here belongs to the
// table and must still be there afterwards.
void TestTableItemGrid::shouldLeaveTheTableAloneWhenNeverInitialised()
{
    QTableWidget table(2, 2);
    auto *foreign = new QTableWidgetItem(QStringLiteral("kept"));
    table.setItem(1, 1, foreign);
    {
        TableItemGrid grid;
    }
    QCOMPARE(table.item(1, 1), foreign);
    QCOMPARE(itemsInTable(table), 1);
}

void TestTableItemGrid::shouldDeleteItsItemsOnSecondInit_data()
{
    QTest::addColumn<bool>("sameTable");

    QTest::newRow("same table again") << true;
    QTest::newRow("another table") << false;
}

// The second init starts from nothing: no item and no record of a text
// written before may be left, or the same string written again would be
// taken for one the new, empty cell already shows.
void TestTableItemGrid::shouldDeleteItsItemsOnSecondInit()
{
    QFETCH(bool, sameTable);

    QTableWidget first(10, 2);
    QTableWidget second(24, 2);
    // With the same table again, second is never touched and its count at the end is zero from the
    // start. Otherwise first has to be emptied by the second init().
    QTableWidget &target = sameTable ? first : second;
    // One string object serves the writes before and after the second init(), so a remembered text
    // would match both in content and in shared data.
    const QString text = QStringLiteral("Pressed");
    {
        TableItemGrid grid;
        grid.init(&first);
        for (int r = 0; r < first.rowCount(); ++r) {
            for (int c = 0; c < 2; ++c)
                grid.write(r, c, text);
        }
        grid.init(&target);

        QCOMPARE(grid.table, &target);
        QCOMPARE(grid.rows, target.rowCount());
        // Checked while the grid is still alive: the second init() has to clear the former table,
        // not leave it to the destructor.
        if (!sameTable)
            QCOMPARE(itemsInTable(first), 0);
        // 2 column headers, and for each row its header and two cells: 2 + 10 * 3 = 32 for first,
        // 2 + 24 * 3 = 74 for second.
        QCOMPARE(itemsInTable(target), 2 + target.rowCount() * 3);
        for (int r = 0; r < target.rowCount(); ++r) {
            QCOMPARE(target.verticalHeaderItem(r), grid.rowHeaders.at(r));
            for (int c = 0; c < 2; ++c) {
                QCOMPARE(target.item(r, c), grid.item(r, c));
                // Checked before the write below, which would hide a text left over from the first
                // round.
                QVERIFY(!target.item(r, c)->data(Qt::DisplayRole).isValid());
                grid.write(r, c, text);
                QCOMPARE(target.item(r, c)->text(), text);
            }
        }
    }
    QCOMPARE(itemsInTable(first), 0);
    QCOMPARE(itemsInTable(second), 0);
}

void TestTableItemGrid::shouldWriteAsSetDataWouldWhateverChangedTheCell_data()
{
    // Steps: "write S" through the grid, or something else changing the cell
    // behind the grid's back. S is "A" (one shared string), "copy of A" (equal
    // text, data of its own), "B", "null" or "empty".
    QTest::addColumn<QStringList>("steps");

    // clang-format off
    QTest::newRow("the same string again") << QStringList{"write A", "write A", "write A"};
    // The copy has the same characters at another address, so comparing the data pointers alone
    // cannot tell that the cell already shows it.
    QTest::newRow("an equal string of its own") << QStringList{"write A", "write copy of A", "write A"};
    QTest::newRow("new texts") << QStringList{"write A", "write B", "write A", "write B"};
    QTest::newRow("the item's own setText") << QStringList{"write A", "item setText", "write A"};
    QTest::newRow("an edit through the model") << QStringList{"write A", "model edit", "write A"};
    QTest::newRow("an edit bringing the same string") << QStringList{"write A", "model edit to A", "write A"};
    QTest::newRow("the model's setItemData") << QStringList{"write A", "model setItemData", "write A"};
    // The last write repeats the string written before the number. It must still go through, since
    // the cell no longer holds that text.
    QTest::newRow("a number in place of the text") << QStringList{"write A", "item number", "write A"};
    QTest::newRow("the text taken away") << QStringList{"write A", "item cleared", "write A"};
    // A tooltip changes the item but not its text, so the write after it finds the same text still
    // in the cell.
    QTest::newRow("another role only") << QStringList{"write A", "item tooltip", "write A"};
    // The first write puts an empty text where there was no value at all. Whether going from null
    // to empty counts as a change is left to the plain item to decide.
    QTest::newRow("null and empty texts")
        << QStringList{"write null", "write empty", "write null", "write A", "write empty", "write empty"};
    // clang-format on
}

// The grid answers some writes without asking Qt: whatever happened to the
// cell before, the cell must end up as a plain item given the same setData
// calls, with the same change notices.
void TestTableItemGrid::shouldWriteAsSetDataWouldWhateverChangedTheCell()
{
    QFETCH(QStringList, steps);

    QTableWidget table(3, 2);
    TableItemGrid grid;
    grid.init(&table);
    QTableWidget plainTable(3, 2);
    auto *plain = new QTableWidgetItem;
    plainTable.setItem(1, 1, plain);
    // The spies start after init() and setItem(), so the notices from filling the tables are not
    // counted.
    QSignalSpy changes(table.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy plainChanges(plainTable.model(), &QAbstractItemModel::dataChanged);

    const QString a = QStringLiteral("0.25");
    const QMap<QString, QString> texts{
        {"A", a},
        {"copy of A", QString::fromLatin1("0.25")},
        {"B", QStringLiteral("-0.5")},
        {"null", QString()},
        {"empty", QString::fromLatin1("")},
    };
    // Makes sure that the copy really has data of its own. If it shared a's, the row with the
    // equal string would only repeat the one with the same string.
    QVERIFY(!texts["copy of A"].isSharedWith(a));

    // Both tables take a step before they are compared, so a failure names the first step after
    // which they differ.
    for (const QString &step : steps) {
        for (QTableWidget *t : {&table, &plainTable}) {
            QTableWidgetItem *item = t->item(1, 1);
            const QModelIndex index = t->model()->index(1, 1);
            if (step.startsWith("write ")) {
                // Drops the six characters of "write ", so "write copy of A" looks up "copy of A".
                // A name that is not in the map would give a null string without any error, so the
                // rows must use its keys exactly.
                const QString &text = texts[step.mid(6)];
                if (t == &table)
                    grid.write(1, 1, text);
                else
                    item->setData(Qt::DisplayRole, text);
            } else if (step == "item setText") {
                item->setText(QStringLiteral("typed"));
            } else if (step == "model edit") {
                t->model()->setData(index, QStringLiteral("edited"), Qt::EditRole);
            } else if (step == "model edit to A") {
                // Brings the text the cell already shows, but by a way the grid takes no part in.
                t->model()->setData(index, a, Qt::EditRole);
            } else if (step == "model setItemData") {
                t->model()->setItemData(index, {{Qt::DisplayRole, QStringLiteral("set")}});
            } else if (step == "item number") {
                item->setData(Qt::DisplayRole, 5);
            } else if (step == "item cleared") {
                item->setData(Qt::DisplayRole, QVariant());
            } else if (step == "item tooltip") {
                item->setData(Qt::ToolTipRole, QStringLiteral("tip"));
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
        }
        const QByteArray after = "after \"" + step.toUtf8() + '"';
        QVERIFY2(grid.item(1, 1)->data(Qt::DisplayRole) == plain->data(Qt::DisplayRole), after);
        // Variants of different types can compare equal, as int 5 and double 5.0 do, so the stored
        // type is checked as well.
        QCOMPARE(grid.item(1, 1)->data(Qt::DisplayRole).userType(),
                 plain->data(Qt::DisplayRole).userType());
        // The counts run on from the first step. A notice too many or too few fails here, even
        // when the cell shows the right value.
        QVERIFY2(changes.count() == plainChanges.count(), after);
    }
}

void TestTableItemGrid::shouldIgnoreWritesOutsideTheGrid()
{
    QTableWidget table(10, 2);
    TableItemGrid grid;
    grid.init(&table);
    QSignalSpy changes(table.model(), &QAbstractItemModel::dataChanged);

    // Each point is a row and a column, in that order. The last, (3, 2), would reach the cell at
    // (4, 0) if only a flat index were checked.
    for (const QPoint &cell : {QPoint(-1, 0), QPoint(0, -1), QPoint(10, 0), QPoint(3, 2)})
        grid.write(cell.x(), cell.y(), QStringLiteral("x"));

    QCOMPARE(changes.count(), 0);
    TableItemGrid never;
    // Without init() there is no table to write to, and the call must simply return.
    never.write(0, 0, QStringLiteral("x"));
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTableItemGrid)
#include "tst_tableitemgrid.moc"
