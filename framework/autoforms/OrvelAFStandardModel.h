#pragma once

// The rows of the lookup controls (the lookup combo box, the lookup
// check-list box and the suggestion list): items with their shared records,
// and for a check-list box a header row with the checked items that the
// filter left out under it.

#include "OrvelAFStandardThreads.h"

#include <QAbstractListModel>
#include <QColor>

namespace harkel {

class TORMEC_EXPORT TLookupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TLookupListModel(QObject *parent = nullptr);

    // The rows become the items, then, with a header, the header row and
    // the selected items.
    void SetRows(TListItems items, TListItems selected, bool header);
    void AppendRow(const TListItem &item);
    void ClearRows() { SetRows({}, {}, false); }

    // The header row's index, -1 when there is none.
    int HeaderPos() const { return FHasHeader ? int(FItems.size()) : -1; }
    bool IsHeader(int row) const { return FHasHeader && row == FItems.size(); }
    // The item of a row; nullptr for the header and outside the rows.
    const TListItem *Item(int row) const;
    // The row's item has a record that is active, or inactive ones may be
    // chosen.
    bool CanBeChosen(int row) const;

    bool Checkable() const { return FCheckable; }
    void SetCheckable(bool value) { FCheckable = value; }
    // Each row's tooltip is its text.
    void SetTextHints(bool value) { FTextHints = value; }
    bool CanSelectInActive() const { return FCanSelectInActive; }
    void SetCanSelectInActive(bool value);
    QColor InActiveColor() const { return FInActiveColor; }
    void SetInActiveColor(const QColor &value);
    void SetHeaderText(const QString &value) { FHeaderText = value; }
    void SetHeaderColor(const QColor &value) { FHeaderColor = value; }

    // Asked when the user changes a row's check mark; true takes the change.
    // The mark is drawn from the row's record either way.
    std::function<bool(int row, bool checked)> OnCheck;
    // The records' marks changed: draws them again.
    void MarksChanged();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void AllRowsChanged();

    TListItems FItems;
    TListItems FSelected;
    bool FHasHeader = false;
    bool FCheckable = false;
    bool FTextHints = false;
    bool FCanSelectInActive = true;
    QColor FInActiveColor;
    QColor FHeaderColor;
    QString FHeaderText;
};

} // namespace harkel
