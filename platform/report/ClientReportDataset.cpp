#include "report/ClientReportDataset.h"

#include "report/ExactSum.h"
#include "report/ReportError.h"
#include "variant/DateTime.h"

namespace harkel {

QVariant ToReportValue(const Variant &value)
{
    const TVarType type = value.type();
    if (value.isEmptyOrNull())
        return {};
    if (type == varInt64 || type == varLongWord)
        return QVariant(value.toInt64());
    if (type == varUInt64)
        return QVariant(value.toUInt64());
    if (IsIntegerVarType(type))
        return QVariant(value.toInt());
    // A whole amount as an integer, so that sums of it stay exact; one with
    // decimals too large for a double, exactly.
    if (type == varCurrency)
        return AmountValue(value.toCurrency().scaled);
    switch (type) {
    case varSingle:
    case varDouble:
        return QVariant(value.toDouble());
    case varDate: {
        const TDateTime v = value.toDateTime();
        return QDateTime(DateTimeToQDate(v), QTime::fromMSecsSinceStartOfDay(DateTimeToMsecOfDay(v)));
    }
    case varBoolean:
        return QVariant(value.toBool());
    default:
        return QVariant(value.toString());
    }
}

ClientReportDataset::ClientReportDataset(const QString &name, dataset::ClientDataSet *source)
    : ReportDataset(name), m_source(source)
{
    if (m_source) {
        // A reopen may bring other fields; a close keeps the last ones so
        // that a read finds its field and then reports the closed dataset.
        m_activeChanged = QObject::connect(m_source, &dataset::ClientDataSet::activeChanged, [this](bool active) {
            if (active)
                readFields();
        });
    }
    readFields();
}

ClientReportDataset::~ClientReportDataset()
{
    QObject::disconnect(m_activeChanged);
}

void ClientReportDataset::readFields()
{
    if (!m_source)
        return;
    const auto &fields = m_source->Fields();
    if (fields.empty() && !m_source->Active())
        return; // closed without stored definitions: keep what the last open had
    m_fieldNames.clear();
    m_labels.clear();
    for (const auto &field : fields) {
        m_fieldNames << field->FieldName();
        m_labels << field->DisplayLabel();
    }
}

void ClientReportDataset::checkOpen() const
{
    if (!m_source)
        throw ReportError(QStringLiteral("مجموعه داده «%1» گزارش به داده ای وصل نیست.").arg(name()));
    if (!m_source->Active())
        throw ReportError(QStringLiteral("مجموعه داده «%1» بسته است و گزارش نمی تواند آن را بخواند.").arg(name()));
}

void ClientReportDataset::doFirst()
{
    checkOpen();
    m_source->First();
}

void ClientReportDataset::doNext()
{
    checkOpen();
    m_source->Next();
}

bool ClientReportDataset::doEof() const
{
    checkOpen();
    return m_source->Eof();
}

QVariant ClientReportDataset::doValue(int index, const QString &) const
{
    checkOpen();
    return ToReportValue(m_source->CellValue(m_source->RecNo() - 1, index));
}

int ClientReportDataset::ownAliasIndex(const QString &field) const
{
    // Labels may be given after the open, so the live ones are read while
    // the fields are there.
    QStringList labels = m_labels;
    if (m_source && int(m_source->Fields().size()) == m_fieldNames.size()) {
        labels.clear();
        for (const auto &f : m_source->Fields())
            labels << f->DisplayLabel();
    }
    for (int i = 0; i < labels.size(); ++i)
        if (labels[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace harkel
