// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <QString>
#include <QVector>

#include <vector>

class QTableWidget;
class QTableWidgetItem;

// Gives one table an item for every cell and header section up front, so that
// polling only rewrites texts. Owns the items; must go before its table does.
//
// Each cell item tells the grid which string it was last given as its text,
// by whatever path (a user's edit included). Writing that very string again
// then costs a look at one pointer: polling rewrites every cell on every tick
// with the same shared strings, and Qt's own answer (find the role, compare
// the variants, compare the strings) walks 64 items and their data on caches
// that 15 ms of sleep have emptied, more than everything else a still tick
// does. Any other write goes through Qt's setData and its equal-value check.
struct TableItemGrid
{
    TableItemGrid() = default;
    ~TableItemGrid();

    TableItemGrid(const TableItemGrid &) = delete;
    TableItemGrid &operator=(const TableItemGrid &) = delete;
    TableItemGrid(TableItemGrid &&) = delete;
    TableItemGrid &operator=(TableItemGrid &&) = delete;

    void init(QTableWidget *table);
    QTableWidgetItem *item(int row, int column) const;
    QTableWidgetItem *columnHeader(int column) const;
    // Makes the cell show text, as its setData for the display role would.
    void write(int row, int column, const QString &text);

    int rows = 0;
    int columns = 0;
    QTableWidget *table = nullptr;
    QVector<QTableWidgetItem *> rowHeaders;
    QVector<QTableWidgetItem *> columnHeaders;

private:
    // A cell's item and the string it was last given as its text, or null
    // when it holds something else, side by side: each item writes its own
    // record, which a write of that very string reads without touching the
    // item. Row by row; sized once by init(), as the items point into it.
    struct CellRecord
    {
        QTableWidgetItem *item = nullptr;
        QString text;
    };
    std::vector<CellRecord> cells;

    // The cell's place in cells, or -1 outside the grid.
    int cellIndex(int row, int column) const;
    void clear();
};
