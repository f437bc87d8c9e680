/*
 * Implements TdmMainGateway by passing each call, with its arguments and results unchanged, to a
 * TdmMain. The data module is looked up again on every call through GatewayDataModule. That lookup
 * takes the module given to the constructor, or else the global dmMain as it is at that moment, so
 * a gateway made before dmMain exists works once it is set. ProgramGateway supplies one shared
 * gateway with no module of its own, the fallback of the dialogs that get no gateway. With neither
 * a given module nor dmMain, every call throws harkel::Error before any work is done.
 */
#include "admin/AdminGateways.h"

#include "core/dmMain.h"
#include "variant/Error.h"

namespace harkel {

TdmMain &GatewayDataModule(TdmMain *Given)
{
    // A given module always wins over the global, which lets a caller point a gateway at a module
    // other than dmMain.
    if (Given)
        return *Given;
    // The error carries dmMainText::NoConnection, and no reference is returned in this case.
    if (!dmMain)
        throw Error(dmMainText::NoConnection);
    return *dmMain;
}

TdmMain &TdmMainGateway::Dm() const
{
    // Resolved on each call rather than once, because dmMain may be created or replaced after the
    // gateway.
    return GatewayDataModule(FDm);
}

bool TdmMainGateway::GetCodePartitions(qint32 CodeTypeID, QString &CodeTypeTitle, QString &FirstIndexes, QString &Lens,
                                       QString &ErrorMessage)
{
    // The data module fills the out parameters; the gateway adds no checks or defaults of its own.
    return Dm().GetCodePartitions(CodeTypeID, CodeTypeTitle, FirstIndexes, Lens, ErrorMessage);
}

void TdmMainGateway::OnGetCoding4Rep(QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage,
                                     bool Authorized, const QString &Mask, const QString &TitleMask,
                                     qint32 RelKeyCodeTypeID, const QString &RelKeyNum, const QString &RelationID,
                                     const QString &OnlyLevels, bool OnlyActive)
{
    Dm().OnGetCoding4Rep(Sender, CodeTypeID, CodingList, ErrorMessage, Authorized, Mask, TitleMask, RelKeyCodeTypeID,
                         RelKeyNum, RelationID, OnlyLevels, OnlyActive);
}

qint32 TdmMainGateway::SetCodingItem(qint32 CodeTypeID, const TCodingItem &CodingItem, TCodingItem &NewCodingItem,
                                     QString &ErrorMessage)
{
    return Dm().SetCodingItem(CodeTypeID, CodingItem, NewCodingItem, ErrorMessage);
}

QString TdmMainGateway::AddCodingItem(qint32 CodeTypeID, const QString &Num, const QString &Title, QString &Version,
                                      QString &ErrorMessage, const QString &ParentNum)
{
    return Dm().AddCodingItem(CodeTypeID, Num, Title, Version, ErrorMessage, ParentNum);
}

bool TdmMainGateway::DelCodingItem(qint32 CodeTypeID, const QString &Num, QString &ErrorMessage)
{
    return Dm().DelCodingItem(CodeTypeID, Num, ErrorMessage);
}

void TdmMainGateway::GetCodeTypes(QStringList &str)
{
    Dm().GetCodeTypes(str);
}

void TdmMainGateway::GetRelations(TStringsArray &Relations, QString &ErrorMessage)
{
    Dm().GetRelations(Relations, ErrorMessage);
}

void TdmMainGateway::GetCodeRelations(TStringsArray &CodeRelations, QString &ErrorMessage)
{
    Dm().GetCodeRelations(CodeRelations, ErrorMessage);
}

// The six row operations pass straight through.
#define HARKEL_ROW_OPERATION(NAME)                                                                                     \
    void TdmMainGateway::NAME(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode)     \
    {                                                                                                                  \
        Dm().NAME(ID, Fields, Allow, ErrorMessage, ErrorCode);                                                         \
    }
// Each use expands to a full method definition with the shared five-parameter signature. A new row
// operation therefore needs that same parameter list in the interface and in TdmMain. The macro is
// undefined right after the six uses, so no later code sees it.
HARKEL_ROW_OPERATION(RelationInsert)
HARKEL_ROW_OPERATION(RelationUpdate)
HARKEL_ROW_OPERATION(RelationDelete)
HARKEL_ROW_OPERATION(CodeRelationInsert)
HARKEL_ROW_OPERATION(CodeRelationUpdate)
HARKEL_ROW_OPERATION(CodeRelationDelete)
#undef HARKEL_ROW_OPERATION

TAccessRight TdmMainGateway::GetRight(const QString &ItemName, const QString &ActionName)
{
    // Rights are asked of the data module's access manager, not of the module itself.
    return Dm().AccessManager().GetRight(ItemName, ActionName);
}

bool TdmMainGateway::GetRole_UserList(TRole_UserList &Role_UserList, QString &ErrorMessage)
{
    return Dm().GetRole_UserList(Role_UserList, ErrorMessage);
}

bool TdmMainGateway::GetAccessLevelStruct(TAccessLevelElementAry &Actions, TAccessLevelElementAry &Items,
                                          QStringList &ParentList, QStringList &CodeTypeID, QStringList &CodeTypeLen,
                                          QStringList &CodeTypeTitle, QString &ErrorMessage)
{
    return Dm().GetAccessLevelStruct(Actions, Items, ParentList, CodeTypeID, CodeTypeLen, CodeTypeTitle, ErrorMessage);
}

bool TdmMainGateway::GetAccessLevelInfo(bool IsRole, const QUuid &ID, QString &Name, QString &Description_FullName,
                                        QString &Version, QString &Parent, bool &Active, TPermissionAry &Permissions,
                                        TAuthorizedCodeAry &AuthorizedCodeAry, QString &ErrorMessage)
{
    // Permissions and AuthorizedCodeAry are passed by reference, so the data module fills the
    // caller's arrays directly.
    return Dm().GetAccessLevelInfo(IsRole, ID, Name, Description_FullName, Version, Parent, Active, Permissions,
                                   AuthorizedCodeAry, ErrorMessage);
}

qint32 TdmMainGateway::SaveAccessLevelInfo(bool IsRole, const QUuid &ID, const QString &Name,
                                           const QString &Description_FullName, const QString &Version,
                                           const QString &Parent, bool Active, const TPermissionAry &Permissions,
                                           const TAuthorizedCodeAry &AuthorizedCodeAry, QString &ErrorMessage)
{
    // Returns the data module's qint32 result unchanged; its meaning is decided there.
    return Dm().SaveAccessLevelInfo(IsRole, ID, Name, Description_FullName, Version, Parent, Active, Permissions,
                                    AuthorizedCodeAry, ErrorMessage);
}

bool TdmMainGateway::GetRolePermissions(const QUuid &ID, TPermissionAry &Permissions, QString &ErrorMessage)
{
    return Dm().GetRolePermissions(ID, Permissions, ErrorMessage);
}

bool TdmMainGateway::AddRole(const QString &Title, const QString &ParentRoleID, QString &ID, QString &ErrorMessage)
{
    // ParentRoleID is an id in text form, as the add dialog passes it after GuidText.
    return Dm().AddRole(Title, ParentRoleID, ID, ErrorMessage);
}

bool TdmMainGateway::AddUser(const QString &Name, const QString &RoleID, QString &ID, QString &ErrorMessage)
{
    return Dm().AddUser(Name, RoleID, ID, ErrorMessage);
}

bool TdmMainGateway::DeleteRole(const QString &ID, QString &ErrorMessage)
{
    return Dm().DeleteRole(ID, ErrorMessage);
}

bool TdmMainGateway::DeleteUser(const QString &ID, QString &ErrorMessage)
{
    return Dm().DeleteUser(ID, ErrorMessage);
}

bool TdmMainGateway::SetSelfPassword(const QString &Password, const QString &OldPassword, QString &ErrorMessage)
{
    // Unlike SetPassword, this takes no id and passes the old password along.
    return Dm().SetSelfPassword(Password, OldPassword, ErrorMessage);
}

bool TdmMainGateway::SetPassword(const QUuid &ID, const QString &Password, QString &ErrorMessage)
{
    return Dm().SetPassword(ID, Password, ErrorMessage);
}

TdmMainGateway &ProgramGateway()
{
    // A function-local static is built on the first call, with initialisation that C++ makes
    // thread-safe, and is shared by every caller for the rest of the run. It holds no module, so
    // it always follows dmMain.
    static TdmMainGateway gateway;
    return gateway;
}

} // namespace harkel
