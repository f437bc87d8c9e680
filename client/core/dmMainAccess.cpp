// TdmMain: users, roles, passwords and access levels.

#include "core/dmMain.h"

namespace harkel {

// Formats the ID as brace-wrapped text with its hex digits in upper case, so every QUuid-taking
// method below sends one textual form; the methods that take IDs as QString pass them on as given.
QString GuidText(const QUuid &ID)
{
    return ID.toString(QUuid::WithBraces).toUpper();
}

bool TdmMain::GetUserList(QStringList &UserIDList, QStringList &UserNameList, QString &ErrorMessage)
{
    // The reply lists are assigned before ok is returned. Even when the server call reports
    // failure, the caller's lists are overwritten with whatever TextLines makes of the returned
    // texts.
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        QString ids;
        QString names;
        const bool ok = p.GetUserList(ids, names, ErrorMessage);
        UserIDList = TextLines(ids);
        UserNameList = TextLines(names);
        return ok;
    });
}

bool TdmMain::GetRole_UserList(TRole_UserList &Role_UserList, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        QString json;
        // The && makes ReadReply run only after a successful server call. A decode failure also
        // yields false, with ReadReply left to write ErrorMessage.
        return p.GetRole_UserList(json, ErrorMessage) && ReadReply(json, Role_UserList, ErrorMessage);
    });
}

bool TdmMain::GetAccessLevelStruct(TAccessLevelElementAry &Actions, TAccessLevelElementAry &Items,
                                   QStringList &ParentList, QStringList &CodeTypeID, QStringList &CodeTypeLen,
                                   QStringList &CodeTypeTitle, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        QString jsonActions, jsonItems, parents, ids, lens, titles;
        if (!p.GetAccessLevelStruct(jsonActions, jsonItems, parents, ids, lens, titles, ErrorMessage))
            return false;
        // Both arrays are decoded into locals and moved out only after both decodes succeed. The
        // four lists are split only then too, so any failure leaves every caller output as it was.
        TAccessLevelElementAry actions;
        TAccessLevelElementAry items;
        if (!ReadReply(jsonActions, actions, ErrorMessage) || !ReadReply(jsonItems, items, ErrorMessage))
            return false;
        Actions = std::move(actions);
        Items = std::move(items);
        ParentList = TextLines(parents);
        CodeTypeID = TextLines(ids);
        CodeTypeLen = TextLines(lens);
        CodeTypeTitle = TextLines(titles);
        return true;
    });
}

bool TdmMain::GetAccessLevelInfo(bool IsRole, const QUuid &ID, QString &Name, QString &Description_FullName,
                                 QString &Version, QString &Parent, bool &Active, TPermissionAry &Permissions,
                                 TAuthorizedCodeAry &AuthorizedCodeAry, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        QString jsonPermissions, jsonRules;
        // Name, Description_FullName, Version, Parent and Active go straight to the server call,
        // so they may already be written when a later decode fails. Only the two arrays are staged
        // in locals.
        if (!p.GetAccessLevelInfo(IsRole, GuidText(ID), Name, Description_FullName, Version, Parent, Active,
                                  jsonPermissions, jsonRules, ErrorMessage))
            return false;
        TPermissionAry permissions;
        TAuthorizedCodeAry rules;
        if (!ReadReply(jsonPermissions, permissions, ErrorMessage) || !ReadReply(jsonRules, rules, ErrorMessage))
            return false;
        Permissions = std::move(permissions);
        AuthorizedCodeAry = std::move(rules);
        return true;
    });
}

qint32 TdmMain::SaveAccessLevelInfo(bool IsRole, const QUuid &ID, const QString &Name,
                                    const QString &Description_FullName, const QString &Version, const QString &Parent,
                                    bool Active, const TPermissionAry &Permissions,
                                    const TAuthorizedCodeAry &AuthorizedCodeAry, QString &ErrorMessage)
{
    // Result codes of a record that could not be written, nothing sent.
    constexpr qint32 kPermissionsUnwritable = 13;
    constexpr qint32 kRulesUnwritable = 14;
    return CallServer(ErrorMessage, false, qint32(-1), [&](TZTServerMethodsClient &p) {
        const QString jsonPermissions = Marshall(Permissions, ErrorMessage);
        // Marshall's failure shows only as a non-empty ErrorMessage, so this check assumes
        // ErrorMessage is empty when the lambda starts. The permissions are checked first, so a
        // permissions failure returns 13 before the rules are ever written.
        if (!ErrorMessage.isEmpty())
            return kPermissionsUnwritable;
        const QString jsonRules = Marshall(AuthorizedCodeAry, ErrorMessage);
        if (!ErrorMessage.isEmpty())
            return kRulesUnwritable;
        // Once both checks pass, the server's own result code is returned unchanged.
        return p.SaveAccessLevelInfo(IsRole, GuidText(ID), Name, Description_FullName, Version, Parent, Active,
                                     jsonPermissions, jsonRules, ErrorMessage);
    });
}

bool TdmMain::GetRolePermissions(const QUuid &ID, TPermissionAry &Permissions, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        QString json;
        // Unlike GetAccessLevelInfo, the reply is decoded straight into the caller's Permissions,
        // with no staging copy.
        return p.GetRolePermissions(GuidText(ID), json, ErrorMessage) && ReadReply(json, Permissions, ErrorMessage);
    });
}

bool TdmMain::SetPassword(const QUuid &ID, const QString &Password, QString &ErrorMessage)
{
    // The target account is named by ID. SetSelfPassword, by contrast, sends no ID but needs the
    // old password as well.
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.SetPassword(GuidText(ID), Password, ErrorMessage); });
}

bool TdmMain::SetSelfPassword(const QString &Password, const QString &OldPassword, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        return p.SetSelfPassword(Password, OldPassword, ErrorMessage);
    });
}

bool TdmMain::AddRole(const QString &Title, const QString &ParentRoleID, QString &ID, QString &ErrorMessage)
{
    // ParentRoleID is sent as given, not through GuidText, and the server call writes the new
    // role's ID into ID.
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.AddRole(Title, ParentRoleID, ID, ErrorMessage); });
}

bool TdmMain::AddUser(const QString &Name, const QString &RoleID, QString &ID, QString &ErrorMessage)
{
    // The server call writes the new user's ID into ID, and RoleID is sent as given.
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.AddUser(Name, RoleID, ID, ErrorMessage); });
}

bool TdmMain::DeleteRole(const QString &ID, QString &ErrorMessage)
{
    // The text ID is passed through unchanged, with no GuidText formatting; DeleteUser works the
    // same way.
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.DeleteRole(ID, ErrorMessage); });
}

bool TdmMain::DeleteUser(const QString &ID, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.DeleteUser(ID, ErrorMessage); });
}

} // namespace harkel
