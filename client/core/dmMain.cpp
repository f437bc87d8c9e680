/*
 * Keeps the client's server settings in an encrypted key-value file and runs each server request
 * through a connect, re-login, call and disconnect cycle. TSysInfo reads the file once to list its
 * sections, loads one section's host fields in SetSection and writes that section back, with a
 * password, in Save; TdmMain::GetHostPass reads the password from the same file with the same key.
 * TdmMain copies those fields into TConnectionParams, opens an IServerConnection (pooled when the
 * thread has a local pool), and RunCycle checks the stored passport with ReLogin before it hands a
 * TZTServerMethodsClient proxy to the caller's body. Document methods wrap their calls in
 * ServerOperation, turn JSON replies into records through the serializer and report failures in an
 * ErrorMessage out-parameter. Saves are checked, then stored under a token chosen by a hash of
 * their content, and batch-save progress reports are run on the module's own thread.
 */
#include "core/dmMain.h"

#include "rpc/ChannelPool.h"
#include "rpc/RpcErrors.h"
#include "text/FarsiText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

namespace harkel {

namespace {

// Name of the settings file; ChooseSettingsFileName decides which directory it goes in.
const QString kFileName = QStringLiteral("fenwa.dat");
const QString kSysName = QStringLiteral("SysName");
const QString kHostName = QStringLiteral("HostName");
const QString kHostPort = QStringLiteral("HostPort");
const QString kHostUserName = QStringLiteral("HostUserName");
const QString kHostPass = QStringLiteral("HostPass");
const QString kDefaultHost = QStringLiteral("localhost");
// Port used when a section has no HostPort entry, the same value TdmMain's constructor puts in its
// default parameters.
constexpr qint32 kDefaultPort = 501;

} // namespace

// Every DecryptMemIni and EncryptMemIni of the settings file takes this key, both in TSysInfo and
// in TdmMain::GetHostPass, so all readers and the writer must use the same one or the file cannot
// be read back.
QString GetSettingsKey()
{
    return QStringLiteral("k9Tq2Wm4Zr7Lb8Nx3Vc");
}

// The program's directory is used only if it is an existing, writable directory; otherwise the
// per-user config directory is used, for example when the program sits in a folder the user cannot
// write to. The fallback directory is not checked or created here.
QString detail::ChooseSettingsFileName(const QString &programDir, const QString &userConfigDir)
{
    const QFileInfo program(programDir);
    const QString dir = program.isDir() && program.isWritable() ? programDir : userConfigDir;
    return QDir(dir).filePath(kFileName);
}

// Resolved on every call, and QCoreApplication's static paths expect an application object to
// exist.
QString GetSettingsFileName()
{
    return detail::ChooseSettingsFileName(QCoreApplication::applicationDirPath(),
                                          QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

TSysInfo::TSysInfo() : TSysInfo(GetSettingsFileName())
{
}

// The file is read here only to learn its section names. A failed read leaves FSections empty and
// FErrorMessage set by Read, and the corrupt flag is not used.
TSysInfo::TSysInfo(const QString &FileName) : FFileName(FileName)
{
    KeyValueStore store;
    bool corrupt = false;
    if (Read(store, corrupt))
        FSections = store.Sections();
}

// Each name is followed by CRLF, the last one too; no sections give an empty string.
void TSysInfo::GetSections(QString &Sections) const
{
    Sections.clear();
    for (const QString &name : FSections)
        Sections += name + QStringLiteral("\r\n");
}

// The file is read again on each call, so a Save made since is seen. If the read fails the store
// is empty, and the fields take their defaults: empty system name and user, localhost, port 501.
// FSection is set even when the file has no such section.
void TSysInfo::SetSection(const QString &Value)
{
    FSection = Value;
    KeyValueStore store;
    bool corrupt = false;
    Read(store, corrupt);
    FSysName = store.ReadString(Value, kSysName, QString());
    FHostName = store.ReadString(Value, kHostName, kDefaultHost);
    FHostPort = store.ReadInteger(Value, kHostPort, kDefaultPort);
    FHostUserName = store.ReadString(Value, kHostUserName, QString());
}

// The store comes from a fresh read, so other sections survive the rewrite. A failed read that is
// not marked corrupt stops the save with Read's message. A corrupt file is first copied aside, and
// the store that Read cleared then holds only this section.
bool TSysInfo::Save(const QString &HostPass)
{
    KeyValueStore store;
    bool corrupt = false;
    if (!Read(store, corrupt)) {
        if (!corrupt)
            return false;
        // Keep the damaged file's bytes before a fresh file replaces it.
        const QString copy = FFileName + QStringLiteral(".corrupt-") +
                             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
        // The UTC timestamp, down to milliseconds, gives each copy its own name, since QFile::copy
        // does not overwrite an existing file.
        if (!QFile::copy(FFileName, copy)) {
            FErrorMessage = QString::fromUtf8("از فایل خراب تنظیمات نسخهٔ پشتیبان «%1» ساخته نشد؛ "
                                              "فایل دست نخورده ماند.")
                                .arg(LeftToRightIsolate(QDir::toNativeSeparators(copy)));
            return false;
        }
        // The copy holds the encrypted settings, password included, so only the owner may read it.
        // The result is not checked, so a failure here does not stop the save.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    try {
        store.WriteString(FSection, kSysName, FSysName);
        store.WriteString(FSection, kHostName, FHostName);
        store.WriteInteger(FSection, kHostPort, FHostPort);
        store.WriteString(FSection, kHostUserName, FHostUserName);
        // The password is written as given; TSysInfo keeps it in no field, only in the file.
        store.WriteString(FSection, kHostPass, HostPass);
        // Encrypts the whole store and writes it over FFileName; a failure arrives as an Error and
        // becomes FErrorMessage.
        dmEncDec.EncryptMemIni(GetSettingsKey(), store, FFileName);
    } catch (const Error &e) {
        FErrorMessage = e.message();
        return false;
    }
    // Success also clears a message left by an earlier Read.
    FErrorMessage.clear();
    return true;
}

// Copies only the four connection fields. FFileName, FSection and FSections stay as they are, so
// the target still saves to its own file and section.
void TSysInfo::Assign(const TSysInfo &ASysInfo)
{
    FSysName = ASysInfo.FSysName;
    FHostPort = ASysInfo.FHostPort;
    FHostName = ASysInfo.FHostName;
    FHostUserName = ASysInfo.FHostUserName;
}

// Both failure paths clear Store, so callers never work with partly read content. Corrupt is what
// lets Save tell a damaged file, which it backs up and replaces, from a failure it must not write
// over.
bool TSysInfo::Read(KeyValueStore &Store, bool &Corrupt)
{
    try {
        dmEncDec.DecryptMemIni(GetSettingsKey(), Store, FFileName);
    } catch (const SettingsFileError &e) {
        Store.Clear();
        Corrupt = e.Corrupt();
        FErrorMessage = e.message();
        return false;
    } catch (const Error &e) { // the cipher library failed: nothing is known of the file
        Store.Clear();
        Corrupt = false;
        FErrorMessage = e.message();
        return false;
    }
    FErrorMessage.clear();
    return true;
}

} // namespace harkel

// ---------------------------------------------------------------------------
// TdmMain

namespace harkel {

// The first TdmMain constructed registers itself here; later ones do not replace it, and the
// destructor clears it only when it points at that instance.
TdmMain *dmMain = nullptr;

namespace {

using namespace dmMainText;

// Names looked up by TTcpServerConnection::Open and rewritten by ConnectServer and Disconnect;
// TConnectionParams compares names without regard to case.
const QString kPHostName = QStringLiteral("HostName");
const QString kPPort = QStringLiteral("Port");
const QString kPUser = QStringLiteral("DSAuthenticationUser");
const QString kPPassword = QStringLiteral("DSAuthenticationPassword");
const QString kPContext = QStringLiteral("DatasnapContext");
const QString kPAppName = QStringLiteral("AppName");

// The transport filters, applied in this order; every value is a JSON string.
QString FiltersText()
{
    return QStringLiteral("{\"PC1\":{\"Key\":\"Rk8mWq2LsT5nXv9c\"},"
                          "\"RSA\":{\"UseGlobalKey\":\"true\",\"KeyLength\":\"1024\",\"KeyExponent\":\"3\"}}");
}

// Gives an empty name when no QCoreApplication exists. completeBaseName drops only the last
// suffix, so "a.b.exe" gives "a.b".
QString ProgramName()
{
    if (!QCoreApplication::instance())
        return QString();
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

} // namespace

// Skips empty parts, so there is never a leading, trailing or doubled Sep: Join({"", "x", "y"})
// gives "x" Sep "y", and all-empty parts give an empty string.
QString dmMainText::Join(std::initializer_list<QString> Parts)
{
    QString out;
    for (const QString &p : Parts) {
        if (p.isEmpty())
            continue; // an empty part would leave an empty line
        if (!out.isEmpty())
            out += Sep;
        out += p;
    }
    return out;
}

// An empty serializer text yields BadReply alone.
QString dmMainText::BadReplyText(const QString &SerializerText)
{
    return Join({BadReply, SerializerText});
}

// CRLF comes first in the pattern, so it counts as one break, not two. Only one trailing empty
// entry is dropped: "a\r\nb\r\n" gives [a, b], "a\n\n" gives [a, ""], and empty text gives an
// empty list.
QStringList TextLines(const QString &Text)
{
    QStringList lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A linear, case-insensitive scan where the first match wins. A missing name gives an empty
// string, which Open's port check then rejects.
QString TConnectionParams::Value(const QString &Name) const
{
    for (const auto &e : FEntries) {
        if (e.first.compare(Name, Qt::CaseInsensitive) == 0)
            return e.second;
    }
    return QString();
}

// Tells a name set to an empty value apart from an absent one, which Value alone cannot.
bool TConnectionParams::Contains(const QString &Name) const
{
    for (const auto &e : FEntries) {
        if (e.first.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// An existing entry keeps its position and the spelling it was first given; a new one goes at the
// end, so Names and Lines follow insertion order.
void TConnectionParams::SetValue(const QString &Name, const QString &Value)
{
    for (auto &e : FEntries) {
        if (e.first.compare(Name, Qt::CaseInsensitive) == 0) {
            e.second = Value;
            return;
        }
    }
    FEntries.append({Name, Value});
}

// Drops every entry whose name matches without regard to case.
void TConnectionParams::Remove(const QString &Name)
{
    FEntries.removeIf(
        [&](const QPair<QString, QString> &e) { return e.first.compare(Name, Qt::CaseInsensitive) == 0; });
}

QStringList TConnectionParams::Names() const
{
    QStringList out;
    for (const auto &e : FEntries)
        out << e.first;
    return out;
}

// Values are joined as they are, so an '=' or a line break inside a value passes through
// unchanged.
QStringList TConnectionParams::Lines() const
{
    QStringList out;
    for (const auto &e : FEntries)
        out << e.first + QLatin1Char('=') + e.second;
    return out;
}

TTcpServerConnection::TTcpServerConnection() : TTcpServerConnection(rpc::TcpRpcChannelOptions())
{
}

// FOptions is put into every endpoint that Open builds, so all connections made through this
// object share one session cache.
TTcpServerConnection::TTcpServerConnection(rpc::TcpRpcChannelOptions Options) : FOptions(std::move(Options))
{
    // A connection the pool no longer keeps is made anew: it resumes the TLS
    // session of the one before.
    if (!FOptions.sessionCache)
        FOptions.sessionCache = std::make_shared<rpc::TlsSessionCache>();
}

TTcpServerConnection::~TTcpServerConnection()
{
    Close();
}

// A bad port is rejected before any network work. Errors from the pool or from connectNew pass
// through to the caller, which for ConnectServer means it catches them.
void TTcpServerConnection::Open(const TConnectionParams &Params, bool ReValidating)
{
    // A connection left open stays in use while the server still holds it.
    // One the server has closed meanwhile (idle too long, or its place
    // taken by a newcomer before its login) is replaced before anything is
    // sent on it, so the user does not notice.
    if (FChannel && FChannel->isReusable())
        return;
    // What an earlier failure left is not kept.
    Close();
    bool ok = false;
    // Rejects "abc", an empty value, "0" and "65536", and accepts "501"; the range check makes the
    // cast to quint16 lossless.
    const uint port = Params.Value(kPPort).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        throw rpc::RpcConnectionError(QStringLiteral("درگاه سرور نامعتبر است: «%1»").arg(Params.Value(kPPort)));
    const rpc::ChannelEndpoint endpoint{Params.Value(kPHostName), static_cast<quint16>(port), Params.Value(kPUser),
                                        Params.Value(kPPassword), FOptions};
    // ReValidating chooses SessionStart::WithNextRequest, used by RunCycle and the parameterless
    // Login, which send ReLogin right after. The first connects in CanUseZTServer and the
    // credential Login use SessionStart::Connect.
    if (rpc::ChannelPool *pool = rpc::ChannelPool::local()) {
        FChannel = pool->acquire(endpoint, Params.Value(kPAppName), Params.Value(kPContext),
                                 ReValidating ? rpc::ChannelPool::SessionStart::WithNextRequest
                                              : rpc::ChannelPool::SessionStart::Connect);
    } else {
        // Without a pool, each Open that gets this far makes a new channel.
        FChannel = rpc::ChannelPool::connectNew(endpoint, Params.Value(kPAppName), Params.Value(kPContext));
    }
}

// Either way FChannel is empty afterwards: the pool takes it when there is one, and reset covers
// the case without a pool.
void TTcpServerConnection::Close()
{
    // The connection goes back to the pool for the next cycle, which starts
    // a fresh session on it.
    if (rpc::ChannelPool *pool = rpc::ChannelPool::local())
        pool->release(std::move(FChannel));
    FChannel.reset();
}

// The datasets' channel function relies on this to hand them no channel instead of a closed one.
bool TTcpServerConnection::Connected() const
{
    return FChannel && FChannel->isOpen();
}

// A null Connection means the TCP connection; any other IServerConnection, such as a test double,
// can be passed instead.
TdmMain::TdmMain(std::unique_ptr<IServerConnection> Connection, const QString &SettingsFileName, QObject *parent)
    : QObject(parent), FConnection(Connection ? std::move(Connection) : std::make_unique<TTcpServerConnection>())
{
    // Defaults for the whole parameter set. Host, port, user and password are overwritten by
    // ConnectServer before every connect.
    FParams.SetValue(QStringLiteral("DriverUnit"), QStringLiteral("Data.DBXDataSnap"));
    FParams.SetValue(QStringLiteral("CommunicationProtocol"), QStringLiteral("tcp/ip"));
    FParams.SetValue(kPContext, QStringLiteral("datasnap/"));
    FParams.SetValue(QStringLiteral("DriverAssemblyLoader"), QStringLiteral("harkel.rpc.TcpRpcChannel"));
    FParams.SetValue(QStringLiteral("DriverName"), QStringLiteral("DataSnap"));
    FParams.SetValue(kPHostName, QStringLiteral("localhost"));
    FParams.SetValue(kPPort, QStringLiteral("501"));
    FParams.SetValue(QStringLiteral("Filters"), FiltersText());
    FParams.SetValue(kPUser, QStringLiteral("ZTVer3"));
    FParams.SetValue(QStringLiteral("DSProxyPort"), QStringLiteral("8888"));
    FParams.SetValue(kPPassword, QStringLiteral("7093"));

    dmEncDec = std::make_unique<TdmEncDec>();
    FSerialize = std::make_unique<TSerialize>();
    ClientSettings = std::make_unique<TClientSetting>();
    // An empty SettingsFileName means the default location; TSysInfo reads the file's sections at
    // once.
    FSysInfo = std::make_unique<TSysInfo>(SettingsFileName.isEmpty() ? GetSettingsFileName() : SettingsFileName);
    FAccessManager = std::make_unique<TAccessManager>();
    FAutoUpdateServer.clear();
    // Passed to the pool or connectNew as the application name on each Open.
    FParams.SetValue(kPAppName, ProgramName());

    // Wires the datasets to this module's connection and handlers before the instance is used.
    InitDataSets();
    if (!dmMain)
        dmMain = this;
}

TdmMain::~TdmMain()
{
    if (dmMain == this)
        dmMain = nullptr;
    // Datasets close without running their hooks into a half-destroyed module.
    for (dataset::ClientDataSet *ds : {&cdsRep, &cdsRepFilter, &cdsDoc, &cdsLog, &cdsTable4Export})
        ds->SetAfterClose({});
    // The connection is closed before the helper objects it might use are released, in reverse
    // order of creation.
    FConnection->Close();
    FAutoUpdateServer.clear();
    FSysInfo.reset();
    FAccessManager.reset();
    ClientSettings.reset();
    FSerialize.reset();
    dmEncDec.reset();
}

// The channel function is asked each time a dataset needs it, so it sees whatever connection
// exists then, or none. Only cdsDoc, cdsLog and cdsTable4Export connect before they open and
// disconnect after they close; cdsRep and cdsRepFilter use a connection opened elsewhere.
void TdmMain::InitDataSets()
{
    using dataset::TFieldType;
    const auto channel = [this]() -> rpc::IRpcChannel * {
        return FConnection->Connected() ? &FConnection->Channel() : nullptr;
    };
    const auto beforeOpen = [this](dataset::ClientDataSet &ds) { cdsDocBeforeOpen(ds); };
    const auto afterClose = [this](dataset::ClientDataSet &ds) { cdsDocAfterClose(ds); };
    struct Def {
        dataset::ClientDataSet *ds;
        const char *name;
        const char *provider;
        bool hooks;
    };
    for (const Def &d :
         {Def{&cdsRep, "cdsRep", "dspRep", false}, Def{&cdsRepFilter, "cdsRepFilter", "dspRepFilter", false},
          Def{&cdsDoc, "cdsDoc", "dspDoc", true}, Def{&cdsLog, "cdsLog", "dspLog", true},
          Def{&cdsTable4Export, "cdsTable4Export", "dspTable4Export", true}}) {
        d.ds->setObjectName(QString::fromLatin1(d.name));
        d.ds->SetProviderName(QString::fromLatin1(d.provider));
        d.ds->SetRemoteServer(channel);
        if (d.hooks) {
            d.ds->SetBeforeOpen(beforeOpen);
            d.ds->SetAfterClose(afterClose);
        }
    }
    cdsTable4Export.SetStoreDefs(true);

    // Parameters of cdsLog, created in this order with the types listed.
    const std::pair<const char *, TFieldType> logParams[] = {
        {"DocType", TFieldType::ftString},     {"SerialID", TFieldType::ftString},
        {"CodeTypeID", TFieldType::ftString},  {"Num", TFieldType::ftString},
        {"IP", TFieldType::ftString},          {"UserID", TFieldType::ftString},
        {"FromDate", TFieldType::ftDateTime},  {"ToDate", TFieldType::ftDateTime},
        {"UserLogin", TFieldType::ftBoolean},  {"TempSaveDoc", TFieldType::ftBoolean},
        {"SaveDoc", TFieldType::ftBoolean},    {"DelDoc", TFieldType::ftBoolean},
        {"RevokeDoc", TFieldType::ftBoolean},  {"Config", TFieldType::ftBoolean},
        {"Coding", TFieldType::ftBoolean},     {"Error", TFieldType::ftBoolean},
        {"DoFromDate", TFieldType::ftBoolean}, {"DoToDate", TFieldType::ftBoolean},
    };
    for (const auto &[name, type] : logParams)
        cdsLog.CreateParam(QString::fromLatin1(name), type);
}

// Decrypts the file again with its own TdmEncDec and reads the password of FSysInfo's current
// section. If the file cannot be read and a handler exists, the store holds whatever decryption
// left. The handler gets the stored password and may replace it.
QString TdmMain::GetHostPass()
{
    KeyValueStore memIni;
    TdmEncDec encDec;
    try {
        encDec.DecryptMemIni(GetSettingsKey(), memIni, FSysInfo->FileName());
    } catch (const SettingsFileError &) {
        // While a handler supplies the password (the start page's typed
        // one), an unreadable file must not stop the connection.
        if (!FOnGetHostPassEvent)
            throw;
    }
    QString password = memIni.ReadString(FSysInfo->Section(), kHostPass, QString());
    if (FOnGetHostPassEvent)
        FOnGetHostPassEvent(this, password);
    return password;
}

// Copies the current TSysInfo fields into the parameters on every connect, so a SetSection made in
// between takes effect at the next connect. Only Error exceptions become a false result; others
// pass through.
bool TdmMain::ConnectServer(QString &ErrorMessage, bool ReValidating)
{
    FParams.SetValue(kPHostName, FSysInfo->HostName());
    FParams.SetValue(kPPort, QString::number(FSysInfo->HostPort()));
    FParams.SetValue(kPUser, FSysInfo->HostUserName());
    FParams.SetValue(kPPassword, GetHostPass());
    try {
        FConnection->Open(FParams, ReValidating);
    } catch (const Error &e) {
        FConnection->Close();
        ErrorMessage = e.message();
        return false;
    }
    return true;
}

// Host, user and password are removed so they do not stay in FParams between cycles. Port "0" is
// rejected by Open until ConnectServer fills the parameters again.
void TdmMain::Disconnect()
{
    FConnection->Close();
    FParams.Remove(kPHostName);
    FParams.Remove(kPUser);
    FParams.Remove(kPPassword);
    FParams.SetValue(kPPort, QStringLiteral("0"));
}

// The body runs only if the connect succeeds and ReLogin accepts FPassport. A reconnect failure
// only closes the connection and keeps the parameters. Any other exception, server errors from the
// body included, disconnects unless LeaveOpen and is then rethrown. A rejected ReLogin is handled
// like Done: it disconnects unless LeaveOpen.
TdmMain::TCycleStep TdmMain::RunCycle(QString &ConnectionError, bool LeaveOpen,
                                      const std::function<void(TZTServerMethodsClient &)> &Body)
{
    if (!ConnectServer(ConnectionError, true))
        return TCycleStep::ConnectFailed;
    TCycleStep step = TCycleStep::Done;
    try {
        TZTServerMethodsClient proxy(FConnection->Channel());
        if (!proxy.ReLogin(FPassport))
            step = TCycleStep::ReLoginFailed;
        else
            Body(proxy);
    } catch (const rpc::RpcReconnectError &e) {
        // The kept connection was gone and no new one could be made: the
        // connect failed, as it would have on a new connection.
        FConnection->Close();
        ConnectionError = e.message();
        return TCycleStep::ConnectFailed;
    } catch (...) {
        if (!LeaveOpen)
            Disconnect();
        throw;
    }
    if (!LeaveOpen)
        Disconnect();
    return step;
}

// ErrorMessage is cleared first so the body can fill it. The result says only whether the cycle
// got to run the body; what the body decided is not part of it, and exceptions pass through.
bool TdmMain::ServerOperation(QString &ErrorMessage, bool LeaveOpen,
                              const std::function<void(TZTServerMethodsClient &)> &Body)
{
    ErrorMessage.clear();
    QString connectionError;
    return CycleSucceeded(RunCycle(connectionError, LeaveOpen, Body), connectionError, ErrorMessage);
}

// Leaves the connection open with an empty body. On success ErrorMessage stays as the caller
// passed it; on a failed connect both failure paths overwrite the seeded text.
bool TdmMain::Connect(QString &ErrorMessage)
{
    QString connectionError = ErrorMessage;
    return CycleSucceeded(RunCycle(connectionError, true, [](TZTServerMethodsClient &) {}), connectionError,
                          ErrorMessage);
}

// For example, a ConnectFailed with connection text "timeout" gives "timeout" Sep NoConnection,
// and an empty connection text gives NoConnection alone.
bool TdmMain::CycleSucceeded(TCycleStep step, const QString &connectionError, QString &ErrorMessage)
{
    switch (step) {
    case TCycleStep::ConnectFailed:
        ErrorMessage = Join({connectionError, NoConnection});
        return false;
    case TCycleStep::ReLoginFailed:
        ErrorMessage = ReLoginFailed;
        return false;
    case TCycleStep::Done:
        break;
    }
    return true;
}

// On Success the connection stays open and the update-server text is split into lines, empty ones
// skipped; any other code disconnects. A connection error and any other std::exception both give
// DatabaseUnusable, but only the first puts its message in ErrorMessage.
qint32 TdmMain::CanUseZTServer(QString &ErrorMessage)
{
    if (!ConnectServer(ErrorMessage, false))
        return ConnectionCode::NoServer;
    try {
        TZTServerMethodsClient proxy(FConnection->Channel());
        QString autoUpdateServer;
        const qint32 code = proxy.CanUseZTServer(FSysInfo->SysName(), FPassport, FSysCategory, autoUpdateServer);
        if (code == ConnectionCode::Success)
            FAutoUpdateServer =
                autoUpdateServer.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
        else
            Disconnect();
        return code;
    } catch (const rpc::RpcConnectionError &e) {
        // Still code 12, but the user learns that the connection failed,
        // not only that the database could not be reached.
        ErrorMessage = e.message();
        return ConnectionCode::DatabaseUnusable;
    } catch (const std::exception &) {
        return ConnectionCode::DatabaseUnusable;
    }
}

// The passport goes out and comes back through a local copy, and FPassport takes the returned
// value whatever the code. FUserName and the permissions change only after the permission text has
// been parsed.
qint32 TdmMain::Login(const QString &ZTUserName, const QString &ZTPassword, QString &ErrorMessage)
{
    if (!ConnectServer(ErrorMessage, false))
        return ConnectionCode::NoServer;
    try {
        TZTServerMethodsClient proxy(FConnection->Channel());
        QString jsonPermissionAry;
        QString passport = FPassport;
        qint32 code = proxy.Login(ZTUserName, ZTPassword, passport, jsonPermissionAry);
        FPassport = passport;
        if (code != ConnectionCode::Success) {
            Disconnect();
            return code;
        }
        TPermissionAry permissions;
        // Whether the parse succeeded is judged by ErrorMessage being empty, not by a return
        // value.
        FSerialize->UnMarshall(permissions, jsonPermissionAry, ErrorMessage);
        if (!ErrorMessage.isEmpty())
            return ConnectionCode::BadPermissions;
        FAccessManager->Permissions = std::move(permissions);
        FUserName = ZTUserName;
        return code;
    } catch (const rpc::RpcConnectionError &e) {
        ErrorMessage = e.message();
        return ConnectionCode::DatabaseUnusable;
    } catch (const std::exception &) {
        return ConnectionCode::DatabaseUnusable;
    }
}

// Checks the stored passport again without credentials. It is true only when ReLogin accepts it; a
// rejection or any other error disconnects, and a reconnect failure only closes.
bool TdmMain::Login()
{
    QString connectionError;
    if (!ConnectServer(connectionError, true))
        return false;
    bool valid = false;
    try {
        TZTServerMethodsClient proxy(FConnection->Channel());
        valid = proxy.ReLogin(FPassport);
    } catch (const rpc::RpcReconnectError &) {
        // The kept connection was gone and no new one could be made: as a
        // failed connect.
        FConnection->Close();
        return false;
    } catch (const std::exception &) {
        valid = false;
    }
    if (!valid)
        Disconnect();
    return valid;
}

// LeaveOpen is false, so the cycle disconnects when done. result turns true only after both the
// settings and the logo step; a failure inside the body keeps the message the body wrote.
bool TdmMain::InitClientSettings(QString &ErrorMessage)
{
    ErrorMessage.clear();
    bool result = false;
    QString connectionError;
    const TCycleStep step = RunCycle(connectionError, false, [&](TZTServerMethodsClient &proxy) {
        QString json;
        QString serverText;
        if (!proxy.GetClientSettingsStrFields(json, serverText)) {
            ErrorMessage = InitSettingsFailed;
            return;
        }
        QString serializerText;
        if (!FSerialize->UnMarshall(*ClientSettings, json, serializerText)) {
            ErrorMessage = Join({InitSettingsFailed, BadReply, serializerText});
            return;
        }
        // A logo that is missing or not a picture is left empty: the
        // settings themselves are good and the login goes on.
        const QByteArray logo = proxy.GetOrganizationLogo();
        // QImage::fromData decoding the bytes is what counts as "a picture" here.
        ClientSettings->SetOrganizationLogo(!logo.isEmpty() && !QImage::fromData(logo).isNull() ? logo : QByteArray());
        result = true;
    });
    switch (step) {
    case TCycleStep::ConnectFailed:
        ErrorMessage = Join({connectionError, InitSettingsFailed, NoConnection});
        return false;
    case TCycleStep::ReLoginFailed:
        ErrorMessage = Join({InitSettingsFailed, ReLoginFailed});
        return false;
    case TCycleStep::Done:
        break;
    }
    return result;
}

// An unknown code gives an empty string. NoServer gives the same NoConnection text that
// CycleSucceeded uses.
QString TdmMain::GetConnectionError(qint32 ErrorCode)
{
    switch (ErrorCode) {
    case ConnectionCode::Success:
        return QStringLiteral("اتصال موفق");
    case ConnectionCode::SystemNotConfigured:
        return QStringLiteral(
            "اطلاعات دسترسی به بانک اطلاعاتی سیستم مالی مورد نظر روی سرور وجود ندارد یا قابل استفاده نیست!");
    case ConnectionCode::DatabaseUnusable:
        return QStringLiteral("ارتباط با بانک اطلاعاتی سیستم مالی مورد نظر برقرار نشد!");
    case ConnectionCode::BadUserOrPassword:
        return QStringLiteral("نام کاربری یا رمز عبور غیر معتبر است!");
    case ConnectionCode::BadPermissions:
        return QStringLiteral("خطای ساختاری در سطوح دسترسی");
    case ConnectionCode::NoServer:
        return NoConnection;
    default:
        return QString();
    }
}

// ErrorMessage carries the server's error text in and the refusal reason out. WarningMessage is
// taken by value because it is extended. With no FOnConfirm handler a warning is allowed, and the
// answer to an information message is never used.
bool TdmMain::ConfirmErrorLevel(const QString &LevelName, QString &ErrorMessage, QString WarningMessage,
                                const QString &InfoMessage)
{
    const std::optional<TErrorLevel> level = ErrorLevelFromName(LevelName);
    if (!level) {
        // A level outside the protocol: the save is refused and the reason shown.
        ErrorMessage = Join({ErrorMessage, UnknownErrorLevel.arg(LevelName)});
        return false;
    }
    switch (*level) {
    case TErrorLevel::elNone:
        return true;
    case TErrorLevel::elInformation: {
        if (FOnConfirm) {
            bool scratch = true;
            FOnConfirm(this, TErrorLevel::elInformation, InfoMessage, scratch);
        }
        return true;
    }
    case TErrorLevel::elWarning: {
        bool allow = true;
        // A warning that came without text asks only the question, rather
        // than open the box with an empty line.
        WarningMessage = Join({WarningMessage, AskContinueSave});
        if (FOnConfirm)
            FOnConfirm(this, TErrorLevel::elWarning, WarningMessage, allow);
        if (!allow) {
            ErrorMessage = CancelledByUser;
        } else if (!InfoMessage.isEmpty() && FOnConfirm) {
            bool scratch = true;
            FOnConfirm(this, TErrorLevel::elInformation, InfoMessage, scratch);
        }
        return allow;
    }
    case TErrorLevel::elError:
    case TErrorLevel::elExplicitError:
        if (ErrorMessage.isEmpty())
            ErrorMessage = CheckFailedNoText;
        return false;
    }
    // Reached only for a value outside the listed levels.
    return false;
}

// The connect's failure is ignored, so the open goes ahead and the dataset's channel function then
// returns no channel.
void TdmMain::cdsDocBeforeOpen(dataset::ClientDataSet &)
{
    QString ignored;
    Connect(ignored);
}

// Also drops the stored host, user and password from the parameters.
void TdmMain::cdsDocAfterClose(dataset::ClientDataSet &)
{
    Disconnect();
}

} // namespace harkel

namespace harkel {

namespace {

// A member of a progress record read as text: strings as they are, numbers and
// Booleans in their JSON form.
QString MemberText(const rpc::RpcJson &Record, const char *Name)
{
    // A non-object record or a missing or null member gives an empty string. Numbers and Booleans
    // come from dump, so 12 gives "12", 1.5 gives "1.5" and true gives "true".
    if (!Record.is_object())
        return QString();
    const auto it = Record.find(Name);
    if (it == Record.end() || it->is_null())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

} // namespace

// Stays -1 when the cycle fails, the server returns -1 or the reply does not parse. ZTDocID and
// ErrorMessage are written by the proxy as in-out values, while DocData changes only on full
// success.
qint64 TdmMain::GetDoc(qint64 SerialID, const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                       TDocData &DocData, qint64 &ZTDocID, QString &ErrorMessage, bool LockDoc)
{
    qint64 result = -1;
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        QString json;
        const qint64 id = proxy.GetDoc(SerialID, FormType, EnumName(DocCategory), EnumName(NavAction), json, ZTDocID,
                                       ErrorMessage, LockDoc);
        if (id == -1)
            return;
        TDocData doc;
        QString serializerText;
        if (!FSerialize->UnMarshall(doc, json, serializerText)) {
            ErrorMessage = BadReplyText(serializerText);
            return;
        }
        DocData.Assign(doc);
        result = id;
    });
    return result;
}

// DocList is replaced only after the reply has been parsed, so any failure leaves the caller's
// list as it was.
void TdmMain::GetDocList(const QString &FormType, TDocCategory DocCategory, const TDocFields &Filter, TDocList &DocList,
                         QString &ErrorMessage)
{
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        const QString filter = FSerialize->Marshall(Filter, ErrorMessage);
        if (!ErrorMessage.isEmpty())
            return;
        QString json;
        proxy.GetDocList(FormType, EnumName(DocCategory), filter, json, ErrorMessage);
        if (!ErrorMessage.isEmpty())
            return;
        TDocList list;
        QString serializerText;
        if (!FSerialize->UnMarshall(list, json, serializerText)) {
            ErrorMessage = BadReplyText(serializerText);
            return;
        }
        DocList = std::move(list);
    });
}

// The id is returned as the server gave it, even when it set ErrorMessage; -1 remains if the cycle
// failed.
qint64 TdmMain::GetEdgyDocID(const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                             QString &ErrorMessage)
{
    qint64 result = -1;
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        result = proxy.GetEdgyDocID(FormType, EnumName(DocCategory), EnumName(NavAction), ErrorMessage);
    });
    return result;
}

// SHA-256 over kind, serial, form type and JSON, each but the last ended by a newline, so serial 1
// with form "2x" and serial 12 with form "x" hash differently. The same document saved twice gives
// the same key, and a temporary save and a final save of it differ.
QByteArray TSaveTokens::Key(bool TempSave, qint64 SerialID, const QString &FormType, const QString &Json)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray(TempSave ? "TempSaveDoc\n" : "SaveDoc\n"));
    hash.addData(QByteArray::number(SerialID) + '\n');
    hash.addData(FormType.toUtf8() + '\n');
    hash.addData(Json.toUtf8());
    return hash.result();
}

// Returns the token stored under the key if one exists, otherwise a new brace-less UUID; nothing
// is recorded here.
QString TSaveTokens::TokenFor(const QByteArray &Key) const
{
    const QString lost = FTokens.value(Key);
    return lost.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : lost;
}

// The token is tied to the channel only while the scope lives, which covers just the save call. On
// a connection error, the key and token go to Lost and a new error is thrown with
// SaveOutcomeUnknown ahead of the original message. Other exceptions leave without Lost or
// Answered.
qint64 TdmMain::Store(TZTServerMethodsClient &Proxy, bool TempSave, qint64 SerialID, const QString &FormType,
                      const QString &Json, QString &ErrorMessage)
{
    ErrorMessage.clear();
    const QByteArray key = TSaveTokens::Key(TempSave, SerialID, FormType, Json);
    const QString token = FSaveTokens.TokenFor(key);
    qint64 id = -1;
    try {
        rpc::CallTokenScope scope(FConnection->Channel(), token);
        id = TempSave ? Proxy.TempSaveDoc(SerialID, FormType, Json, ErrorMessage)
                      : Proxy.SaveDoc(SerialID, FormType, Json, ErrorMessage);
    } catch (const rpc::RpcConnectionError &e) {
        // The call may have reached the server and stored the document.
        FSaveTokens.Lost(key, token);
        throw rpc::RpcConnectionError(Join({SaveOutcomeUnknown, e.message()}));
    }
    FSaveTokens.Answered(key);
    // 0 is "not stored" as much as -1 is: no caller may take it for a new id.
    if (id > 0)
        return id;
    if (ErrorMessage.isEmpty())
        ErrorMessage = NotSaved;
    return -1;
}

// Marshalling, the server's consistency check, the confirmation and the store all run in one cycle
// on one connection. A refused confirmation returns the check's error text as ConfirmErrorLevel
// left it.
qint64 TdmMain::CheckAndStore(bool TempSave, qint64 SerialID, const QString &FormType, const TDocFields &DocFields,
                              QString &ErrorMessage)
{
    qint64 result = -1;
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        const QString json = FSerialize->Marshall(DocFields, ErrorMessage);
        if (!ErrorMessage.isEmpty())
            return;
        QString checkError;
        QString checkWarning;
        QString checkInfo;
        const QString level =
            proxy.CheckDocConsistency(FormType, SerialID, json, TempSave, checkError, checkWarning, checkInfo);
        if (!ConfirmErrorLevel(level, checkError, checkWarning, checkInfo)) {
            ErrorMessage = checkError;
            return;
        }
        result = Store(proxy, TempSave, SerialID, FormType, json, ErrorMessage);
    });
    return result;
}

