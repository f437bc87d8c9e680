/*
 * Walks a dataset's records for the report engine, keeping a record counter, an optional record
 * limit and an optional master–detail filter in front of the subclass's own cursor. first() and
 * next() move that cursor through doFirst and doNext, then skip records that do not match the
 * master's current record; eof() combines the limit with doEof. Field names resolve through the
 * alias table, then the subclass's field list, then ownAliasIndex. MemoryDataset keeps rows in a
 * list; UserDataset forwards each step to callbacks.
 */
#include "report/ReportDataset.h"

#include "report/ReportError.h"

#include <cmath>

namespace harkel {

void ReportDataset::first()
{
    m_recNo = 0;
    m_detailIndexes.clear();
    // Detail link fields are resolved to indexes on every first(), so a missing detail field, or
    // unequal numbers of master and detail fields, throws before any record is read.
    if (m_master) {
        for (const QString &field : m_detailFields) {
            const int index = fieldIndex(field);
            if (index < 0)
                throw ReportError(QStringLiteral("فیلد «%1» در مجموعه داده «%2» وجود ندارد.").arg(field, m_name));
            m_detailIndexes << index;
        }
        if (m_masterFields.size() != m_detailFields.size())
            throw ReportError(QStringLiteral("فیلدهای پیوند مجموعه داده «%1» با فیلدهای «%2» جفت نیستند.")
                                  .arg(m_name, m_master->name()));
    }
    doFirst();
    skipToLinked();
}

void ReportDataset::next()
{
    // Only records handed out are counted; records skipped by skipToLinked are not, so the range
    // limit counts linked records only.
    ++m_recNo;
    doNext();
    skipToLinked();
}

bool ReportDataset::eof() const
{
    // With setRangeEndCount(3), eof() becomes true once next() has moved m_recNo to 3, even if
    // more records exist; a count of 0 gives an empty range, and any negative count means no
    // limit.
    if (m_rangeEndCount >= 0 && m_recNo >= m_rangeEndCount)
        return true;
    return doEof();
}

void ReportDataset::setMasterLink(ReportDataset *master, const QString &masterFields, const QString &detailFields)
{
    m_master = master;
    m_masterFields = masterFields.split(u';', Qt::SkipEmptyParts);
    m_detailFields = detailFields.split(u';', Qt::SkipEmptyParts);
}

bool IsNumericValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

namespace {

bool sameKey(const QVariant &a, const QVariant &b)
{
    // A null or invalid value on either side never matches, so a record with an empty key belongs
    // to no master.
    if (!a.isValid() || a.isNull() || !b.isValid() || b.isNull())
        return false;
    // Int 5 and double 5.0 match as numbers; int 5 and the text "5" match through the text
    // comparison.
    if (IsNumericValue(a) && IsNumericValue(b))
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

} // namespace

bool ReportDataset::linked() const
{
    for (int i = 0; i < m_detailIndexes.size(); ++i) {
        const int index = m_detailIndexes[i];
        // The master's field is looked up by name on each call, so the master's aliases apply and
        // a missing master field throws from value().
        if (!sameKey(doValue(index, fieldNames().at(index)), m_master->value(m_masterFields[i])))
            return false;
    }
    return true;
}

void ReportDataset::skipToLinked()
{
    if (!m_master)
        return;
    // A master past its last record has no current record, so no details.
    if (m_master->eof()) {
        // Draining the subclass cursor makes eof() true, so the detail shows no records.
        while (!doEof())
            doNext();
        return;
    }
    while (!doEof() && !linked())
        doNext();
}

void ReportDataset::setFieldAlias(const QString &field, const QString &alias)
{
    // Stored upper-cased so lookups ignore case; giving the same alias again points it at the
    // later field.
    m_aliases.insert(alias.toUpper(), field);
}

int ReportDataset::fieldIndex(const QString &field) const
{
    // An alias wins over a real field of the same name; a name that is no alias is searched as
    // given.
    const QString real = m_aliases.value(field.toUpper(), field);
    const QStringList fields = fieldNames();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(real, Qt::CaseInsensitive) == 0)
            return i;
    return ownAliasIndex(field);
}

bool ReportDataset::hasField(const QString &field) const
{
    return fieldIndex(field) >= 0;
}

QVariant ReportDataset::value(const QString &field) const
{
    const int index = fieldIndex(field);
    if (index < 0)
        throw ReportError(QStringLiteral("فیلد «%1» در مجموعه داده «%2» وجود ندارد.").arg(field, m_name));
    // An unknown field throws even past the end, while a known field past the end gives an invalid
    // QVariant.
    if (eof())
        return {};
    return doValue(index, fieldNames().at(index));
}

QVariantList ReportDataset::currentValues() const
{
    QVariantList row;
    if (eof())
        return row;
    const QStringList fields = fieldNames();
    row.reserve(fields.size());
    for (int i = 0; i < fields.size(); ++i)
        row << doValue(i, fields[i]);
    return row;
}

QVariant ReportDataset::valueIn(const QVariantList &row, const QString &field) const
{
    const int index = fieldIndex(field);
    if (index < 0)
        throw ReportError(QStringLiteral("فیلد «%1» در مجموعه داده «%2» وجود ندارد.").arg(field, m_name));
    // A row shorter than the field list, such as the empty copy taken at eof, gives an invalid
    // QVariant.
    return row.value(index);
}

MemoryDataset::MemoryDataset(const QString &name, const QStringList &fields) : ReportDataset(name), m_fields(fields)
{
}

void MemoryDataset::appendRow(const QVariantList &row)
{
    m_rows.append(row);
}

QVariant MemoryDataset::doValue(int index, const QString &) const
{
    const QVariantList &row = m_rows.at(m_row);
    // Columns missing from a short row read as invalid values.
    return index < row.size() ? row.at(index) : QVariant();
}

UserDataset::UserDataset(const QString &name, const QStringList &fields) : ReportDataset(name), m_fields(fields)
{
}

void UserDataset::doFirst()
{
    m_position = 0;
    if (onFirst)
        onFirst();
}

void UserDataset::doNext()
{
    ++m_position;
    if (onNext)
        onNext();
}

bool UserDataset::doEof() const
{
    if (onCheckEof)
        return onCheckEof();
    return m_position > 0;
}

QVariant UserDataset::doValue(int, const QString &name) const
{
    // The index is ignored; the callback gets the field name and recNo(), which counts only
    // records handed out, not m_position.
    return onGetValue ? onGetValue(name, recNo()) : QVariant();
}

} // namespace harkel
