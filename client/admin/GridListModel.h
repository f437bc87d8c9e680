#pragma once

// The rows of the generic editable grid and the column definitions beside
// them. Column 0 holds each row's ID; columns from 1 on hold one field each.
// A row crosses to the grid's owner as its ID and a Fields text: one
// "name=value" line per column from column 1 on.

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <functional>

namespace harkel {

// The editor kinds of a column, numbered as the grid's editor enumeration.
namespace GridEditor {
inline constexpr int edNormal = 0;      // plain text
inline constexpr int edComboList = 3;   // a drop-down list whose choice becomes the cell text
inline constexpr int edValidChars = 29; // free text of the grid's valid characters only
} // namespace GridEditor

// Alignment of a column's cells, numbered as the platform's.
enum class TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

struct TGridColumnDef {
    QString Caption;
    QString FieldName;
    QString DefaultValue;
    int Width = 64;
    int EditorType = GridEditor::edNormal;
    bool ReadOnly = false;
    bool Optional = false; // kept for the owner; the grid does not use it
    bool DontCare = false; // does not count when a row is tested for emptiness
    bool Hide = false;
    TAlignment Align = TAlignment::taLeftJustify;
};

// The lines of a "name=value" text (CR LF, LF or CR between them): the name
// is what stands before the first "=". Lines without "=" are skipped.
QList<std::pair<QString, QString>> ReadNamesValues(const QString &Text);
// The value of the first line named Name, without regard to case; empty when none.
QString ValueOfName(const QStringList &Lines, const QString &Name);

class TGridListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Answers whether a cell may be edited now.
    using TCanEdit = std::function<bool(int Row, int Column)>;

    // Starts with the ID column and one empty column, and no row.
    explicit TGridListModel(QObject *Parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void SetCanEdit(TCanEdit Value) { FCanEdit = std::move(Value); }

    const TGridColumnDef &Column(int Column) const { return FColumns.at(Column); }
    // Replaces a column's definition.
    void SetColumn(int Column, const TGridColumnDef &Def);
    // Adds a column at the end, empty in every row; its index.
    int AddColumn();
    // The first column from 1 on whose field name equals Name without
    // regard to case; -1 when none.
    int ColumnOfField(const QString &Name) const;
    Qt::Alignment Alignment(int Column) const;

    QString Cell(int Row, int Column) const { return FRows.at(Row).at(Column); }
    void SetCell(int Row, int Column, const QString &Value);
    const QStringList &Cells(int Row) const { return FRows.at(Row); }
    void SetCells(int Row, const QStringList &Cells);
    // Adds an empty row at the end; its index.
    int AppendRow();
    void RemoveRow(int Row);

    // The column texts as one "name=value" line per column from column 1 on.
    QString RowFields(int Row) const;
    // Every cell cleared, then every column from 1 on at its default.
    void ResetRow(int Row);
    // The ID cell becomes ID; each line of NamesValues goes into the column
    // of its name. Names of no column are ignored.
    void WriteRow(int Row, const QString &ID, const QString &NamesValues);
    // Every counted column holds a blank text or its default (without
    // regard to case); the ID column counts.
    bool IsRowEmpty(int Row) const;

private:
    QList<TGridColumnDef> FColumns;
    QList<QStringList> FRows;
    TCanEdit FCanEdit;
};

} // namespace harkel
