/*
 * Exposes a client dataset as a table source: columns are built once from the fields in the
 * constructor, and reading walks the dataset's own cursor, so nothing else should move that cursor
 * while a source is being read.
 */
#include "xlsx/DataSetTableSource.h"

namespace harkel::xlsx {

using dataset::TFieldType;

ColumnType ColumnTypeOfField(TFieldType type)
{
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        return ColumnType::BigInt;
    case TFieldType::ftFloat:
        return ColumnType::Float;
    case TFieldType::ftCurrency:
        return ColumnType::Currency;
    case TFieldType::ftBoolean:
        return ColumnType::Boolean;
    case TFieldType::ftDateTime:
        return ColumnType::DateTime;
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftBlob:
    // String-like and unknown field types fall out of the switch into String, as would any value
    // the switch does not list.
    case TFieldType::ftUnknown:
        break;
    }
    return ColumnType::String;
}

DataSetTableSource::DataSetTableSource(dataset::ClientDataSet &dataSet) : m_dataSet(dataSet)
{
    // Rewinding here means the reading starts at the first record even when the cursor had been
    // moved before.
    m_dataSet.First(); // throws on a closed dataset
    for (const auto &field : m_dataSet.Fields())
        m_columns.append({field->FieldName(), field->DisplayLabel(), ColumnTypeOfField(field->DataType())});
}

Variant DataSetTableSource::value(int column)
{
    // The column index is the field's position, because the columns were appended in the fields'
    // order.
    return m_dataSet.Fields().at(size_t(column))->Value();
}

} // namespace harkel::xlsx
