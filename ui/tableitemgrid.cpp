// SPDX-License-Identifier: MIT OR Apache-2.0
#include "ui/tableitemgrid.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace {

// A cell that keeps its grid's record of its text up to date, whichever way
// the text comes: every change of an item's data goes through setData.
class Cell : public QTableWidgetItem
{
public:
    explicit Cell(QString *text) : QTableWidgetItem(QTableWidgetItem::Type), text(text) {}
    Q_DISABLE_COPY(Cell)

    void setData(int role, const QVariant &value) override
    {
        QTableWidgetItem::setData(role, value);
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            *text = value.userType() == QMetaType::QString ? value.toString() : QString();
    }

private:
    QString *text;
};

// Deleting an item that sits in a table first clears the table's entry for it.
void deleteItems(QVector<QTableWidgetItem *> &items)
{
    for (QTableWidgetItem *&item : items) {
        delete item;
        item = nullptr;
    }
    items.clear();
    items.squeeze();
}

} // namespace

TableItemGrid::~TableItemGrid()
{
    clear();
}

void TableItemGrid::init(QTableWidget *table)
{
    clear();

    this->table = table;
    rows = table->rowCount();
    columns = table->columnCount();

    columnHeaders.resize(columns);
    for (int c = 0; c < columns; ++c) {
        columnHeaders[c] = new QTableWidgetItem(QTableWidgetItem::Type);
        table->setHorizontalHeaderItem(c, columnHeaders[c]);
    }
    table->horizontalHeader()->show();

    rowHeaders.resize(rows);
    for (int r = 0; r < rows; ++r) {
        rowHeaders[r] = new QTableWidgetItem(QTableWidgetItem::Type);
        table->setVerticalHeaderItem(r, rowHeaders[r]);
    }
    table->verticalHeader()->show();

    cells.resize(std::size_t(rows) * std::size_t(columns));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            CellRecord &record = cells[std::size_t(r * columns + c)];
            record.item = new Cell(&record.text);
            table->setItem(r, c, record.item);
        }
    }
}

int TableItemGrid::cellIndex(int row, int column) const
{
    if (row < 0 || row >= rows || column < 0 || column >= columns)
        return -1;
    return row * columns + column;
}

QTableWidgetItem *TableItemGrid::item(int row, int column) const
{
    const int i = cellIndex(row, column);
    return i < 0 ? nullptr : cells[std::size_t(i)].item;
}

QTableWidgetItem *TableItemGrid::columnHeader(int column) const
{
    if (column < 0 || column >= columns)
        return nullptr;
    return columnHeaders[column];
}

void TableItemGrid::write(int row, int column, const QString &text)
{
    const int i = cellIndex(row, column);
    if (i < 0)
        return;
    // The text already in the cell: setData would change nothing and send no
    // notice. Compared by content, as Qt 6's literals share no data header
    // that isSharedWith could match.
    const CellRecord &cell = cells[std::size_t(i)];
    if (!cell.text.isNull() && cell.text == text)
        return;
    cell.item->setData(Qt::DisplayRole, text);
}

void TableItemGrid::clear()
{
    for (CellRecord &cell : cells)
        delete cell.item;
    cells.clear();
    cells.shrink_to_fit();
    deleteItems(columnHeaders);
    deleteItems(rowHeaders);
    table = nullptr;
    columns = 0;
    rows = 0;
}
