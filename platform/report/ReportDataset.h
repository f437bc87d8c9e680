#pragma once

// The data a report walks through. A report knows its datasets by name; the
// engine reads them record by record. A dataset may give some fields a second
// name (an alias) under which templates reference them.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace harkel {

// Whether a value is held as a number (an integer or a floating type).
bool IsNumericValue(const QVariant &value);

class ReportDataset {
public:
    explicit ReportDataset(const QString &name) : m_name(name) {}
    virtual ~ReportDataset() = default;

    const QString &name() const { return m_name; }

    // Moves to the first record of the range.
    void first();
    void next();
    bool eof() const;
    int recNo() const { return m_recNo; } // 0-based within the range

    // The value of a field of the current record by its name or alias (case
    // ignored). Throws ReportError for a field the dataset does not have.
    QVariant value(const QString &field) const;
    bool hasField(const QString &field) const;
    // Every field of the current record, and a field of such a copy; the
    // engine keeps the last record of a group for the group's footer.
    QVariantList currentValues() const;
    QVariant valueIn(const QVariantList &row, const QString &field) const;

    // The fields by their names (before aliases).
    virtual QStringList fieldNames() const = 0;

    void setFieldAlias(const QString &field, const QString &alias);

    // Makes this dataset the detail of another: it then holds only the
    // records whose detail fields equal the master's fields on the master's
    // current record (lists separated by ";", paired in order). Numbers
    // compare as numbers, everything else as text; an empty value matches
    // nothing. The master is not owned and must outlive the link; a null
    // master removes it.
    void setMasterLink(ReportDataset *master, const QString &masterFields, const QString &detailFields);
    ReportDataset *master() const { return m_master; }
    // The range ends after this many records; -1 (the default) reads to the end.
    void setRangeEndCount(int count) { m_rangeEndCount = count; }
    int rangeEndCount() const { return m_rangeEndCount; }

protected:
    virtual void doFirst() = 0;
    virtual void doNext() = 0;
    virtual bool doEof() const = 0;
    // index: position in fieldNames(); name: that field's name.
    virtual QVariant doValue(int index, const QString &name) const = 0;
    // The position of a field the dataset itself knows under another name
    // (asked after the aliases and the field names); -1 when there is none.
    virtual int ownAliasIndex(const QString &) const { return -1; }

private:
    int fieldIndex(const QString &field) const;
    // Moves on until a record that belongs to the master's current record.
    void skipToLinked();
    bool linked() const;

    QString m_name;
    ReportDataset *m_master = nullptr;
    QStringList m_masterFields, m_detailFields;
    QList<int> m_detailIndexes;        // resolved on first()
    QHash<QString, QString> m_aliases; // upper-case alias -> field name
    int m_rangeEndCount = -1;
    int m_recNo = 0;
};

// A table held in memory.
class MemoryDataset : public ReportDataset {
public:
    MemoryDataset(const QString &name, const QStringList &fields);
    void appendRow(const QVariantList &row);
    int rowCount() const { return int(m_rows.size()); }
    QStringList fieldNames() const override { return m_fields; }

protected:
    void doFirst() override { m_row = 0; }
    void doNext() override { ++m_row; }
    bool doEof() const override { return m_row >= int(m_rows.size()); }
    QVariant doValue(int index, const QString &) const override;

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
    int m_row = 0;
};

// A dataset whose records and values come from callbacks. Without an eof
// callback it has exactly one record per first().
class UserDataset : public ReportDataset {
public:
    UserDataset(const QString &name, const QStringList &fields);
    QStringList fieldNames() const override { return m_fields; }

    std::function<void()> onFirst;
    std::function<void()> onNext;
    std::function<bool()> onCheckEof;
    // The value of the named field of the current record (recNo() within the range).
    std::function<QVariant(const QString &field, int recNo)> onGetValue;

protected:
    void doFirst() override;
    void doNext() override;
    bool doEof() const override;
    QVariant doValue(int index, const QString &name) const override;

private:
    QStringList m_fields;
    int m_position = 0;
};

} // namespace harkel
