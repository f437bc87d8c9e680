/*
 * Maps a fixed list of grid columns onto a client dataset's fields by name. Each cell is looked up
 * at read time through FindField and CellValue. Opening or closing the dataset resets the whole
 * model through a connection that SetDataSet replaces whenever the dataset changes.
 */
#include "dataset/DataSetColumnsModel.h"

namespace harkel::dataset {

DataSetColumnsModel::DataSetColumnsModel(ClientDataSet *dataSet, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
    SetDataSet(dataSet);
}

void DataSetColumnsModel::SetDataSet(ClientDataSet *dataSet)
{
    beginResetModel();
    // Drops the connection to the previous dataset so that its opening or closing no longer resets
    // this model.
    disconnect(m_activeChanged);
    m_dataSet = dataSet;
    if (dataSet) {
        // A reset, not row inserts, because the row count jumps between 0 and RecordCount at once.
        m_activeChanged = connect(dataSet, &ClientDataSet::activeChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    endResetModel();
}

void DataSetColumnsModel::SetDisplayText(DisplayText hook)
{
    beginResetModel();
    m_displayText = std::move(hook);
    endResetModel();
}

int DataSetColumnsModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
        return 0;
    return m_dataSet->RecordCount();
}

int DataSetColumnsModel::columnCount(const QModelIndex &parent) const
{
    // Doesn't depend on the dataset, so the titles show while it is closed or detached.
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetColumnsModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !m_dataSet || !index.isValid() || index.column() >= m_columns.size())
        return {};
    const QString &field = m_columns[index.column()].field;
    // Looked up by name for each cell, so a missing field gives null, which shows empty or goes to
    // the hook.
    const TField *f = m_dataSet->FindField(field);
    const Variant value = f ? m_dataSet->CellValue(index.row(), f->Index()) : Variant::null();
    if (m_displayText)
        return m_displayText(field, value);
    return value.isEmptyOrNull() ? QVariant() : QVariant(value.toString());
}

QVariant DataSetColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_columns[section].title;
}

} // namespace harkel::dataset
