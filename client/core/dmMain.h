#pragma once

// The server profiles of the settings file, where that file lives, and the
// main data module TdmMain: the one gateway between the client and the
// application server.

#include "core/AccessManager.h"
#include "core/EncDec.h"
#include "core/ZTServerMethodsClient.h"
#include "dataset/ClientDataSet.h"
#include "records/ClientSettings.h"
#include "records/DocContent.h"
#include "records/Serialize.h"
#include "rpc/TcpRpcChannel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <initializer_list>
#include <memory>

namespace harkel {

// The fixed password of the settings file.
QString GetSettingsKey();

// The settings file "fenwa.dat": in the program's folder when that folder is
// writable, otherwise in the user's configuration folder.
QString GetSettingsFileName();

namespace detail {
// The rule of GetSettingsFileName with the two folders given.
QString ChooseSettingsFileName(const QString &programDir, const QString &userConfigDir);
} // namespace detail

// One server profile of the settings file (a section of its key-value text)
// and the list of profile names. Every operation reads the file anew.
//
// A settings file that cannot be read or decrypted gives no profiles and the
// defaults; ErrorMessage() then holds the Persian text to show. Such a file
// is left alone until a profile is saved: a corrupt file is then copied to
// "<name>.corrupt-<time>" and replaced by one holding the saved profile; a
// file that cannot be opened is never replaced.
class TSysInfo {
public:
    TSysInfo();
    explicit TSysInfo(const QString &FileName);

    // The profile names read at creation, each followed by CR LF.
    void GetSections(QString &Sections) const;
    const QStringList &SectionList() const { return FSections; }

    const QString &SysName() const { return FSysName; }
    void SetSysName(const QString &Value) { FSysName = Value; }
    qint32 HostPort() const { return FHostPort; }
    void SetHostPort(qint32 Value) { FHostPort = Value; }
    const QString &HostName() const { return FHostName; }
    void SetHostName(const QString &Value) { FHostName = Value; }
    const QString &HostUserName() const { return FHostUserName; }
    void SetHostUserName(const QString &Value) { FHostUserName = Value; }

    // The current profile's name. Setting it loads the profile's values, or
    // the defaults (empty, "localhost", 501, empty) for a missing profile.
    const QString &Section() const { return FSection; }
    void SetSection(const QString &Value);

    // Writes SysName, HostName, HostPort, HostUserName and HostPass under the
    // current section, keeping the other sections and keys. False on failure,
    // with ErrorMessage() set. The name list is not updated.
    bool Save(const QString &HostPass);

    // Copies SysName, HostPort, HostName and HostUserName.
    void Assign(const TSysInfo &ASysInfo);

    const QString &FileName() const { return FFileName; }
    // The Persian text of the last failure to read or write the file; empty
    // when the last operation succeeded.
    const QString &ErrorMessage() const { return FErrorMessage; }

private:
    // Reads the file into Store; false (with ErrorMessage set) on failure.
    bool Read(KeyValueStore &Store, bool &Corrupt);

