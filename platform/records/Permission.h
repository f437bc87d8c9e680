#pragma once

// Users, roles and the permission records exchanged with the server.

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace harkel {

// One entry of a permission table. Permission is the level: 0 none,
// 1 visible, 2 visible and usable (the access-level grid also uses -1 for a
// value inherited from the parent role).
struct TPermission {
    QString Kind;
    QString ActionName;
    QString EffectiveOwner;
    QString EffectiveOwnerTitle;
    QString ItemName;
    qint32 Permission = 0;
    QString Version;
    friend bool operator==(const TPermission &, const TPermission &) = default;
};
using TPermissionAry = QList<TPermission>;

// One column (action) or row (item) of the permission grid.
struct TAccessLevelElement {
    QString Kind;
    QString Name;
    QString Title;
    friend bool operator==(const TAccessLevelElement &, const TAccessLevelElement &) = default;
};
using TAccessLevelElementAry = QList<TAccessLevelElement>;

// One authorized-code rule: Authorized is 1 allowed, 0 not allowed,
// -1 ineffective; Mask is a code mask of the code type.
struct TAuthorizedCode {
    qint32 CodeTypeID = 0;
    qint32 Authorized = 0;
    QString Mask;
    friend bool operator==(const TAuthorizedCode &, const TAuthorizedCode &) = default;
};
using TAuthorizedCodeAry = QList<TAuthorizedCode>;

// A role (IsRole) or a user. For a role Title_Name is its title,
// Description_FullName its description and Readonly_Active its read-only
// flag; for a user they are the name, the full name and the active flag.
// Parent is the id of the parent role, empty for a root.
class TRole_User {
public:
    bool IsRole = false;
    QString Title_Name;
    QString Description_FullName;
    QString ID;
    QString Parent;
    bool Readonly_Active = false;
};

// Users and roles in one list. The list owns its entries; FreeItems frees
// them and leaves the slots empty (nullptr), keeping the count.
class TRole_UserList : public std::vector<std::unique_ptr<TRole_User>> {
public:
    void FreeItems();
    // Reorders the list so that every entry comes after its parent, clearing
    // the parents that cannot be placed. The result tells the kind of the
    // last parent cleared: 0 none, 1 a parent not in the list, 2 a cycle.
    // Empty slots count as entries without a parent.
    qint32 SortByParent();
};

} // namespace harkel
