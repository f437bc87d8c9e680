/*
 * Defines TableSource's destructor and CustomTableSource, which passes its current record number
 * to each callback.
 */
#include "xlsx/TableSource.h"

namespace harkel::xlsx {

TableSource::~TableSource() = default;

CustomTableSource::CustomTableSource(QList<TableColumn> columns, EndOfData endOfData, NextRecord nextRecord,
                                     ColumnValue columnValue)
    : m_columns(std::move(columns)), m_endOfData(std::move(endOfData)), m_nextRecord(std::move(nextRecord)),
      m_columnValue(std::move(columnValue))
{
}

void CustomTableSource::next()
{
    // The number rises before the callback, so after the first step nextRecord receives 1.
    ++m_recordNo;
    if (m_nextRecord)
        m_nextRecord(m_recordNo);
}

} // namespace harkel::xlsx
