#pragma once

// The permissions of the role or user the access-level grids show: its own
// entries and those of its parent role, as the owner delivered them. A cell
// (kind, item, action) shows the own value, or -1 (inherited) without one;
// its effective value is the own entry, else the parent's, else the base 0.

#include "records/Permission.h"

#include <QStringList>

namespace harkel {

namespace AccessLevelText {
inline const QString Hidden = QStringLiteral("پنهان");
inline const QString Disabled = QStringLiteral("غیرفعال");
inline const QString Enabled = QStringLiteral("فعال");
inline const QString Inherited = QStringLiteral("ارث برنده");
inline const QString Base = QStringLiteral("زمینه");
} // namespace AccessLevelText

// The drop-down texts in list order: 0, 1, 2, then inherited (-1).
QStringList PermissionTexts();
// The text of a cell value; -1 and values outside 0..2 read as inherited.
QString PermissionText(qint32 Value);
// The value of a drop-down choice by its position in the list: 0, 1, 2, or
// -1 for the fourth and any other.
qint32 PermissionOfChoice(int Index);

class TAccessLevelPermissions {
public:
    // The own entries (in the order received, edits appended), the parent's
    // and the own entries as last loaded.
    TPermissionAry Self;
    TPermissionAry Parent;
    TPermissionAry LoadedSelf;
    // The text form of the shown role's or user's id: the owner of entries
    // it adds.
    QString OwnerID;

    // The Permission of the first own entry of the cell (kind, item and
    // action compared without regard to case); -1 without one.
    qint32 OwnPermissionValue(const QString &Kind, const QString &Action, const QString &Item) const;
    // A copy of the own entry of the cell, else of the parent's, else a base
    // entry: the empty GUID as owner, titled "زمینه", with value 0.
    TPermission GetEffectivePermission(const QString &Kind, const QString &Action, const QString &Item) const;
    // -1 removes the own entry; another value changes it, or appends one
    // owned by OwnerID with the owner title given and the version the entry
    // had when loaded.
    void SetOwnPermission(const QString &Kind, const QString &Action, const QString &Item, qint32 Value,
                          const QString &OwnerTitle);
    // The version of the cell's entry as loaded; empty when it had none.
    QString LoadedVersionOf(const QString &Kind, const QString &Action, const QString &Item) const;
};

} // namespace harkel
