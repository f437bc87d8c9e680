#pragma once

#include "dataset/ClientDataSet.h"
#include "xlsx/TableSource.h"

namespace harkel::xlsx {

// The column type a dataset field is written as: whole numbers as big
// integers, floats, money, Booleans, date-times as dates with their time of
// day, and everything else (strings, memos, blobs, unknown types) as text.
ColumnType ColumnTypeOfField(dataset::TFieldType type);

// A table source over an open client dataset: one column per field, in the
// dataset's order, named by the field, captioned with its display label and
// typed by its field type; the records are the dataset's, walked with its
// cursor. Made on a closed dataset it throws DataSetError.
class DataSetTableSource : public TableSource {
public:
    // Moves the dataset to its first record.
    explicit DataSetTableSource(dataset::ClientDataSet &dataSet);

    QList<TableColumn> columns() const override { return m_columns; }
    bool atEnd() override { return m_dataSet.Eof(); }
    void next() override { m_dataSet.Next(); }
    Variant value(int column) override;

private:
    dataset::ClientDataSet &m_dataSet;
    QList<TableColumn> m_columns;
};

} // namespace harkel::xlsx
