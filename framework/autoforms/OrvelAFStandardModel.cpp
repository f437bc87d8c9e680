/*
 * Implements the row model shared by the lookup controls. Rows 0..n-1 are FItems, row n is the
 * header when there is one, and the rows after it are FSelected; Item, rowCount, data and flags
 * all follow this map. Check marks and inactive flags live in each item's shared Info record, so
 * changing them needs only a repaint through AllRowsChanged. SetRows and AppendRow are the calls
 * that change the row count.
 */
#include "OrvelAFStandardModel.h"

#include "widgets/BgrColor.h"

namespace harkel {

TLookupListModel::TLookupListModel(QObject *parent)
    : QAbstractListModel(parent), FInActiveColor(BgrColor(0x00A4A0A0)), FHeaderColor(BgrColor(0x00FF0000))
{
}

void TLookupListModel::SetRows(TListItems items, TListItems selected, bool header)
{
    beginResetModel();
    FItems = std::move(items);
    // Selected items are dropped without a header, since they would have no rows.
    FSelected = header ? std::move(selected) : TListItems();
    FHasHeader = header;
    endResetModel();
}

void TLookupListModel::AppendRow(const TListItem &item)
{
    // The new row goes at index n, before any header, so the header and the selected rows move
    // down one.
    const int row = int(FItems.size());
    beginInsertRows(QModelIndex(), row, row);
    FItems.append(item);
    endInsertRows();
}

const TListItem *TLookupListModel::Item(int row) const
{
    if (row < 0)
        return nullptr;
    if (row < FItems.size())
        return &FItems.at(row);
    if (!FHasHeader || row == FItems.size())
        return nullptr;
    // For example, with 3 items and a header, row 3 is the header and row 5 gives under = 1, the
    // second selected item.
    const qsizetype under = row - FItems.size() - 1;
    return under < FSelected.size() ? &FSelected.at(under) : nullptr;
}

bool TLookupListModel::CanBeChosen(int row) const
{
    const TListItem *item = Item(row);
    return item && (FCanSelectInActive || !item->Info->InActive);
}

void TLookupListModel::SetCanSelectInActive(bool value)
{
    FCanSelectInActive = value;
    AllRowsChanged();
}

void TLookupListModel::SetInActiveColor(const QColor &value)
{
    FInActiveColor = value;
    AllRowsChanged();
}

void TLookupListModel::MarksChanged()
{
    if (FCheckable)
        AllRowsChanged();
}

void TLookupListModel::AllRowsChanged()
{
    // An empty model emits nothing, since index(-1) would be invalid.
    if (const int rows = rowCount(); rows > 0)
        emit dataChanged(index(0), index(rows - 1));
}

int TLookupListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(FItems.size() + (FHasHeader ? 1 + FSelected.size() : 0));
}

QVariant TLookupListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (IsHeader(row)) {
        switch (role) {
        case Qt::DisplayRole:
            return FHeaderText;
        case Qt::ForegroundRole:
            return FHeaderColor;
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        default:
            return {};
        }
    }
    const TListItem *item = Item(row);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->Text;
    case Qt::ToolTipRole:
        return FTextHints ? QVariant(item->Text) : QVariant();
    case Qt::ForegroundRole:
        return item->Info->InActive ? QVariant(FInActiveColor) : QVariant();
    case Qt::CheckStateRole:
        return FCheckable ? QVariant(item->Info->Checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TLookupListModel::flags(const QModelIndex &index) const
{
    const int row = index.row();
    if (IsHeader(row))
        return Qt::ItemIsEnabled;
    if (!Item(row) || !CanBeChosen(row))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | (FCheckable ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
}

bool TLookupListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !FCheckable || !Item(index.row()))
        return false;
    // The change is taken only if OnCheck accepts it. dataChanged is emitted either way, so the
    // view redraws the mark from the record and a refused click shows no change.
    const bool taken = OnCheck && OnCheck(index.row(), value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return taken;
}

} // namespace harkel
