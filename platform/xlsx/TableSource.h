#pragma once

#include "variant/Variant.h"
#include "xlsx/Columns.h"

#include <QList>
#include <QString>

#include <functional>

namespace harkel::xlsx {

// One column a table source offers: the name that exported-field lists use,
// the caption of the caption row (the name when empty) and its type.
struct TableColumn {
    QString name;
    QString caption;
    ColumnType type = ColumnType::String;
};

// The rows the table writer writes. The source stands on its current record;
// the writer reads that record's values, then asks for the next one, until
// the source reports the end of its data. A source that must look for its
// first record does so before it is handed to the writer (or lazily, in
// atEnd). Exceptions raised by a source pass through the writer, which then
// leaves no file behind.
class TableSource {
public:
    virtual ~TableSource();
    virtual QList<TableColumn> columns() const = 0;
    virtual bool atEnd() = 0;
    virtual void next() = 0;
    // The value of a column (an index into columns()) of the current record.
    // Empty and null values leave the cell blank.
    virtual Variant value(int column) = 0;
};

// A table source made of a column list and three callbacks, for rows that
// the caller produces itself. The record number counts from 0 and goes up by
// one at each next-record step.
class CustomTableSource : public TableSource {
public:
    using NextRecord = std::function<void(qint64 recordNo)>;
    using EndOfData = std::function<bool(qint64 recordNo)>;
    using ColumnValue = std::function<Variant(qint64 recordNo, const TableColumn &column)>;

    CustomTableSource(QList<TableColumn> columns, EndOfData endOfData, NextRecord nextRecord, ColumnValue columnValue);

    QList<TableColumn> columns() const override { return m_columns; }
    bool atEnd() override { return m_endOfData(m_recordNo); }
    void next() override;
    Variant value(int column) override { return m_columnValue(m_recordNo, m_columns.at(column)); }
    qint64 recordNo() const { return m_recordNo; }

private:
    QList<TableColumn> m_columns;
    EndOfData m_endOfData;
    NextRecord m_nextRecord;
    ColumnValue m_columnValue;
    qint64 m_recordNo = 0;
};

} // namespace harkel::xlsx
