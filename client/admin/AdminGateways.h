/*
 * Declares the narrow interfaces through which the admin pages and dialogs reach the main data
 * module, and the one class that implements them all. Each interface groups the calls of one page
 * or dialog family, so a page holds a pointer to just its own interface. A test can then fake only
 * that interface. TdmMainGateway inherits all four and forwards each call to a data module that is
 * resolved anew on every call. Results come back through reference parameters, and most calls also
 * fill an ErrorMessage out parameter.
 */
#pragma once

// What the tool pages need of the main data module, as small interfaces a
// test can fake. TdmMainGateway answers all of them from a data module.

#include "core/AccessManager.h"
#include "records/DocContent.h"
#include "records/Types.h"

#include <QString>
#include <QStringList>
#include <QUuid>

// A forward declaration is enough here, because OnGetCoding4Rep takes the sender only as a
// pointer.
class QObject;

namespace harkel {

// Only pointers and references to TdmMain appear in this header, so a forward declaration keeps
// the data module's header out of every file that includes this one.
class TdmMain;

// The code partitions and the coding list of a code type (the code manager).
class ICodePartitionGateway {
public:
    // The virtual destructor lets a fake or a TdmMainGateway be destroyed through an interface
    // pointer; the other interfaces below do the same.
    virtual ~ICodePartitionGateway() = default;
    // Fills the title and the partition strings of the code type; the bool reports whether that
    // worked.
    virtual bool GetCodePartitions(qint32 CodeTypeID, QString &CodeTypeTitle, QString &FirstIndexes, QString &Lens,
                                   QString &ErrorMessage) = 0;
    // Returns nothing; its results are CodingList and ErrorMessage.
    virtual void OnGetCoding4Rep(QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage,
                                 bool Authorized, const QString &Mask, const QString &TitleMask,
                                 qint32 RelKeyCodeTypeID, const QString &RelKeyNum, const QString &RelationID,
                                 const QString &OnlyLevels, bool OnlyActive) = 0;
};

// Saving, adding and deleting codes (the code page and the add-code dialog).
class ICodeEditGateway {
public:
    virtual ~ICodeEditGateway() = default;
    // Takes the edited item by const reference and hands the stored form back in NewCodingItem, so
    // the caller keeps both.
    virtual qint32 SetCodingItem(qint32 CodeTypeID, const TCodingItem &CodingItem, TCodingItem &NewCodingItem,
                                 QString &ErrorMessage) = 0;
    // The add-code dialog sends an empty Num in automatic mode. It judges success only by a
    // non-empty result, and it emits the returned code and Version.
    virtual QString AddCodingItem(qint32 CodeTypeID, const QString &Num, const QString &Title, QString &Version,
                                  QString &ErrorMessage, const QString &ParentNum) = 0;
    // The bool reports whether the code was deleted, with the reason in ErrorMessage.
    virtual bool DelCodingItem(qint32 CodeTypeID, const QString &Num, QString &ErrorMessage) = 0;
};

// Relations and code relations (the code relations page).
class IRelationGateway {
public:
    // One of the six row operations: (var ID, var Fields, var Allow, var ErrorMessage, var ErrorCode).
    using TRowOperation = void (IRelationGateway::*)(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage,
                                                     qint32 &ErrorCode);