    QString FSysName;
    qint32 FHostPort = 501;
    QString FHostName = QStringLiteral("localhost");
    QString FHostUserName;
    QString FSection;
    QStringList FSections;
    TdmEncDec dmEncDec;
    QString FFileName;
    QString FErrorMessage;
};

// The connection parameters: an ordered list of Name=Value entries.
class TConnectionParams {
public:
    // The value of an entry; empty when it is absent.
    QString Value(const QString &Name) const;
    bool Contains(const QString &Name) const;
    // Replaces the value of an entry, or appends the entry when absent.
    void SetValue(const QString &Name, const QString &Value);
    void Remove(const QString &Name);
    QStringList Names() const;
    // One "Name=Value" line per entry, in order.
    QStringList Lines() const;

private:
    QList<QPair<QString, QString>> FEntries;
};

// The connection to the server that TdmMain opens and closes. Open reads
// "HostName", "Port", "DSAuthenticationUser", "DSAuthenticationPassword",
// "DatasnapContext" and "AppName" from the parameters and throws a
// harkel::Error (rpc::RpcConnectionError and kin) when it cannot connect.
// Opening an open connection does nothing.
class IServerConnection {
public:
    virtual ~IServerConnection() = default;
    // ReValidating: the first request on the connection is the cycle's
    // re-validation, which may be sent twice; a kept connection then starts
    // its fresh session with that request instead of a round trip of its own.
    virtual void Open(const TConnectionParams &Params, bool ReValidating) = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;
    // The channel of the open connection.
    virtual rpc::IRpcChannel &Channel() = 0;
};

// The connection over TCP and TLS, with the protocol's handshake. Close hands
// the connection to the calling thread's pool and Open takes it back from
// there when it is still alive (rpc::ChannelPool): each Open starts a fresh
// session on the server all the same.
class TTcpServerConnection : public IServerConnection {
public:
    TTcpServerConnection();
    explicit TTcpServerConnection(rpc::TcpRpcChannelOptions Options);
    ~TTcpServerConnection() override;
    TTcpServerConnection(const TTcpServerConnection &) = delete;
    TTcpServerConnection &operator=(const TTcpServerConnection &) = delete;
    void Open(const TConnectionParams &Params, bool ReValidating) override;
    void Close() override;
    bool Connected() const override;
    rpc::IRpcChannel &Channel() override { return *FChannel; }

private:
    rpc::TcpRpcChannelOptions FOptions;
    std::unique_ptr<rpc::TcpRpcChannel> FChannel;
};

// Carries a flag by reference through a handler.
class TBoolean {
public:
    bool value = false;
};

using TOnConfirmEvent = std::function<void(QObject *Sender, TErrorLevel Kind, const QString &Mess, bool &Allow)>;
using TOnGetHostPassEvent = std::function<void(QObject *Sender, QString &Password)>;
using TOnBatchJournalSaveProgress = std::function<void(qint32 MaxNo, const QString &SerialID, bool SaveResult,
                                                       const QString &ErrorMessage, TBoolean &Stop)>;

using TOnGetCodingEvent = std::function<void(
    QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage, bool Authorized,
    const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID, const QString &RelKeyNum,
    const QString &RelationID, const QString &OnlyLevels, bool OnlyActive)>;
using TOnGetListsDefEvent =
    std::function<void(QObject *Sender, const QString &DocCode, TCodeFieldsDefAry &CodeFieldsDefAry)>;

class TdmMain;

// The progress callback of one BatchSaveJournal call: each progress record
// of the server goes to the data module's handler; the answer is true to go
// on, false when the handler set Stop.
class TBatchJournalSaveCallback {
public:
    explicit TBatchJournalSaveCallback(TdmMain &dm) : FDm(dm) {}
    rpc::RpcJson Execute(const rpc::RpcJson &Arg);

private:
    TdmMain &FDm;
};

// A GUID as it goes to the server: braced, upper-case hexadecimal digits
// ("{8-4-4-4-12}", 38 characters).
QString GuidText(const QUuid &ID);

// The lines of a text, as the server sends lists: split at CR LF, LF or CR;
// empty lines stay, a final line break ends the last line.
QStringList TextLines(const QString &Text);

// Texts of the data module.
namespace dmMainText {
// Put between the parts of a joined message: a line feed, then a carriage return.
inline const QString Sep = QStringLiteral("\n\r");
inline const QString NoConnection = QStringLiteral("ارتباط با سرور برقرار نشد!");
inline const QString ReLoginFailed = QStringLiteral("خطا در کسب مجوز دسترسی کاربر به سرور!");
inline const QString BadReply = QStringLiteral("خطا در اطلاعات بازگشتی از سرور");
inline const QString InitSettingsFailed = QStringLiteral("خطا در بار گذاری تنظیمات اولیه");
inline const QString AskContinueSave = QStringLiteral("آیا عملیات ذخیره سازی را ادامه میدهید؟");
inline const QString CancelledByUser = QStringLiteral("عملیات به درخواست کاربر لغو شد.");
// Shown when the consistency check fails without a text of its own.
inline const QString CheckFailedNoText =
    QStringLiteral("کنترل سازگاری سند با خطا پایان یافت و سرور شرحی برای آن نفرستاد.");
// Shown (with the name) when the consistency check answers a level this
// program does not know.
inline const QString UnknownErrorLevel = QStringLiteral("سطح کنترل سازگاری دریافت شده از سرور نامعتبر است: «%1»");
// Shown when a store call answers "not saved" (0 or -1) without a text of its own.
inline const QString NotSaved = QStringLiteral("سند در سرور ذخیره نشد.");
// Shown (with the connection's own text) when a store call's reply was lost.
inline const QString SaveOutcomeUnknown = QStringLiteral(
    "پاسخ سرور به ذخیره سند نرسید و معلوم نیست سند ذخیره شده است یا نه. ذخیره دوباره همین سند "
    "بی‌خطر است: سندی که ذخیره شده باشد دوباره ذخیره نمی‌شود.");
// The base-table row operations' text when a record cannot be written.
inline const QString JsonConversionFailed = QStringLiteral("خطای تبدیل به Json.");

// The parts joined by Sep; empty parts are left out, so no line is empty.
QString Join(std::initializer_list<QString> Parts);
// A reply that does not read: BadReply, Sep and the serializer's text.
QString BadReplyText(const QString &SerializerText);
} // namespace dmMainText

// Result codes of CanUseZTServer and Login.
namespace ConnectionCode {
constexpr qint32 Success = 0;
constexpr qint32 SystemNotConfigured = 11;
constexpr qint32 DatabaseUnusable = 12;
constexpr qint32 BadUserOrPassword = 13;
constexpr qint32 BadPermissions = 14;
constexpr qint32 NoServer = 100;
} // namespace ConnectionCode

// The tokens of the saves whose reply was lost, by what each sent. A save
// that sends the same again carries the lost one's token; the server keeps
// the token with the document it stored and answers that document instead of
// storing it twice. A save the server answered needs no token any more.
class TSaveTokens {
public:
    // What a store call sends, as the key of its token.
    static QByteArray Key(bool TempSave, qint64 SerialID, const QString &FormType, const QString &Json);
    // The lost save's token when one sent the same, else a new one.
    QString TokenFor(const QByteArray &Key) const;
    void Lost(const QByteArray &Key, const QString &Token) { FTokens.insert(Key, Token); }
    void Answered(const QByteArray &Key) { FTokens.remove(Key); }

private:
    QHash<QByteArray, QString> FTokens;
};

// The main data module. One instance (dmMain) lives for the whole run and is
// used on the main thread only. Every server operation follows one cycle:
// connect with the profile's parameters, make a fresh proxy, re-validate the
// passport, call, then drop the proxy and disconnect (unless the operation
// leaves the connection open). Connection and re-validation failures never
// raise: they come back as the failure result with a Persian text.
class TdmMain : public QObject {
    Q_OBJECT
public:
    // Without a connection, one over TCP is made; without a file name the
    // settings file of GetSettingsFileName is read.
    explicit TdmMain(std::unique_ptr<IServerConnection> Connection = {}, const QString &SettingsFileName = {},
                     QObject *parent = nullptr);
    ~TdmMain() override;

