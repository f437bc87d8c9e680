#pragma once

// A read-only table model over a client dataset that shows chosen fields,
// in a chosen order, under chosen titles: the columns of a data grid. A
// column whose field the dataset lacks stays empty. The titles show while
// the dataset is closed; the rows follow its opening and closing. The model
// can be detached from the dataset (no rows) and bound again.

#include "dataset/ClientDataSet.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include <functional>

namespace harkel::dataset {

struct GridColumn {
    QString field;
    QString title;
};

class DataSetColumnsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The text a cell shows for its field's value; without one, the
    // value's own text.
    using DisplayText = std::function<QString(const QString &field, const Variant &value)>;

    DataSetColumnsModel(ClientDataSet *dataSet, QList<GridColumn> columns, QObject *parent = nullptr);

    ClientDataSet *DataSet() const { return m_dataSet; }
    // nullptr detaches the model: it shows no rows until bound again.
    void SetDataSet(ClientDataSet *dataSet);
    void SetDisplayText(DisplayText hook);
    const QList<GridColumn> &Columns() const { return m_columns; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QPointer<ClientDataSet> m_dataSet;
    QList<GridColumn> m_columns;
    DisplayText m_displayText;
    QMetaObject::Connection m_activeChanged;
};

} // namespace harkel::dataset