    virtual ~IRelationGateway() = default;
    // Fills str with the code types and has no error output.
    virtual void GetCodeTypes(QStringList &str) = 0;
    virtual void GetRelations(TStringsArray &Relations, QString &ErrorMessage) = 0;
    virtual void GetCodeRelations(TStringsArray &CodeRelations, QString &ErrorMessage) = 0;
    // All six row operations share one signature, so a TRowOperation can point to any of them and
    // a caller can pick the operation at run time. ID, Fields and Allow are non-const references
    // the call can change.
    virtual void RelationInsert(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage,
                                qint32 &ErrorCode) = 0;
    virtual void RelationUpdate(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage,
                                qint32 &ErrorCode) = 0;
    virtual void RelationDelete(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage,
                                qint32 &ErrorCode) = 0;
    virtual void CodeRelationInsert(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage,
                                    qint32 &ErrorCode) = 0;
    virtual void CodeRelationUpdate(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage,
                                    qint32 &ErrorCode) = 0;
    virtual void CodeRelationDelete(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage,
                                    qint32 &ErrorCode) = 0;
};

// Users, roles, their access levels and passwords (the users and roles page
// and its two dialogs), with the logged-in user's rights.
class IUserGateway {
public:
    virtual ~IUserGateway() = default;
    // The item comes before the action here, the reverse of the action-then-item order of the
    // TAccessLevelPermissions methods.
    virtual TAccessRight GetRight(const QString &ItemName, const QString &ActionName) = 0;
    virtual bool GetRole_UserList(TRole_UserList &Role_UserList, QString &ErrorMessage) = 0;
    virtual bool GetAccessLevelStruct(TAccessLevelElementAry &Actions, TAccessLevelElementAry &Items,
                                      QStringList &ParentList, QStringList &CodeTypeID, QStringList &CodeTypeLen,
                                      QStringList &CodeTypeTitle, QString &ErrorMessage) = 0;
    // IsRole picks whether ID is read as a role or a user.
    virtual bool GetAccessLevelInfo(bool IsRole, const QUuid &ID, QString &Name, QString &Description_FullName,
                                    QString &Version, QString &Parent, bool &Active, TPermissionAry &Permissions,
                                    TAuthorizedCodeAry &AuthorizedCodeAry, QString &ErrorMessage) = 0;
    virtual qint32 SaveAccessLevelInfo(bool IsRole, const QUuid &ID, const QString &Name,
                                       const QString &Description_FullName, const QString &Version,
                                       const QString &Parent, bool Active, const TPermissionAry &Permissions,
                                       const TAuthorizedCodeAry &AuthorizedCodeAry, QString &ErrorMessage) = 0;
    // Takes the role id as a QUuid, while AddRole, DeleteRole and DeleteUser take ids as text.
    virtual bool GetRolePermissions(const QUuid &ID, TPermissionAry &Permissions, QString &ErrorMessage) = 0;
    // Parent and new ids go back and forth as text; the add dialog converts its QUuid with
    // GuidText before calling.
    virtual bool AddRole(const QString &Title, const QString &ParentRoleID, QString &ID, QString &ErrorMessage) = 0;
    virtual bool AddUser(const QString &Name, const QString &RoleID, QString &ID, QString &ErrorMessage) = 0;
    virtual bool DeleteRole(const QString &ID, QString &ErrorMessage) = 0;
    virtual bool DeleteUser(const QString &ID, QString &ErrorMessage) = 0;
    virtual bool SetSelfPassword(const QString &Password, const QString &OldPassword, QString &ErrorMessage) = 0;
    virtual bool SetPassword(const QUuid &ID, const QString &Password, QString &ErrorMessage) = 0;
};

// The gateways answered by a data module: the one given, or else the
// program's dmMain at the time of each call (an error when there is none).
class TdmMainGateway final : public ICodePartitionGateway,
                             public ICodeEditGateway,
                             public IRelationGateway,
                             public IUserGateway {
public:
    // A null Dm, the default, makes the gateway follow the global dmMain on each call.
    explicit TdmMainGateway(TdmMain *Dm = nullptr) : FDm(Dm) {}

    // Each override forwards to the TdmMain method of the same name, except GetRight, which asks
    // the module's access manager.
    bool GetCodePartitions(qint32 CodeTypeID, QString &CodeTypeTitle, QString &FirstIndexes, QString &Lens,
                           QString &ErrorMessage) override;
    void OnGetCoding4Rep(QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage,
                         bool Authorized, const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID,
                         const QString &RelKeyNum, const QString &RelationID, const QString &OnlyLevels,
                         bool OnlyActive) override;

    qint32 SetCodingItem(qint32 CodeTypeID, const TCodingItem &CodingItem, TCodingItem &NewCodingItem,
                         QString &ErrorMessage) override;
    QString AddCodingItem(qint32 CodeTypeID, const QString &Num, const QString &Title, QString &Version,
                          QString &ErrorMessage, const QString &ParentNum) override;
    bool DelCodingItem(qint32 CodeTypeID, const QString &Num, QString &ErrorMessage) override;

    void GetCodeTypes(QStringList &str) override;
    void GetRelations(TStringsArray &Relations, QString &ErrorMessage) override;
    void GetCodeRelations(TStringsArray &CodeRelations, QString &ErrorMessage) override;
    void RelationInsert(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode) override;
    void RelationUpdate(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode) override;
    void RelationDelete(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode) override;
    void CodeRelationInsert(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage,
                            qint32 &ErrorCode) override;
    void CodeRelationUpdate(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage,
                            qint32 &ErrorCode) override;
    void CodeRelationDelete(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage,
                            qint32 &ErrorCode) override;

    TAccessRight GetRight(const QString &ItemName, const QString &ActionName) override;
    bool GetRole_UserList(TRole_UserList &Role_UserList, QString &ErrorMessage) override;
    bool GetAccessLevelStruct(TAccessLevelElementAry &Actions, TAccessLevelElementAry &Items, QStringList &ParentList,
                              QStringList &CodeTypeID, QStringList &CodeTypeLen, QStringList &CodeTypeTitle,
                              QString &ErrorMessage) override;
    bool GetAccessLevelInfo(bool IsRole, const QUuid &ID, QString &Name, QString &Description_FullName,
                            QString &Version, QString &Parent, bool &Active, TPermissionAry &Permissions,
                            TAuthorizedCodeAry &AuthorizedCodeAry, QString &ErrorMessage) override;
    qint32 SaveAccessLevelInfo(bool IsRole, const QUuid &ID, const QString &Name, const QString &Description_FullName,
                               const QString &Version, const QString &Parent, bool Active,
                               const TPermissionAry &Permissions, const TAuthorizedCodeAry &AuthorizedCodeAry,
                               QString &ErrorMessage) override;
    bool GetRolePermissions(const QUuid &ID, TPermissionAry &Permissions, QString &ErrorMessage) override;
    bool AddRole(const QString &Title, const QString &ParentRoleID, QString &ID, QString &ErrorMessage) override;
    bool AddUser(const QString &Name, const QString &RoleID, QString &ID, QString &ErrorMessage) override;
    bool DeleteRole(const QString &ID, QString &ErrorMessage) override;
    bool DeleteUser(const QString &ID, QString &ErrorMessage) override;
    bool SetSelfPassword(const QString &Password, const QString &OldPassword, QString &ErrorMessage) override;
    bool SetPassword(const QUuid &ID, const QString &Password, QString &ErrorMessage) override;

private:
    // Resolves the module through GatewayDataModule and throws when there is none.
    TdmMain &Dm() const;

    // Not owned: the implicit destructor does not delete it, so a given module must outlive the
    // gateway.
    TdmMain *FDm;
};

// The gateways over the program's dmMain, for pages made without their own.
TdmMainGateway &ProgramGateway();

// The data module a gateway answers from: the one given, or else the
// program's dmMain at the time of the call. Throws harkel::Error when there
// is none.
TdmMain &GatewayDataModule(TdmMain *Given);

} // namespace harkel
