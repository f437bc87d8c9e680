#pragma once

// One permission grid of the access-level frame: a row per item (a
// document type, a report, a tool) and a column per action of one
// permission kind. The column definitions (the action's name, title,
// picture and the kind of its cells) are kept beside the rows. Each cell
// shows the own value of the shown role or user; its colour and hint show
// the effective value and whose it is. The item titles are the rows'
// header, so they stay in view when the grid scrolls sideways.

#include "admin/AccessLevelPermissions.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>

namespace harkel {

// The kind of a permission column: a drop-down of the four values, or a
// check box (checked 2, unchecked 0 or 1, grayed inherited).
enum class TColKind { ckComboBox = 0, ckCheckBox = 1 };

struct TAccessLevelColumn {
    QString ActionName;
    TColKind ColKind = TColKind::ckCheckBox;
    QString ActionTitle;
    int IconIndex = -1; // the header picture, or -1 for the title as text
};

struct TAccessLevelRow {
    QString Title;
    QString Name;
};

class TAccessLevelGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Pixel sizes of the grid.
    static constexpr int HeaderHeight = 22;
    static constexpr int RowHeight = 19;
    static constexpr int TitleWidth = 225;
    static constexpr int ComboWidth = 110;
    static constexpr int CheckWidth = 42;

    // A grid of the permission kind over the permissions.
    TAccessLevelGridModel(const QString &Kind, const TAccessLevelPermissions &Permissions, QObject *Parent = nullptr);

    const QString &Kind() const { return FKind; }
    // Adds an action column; a last column without a name is used instead.
    // The column's index.
    int AddGridColumn(const TAccessLevelColumn &Column);
    // Adds an item row; a last row without a name is used instead.
    void AddGridRow(const TAccessLevelRow &Row);
    const TAccessLevelColumn &Column(int Index) const { return FColumns.at(Index); }
    const TAccessLevelRow &Row(int Index) const { return FRows.at(Index); }
    int ColumnWidth(int Index) const;

    // The cell's own value: -1 for inherited.
    qint32 CellValue(int Row, int Column) const;
    // The effective permission of the cell.
    TPermission EffectivePermission(int Row, int Column) const;
    // Shows the permissions anew.
    void RefreshGrid();

    // Whether cells may be edited now; every cell when unset.
    void SetCanEdit(std::function<bool()> Value) { FCanEdit = std::move(Value); }
    // Receives a value the user set in a cell: (kind, action, item, value).
    void SetOnSetPermission(
        std::function<void(const QString &Kind, const QString &Action, const QString &Item, qint32 Value)> Value)
    {
        FOnSetPermission = std::move(Value);
    }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Check cells take a Qt::CheckState; drop-down cells the chosen text.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString FKind;
    const TAccessLevelPermissions &FPermissions;
    QList<TAccessLevelColumn> FColumns;
    QList<TAccessLevelRow> FRows;
    std::function<bool()> FCanEdit;
    std::function<void(const QString &, const QString &, const QString &, qint32)> FOnSetPermission;
};

// The cell colour of an effective value in a column of the kind; invalid
// for a value that has none.
QColor PermissionColor(qint32 Effective, TColKind ColKind);

} // namespace harkel
