#pragma once

#include "records/Permission.h"

#include <QString>

namespace harkel {

// Whether an item may be seen and used.
struct TAccessRight {
    bool Enabled = false;
    bool Visible = false;
    friend bool operator==(const TAccessRight &, const TAccessRight &) = default;
};

// The logged-in user's permission table, filled by the login.
class TAccessManager {
public:
    TPermissionAry Permissions;

    // The level of the first entry whose item and action both match (A-Z
    // case ignored); 0 when there is none.
    qint32 FindPermission(const QString &ItemName, const QString &ActionName) const;
    // Level 1: visible; 2: visible and enabled; anything else (missing items,
    // 0, or a level outside 0..2): neither.
    TAccessRight GetRight(const QString &ItemName, const QString &ActionName) const;
};

} // namespace harkel
