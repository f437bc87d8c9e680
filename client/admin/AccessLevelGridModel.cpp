/*
 * Turns one permission kind into a Qt table: item rows and action columns are kept in two lists,
 * and every cell is read on demand from the TAccessLevelPermissions the model holds by reference,
 * so that object must outlive the model. data gives check states or texts from the own value and
 * colours and hints from the effective one. setData keeps nothing itself and hands the new value
 * to FOnSetPermission, while FCanEdit, consulted by flags, decides whether any cell can change.
 */
#include "admin/AccessLevelGridModel.h"

#include "admin/AccessLevelIcons.h"
#include "widgets/BgrColor.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSize>

namespace harkel {

// Keyed on the effective value: 2 takes the palette's base colour and 1 a fixed colour. 0 takes
// that same colour in a check-box column but a second one in a drop-down column, so only
// drop-downs tell 0 from 1 by colour. Any other value, -1 included, gives an invalid colour, which
// data turns into no background.
QColor PermissionColor(qint32 Effective, TColKind ColKind)
{
    switch (Effective) {
    case 2:
        return QGuiApplication::palette().color(QPalette::Base);
    case 1:
        return BgrColor(0x000FC8FF);
    case 0:
        return BgrColor(ColKind == TColKind::ckCheckBox ? 0x000FC8FF : 0x00251DFF);
    default:
        return {};
    }
}

TAccessLevelGridModel::TAccessLevelGridModel(const QString &Kind, const TAccessLevelPermissions &Permissions,
                                             QObject *Parent)
    : QAbstractTableModel(Parent), FKind(Kind), FPermissions(Permissions)
{
}

int TAccessLevelGridModel::AddGridColumn(const TAccessLevelColumn &Column)
{
    // Only the last column is checked. A trailing column whose action name is blank after trimming
    // is overwritten in place, so the count stays the same and its index is returned; for example,
    // columns [Save, ""] plus Print give [Save, Print] and 1.
    if (!FColumns.isEmpty() && FColumns.last().ActionName.trimmed().isEmpty()) {
        const int last = int(FColumns.size()) - 1;
        FColumns[last] = Column;
        emit headerDataChanged(Qt::Horizontal, last, last);
        // The cells under the replaced column now read another action, so every cell is reported
        // changed, not only the header.
        RefreshGrid();
        return last;
    }
    const int at = int(FColumns.size());
    beginInsertColumns({}, at, at);
    FColumns.append(Column);
    endInsertColumns();
    return at;
}

void TAccessLevelGridModel::AddGridRow(const TAccessLevelRow &Row)
{
    // Same reuse rule as AddGridColumn, applied to a last row whose item name is blank after
    // trimming.
    if (!FRows.isEmpty() && FRows.last().Name.trimmed().isEmpty()) {
        const int last = int(FRows.size()) - 1;
        FRows[last] = Row;
        emit headerDataChanged(Qt::Vertical, last, last);
        RefreshGrid();
        return;
    }
    const int at = int(FRows.size());
    beginInsertRows({}, at, at);
    FRows.append(Row);
    endInsertRows();
}

int TAccessLevelGridModel::ColumnWidth(int Index) const
{
    return FColumns.at(Index).ColKind == TColKind::ckComboBox ? ComboWidth : CheckWidth;
}

qint32 TAccessLevelGridModel::CellValue(int Row, int Column) const
{
    return FPermissions.OwnPermissionValue(FKind, FColumns.at(Column).ActionName, FRows.at(Row).Name);
}

TPermission TAccessLevelGridModel::EffectivePermission(int Row, int Column) const
{
    return FPermissions.GetEffectivePermission(FKind, FColumns.at(Column).ActionName, FRows.at(Row).Name);
}

void TAccessLevelGridModel::RefreshGrid()
{
    // With no rows or no columns, index(0, 0) would be invalid, so nothing is emitted.
    if (!FRows.isEmpty() && !FColumns.isEmpty())
        emit dataChanged(index(0, 0), index(int(FRows.size()) - 1, int(FColumns.size()) - 1));
}

int TAccessLevelGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TAccessLevelGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TAccessLevelGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FRows.size() || index.column() >= FColumns.size())
        return {};
    const TColKind kind = FColumns.at(index.column()).ColKind;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (kind == TColKind::ckComboBox)
            return PermissionText(CellValue(index.row(), index.column()));
        return {};
    case Qt::CheckStateRole:
        if (kind != TColKind::ckCheckBox)
            return {};
        // -1 (no own entry) shows grayed, 2 shows checked, and every other value, 0 and 1 alike,
        // shows unchecked.
        switch (CellValue(index.row(), index.column())) {
        case -1:
            return Qt::PartiallyChecked;
        case 2:
            return Qt::Checked;
        default:
            return Qt::Unchecked;
        }
    case Qt::BackgroundRole: {
        // The colour follows the effective value after inheritance, while the check state or text
        // above follows the own value.
        const QColor colour = PermissionColor(EffectivePermission(index.row(), index.column()).Permission, kind);
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::ToolTipRole:
        return EffectivePermission(index.row(), index.column()).EffectiveOwnerTitle;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

bool TAccessLevelGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Rejects cells that flags makes neither editable nor checkable, which is every cell while
    // FCanEdit returns false.
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const TAccessLevelColumn &column = FColumns.at(index.column());
    qint32 permission = 0;
    if (column.ColKind == TColKind::ckCheckBox && role == Qt::CheckStateRole) {
        // Unchecked always gives 0, so a check box never sets 1.
        switch (Qt::CheckState(value.toInt())) {
        case Qt::Checked:
            permission = 2;
            break;
        case Qt::PartiallyChecked:
            permission = -1;
            break;
        default:
            permission = 0;
            break;
        }
    } else if (column.ColKind == TColKind::ckComboBox && role == Qt::EditRole) {
        // The chosen text's position in PermissionTexts picks the value; a text not in that list
        // gives position -1.
        permission = PermissionOfChoice(int(PermissionTexts().indexOf(value.toString())));
    } else {
        return false;
    }
    // The model stores nothing. The value reaches the permissions only through this callback, and
    // only this one cell is then reported changed.
    if (FOnSetPermission)
        FOnSetPermission(FKind, column.ActionName, FRows.at(index.row()).Name, permission);
    emit dataChanged(index, index);
    return true;
}

QVariant TAccessLevelGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (section < 0 || section >= FRows.size())
            return {};
        if (role == Qt::DisplayRole)
            return FRows.at(section).Title;
        if (role == Qt::SizeHintRole)
            return QSize(TitleWidth, RowHeight);
        return {};
    }
    if (section < 0 || section >= FColumns.size())
        return {};
    const TAccessLevelColumn &column = FColumns.at(section);
    switch (role) {
    case Qt::DisplayRole:
        // A column with a picture shows no text; its title still comes back as the hint below.
        return column.IconIndex < 0 ? column.ActionTitle : QString();
    case Qt::DecorationRole:
        return column.IconIndex >= 0 ? QVariant(PermissionActionIcon(column.IconIndex)) : QVariant();
    case Qt::ToolTipRole:
        return column.ActionTitle;
    case Qt::SizeHintRole:
        return QSize(ColumnWidth(section), HeaderHeight);
    default:
        return {};
    }
}

Qt::ItemFlags TAccessLevelGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (FCanEdit && !FCanEdit())
        return f;
    // Check-box columns are tristate, so the user can cycle a cell into the grayed state that
    // setData turns into -1.
    if (FColumns.at(index.column()).ColKind == TColKind::ckCheckBox)
        f |= Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate;
    else
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace harkel