    // Connects and re-validates the passport. The connection stays open
    // whenever the connect succeeds. ErrorMessage is not cleared first.
    bool Connect(QString &ErrorMessage);
    // Closes the connection and clears host, user and password from the
    // parameters; "Port" becomes "0". Safe on a closed connection.
    void Disconnect();

    // The admission check: a new passport, the system category and the update
    // settings. 0, 11, 12 or 100; the connection stays open on 0 or when the
    // call raised (12), and is closed on any other code. A connection that
    // fails during the call is code 12 with its own text in ErrorMessage.
    qint32 CanUseZTServer(QString &ErrorMessage);
    // The login: 0, 13, 12, 14 or 100. Open on 0, 14 and 12 from an
    // exception; a connection that fails during the call is code 12 with its
    // own text in ErrorMessage.
    qint32 Login(const QString &ZTUserName, const QString &ZTPassword, QString &ErrorMessage);
    // Re-validates the login and leaves the connection open when it holds.
    bool Login();
    // Loads the client settings and the organisation logo; closes the
    // connection afterwards.
    bool InitClientSettings(QString &ErrorMessage);

    static QString GetConnectionError(qint32 ErrorCode);
    // The host password of the current profile, read anew from the settings
    // file and passed through OnGetHostPassEvent. A settings file that cannot
    // be decrypted raises SettingsFileError, unless OnGetHostPassEvent is set
    // (it then gets the empty text).
    QString GetHostPass();

