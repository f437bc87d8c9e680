#pragma once

// A report dataset over a client dataset. The report walks the client
// dataset's own cursor and reads the cell of the current record on demand;
// nothing of the table is copied. Values keep their types: integers and
// amounts stay numbers, date-times become local QDateTimes with the same
// wall-clock fields, text stays text. Besides the aliases given with
// setFieldAlias, a field is also found under its display label.
//
// The client dataset is not owned. When it is destroyed the report dataset
// lets go of it; when it is closed, reading it raises a ReportError naming the
// dataset, and once it is open again (with the same or other fields) the next
// build reads it afresh.

#include "dataset/ClientDataSet.h"
#include "report/ReportDataset.h"

#include <QMetaObject>
#include <QPointer>

namespace harkel {

// A value as the report engine reads it: empty and null as an invalid value,
// numbers as numbers (a currency amount as AmountValue gives it: exact in
// sums, and shown with every decimal), a date-time as a local QDateTime with
// the same wall-clock fields, everything else as text.
QVariant ToReportValue(const Variant &value);

class ClientReportDataset : public ReportDataset {
public:
    ClientReportDataset(const QString &name, dataset::ClientDataSet *source);
    ~ClientReportDataset() override;
    ClientReportDataset(const ClientReportDataset &) = delete;
    ClientReportDataset &operator=(const ClientReportDataset &) = delete;

    dataset::ClientDataSet *source() const { return m_source; }

    // The fields of the client dataset's last open (or its stored definitions).
    QStringList fieldNames() const override { return m_fieldNames; }

protected:
    void doFirst() override;
    void doNext() override;
    bool doEof() const override;
    QVariant doValue(int index, const QString &name) const override;
    int ownAliasIndex(const QString &field) const override;

private:
    void readFields();
    // Throws ReportError when the client dataset is gone or closed.
    void checkOpen() const;

    QPointer<dataset::ClientDataSet> m_source;
    QMetaObject::Connection m_activeChanged;
    QStringList m_fieldNames;
    QStringList m_labels; // display labels, parallel to m_fieldNames
};

} // namespace harkel