qint64 TdmMain::SaveDoc(qint64 SerialID, const QString &FormType, const TDocFields &DocFields, QString &ErrorMessage)
{
    return CheckAndStore(false, SerialID, FormType, DocFields, ErrorMessage);
}

qint64 TdmMain::TempSaveDoc(qint64 SerialID, const QString &FormType, const TDocFields &DocFields,
                            QString &ErrorMessage)
{
    return CheckAndStore(true, SerialID, FormType, DocFields, ErrorMessage);
}

qint64 TdmMain::ImportDoc(qint64 SerialID, const QString &FormType, TDocCategory DocCategory,
                          const TDocFields &DocFields, QString &ErrorMessage)
{
    qint64 result = -1;
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        const QString json = FSerialize->Marshall(DocFields, ErrorMessage);
        if (!ErrorMessage.isEmpty())
            return;
        // Imports skip the consistency check; only the dcTemp category stores through TempSaveDoc.
        result = Store(proxy, DocCategory == TDocCategory::dcTemp, SerialID, FormType, json, ErrorMessage);
    });
    return result;
}

bool TdmMain::DeleteDoc(qint64 SerialID, const QString &FormType, QString &ErrorMessage)
{
    bool result = false;
    ServerOperation(ErrorMessage, false,
                    [&](TZTServerMethodsClient &proxy) { result = proxy.DeleteDoc(SerialID, FormType, ErrorMessage); });
    return result;
}

