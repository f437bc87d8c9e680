#pragma once

// The permission grid and the one computation of effective permissions.
//
// The grid has three kinds of items: document types ("ZTDoc") and report
// plug-ins ("ZTRep"), both registered and named by their plug-in names
// ("Doc" + form type, "Rep" + report code), and the program's tools
// ("ZTMisc"), each kind with its own action columns. A role or user holds own entries for
// some cells; every other cell takes the value of its nearest ancestor role
// that holds one, or the base value 0. The administrator holds every right.
// Login, the parent permissions of the access-level grids and the right
// checks of the methods all go through here.

#include "records/Permission.h"

#include <QSqlDatabase>

namespace harkel::server {

class AccessRights {
public:
    explicit AccessRights(QSqlDatabase db) : m_db(std::move(db)) {}

    static QString docKind() { return QStringLiteral("ZTDoc"); }
    static QString repKind() { return QStringLiteral("ZTRep"); }
    static QString miscKind() { return QStringLiteral("ZTMisc"); }
    // The owner of a value nobody holds: the empty GUID, titled "زمینه".
    static QString baseOwner() { return QStringLiteral("{00000000-0000-0000-0000-000000000000}"); }
    static QString baseOwnerTitle() { return QStringLiteral("زمینه"); }

    // The right items of a document type and of a report: their plug-in names.
    static QString docItem(const QString &formType);
    static QString repItem(const QString &repCode);

    // The action columns of the three kinds.
    static TAccessLevelElementAry actions();
    // The item rows: registered document types and report plug-ins, then the tools.
    TAccessLevelElementAry items();

    // A stored own permission array with the owner's id and title filled in;
    // empty when the text cannot be read.
    static TPermissionAry ownEntries(const QString &stored, const QString &ownerId, const QString &ownerTitle);

    // Every cell of the grid (and every cell an ancestor holds) with its
    // effective value, owner and owner title, as the role passes them on;
    // the base alone for an empty id. Throws harkel::Error on a database failure.
    TPermissionAry ofRole(const QString &roleId);
    // The same for a user: its own entries over those of its role and the
    // role's ancestors; every right at 2 for the administrator.
    TPermissionAry ofUser(const QString &userId);
    // Whether the user is the administrator, who holds every right.
    bool isAdministrator(const QString &userId);
    // The level of the user's right (item, action): the first effective entry
    // whose item and action equal them without regard to Latin case; 0 without
    // one. The administrator's is 2 for every item and action.
    qint32 levelOf(const QString &userId, const QString &item, const QString &action);
    // The same looked up in a table that ofUser answered.
    static qint32 levelIn(const TPermissionAry &table, const QString &item, const QString &action);

    // The authorized-code rules that bind the user for a code type: those of
    // the nearest of the user, its role and the role's ancestors that holds
    // rules for the type; none for the administrator.
    TAuthorizedCodeAry authorizedCodesOf(const QString &userId, qint32 codeTypeId);
    // Whether the rules let a code through. Ineffective rules are skipped;
    // without effective rules every code passes. Otherwise a code starts as
    // the opposite of the first rule and every rule whose mask it matches,
    // from top to bottom, sets it to that rule's status.
    static bool isAuthorized(const TAuthorizedCodeAry &rules, const QString &num);

private:
    struct Holder {
        QString id;
        QString title;
        TPermissionAry own;
        QString authorizedCodes; // the stored rules
    };
    QList<Holder> roleChain(const QString &roleId);
    // The user (first) and its roles; empty for an unknown user.
    QList<Holder> userChain(const QString &userId, bool &administrator);
    TPermissionAry resolve(const QList<Holder> &chain, bool everyRight = false);

    QSqlDatabase m_db;
};

} // namespace harkel::server
