#pragma once

// A read-only table model over a client dataset for grids: one column per
// field titled with its display label, one row per record. It follows the
// dataset's opening and closing.

#include "dataset/ClientDataSet.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace harkel::dataset {

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(ClientDataSet *dataSet, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QPointer<ClientDataSet> m_dataSet;
};

} // namespace harkel::dataset
