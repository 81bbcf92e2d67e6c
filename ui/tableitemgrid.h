// SPDX-License-Identifier: MIT OR Apache-2.0
#pragma once

#include <QVector>

class QTableWidget;
class QTableWidgetItem;

// Gives one table an item for every cell and header section up front, so that
// polling only rewrites texts. Owns the items; must go before its table does.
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

    int rows = 0;
    int columns = 0;
    QTableWidget *table = nullptr;
    QVector<QTableWidgetItem *> cells;
    QVector<QTableWidgetItem *> rowHeaders;
    QVector<QTableWidgetItem *> columnHeaders;

private:
    void clear();
};
