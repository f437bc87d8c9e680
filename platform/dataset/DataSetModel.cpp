/*
 * Shows every field of a client dataset as a column, by position, and reads cells through
 * CellValue. The dataset is fixed at construction, and a connection made there resets the model
 * whenever it opens or closes, so the row and column counts are read again.
 */
#include "dataset/DataSetModel.h"

namespace harkel::dataset {

DataSetModel::DataSetModel(ClientDataSet *dataSet, QObject *parent) : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    if (dataSet) {
        connect(dataSet, &ClientDataSet::activeChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
        return 0;
    return m_dataSet->RecordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    // Zero columns while closed, even when StoreDefs keeps the field definitions.
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
        return 0;
    return static_cast<int>(m_dataSet->Fields().size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!m_dataSet || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // CellValue gives null outside the rows, so a stale index shows empty.
    const Variant v = m_dataSet->CellValue(index.row(), index.column());
    if (v.isEmptyOrNull())
        return {};
    // EditRole gives a typed value only for integer, float and boolean fields; every other type,
    // including currency and date-time, falls through to its text.
    if (role == Qt::EditRole) {
        switch (m_dataSet->Fields()[static_cast<size_t>(index.column())]->DataType()) {
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
            return v.toInt64();
        case TFieldType::ftFloat:
            return v.toDouble();
        case TFieldType::ftBoolean:
            return v.toBool();
        default:
            break;
        }
    }
    return v.toString();
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !m_dataSet || section < 0 ||
        section >= static_cast<int>(m_dataSet->Fields().size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_dataSet->Fields()[static_cast<size_t>(section)]->DisplayLabel();
}

} // namespace harkel::dataset