bool TdmMain::RevokeDoc(qint64 SerialID, const QString &FormType, QString &ErrorMessage)
{
    bool result = false;
    ServerOperation(ErrorMessage, false,
                    [&](TZTServerMethodsClient &proxy) { result = proxy.RevokeDoc(SerialID, FormType, ErrorMessage); });
    return result;
}

// The error text is discarded, so false means a refusal and a failed connection alike; the same
// holds for IsDocLock and UnLockDocAll.
bool TdmMain::LockDoc(const QString &DocType, qint64 SerialID)
{
    bool result = false;
    QString ignored;
    ServerOperation(ignored, false, [&](TZTServerMethodsClient &proxy) { result = proxy.LockDoc(DocType, SerialID); });
    return result;
}

bool TdmMain::IsDocLock(const QString &DocType, qint64 SerialID)
{
    bool result = false;
    QString ignored;
    ServerOperation(ignored, false,
                    [&](TZTServerMethodsClient &proxy) { result = proxy.IsDocLock(DocType, SerialID); });
    return result;
}

// The one id passed is sent to the server's UnLockDoc as the document to leave locked.
bool TdmMain::UnLockDocAll(qint64 ExceptZTDocID)
{
    bool result = false;
    QString ignored;
    ServerOperation(ignored, false, [&](TZTServerMethodsClient &proxy) { result = proxy.UnLockDoc(ExceptZTDocID); });
    return result;
}