    // Document operations. Each clears ErrorMessage, runs one connection
    // cycle and closes the connection afterwards (GetCodingList and
    // OnGetCoding4Doc leave it open). A server call that raises reaches the
    // caller after the connection is closed. Replies that do not fit their
    // schema give the failure value with the reply text first in ErrorMessage
    // and leave the caller's object untouched.

    // The document NavAction selects relative to SerialID: its id, or -1.
    // With LockDoc the server locks it and answers the lock's id in ZTDocID.
    qint64 GetDoc(qint64 SerialID, const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                  TDocData &DocData, qint64 &ZTDocID, QString &ErrorMessage, bool LockDoc);
    // Judged by ErrorMessage; DocList is replaced only on success.
    void GetDocList(const QString &FormType, TDocCategory DocCategory, const TDocFields &Filter, TDocList &DocList,
                    QString &ErrorMessage);
    qint64 GetEdgyDocID(const QString &FormType, TDocCategory DocCategory, TNavAction NavAction, QString &ErrorMessage);
    // The consistency check, ConfirmErrorLevel, then the store. The stored
    // id, or -1 with ErrorMessage set; a store answer of 0 counts as -1.
    qint64 SaveDoc(qint64 SerialID, const QString &FormType, const TDocFields &DocFields, QString &ErrorMessage);
    qint64 TempSaveDoc(qint64 SerialID, const QString &FormType, const TDocFields &DocFields, QString &ErrorMessage);
    // Stores without the check: dcTemp as a temporary document, any other
    // category as an archive document.
    qint64 ImportDoc(qint64 SerialID, const QString &FormType, TDocCategory DocCategory, const TDocFields &DocFields,
                     QString &ErrorMessage);
    bool DeleteDoc(qint64 SerialID, const QString &FormType, QString &ErrorMessage);
    bool RevokeDoc(qint64 SerialID, const QString &FormType, QString &ErrorMessage);
    // The lock operations drop the connection's text: failure is false.
    bool LockDoc(const QString &DocType, qint64 SerialID);
    bool IsDocLock(const QString &DocType, qint64 SerialID);
    // Releases every lock of this login but ExceptZTDocID (-1: all).
    bool UnLockDocAll(qint64 ExceptZTDocID);
    // True only when the server answered without an error text; DocAttach
    // and Extension are replaced only then. Empty bytes: no attachment.
    bool GetDocAttach(qint64 SerialID, const QString &FormType, QByteArray &DocAttach, QString &Extension,
                      QString &ErrorMessage);
    bool SetDocAttach(qint64 SerialID, const QString &FormType, const QByteArray &DocAttach, const QString &Extension,
                      QString &ErrorMessage);
    bool DeleteDocAttach(qint64 SerialID, const QString &FormType, QString &ErrorMessage);
    // The server's batch journal save; progress goes to OnBatchJournalSaveProgress.
    bool BatchSaveJournal(const QString &FormType, const TDocFields &DocFieldsSample, QString &ErrorMessage);
    // Hands one progress record to OnBatchJournalSaveProgress on the main
    // thread and waits for it; Stop carries the handler's answer.
    void QueueBatchJournalSaveProgress(qint32 MaxNo, const QString &SerialID, bool SaveResult,
                                       const QString &ErrorMessage, TBoolean &Stop);

