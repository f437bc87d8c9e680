#pragma once

// The pictures of the users and roles page: one per (kind, action) pair of
// the permission grids' header, and the role's, all drawn here.

#include <QIcon>
#include <QString>

namespace harkel {

// The position of a (kind, action) pair among the header pictures, both
// compared without regard to case; -1 for a pair that has none.
int IndexOfPermissionAction(const QString &Kind, const QString &Action);
// The number of header pictures.
int PermissionActionIconCount();
// The header picture at the position; a null icon outside them.
QIcon PermissionActionIcon(int Index);
// The picture of a role in the tree and the search results.
QIcon RoleIcon();

} // namespace harkel