// A copy of Extension goes out, so the caller's value changes only on success, together with
// DocAttach.
bool TdmMain::GetDocAttach(qint64 SerialID, const QString &FormType, QByteArray &DocAttach, QString &Extension,
                           QString &ErrorMessage)
{
    bool result = false;
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        QString extension = Extension;
        const QByteArray bytes = proxy.GetDocAttach(SerialID, FormType, extension, ErrorMessage);
        // An error text means the bytes are not the stored attachment: a page
        // that showed them, and later saved them back, would lose it.
        if (!ErrorMessage.isEmpty())
            return;
        DocAttach = bytes;
        Extension = extension;
        result = true;
    });
    return result;
}

bool TdmMain::SetDocAttach(qint64 SerialID, const QString &FormType, const QByteArray &DocAttach,
                           const QString &Extension, QString &ErrorMessage)
{
    bool result = false;
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        result = proxy.SaveDocAttach(SerialID, FormType, DocAttach, Extension, ErrorMessage);
    });
    return result;
}

bool TdmMain::DeleteDocAttach(qint64 SerialID, const QString &FormType, QString &ErrorMessage)
{
    bool result = false;
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        result = proxy.DeleteDocAttach(SerialID, FormType, ErrorMessage);
    });
    return result;
}

// Result counts as true only when its text is "True" in any case: a JSON true dumps as "true" and
// passes, while "1" does not. A Count that is missing or not numeric gives 0. Returning false asks
// the server to stop.
rpc::RpcJson TBatchJournalSaveCallback::Execute(const rpc::RpcJson &Arg)
{
    const qint32 maxNo = MemberText(Arg, "Count").toInt();
    const QString serialID = MemberText(Arg, "SerialID");
    const bool saveResult = MemberText(Arg, "Result").compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
    const QString errorMessage = MemberText(Arg, "ErrorMessage");
    TBoolean stop;
    FDm.QueueBatchJournalSaveProgress(maxNo, serialID, saveResult, errorMessage, stop);
    return rpc::RpcJson(!stop.value);
}