    // The coding-list provider of document plug-ins. Judged by ErrorMessage;
    // the items of CodingList are replaced only on success, and its ordering
    // (OrderBy and DESC) is kept.
    void OnGetCoding4Doc(QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage,
                         bool Authorized, const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID,
                         const QString &RelKeyNum, const QString &RelationID, const QString &OnlyLevels,
                         bool OnlyActive);
    // The code-field definitions provider: empty on any failure.
    void OnGetListsDef4Doc(QObject *Sender, const QString &DocCode, TCodeFieldsDefAry &CodeFieldsDefAry);
    bool GetCodeFieldsDef(const QString &DocCode, TCodeFieldsDefAry &CodeFieldsDefAry, QString &ErrorMessage);

    // Code, user, access and other operations. Each runs one connection
    // cycle with ErrorMessage cleared first and closes the connection
    // afterwards, except those marked "leaves the connection open". A failed
    // connect or re-validation gives the failure value named with each; a
    // server call that raises reaches the caller. A record read from a reply
    // replaces the caller's only when the reply reads; otherwise the caller's
    // is kept and ErrorMessage holds BadReplyText.

    // Codes (dmMainCodes.cpp).

    // Stores a changed code: 0 saved, 1 not saved (a newer version is in
    // NewCodingItem), 2 deleted by another user, 3 not saved, -1 error
    // (ErrorMessage). On 0 and 1 a returned item that does not read gives -1.
    // Leaves the connection open.
    qint32 SetCodingItem(qint32 CodeTypeID, const TCodingItem &CodingItem, TCodingItem &NewCodingItem,
                         QString &ErrorMessage);
    // The new code's number, empty on failure; Version receives its version.
    // Leaves the connection open.
    QString AddCodingItem(qint32 CodeTypeID, const QString &Num, const QString &Title, QString &Version,
                          QString &ErrorMessage, const QString &ParentNum);
    bool DelCodingItem(qint32 CodeTypeID, const QString &Num, QString &ErrorMessage);
    // One code type per line; str is kept on any failure, which is not reported.
    void GetCodeTypes(QStringList &str);
    // Leaves the connection open.
    bool GetCodePartitions(qint32 CodeTypeID, QString &CodeTypeTitle, QString &FirstIndexes, QString &Lens,
                           QString &ErrorMessage);
    // The coding-list provider of report plug-ins: as OnGetCoding4Doc, and
    // like it leaves the connection open.
    void OnGetCoding4Rep(QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage,
                         bool Authorized, const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID,
                         const QString &RelKeyNum, const QString &RelationID, const QString &OnlyLevels,
                         bool OnlyActive);
    // Judged by ErrorMessage: the server's text, or the reply's when it does
    // not read. Relations are replaced only when ErrorMessage stays empty.
    void GetRelations(TStringsArray &Relations, QString &ErrorMessage);
    void GetCodeRelations(TStringsArray &CodeRelations, QString &ErrorMessage);
    // The six row edits of relations and code relations: the server's answer
    // in all five values; a failed connect or re-validation sets Allow false.
    void RelationInsert(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode);
    void RelationUpdate(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode);
    void RelationDelete(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode);
    void CodeRelationInsert(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode);
    void CodeRelationUpdate(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode);
    void CodeRelationDelete(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode);

    // Users, roles and access levels (dmMainAccess.cpp). Ids of users and
    // roles go out as GuidText.

