/*
 * Keeps the grid's rows as lists of strings beside a list of column definitions and serves them to
 * Qt views as a flat table. Column 0 holds the ID. The other columns are matched to record fields
 * by name, without regard to case: WriteRow reads a name=value text into them, and RowFields
 * writes one back. Every cell write goes through SetCell, which signals only when the text really
 * differs. Whether a cell is editable is decided per cell by the owner's FCanEdit callback;
 * without one, no cell is editable.
 */
#include "admin/GridListModel.h"

#include <QRegularExpression>

namespace harkel {

QList<std::pair<QString, QString>> ReadNamesValues(const QString &Text)
{
    // The alternation tries CR LF first, so a Windows line break is read as one separator rather
    // than two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QList<std::pair<QString, QString>> out;
    for (const QString &line : Text.split(lineBreak, Qt::SkipEmptyParts)) {
        // Only the first "=" splits: "a=b=c" gives name "a" and value "b=c". A line holding only
        // spaces has no "=" and is dropped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0)
            out.append({line.left(eq), line.mid(eq + 1)});
    }
    return out;
}

QString ValueOfName(const QStringList &Lines, const QString &Name)
{
    // The lines are joined and parsed again, so a line with its own breaks is read as several. The
    // first matching name wins: {"A=1", "a=2"} with Name "A" gives "1".
    for (const auto &[name, value] : ReadNamesValues(Lines.join(QLatin1Char('\n')))) {
        if (name.compare(Name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

TGridListModel::TGridListModel(QObject *Parent) : QAbstractTableModel(Parent)
{
    // The ID column is optional and zero wide. The second column has every default, so a new model
    // has two columns and no rows.
    TGridColumnDef id;
    id.Optional = true;
    id.Width = 0;
    FColumns = {id, TGridColumnDef()};
}

int TGridListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent has no children, which keeps the model a flat table.
    return parent.isValid() ? 0 : int(FRows.size());
}

int TGridListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TGridListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Display and edit show the same raw text, so an editor opens on exactly what is stored.
        return Cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return int(Alignment(index.column()));
    default:
        return {};
    }
}

bool TGridListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the edit role writes. This returns true even when the text was already equal; SetCell
    // then just skips the signal.
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    SetCell(index.row(), index.column(), value.toString());
    return true;
}

QVariant TGridListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers have data; the vertical header gets nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= FColumns.size())
        return {};
    if (role == Qt::DisplayRole)
        return FColumns.at(section).Caption;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags TGridListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The callback is asked on every flags call, so a cell's editability can change with the
    // owner's state.
    if (FCanEdit && FCanEdit(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

void TGridListModel::SetColumn(int Column, const TGridColumnDef &Def)
{
    // Column must be an existing index; this replaces a definition and never adds one.
    FColumns[Column] = Def;
    emit headerDataChanged(Qt::Horizontal, Column, Column);
    // Repainting the whole column lets views pick up a new alignment. This is skipped without
    // rows, because the last row would then be -1.
    if (!FRows.isEmpty())
        emit dataChanged(index(0, Column), index(rowCount() - 1, Column));
}

int TGridListModel::AddColumn()
{
    const int column = columnCount();
    // The new cell is added to every row between begin and end, so views never see a row narrower
    // than the columns.
    beginInsertColumns({}, column, column);
    FColumns.append(TGridColumnDef());
    for (QStringList &row : FRows)
        row.append(QString());
    endInsertColumns();
    return column;
}

int TGridListModel::ColumnOfField(const QString &Name) const
{
    // The search starts at 1, so the ID column is never matched by field name.
    for (int c = 1; c < FColumns.size(); ++c) {
        if (FColumns.at(c).FieldName.compare(Name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

Qt::Alignment TGridListModel::Alignment(int Column) const
{
    switch (FColumns.at(Column).Align) {
    case TAlignment::taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TAlignment::taCenter:
        return Qt::AlignCenter;
    case TAlignment::taLeftJustify:
        break;
    }
    // Left and any value outside the enum end here, as left with vertical centering.
    return Qt::AlignLeft | Qt::AlignVCenter;
}

void TGridListModel::SetCell(int Row, int Column, const QString &Value)
{
    QString &cell = FRows[Row][Column];
    // Equal text emits nothing, so writing the same value again causes no repaint and no change
    // signal.
    if (cell == Value)
        return;
    cell = Value;
    const QModelIndex at = index(Row, Column);
    emit dataChanged(at, at);
}

void TGridListModel::SetCells(int Row, const QStringList &Cells)
{
    // Missing entries clear their cells and extra entries are ignored: with three columns, Cells
    // {"7"} gives "7", "", "".
    for (int c = 0; c < columnCount(); ++c)
        SetCell(Row, c, c < Cells.size() ? Cells.at(c) : QString());
}

int TGridListModel::AppendRow()
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    QStringList cells;
    // The new row gets one empty string per current column, so it is exactly as wide as FColumns.
    for (int c = 0; c < columnCount(); ++c)
        cells.append(QString());
    FRows.append(cells);
    endInsertRows();
    return row;
}

void TGridListModel::RemoveRow(int Row)
{
    beginRemoveRows({}, Row, Row);
    FRows.removeAt(Row);
    endRemoveRows();
}

QString TGridListModel::RowFields(int Row) const
{
    QStringList lines;
    // Starting at column 1 keeps the ID out of the Fields text. The CR LF joins are read back by
    // ReadNamesValues.
    for (int c = 1; c < columnCount(); ++c)
        lines.append(FColumns.at(c).FieldName + QLatin1Char('=') + Cell(Row, c));
    return lines.join(QStringLiteral("\r\n"));
}

void TGridListModel::ResetRow(int Row)
{
    // The ID is cleared and each field takes its default, so IsRowEmpty sees a reset row as empty.
    QStringList cells{QString()};
    for (int c = 1; c < columnCount(); ++c)
        cells.append(FColumns.at(c).DefaultValue);
    SetCells(Row, cells);
}

void TGridListModel::WriteRow(int Row, const QString &ID, const QString &NamesValues)
{
    // The ID is written even when NamesValues is empty; fields that are not named keep their text.
    SetCell(Row, 0, ID);
    for (const auto &[name, value] : ReadNamesValues(NamesValues)) {
        // A name of no column gives -1, which fails this test, so unknown names are skipped.
        if (const int column = ColumnOfField(name); column > 0)
            SetCell(Row, column, value);
    }
}

bool TGridListModel::IsRowEmpty(int Row) const
{
    for (int c = 0; c < columnCount(); ++c) {
        const TGridColumnDef &column = FColumns.at(c);
        if (column.DontCare)
            continue;
        const QString &cell = Cell(Row, c);
        // A cell counts as empty when it is blank after trimming or equals its default without
        // regard to case. With default "0", the cells " " and "0" are empty and "5" is not.
        if (!cell.trimmed().isEmpty() && cell.compare(column.DefaultValue, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

} // namespace harkel