// With no handler, Stop is left untouched. Stop is reset before each run so the handler starts
// from "go on". The references the lambda captures stay valid because the reporting thread waits
// for the run.
void TdmMain::QueueBatchJournalSaveProgress(qint32 MaxNo, const QString &SerialID, bool SaveResult,
                                            const QString &ErrorMessage, TBoolean &Stop)
{
    if (!FOnBatchJournalSaveProgress)
        return;
    auto run = [&] {
        Stop.value = false;
        FOnBatchJournalSaveProgress(MaxNo, SerialID, SaveResult, ErrorMessage, Stop);
    };
    // The answer depends on the handler's Stop, so a report from another
    // thread waits until the main thread has run the handler.
    if (QThread::currentThread() == thread())
        run();
    else
        QMetaObject::invokeMethod(this, run, Qt::BlockingQueuedConnection);
}

// The callback object lives in a shared_ptr copied into onProgress, so it lasts as long as any
// copy of that function. Call sends true in the callback's slot when onProgress is set.
bool TdmMain::BatchSaveJournal(const QString &FormType, const TDocFields &DocFieldsSample, QString &ErrorMessage)
{
    bool result = false;
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        const QString json = FSerialize->Marshall(DocFieldsSample, ErrorMessage);
        if (!ErrorMessage.isEmpty())
            return;
        auto callback = std::make_shared<TBatchJournalSaveCallback>(*this);
        const rpc::RpcCallback onProgress = [callback](const rpc::RpcJson &arg) { return callback->Execute(arg); };
        result = proxy.BatchSaveJournal(FormType, json, ErrorMessage, onProgress);
    });
    return result;
}