    // Both lists are set from the server's texts whatever it answers.
    bool GetUserList(QStringList &UserIDList, QStringList &UserNameList, QString &ErrorMessage);
    bool GetRole_UserList(TRole_UserList &Role_UserList, QString &ErrorMessage);
    // All six values are replaced together, and only when all of them read.
    bool GetAccessLevelStruct(TAccessLevelElementAry &Actions, TAccessLevelElementAry &Items, QStringList &ParentList,
                              QStringList &CodeTypeID, QStringList &CodeTypeLen, QStringList &CodeTypeTitle,
                              QString &ErrorMessage);
    // Name to Active go out with their current contents and come back from
    // the server; the two arrays are replaced only when both read.
    bool GetAccessLevelInfo(bool IsRole, const QUuid &ID, QString &Name, QString &Description_FullName,
                            QString &Version, QString &Parent, bool &Active, TPermissionAry &Permissions,
                            TAuthorizedCodeAry &AuthorizedCodeAry, QString &ErrorMessage);
    // 0 saved; above 9 an error (13 and 14: the permissions or the rules
    // could not be written, nothing sent); 1 to 9 or -1 not saved.
    qint32 SaveAccessLevelInfo(bool IsRole, const QUuid &ID, const QString &Name, const QString &Description_FullName,
                               const QString &Version, const QString &Parent, bool Active,
                               const TPermissionAry &Permissions, const TAuthorizedCodeAry &AuthorizedCodeAry,
                               QString &ErrorMessage);
    bool GetRolePermissions(const QUuid &ID, TPermissionAry &Permissions, QString &ErrorMessage);
    bool SetPassword(const QUuid &ID, const QString &Password, QString &ErrorMessage);
    bool SetSelfPassword(const QString &Password, const QString &OldPassword, QString &ErrorMessage);
    bool AddRole(const QString &Title, const QString &ParentRoleID, QString &ID, QString &ErrorMessage);
    bool AddUser(const QString &Name, const QString &RoleID, QString &ID, QString &ErrorMessage);
    bool DeleteRole(const QString &ID, QString &ErrorMessage);
    bool DeleteUser(const QString &ID, QString &ErrorMessage);

    // Dashboard, export tables, base tables, reports, registered items and
    // versions (dmMainRegistry.cpp).

    // The dashboard values of the main window's pane.
    bool GetDashboard(TDashboardParams &Dashboard, QString &ErrorMessage);
    bool UpdateDashboard(QString &ErrorMessage);
    // Does nothing: no connection, no call, ErrorMessage kept; answers false
    // (no dashboard value was updated).
    bool UpdateDashboard4ARep(const QString &RepCode, QString &ErrorMessage);
    // TablesName is set from the server's text whatever it answers.
    bool GetTablesName4Export(QStringList &TablesName, QString &ErrorMessage);
    // Leaves the connection open for cdsTable4Export.
    bool SetTable4Export(const QString &TableName, QString &ErrorMessage);
    // Leaves the connection open.
    void GetReportSQL(const QString &RepCode, const QString &FilterParameters, QString &SQL, QString &ErrorMessage);
    // Leaves the connection open.
    bool GetZTDocsFieldsName(QString &ZTDocsFieldsName, QString &ErrorMessage);
    bool SetCodeFieldsDef(const QString &DocCode, const QString &jsonCodeFieldsDef, QString &ErrorMessage);
    bool GetScripts(const QString &FormType, QString &FormTitle, QString &jsonConsistency, QString &jsonJournal,
                    QString &ErrorMessage);
    bool SetConsistencyScript(const QString &FormType, const QString &jsonConsistency, QString &ErrorMessage);
    bool SetJournalScript(const QString &FormType, const QString &jsonJournal, QString &ErrorMessage);
    void LoadReport(const QString &RepCode, QString &strJSON, QString &ErrorMessage);
    void SaveReport(const QString &RepCode, const QString &strJSON, QString &ErrorMessage);
    void LoadBaseTable(qint32 GroupCode, qint32 TableCode, QString &strJSON, QString &ErrorMessage);
    void SaveBaseTable(qint32 GroupCode, qint32 TableCode, const QString &strJSON, QString &ErrorMessage);
    bool RegBaseTable(qint32 GroupCode, qint32 TableCode, QString &ErrorMessage);
    bool DelBaseTable(qint32 GroupCode, qint32 TableCode, QString &ErrorMessage);
    // The lists are set only when the server answers true.
    bool GetRegBaseTables(QStringList &BTList, QString &ErrorMessage);
    bool GetRegDocs(QStringList &Captions, QStringList &JVer, QStringList &CVer, QString &ErrorMessage);
    bool GetRegReps(QStringList &Captions, QStringList &BTVer, QStringList &SVer, QString &ErrorMessage);
    // 0 on failure.
    qint32 CheckDocRepReg(const QString &ItemName, QString &ItemCaption, QString &ErrorMessage);
    bool RegDocRep(const QString &ItemName, const QString &ItemCaption, QString &ErrorMessage);
    bool DelDocRep(const QString &ItemName, QString &ErrorMessage);
    // ErrorMessage reports only a failed connect or re-validation.
    void GetDocRepList(QString &DocList, QString &RepList, QString &ErrorMessage);
    bool PackDoc(const QString &ItemName, QString &Pack, QString &ErrorMessage, const QString &ItemCaption,
                 qint32 ViewOrder, const QString &jsonConsistency, const QString &jsonJournal);
    bool PackRep(const QString &ItemName, QString &Pack, QString &ErrorMessage, const QString &ItemCaption,
                 qint32 ViewOrder, const QString &jsonReport);
    bool MountDocRepPack(const QString &Pack, QString &ErrorMessage);
    bool GetPackVersion(const QString &ItemName, QString &Version, QString &ErrorMessage);
    bool GetDbVer(QString &DBVer, QString &ErrorMessage);
    bool GetAppServerVersion(QString &Version, QString &ErrorMessage);
    // One base-table row, with Report in place of ErrorMessage: the server's
    // code, -1 on a failed cycle or a returned row that does not read, 4 when
    // Fields or NTTRow cannot be written. NTTRow takes the returned row on 0.
    qint32 NTTInsert(const QString &Script, const TNTTParams &Fields, TNTTRow &NTTRow, QString &Report);
    qint32 NTTUpdate(const TNTTParams &Fields, TNTTRow &NTTRow, QString &Report);
    qint32 NTTDelete(qint64 NTTID, QString &Report);

