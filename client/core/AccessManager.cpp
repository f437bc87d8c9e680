/*
 * Looks up the logged-in user's permission table: FindPermission returns the first matching item
 * and action's level, and GetRight turns that level into visibility and enablement.
 */
#include "core/AccessManager.h"

#include "text/FarsiText.h"

namespace harkel {

qint32 TAccessManager::FindPermission(const QString &ItemName, const QString &ActionName) const
{
    for (const TPermission &p : Permissions) {
        if (SameText(p.ItemName, ItemName) && SameText(p.ActionName, ActionName))
            return p.Permission;
    }
    return 0;
}

TAccessRight TAccessManager::GetRight(const QString &ItemName, const QString &ActionName) const
{
    // A level of 1 returns Enabled false and Visible true.
    switch (FindPermission(ItemName, ActionName)) {
    case 1:
        return {false, true};
    case 2:
        return {true, true};
    default:
        return {false, false};
    }
}

} // namespace harkel