// LeaveOpen is true, so the connection stays open after the list is loaded. The server's false
// result ends the body with whatever ErrorMessage it wrote.
void TdmMain::GetCodingList(qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage, bool Authorized,
                            const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID,
                            const QString &RelKeyNum, const QString &RelationID, const QString &OnlyLevels,
                            bool OnlyActive)
{
    ServerOperation(ErrorMessage, true, [&](TZTServerMethodsClient &proxy) {
        QString json;
        if (!proxy.GetCoding(CodeTypeID, json, CodingList.GetOrderByString(), Authorized, Mask, ErrorMessage, TitleMask,
                             RelKeyCodeTypeID, RelKeyNum, RelationID, OnlyLevels, OnlyActive))
            return;
        TCodingList list;
        QString serializerText;
        if (!FSerialize->UnMarshall(list, json, serializerText)) {
            ErrorMessage = BadReplyText(serializerText);
            return;
        }
        // The caller's list keeps the ordering it asked for; only its items
        // are the server's (a list loaded again gets no doubled codes).
        CodingList.SetItems(std::move(list));
    });
}

void TdmMain::OnGetCoding4Doc(QObject *, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage,
                              bool Authorized, const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID,
                              const QString &RelKeyNum, const QString &RelationID, const QString &OnlyLevels,
                              bool OnlyActive)
{
    GetCodingList(CodeTypeID, CodingList, ErrorMessage, Authorized, Mask, TitleMask, RelKeyCodeTypeID, RelKeyNum,
                  RelationID, OnlyLevels, OnlyActive);
}