    void cdsDocBeforeOpen(dataset::ClientDataSet &DataSet);
    void cdsDocAfterClose(dataset::ClientDataSet &DataSet);

    // Whether a document save goes on after the server's consistency check
    // answered LevelName. Used by the document operations.
    bool ConfirmErrorLevel(const QString &LevelName, QString &ErrorMessage, QString WarningMessage,
                           const QString &InfoMessage);

    // The one server-operation cycle. Clears ErrorMessage, connects,
    // re-validates and runs Body on a fresh proxy. False (Body not run) when
    // the connect or the re-validation fails, with ErrorMessage set. The
    // connection is closed afterwards unless LeaveOpen; an exception from the
    // call reaches the caller after that.
    bool ServerOperation(QString &ErrorMessage, bool LeaveOpen,
                         const std::function<void(TZTServerMethodsClient &Proxy)> &Body);

    const TOnConfirmEvent &OnConfirm() const { return FOnConfirm; }
    void SetOnConfirm(TOnConfirmEvent Value) { FOnConfirm = std::move(Value); }
    const TOnGetHostPassEvent &OnGetHostPassEvent() const { return FOnGetHostPassEvent; }
    void SetOnGetHostPassEvent(TOnGetHostPassEvent Value) { FOnGetHostPassEvent = std::move(Value); }
    const TOnBatchJournalSaveProgress &OnBatchJournalSaveProgress() const { return FOnBatchJournalSaveProgress; }
    void SetOnBatchJournalSaveProgress(TOnBatchJournalSaveProgress Value)
    {
        FOnBatchJournalSaveProgress = std::move(Value);
    }

    const QString &SysCategory() const { return FSysCategory; }
    void SetSysCategory(const QString &Value) { FSysCategory = Value; }
    const QString &UserName() const { return FUserName; }
    void SetUserName(const QString &Value) { FUserName = Value; }
    TAccessManager &AccessManager() { return *FAccessManager; }
    TSysInfo &SysInfo() { return *FSysInfo; }
    const QStringList &AutoUpdateServer() const { return FAutoUpdateServer; }
    const QString &Passport() const { return FPassport; }

    const TConnectionParams &Params() const { return FParams; }
    bool Connected() const { return FConnection->Connected(); }

    std::unique_ptr<TClientSetting> ClientSettings;

    dataset::ClientDataSet cdsRep;
    dataset::ClientDataSet cdsRepFilter;
    dataset::ClientDataSet cdsDoc;
    dataset::ClientDataSet cdsLog;
    dataset::ClientDataSet cdsTable4Export;

protected:
    // Every record these operations send is written here: the JSON, or the
    // empty text with ErrorMessage set when it cannot be written. A test
    // double overrides them to reach the refusal paths.
    virtual QString Marshall(const TCodingItem &Record, QString &ErrorMessage);
    virtual QString Marshall(const TPermissionAry &Record, QString &ErrorMessage);
    virtual QString Marshall(const TAuthorizedCodeAry &Record, QString &ErrorMessage);
    virtual QString Marshall(const TNTTParams &Record, QString &ErrorMessage);
    virtual QString Marshall(const TNTTRow &Record, QString &ErrorMessage);

private:
    enum class TCycleStep { Done, ConnectFailed, ReLoginFailed };

    // One cycle around a single server call: the call's answer, or Failure
    // when the connect or the re-validation fails.
    template <typename R, typename Call>
    R CallServer(QString &ErrorMessage, bool LeaveOpen, R Failure, Call &&call)
    {
        R result = Failure;
        ServerOperation(ErrorMessage, LeaveOpen, [&](TZTServerMethodsClient &proxy) { result = call(proxy); });
        return result;
    }
    // Reads a server reply into Record, which is kept when the reply does
    // not read; ErrorMessage then holds BadReplyText.
    template <typename T>
    bool ReadReply(const QString &Json, T &Record, QString &ErrorMessage)
    {
        T read;
        QString serializerText;
        if (!FSerialize->UnMarshall(read, Json, serializerText)) {
            ErrorMessage = dmMainText::BadReplyText(serializerText);
            return false;
        }
        Record = std::move(read);
        return true;
    }
    qint32 StoreNTTRow(const QString *Script, const TNTTParams &Fields, TNTTRow &NTTRow, QString &Report);

    // ReValidating: ReLogin is the next call (IServerConnection::Open).
    bool ConnectServer(QString &ErrorMessage, bool ReValidating);
    // Turns a cycle's outcome into the result and ErrorMessage of an operation.
    static bool CycleSucceeded(TCycleStep step, const QString &connectionError, QString &ErrorMessage);
    TCycleStep RunCycle(QString &ConnectionError, bool LeaveOpen,
                        const std::function<void(TZTServerMethodsClient &Proxy)> &Body);
    void InitDataSets();
    qint64 CheckAndStore(bool TempSave, qint64 SerialID, const QString &FormType, const TDocFields &DocFields,
                         QString &ErrorMessage);
    qint64 Store(TZTServerMethodsClient &Proxy, bool TempSave, qint64 SerialID, const QString &FormType,
                 const QString &Json, QString &ErrorMessage);
    void GetCodingList(qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage, bool Authorized,
                       const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID, const QString &RelKeyNum,
                       const QString &RelationID, const QString &OnlyLevels, bool OnlyActive);

    TOnConfirmEvent FOnConfirm;
    QString FPassport;
    std::unique_ptr<TSerialize> FSerialize;
    QString FSysCategory;
    QString FUserName;
    std::unique_ptr<TAccessManager> FAccessManager;
    TOnGetHostPassEvent FOnGetHostPassEvent;
    QStringList FAutoUpdateServer;
    TOnBatchJournalSaveProgress FOnBatchJournalSaveProgress;
    std::unique_ptr<TdmEncDec> dmEncDec;
    std::unique_ptr<TSysInfo> FSysInfo;

    std::unique_ptr<IServerConnection> FConnection;
    TConnectionParams FParams;
    TSaveTokens FSaveTokens;
};

// The program's data module; set by the program at start (the first TdmMain
// made registers itself) and cleared when it is destroyed.
extern TdmMain *dmMain;

} // namespace harkel