// Cleared first so any failure leaves an empty array; the error text is dropped.
void TdmMain::OnGetListsDef4Doc(QObject *, const QString &DocCode, TCodeFieldsDefAry &CodeFieldsDefAry)
{
    CodeFieldsDefAry.clear();
    QString ignored;
    GetCodeFieldsDef(DocCode, CodeFieldsDefAry, ignored);
}

// The proxy's own result is not used; success is decided by whether the reply parses.
bool TdmMain::GetCodeFieldsDef(const QString &DocCode, TCodeFieldsDefAry &CodeFieldsDefAry, QString &ErrorMessage)
{
    bool result = false;
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        QString json;
        proxy.GetCodeFieldsDef(DocCode, json, ErrorMessage);
        TCodeFieldsDefAry defs;
        QString serializerText;
        if (!FSerialize->UnMarshall(defs, json, serializerText)) {
            // The server's own text (if any) says more than the parse failure.
            ErrorMessage = ErrorMessage.isEmpty() ? BadReplyText(serializerText)
                                                  : Join({ErrorMessage, BadReplyText(serializerText)});
            return;
        }
        CodeFieldsDefAry = std::move(defs);
        result = true;
    });
    return result;
}

// Each overload only forwards to the serializer, which reports problems in ErrorMessage.
QString TdmMain::Marshall(const TCodingItem &Record, QString &ErrorMessage)
{
    return FSerialize->Marshall(Record, ErrorMessage);
}

QString TdmMain::Marshall(const TPermissionAry &Record, QString &ErrorMessage)
{
    return FSerialize->Marshall(Record, ErrorMessage);
}

QString TdmMain::Marshall(const TAuthorizedCodeAry &Record, QString &ErrorMessage)
{
    return FSerialize->Marshall(Record, ErrorMessage);
}

QString TdmMain::Marshall(const TNTTParams &Record, QString &ErrorMessage)
{
    return FSerialize->Marshall(Record, ErrorMessage);
}

QString TdmMain::Marshall(const TNTTRow &Record, QString &ErrorMessage)
{
    return FSerialize->Marshall(Record, ErrorMessage);
}

} // namespace harkel
