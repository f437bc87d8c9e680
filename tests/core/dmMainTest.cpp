// The main data module against a scripted server connection: the connection
// cycle, admission, login, client settings and the consistency-level
// confirmation.

#include "dmMainFixture.h"

#include "TempDir.h"
#include "records/Serialize.h"
#include "rpc/RpcErrors.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <map>
#include <optional>

using namespace harkel;
using rpc::RpcJson;
using namespace harkel::test;

namespace {

// The text InitClientSettings puts first in its message when it fails; the tests join it with kSep
// to the other texts they expect.
const QString kInitFailed = QStringLiteral("خطا در بار گذاری تنظیمات اولیه");
// The settings object that every GetClientSettingsStrFields stub returns. ClientSettingsAndLogo
// reads OrganizationTitle and MaxDocAttachSize (2048) back out of it.
const QString kSettingsJson = QStringLiteral(
    "{\"EmailEncryptionOfConnection\":\"\",\"EmailFromAddr\":\"a@b.ir\",\"EmailFromName\":\"\","
    "\"EmailHost\":\"\",\"EmailPassword\":\"\",\"EmailPort\":587,\"EmailTimeOut\":30,\"EmailUserName\":\"\","
    "\"MaxDocAttachSize\":2048,\"OrganizationTitle\":\"شرکت نمونه\",\"EmailSignature\":\"\"}");

// ---------------------------------------------------------------------------
// The connection cycle: one table of operation x server behaviour.

enum class Scenario { Refused, ReLoginFalse, Success, Throws };

// What one guarded operation produced: the answer turned into text, or "raises" when it threw,
// plus whatever the operation had written into its message by then.
struct Outcome {
    QString result; // the answer as text, or "raises"
    QString message;
};

// One operation of the cycle table. ConnectionCycleTable finds it by name, erases method from the
// stub server in the Throws scenario, and looks method up in server->calls to see whether the
// server was reached.
struct Operation {
    const char *name;
    QString method; // the server method the operation exists for
    std::function<Outcome(TdmMain &)> run;
};

// Builds a QStringList from UTF-8 literals so that expected lists of names, calls and lines can be
// written inline.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

// Renders a bool as "true" or "false", so boolean answers compare as text alongside the numeric
// codes in the same table column.
QString B(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// The seven operations of the cycle table. Each TdmMain call is wrapped in guard, so a thrown
// exception becomes an Outcome instead of ending the test.
std::vector<Operation> Operations()
{
    // guard takes a body(dm, message) that returns QString. message lives outside the try so that
    // text written before a throw is still reported. Only std::exception is caught.
    auto guard = [](auto body) {
        return [body](TdmMain &dm) -> Outcome {
            QString message;
            try {
                // The braced initializer evaluates body before it copies message, so the Outcome
                // carries what body wrote.
                return {body(dm, message), message};
            } catch (const std::exception &) {
                return {QStringLiteral("raises"), message};
            }
        };
    };
    // Connect and Login() both name ReLogin as their server method, because that call is the one
    // that shows the server was actually reached.
    return {
        {"Connect", QStringLiteral("ReLogin"), guard([](TdmMain &dm, QString &m) { return B(dm.Connect(m)); })},
        {"CanUseZTServer", QStringLiteral("CanUseZTServer"),
         guard([](TdmMain &dm, QString &m) { return QString::number(dm.CanUseZTServer(m)); })},
        {"Login(user)", QStringLiteral("Login"), guard([](TdmMain &dm, QString &m) {
             // The qint32 code is reported in decimal, for example "100" when the server is
             // unreachable and "12" when the call raises.
             return QString::number(dm.Login(QStringLiteral("مدیر"), QStringLiteral("pw"), m));
         })},
        {"Login()", QStringLiteral("ReLogin"), guard([](TdmMain &dm, QString &) { return B(dm.Login()); })},
        {"InitClientSettings", QStringLiteral("GetClientSettingsStrFields"),
         guard([](TdmMain &dm, QString &m) { return B(dm.InitClientSettings(m)); })},
        {"closing operation", QStringLiteral("GetAppVersion"), guard([](TdmMain &dm, QString &m) {
             // The false argument is the closing variant. The table expects the connection closed
             // and the parameters cleared once this operation returns, even when it succeeded.
             return B(dm.ServerOperation(m, false, [](TZTServerMethodsClient &p) {
                 // The version and error text are discarded; only whether the call completes
                 // matters to the table.
                 QString version, error;
                 p.GetAppVersion(version, error);
             }));
         })},
        {"leave-open operation", QStringLiteral("GetAppVersion"), guard([](TdmMain &dm, QString &m) {
             // The true argument is the leave-open variant. The table expects the connection still
             // open and the profile's parameters still in place afterwards.
             return B(dm.ServerOperation(m, true, [](TZTServerMethodsClient &p) {
                 QString version, error;
                 p.GetAppVersion(version, error);
             }));
         })},
    };
}

// One row of the cycle table. openAfter is compared with server->open, clearedAfter with
// paramsCleared(), and methodCalled with whether the operation's method appears in server->calls.
struct CycleCase {
    const char *operation;
    Scenario scenario;
    QString result;
    QString message;
    bool openAfter;
    bool clearedAfter; // else the profile's entries are still there
    bool methodCalled;
};

TEST_F(DmMainFixture, ConnectionCycleTable)
{
    // Short names for the three textual results a cycle row can expect: the two booleans and
    // "raises" from the guard.
    const QString T = QStringLiteral("true"), F = QStringLiteral("false"), R = QStringLiteral("raises");
    // The message expected when the connection is refused for Connect and both ServerOperation
    // variants: kRefused and kNoConnection joined by kSep. CanUseZTServer and Login(user) expect
    // kRefused alone, and Login() reports no text at all.
    const QString noServer = kRefused + kSep + kNoConnection;
    // Rows come in groups of four per operation: Refused, ReLoginFalse, Success, Throws.
    // CanUseZTServer and Login(user) answer 0 even when ReLogin says false. Login() closes and
    // clears on a false ReLogin or a throw. InitClientSettings ends closed in every scenario.
    const std::vector<CycleCase> cases = {
        {"Connect", Scenario::Refused, F, noServer, false, false, false},
        {"Connect", Scenario::ReLoginFalse, F, kReLoginFailed, true, false, true},
        {"Connect", Scenario::Success, T, {}, true, false, true},
        {"Connect", Scenario::Throws, R, {}, true, false, true},

        {"CanUseZTServer", Scenario::Refused, QStringLiteral("100"), kRefused, false, false, false},
        {"CanUseZTServer", Scenario::ReLoginFalse, QStringLiteral("0"), {}, true, false, true},
        {"CanUseZTServer", Scenario::Success, QStringLiteral("0"), {}, true, false, true},
        {"CanUseZTServer", Scenario::Throws, QStringLiteral("12"), {}, true, false, true},

        {"Login(user)", Scenario::Refused, QStringLiteral("100"), kRefused, false, false, false},
        {"Login(user)", Scenario::ReLoginFalse, QStringLiteral("0"), {}, true, false, true},
        {"Login(user)", Scenario::Success, QStringLiteral("0"), {}, true, false, true},
        {"Login(user)", Scenario::Throws, QStringLiteral("12"), {}, true, false, true},

        {"Login()", Scenario::Refused, F, {}, false, false, false},
        {"Login()", Scenario::ReLoginFalse, F, {}, false, true, true},
        {"Login()", Scenario::Success, T, {}, true, false, true},
        {"Login()", Scenario::Throws, F, {}, false, true, true},

        {"InitClientSettings", Scenario::Refused, F, kRefused + kSep + kInitFailed + kSep + kNoConnection, false, false,
         false},
        {"InitClientSettings", Scenario::ReLoginFalse, F, kInitFailed + kSep + kReLoginFailed, false, true, false},
        {"InitClientSettings", Scenario::Success, T, {}, false, true, true},
        {"InitClientSettings", Scenario::Throws, R, {}, false, true, true},

        {"closing operation", Scenario::Refused, F, noServer, false, false, false},
        {"closing operation", Scenario::ReLoginFalse, F, kReLoginFailed, false, true, false},
        {"closing operation", Scenario::Success, T, {}, false, true, true},
        {"closing operation", Scenario::Throws, R, {}, false, true, true},

        {"leave-open operation", Scenario::Refused, F, noServer, false, false, false},
        {"leave-open operation", Scenario::ReLoginFalse, F, kReLoginFailed, true, false, false},
        {"leave-open operation", Scenario::Success, T, {}, true, false, true},
        {"leave-open operation", Scenario::Throws, R, {}, true, false, true},
    };
    const std::vector<Operation> operations = Operations();
    for (const CycleCase &c : cases) {
        // Rows are matched to operations by name with qstrcmp. The ASSERT_NE below stops the test
        // if a row names an operation that Operations() lacks.
        const auto op = std::find_if(operations.begin(), operations.end(),
                                     [&](const Operation &o) { return qstrcmp(o.name, c.operation) == 0; });
        ASSERT_NE(op, operations.end());
        // The scenario is traced as its integer: Refused 0, ReLoginFalse 1, Success 2, Throws 3.
        SCOPED_TRACE(std::string(c.operation) + " / scenario " + std::to_string(int(c.scenario)));

        // A fresh closed module whose server answers every method of the table.
        dm->Disconnect();
        // The call log is cleared so that methodCalled reflects only this row's operation.
        server->calls.clear();
        server->refuse = c.scenario == Scenario::Refused;
        // The fixture's ReLogin answers false only in the ReLoginFalse scenario.
        reLogin(c.scenario != Scenario::ReLoginFalse);
        // Every stub is reinstalled on each row, because the previous Throws row erased one of
        // them.
        server->methods[QStringLiteral("CanUseZTServer")] = [](const RpcJson &) {
            return Reply(0, {"passport-1", "", "DoAutoUpdate=False"});
        };
        server->methods[QStringLiteral("Login")] = [](const RpcJson &) { return Reply(0, {"passport-2", "[]"}); };
        server->methods[QStringLiteral("GetClientSettingsStrFields")] = [](const RpcJson &) {
            return Reply(true, {rpc::toStd(kSettingsJson), ""});
        };
        server->methods[QStringLiteral("GetOrganizationLogo")] = [](const RpcJson &) { return Reply(""); };
        server->methods[QStringLiteral("GetAppVersion")] = [](const RpcJson &) { return Reply(true, {"1.0", ""}); };
        // With its method removed, the operation's own call fails at the server. The rows still
        // expect it to appear in server->calls and expect "raises", code 12 or false.
        if (c.scenario == Scenario::Throws)
            server->methods.erase(op->method);

        const Outcome outcome = op->run(*dm);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(server->open, c.openAfter);
        // Unless the parameters were cleared, they must be exactly the profile's; on failure the
        // current lines are printed joined with '|'.
        EXPECT_EQ(paramsCleared(), c.clearedAfter);
        if (!c.clearedAfter) {
            EXPECT_TRUE(paramsFromProfile()) << dm->Params().Lines().join(u'|').toStdString();
        }
        EXPECT_EQ(server->calls.contains(op->method), c.methodCalled) << server->calls.join(u',').toStdString();
    }
}

TEST_F(DmMainFixture, ParametersKeepTheirOrderAndAreRestoredFromTheProfile)
{
    // Parameter names keep this fixed order of twelve entries.
    EXPECT_EQ(dm->Params().Names(), L({"DriverUnit", "CommunicationProtocol", "DatasnapContext", "DriverAssemblyLoader",
                                       "DriverName", "HostName", "Port", "Filters", "DSAuthenticationUser",
                                       "DSProxyPort", "DSAuthenticationPassword", "AppName"}));
    // The port comes from the profile as text.
    EXPECT_EQ(dm->Params().Value(QStringLiteral("Port")), u"501");
    EXPECT_EQ(dm->Params().Value(QStringLiteral("Filters")),
              QStringLiteral("{\"PC1\":{\"Key\":\"Rk8mWq2LsT5nXv9c\"},"
                             "\"RSA\":{\"UseGlobalKey\":\"true\",\"KeyLength\":\"1024\",\"KeyExponent\":\"3\"}}"));

    // A second Disconnect on an already closed module must not fail, and the parameters stay
    // cleared.
    dm->Disconnect();
    dm->Disconnect(); // safe on a closed connection
    EXPECT_TRUE(paramsCleared());
    // Preset to "kept" so the check below shows that a successful Connect leaves the caller's text
    // alone.
    QString message = QStringLiteral("kept");
    ASSERT_TRUE(dm->Connect(message));
    EXPECT_EQ(message, u"kept"); // Connect does not clear the caller's text
    EXPECT_TRUE(paramsFromProfile());
    // server->opened holds the parameters the connection was opened with, so the profile's user
    // name reached the server.
    EXPECT_EQ(server->opened.Value(QStringLiteral("DSAuthenticationUser")), u"ZTVer3");
}

TEST_F(DmMainFixture, HostPasswordIsReadAnewAndMayBeReplaced)
{
    // Save stores the password under the chosen section and host name, and GetHostPass reads it
    // back on every call.
    dm->SysInfo().SetSection(QStringLiteral("Office"));
    dm->SysInfo().SetHostName(QStringLiteral("acc.example"));
    ASSERT_TRUE(dm->SysInfo().Save(QStringLiteral("secret-1")));
    EXPECT_EQ(dm->GetHostPass(), u"secret-1");
    ASSERT_TRUE(dm->SysInfo().Save(QStringLiteral("secret-2")));
    EXPECT_EQ(dm->GetHostPass(), u"secret-2"); // nothing cached

    // The handler receives the module as sender and may edit the password in place. Connect then
    // sends the edited value, so "secret-2" goes out as "secret-2!".
    dm->SetOnGetHostPassEvent([&](QObject *sender, QString &password) {
        EXPECT_EQ(sender, dm.get());
        password += QStringLiteral("!");
    });
    QString message;
    ASSERT_TRUE(dm->Connect(message));
    EXPECT_EQ(server->opened.Value(QStringLiteral("DSAuthenticationPassword")), u"secret-2!");
}

// ---------------------------------------------------------------------------
// Admission check and login.

TEST_F(DmMainFixture, AdmissionCodes)
{
    // code is the admission reply code, and nullopt makes the stub throw a server error.
    // unreachable sets server->refuse; result and open are what CanUseZTServer should give.
    struct Case {
        const char *what;
        std::optional<qint64> code; // none: the call raises
        bool unreachable;
        qint32 result;
        bool open;
    };
    // Code 0 gives 0 and stays open. Code 11 gives 11 and closes. A raise gives 12 and stays open.
    // An unreachable server gives 100, closed, with kRefused as the message.
    const Case cases[] = {
        {"success", 0, false, 0, true},
        {"system without database", 11, false, 11, false},
        {"server raises", std::nullopt, false, 12, true},
        {"unreachable", 0, true, 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Start from a known admission, so unchanged state shows.
        server->refuse = false;
        // A first successful admission with P0 and Cat0 sets a known state, so later rows can show
        // what was or was not replaced.
        server->methods[QStringLiteral("CanUseZTServer")] = [](const RpcJson &) {
            return Reply(0, {"P0", "Cat0", "DoAutoUpdate=False"});
        };
        QString message;
        ASSERT_EQ(dm->CanUseZTServer(message), 0);
        ASSERT_EQ(dm->Passport(), u"P0");

        server->refuse = c.unreachable;
        server->methods[QStringLiteral("CanUseZTServer")] = [&](const RpcJson &params) -> RpcJson {
            // The request carries "Demo", the current passport and category, and an empty string.
            EXPECT_EQ(params, (RpcJson{"Demo", "P0", "Cat0", ""})); // current values go out
            if (!c.code)
                throw rpc::RpcServerError(rpc::ErrorCode::ServerError, QStringLiteral("boom"));
            // The auto-update text uses CRLF, and AutoUpdateServer splits it into one entry per
            // line.
            return Reply(*c.code, {"P1", "Cat1", "DoAutoUpdate=True\r\nUpdateURL=http://u"});
        };
        // Each measured call starts from a closed connection.
        dm->Disconnect();
        message.clear();
        EXPECT_EQ(dm->CanUseZTServer(message), c.result);
        EXPECT_EQ(server->open, c.open);
        EXPECT_EQ(message, c.unreachable ? kRefused : QString());
        // Only code 0 adopts P1, Cat1 and the new auto-update lines. Every other code leaves the
        // DoAutoUpdate=False list from the priming call, and an unreachable server also leaves the
        // passport at P0.
        if (c.result == 0) {
            EXPECT_EQ(dm->Passport(), u"P1");
            EXPECT_EQ(dm->SysCategory(), u"Cat1");
            EXPECT_EQ(dm->AutoUpdateServer(), L({"DoAutoUpdate=True", "UpdateURL=http://u"}));
        } else {
            EXPECT_EQ(dm->AutoUpdateServer(), L({"DoAutoUpdate=False"}));
            if (c.unreachable) {
                EXPECT_EQ(dm->Passport(), u"P0");
            }
        }
    }
}

TEST_F(DmMainFixture, LoginCodesAndPermissions)
{
    const QString goodPermissions =
        QStringLiteral("[{\"Kind\":\"Doc\",\"ItemName\":\"Journal\",\"ActionName\":\"Save\",\"EffectiveOwner\":\"\","
                       "\"EffectiveOwnerTitle\":\"\",\"Permission\":2,\"Version\":\"1\"}]");
    // Changing Permission from 2 to 7 makes the list fail validation. Unmarshalling it here
    // captures the serializer's exact error text, which Login must return with code 14; the ASSERT
    // checks that 7 really is rejected.
    QString badPermissions = goodPermissions;
    badPermissions.replace(QStringLiteral("\"Permission\":2"), QStringLiteral("\"Permission\":7"));
    QString serializerText;
    TPermissionAry scratch;
    TSerialize().UnMarshall(scratch, badPermissions, serializerText);
    ASSERT_FALSE(serializerText.isEmpty());

    struct Case {
        const char *what;
        qint64 code;
        QString permissions;
        qint32 result;
        QString message;
        bool open;
        bool loggedIn;
    };
    // Code 0 logs in and stays open. Code 13 closes without logging in. Valid JSON whose
    // permission is out of range yields 14 with the serializer's text, and the connection stays
    // open.
    const Case cases[] = {
        {"success", 0, goodPermissions, 0, {}, true, true},
        {"bad user or password", 13, {}, 13, {}, false, false},
        {"permissions fail validation", 0, badPermissions, 14, serializerText, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The user name, permissions and connection are reset so that a previous row's login
        // cannot mask this row's outcome.
        dm->SetUserName(QString());
        dm->AccessManager().Permissions.clear();
        dm->Disconnect();
        server->methods[QStringLiteral("Login")] = [&](const RpcJson &params) {
            // Parameters 0 and 1 carry the user name and password, and parameter 3 the outgoing
            // permissions text, which starts empty.
            EXPECT_EQ(params.at(0), "مدیر");
            EXPECT_EQ(params.at(1), "pw");
            EXPECT_EQ(params.at(3), ""); // a fresh text for the permissions
            // A passport is returned only with code 0.
            return Reply(c.code, {c.code == 0 ? "P2" : "", rpc::toStd(c.permissions)});
        };
        QString message = QStringLiteral("old");
        EXPECT_EQ(dm->Login(QStringLiteral("مدیر"), QStringLiteral("pw"), message), c.result);
        // Code 13 leaves the caller's "old" text untouched; the other rows overwrite it with their
        // message, which is empty on success.
        EXPECT_EQ(message, c.code == 13 ? QStringLiteral("old") : c.message);
        EXPECT_EQ(server->open, c.open);
        EXPECT_EQ(dm->UserName(), c.loggedIn ? QStringLiteral("مدیر") : QString());
        EXPECT_EQ(dm->AccessManager().Permissions.size(), c.loggedIn ? 1 : 0);
    }
}

TEST_F(DmMainFixture, AConnectionLostInTheAdmissionOrTheLoginIsCode12WithItsOwnText)
{
    const QString lost = QStringLiteral("ارتباط با سرور قطع شد.");
    struct Case {
        const char *what;
        const char *method;
        // raise always throws, so the stub's trailing return {} is there only to satisfy the
        // lambda's return type.
        std::function<void()> raise;
        QString message; // the connection's own text; a server's error adds none
    };
    // Connection-lost and time-out errors put their own text into the message. A server error
    // leaves the message empty. Every row must come out as DatabaseUnusable.
    const Case cases[] = {
        {"admission, connection lost", "CanUseZTServer", [&] { throw rpc::RpcConnectionError(lost); }, lost},
        {"admission, time-out", "CanUseZTServer", [&] { throw rpc::RpcTimeoutError(lost); }, lost},
        {"admission, server error", "CanUseZTServer",
         [] { throw rpc::RpcServerError(rpc::ErrorCode::ServerError, QStringLiteral("boom")); }, QString()},
        {"login, connection lost", "Login", [&] { throw rpc::RpcConnectionError(lost); }, lost},
        {"login, server error", "Login",
         [] { throw rpc::RpcServerError(rpc::ErrorCode::ServerError, QStringLiteral("boom")); }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dm->Disconnect();
        server->methods[QString::fromLatin1(c.method)] = [&](const RpcJson &) -> RpcJson {
            c.raise();
            return {};
        };
        QString message;
        // The row's method decides whether Login or CanUseZTServer is the call under test.
        const qint32 code = qstrcmp(c.method, "Login") == 0
                                ? dm->Login(QStringLiteral("مدیر"), QStringLiteral("pw"), message)
                                : dm->CanUseZTServer(message);
        EXPECT_EQ(code, ConnectionCode::DatabaseUnusable);
        EXPECT_EQ(message, c.message);
    }
}

TEST(DmMainTextTest, ConnectionErrorTexts)
{
    // GetConnectionError maps known codes to fixed texts and gives an empty string for codes it
    // lacks, such as 15 and -1.
    EXPECT_EQ(TdmMain::GetConnectionError(0), u"اتصال موفق");
    EXPECT_EQ(TdmMain::GetConnectionError(13), u"نام کاربری یا رمز عبور غیر معتبر است!");
    EXPECT_EQ(TdmMain::GetConnectionError(14), u"خطای ساختاری در سطوح دسترسی");
    // Code 100's text is the same kNoConnection that ends the refused-connection messages in the
    // cycle table.
    EXPECT_EQ(TdmMain::GetConnectionError(100), kNoConnection); // the same as the connect-failure suffix
    EXPECT_EQ(TdmMain::GetConnectionError(15), QString());
    EXPECT_EQ(TdmMain::GetConnectionError(-1), QString());
}

// ---------------------------------------------------------------------------
// Client settings and the organisation logo.

QByteArray Png()
{
    // Encodes a 4x4 red ARGB image as PNG into memory. The picture row calls this twice and
    // compares the stored logo to the second encoding.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(DmMainFixture, ClientSettingsAndLogo)
{
    struct Case {
        const char *what;
        QByteArray logo;
        QByteArray kept;
    };
    // A picture is kept as sent. An empty logo leaves an empty logo, and bytes that do not decode
    // as an image also leave an empty one. The stub sends each logo base64-encoded.
    const Case cases[] = {
        {"picture", Png(), Png()},
        {"empty logo", {}, {}},
        {"unreadable logo", QByteArray("not a picture"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server->methods[QStringLiteral("GetClientSettingsStrFields")] = [&](const RpcJson &) {
            return Reply(true, {rpc::toStd(kSettingsJson), ""});
        };
        server->methods[QStringLiteral("GetOrganizationLogo")] = [&](const RpcJson &) {
            return Reply(c.logo.toBase64().toStdString());
        };
        // A stale logo is set first, so every row shows that InitClientSettings replaces it, even
        // with nothing.
        dm->ClientSettings->SetOrganizationLogo(QByteArray("stale"));
        QString message = QStringLiteral("old");
        EXPECT_TRUE(dm->InitClientSettings(message));
        EXPECT_EQ(message, QString());
        EXPECT_EQ(dm->ClientSettings->OrganizationTitle(), u"شرکت نمونه");
        EXPECT_EQ(dm->ClientSettings->MaxDocAttachSize(), 2048);
        EXPECT_EQ(dm->ClientSettings->OrganizationLogo(), c.kept);
        // InitClientSettings closes the connection after a success, too.
        EXPECT_FALSE(server->open);
    }
}

TEST_F(DmMainFixture, ClientSettingsFailures)
{
    // A false reply replaces the server's own text with kInitFailed alone.
    server->methods[QStringLiteral("GetOrganizationLogo")] = [](const RpcJson &) { return Reply(""); };
    server->methods[QStringLiteral("GetClientSettingsStrFields")] = [](const RpcJson &) {
        return Reply(false, {"", "server text"});
    };
    QString message;
    EXPECT_FALSE(dm->InitClientSettings(message));
    EXPECT_EQ(message, kInitFailed); // the server's text is replaced

    // EmailPort sent as a string must fail to unmarshal. The serializer's text is captured to
    // build the expected message.
    const QString bad = QStringLiteral("{\"EmailPort\":\"x\"}");
    server->methods[QStringLiteral("GetClientSettingsStrFields")] = [&](const RpcJson &) {
        return Reply(true, {rpc::toStd(bad), ""});
    };
    TClientSetting scratch;
    QString serializerText;
    ASSERT_FALSE(TSerialize().UnMarshall(scratch, bad, serializerText));
    EXPECT_FALSE(dm->InitClientSettings(message));
    // The message joins kInitFailed, the reply-error text and the serializer's text with kSep. The
    // logo is never requested, and the parameters end cleared.
    EXPECT_EQ(message, kInitFailed + kSep + QStringLiteral("خطا در اطلاعات بازگشتی از سرور") + kSep + serializerText);
    EXPECT_FALSE(server->calls.contains(QStringLiteral("GetOrganizationLogo")));
    EXPECT_TRUE(paramsCleared());
}

// ---------------------------------------------------------------------------
// Consistency levels.

TEST_F(DmMainFixture, ConfirmErrorLevel)
{
    // None installs no confirm handler; Allow and Deny fix the handler's answer to a warning.
    enum class Handler { None, Allow, Deny };
    struct Case {
        const char *level;
        Handler handler;
        bool result;
        QString message; // from "check text" on entry
        QStringList calls;
    };
    const QString ask = QStringLiteral("آیا عملیات ذخیره سازی را ادامه میدهید؟");
    const QString cancelled = QStringLiteral("عملیات به درخواست کاربر لغو شد.");
    const QString check = QStringLiteral("check text");
    // The handler records warnings with a "W:" prefix. The question asked is the warning text and
    // the fixed question joined by kSep.
    const QString warn = QStringLiteral("W:warn") + kSep + ask;
    // elNone never asks. elInformation asks with the info text only when a handler exists and
    // ignores its answer. elWarning without a handler proceeds, Allow hears the warning then the
    // info, and Deny stops with the cancellation text. Error levels refuse silently and keep the
    // message, and level names match regardless of case.
    const std::vector<Case> cases = {
        {"elNone", Handler::None, true, check, {}},
        {"elNone", Handler::Deny, true, check, {}},
        {"elInformation", Handler::None, true, check, {}},
        {"elInformation", Handler::Deny, true, check, {QStringLiteral("I:info")}},
        {"elWarning", Handler::None, true, check, {}},
        {"elWarning", Handler::Allow, true, check, {warn, QStringLiteral("I:info")}},
        {"elWarning", Handler::Deny, false, cancelled, {warn}},
        {"elError", Handler::None, false, check, {}},
        {"elError", Handler::Allow, false, check, {}},
        {"elExplicitError", Handler::Allow, false, check, {}},
        {"elexplicitERROR", Handler::None, false, check, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.level) + " handler " + std::to_string(int(c.handler)));
        QStringList calls;
        if (c.handler == Handler::None) {
            dm->SetOnConfirm({});
        } else {
            // allow is captured by value when the row installs the handler, so later rows do not
            // change it.
            dm->SetOnConfirm([&, allow = c.handler == Handler::Allow](QObject *, TErrorLevel kind, const QString &mess,
                                                                      bool &Allow) {
                calls << (kind == TErrorLevel::elWarning ? QStringLiteral("W:") : QStringLiteral("I:")) + mess;
                if (kind == TErrorLevel::elWarning)
                    Allow = allow;
                else
                    Allow = false; // a scratch flag: ignored
            });
        }
        // Every row starts with "check text", so each expectation shows whether ConfirmErrorLevel
        // replaced the message.
        QString message = check;
        EXPECT_EQ(dm->ConfirmErrorLevel(QString::fromLatin1(c.level), message, QStringLiteral("warn"),
                                        QStringLiteral("info")),
                  c.result);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(DmMainFixture, AWarningWithoutTextAsksOnlyTheQuestion)
{
    QStringList asked;
    // The handler never sets Allow, yet the call still succeeds, so the flag it receives starts as
    // true.
    dm->SetOnConfirm([&](QObject *, TErrorLevel, const QString &mess, bool &) { asked << mess; });
    QString message;
    EXPECT_TRUE(dm->ConfirmErrorLevel(QStringLiteral("elWarning"), message, QString(), QString()));
    // With an empty warning text, only the question is asked, without a leading kSep.
    EXPECT_EQ(asked, QStringList{QStringLiteral("آیا عملیات ذخیره سازی را ادامه میدهید؟")});
}

TEST(DmMainTextTest, JoinedMessagesHaveNoEmptyLines)
{
    using dmMainText::Join;
    // Join drops every empty part before joining with kSep, so an all-empty input gives an empty
    // string.
    EXPECT_EQ(Join({QString(), QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}),
              QStringLiteral("a") + kSep + QStringLiteral("b"));
    EXPECT_EQ(Join({QString(), QString()}), QString());
}

TEST_F(DmMainFixture, ConfirmErrorLevelNeverLeavesAnEmptyRefusal)
{
    // Both error levels fill in a non-empty refusal even when the check sent no text.
    for (const char *level : {"elError", "elExplicitError"}) {
        QString message;
        EXPECT_FALSE(dm->ConfirmErrorLevel(QString::fromLatin1(level), message, {}, {}));
        EXPECT_FALSE(message.isEmpty()) << level;
    }
    // A level outside the five refuses the save and says why, keeping the check's text.
    bool called = false;
    dm->SetOnConfirm([&](QObject *, TErrorLevel, const QString &, bool &) { called = true; });
    // The empty name and a digit are also unknown levels. They append kSep and a text naming the
    // level to the check's message, and they fill an empty message too. The handler is never
    // consulted.
    for (const QString &level : {QStringLiteral("elFatal"), QString(), QStringLiteral("3")}) {
        QString message = QStringLiteral("check text");
        EXPECT_FALSE(dm->ConfirmErrorLevel(level, message, QStringLiteral("w"), QStringLiteral("i")));
        EXPECT_TRUE(message.startsWith(QStringLiteral("check text") + kSep)) << message.toStdString();
        EXPECT_TRUE(message.contains(level));
        message.clear();
        EXPECT_FALSE(dm->ConfirmErrorLevel(level, message, {}, {}));
        EXPECT_FALSE(message.isEmpty());
    }
    EXPECT_FALSE(called);
}

// ---------------------------------------------------------------------------
// The client datasets.

TEST_F(DmMainFixture, DocumentDataSetsConnectOnOpenAndDisconnectOnClose)
{
    // cdsLog declares eighteen parameters, and dotodate is boolean. The export dataset stores its
    // definitions, and the report filter reads from dspRepFilter.
    EXPECT_EQ(dm->cdsLog.Params().size(), 18u);
    EXPECT_EQ(dm->cdsLog.ParamByName(QStringLiteral("dotodate")).DataType(), dataset::TFieldType::ftBoolean);
    EXPECT_TRUE(dm->cdsTable4Export.StoreDefs());
    EXPECT_EQ(dm->cdsRepFilter.ProviderName(), u"dspRepFilter");

    RpcJson openParams;
    // The open stub records its request and returns one integer field, LogID, with a single row
    // holding 5.
    server->methods[QStringLiteral("open")] = [&](const RpcJson &params) {
        openParams = params;
        return RpcJson{{"fields", {{{"name", "LogID"}, {"type", "integer"}, {"size", 0}}}}, {"rows", {{5}}}};
    };
    // Starting closed, opening cdsLog first reconnects (ReLogin) and then sends "open" for
    // provider dspLog with all eighteen parameters.
    dm->Disconnect();
    dm->cdsLog.Open();
    EXPECT_TRUE(server->open);
    EXPECT_EQ(server->calls, L({"ReLogin", "open"}));
    EXPECT_EQ(openParams.at("provider"), "dspLog");
    EXPECT_EQ(openParams.at("params").size(), 18u);
    EXPECT_EQ(dm->cdsLog.FieldByName(QStringLiteral("LogID")).Value().toInt(), 5);
    // Closing the dataset disconnects and clears the parameters.
    dm->cdsLog.Close();
    EXPECT_FALSE(server->open);
    EXPECT_TRUE(paramsCleared());

    // Unreachable: the open is not stopped by the handler; it fails on the
    // missing connection, and the dataset stays closed.
    server->refuse = true;
    // The open's failure surfaces as DataSetError, and the dataset is left inactive.
    EXPECT_THROW(dm->cdsLog.Open(), dataset::DataSetError);
    EXPECT_FALSE(dm->cdsLog.Active());

    // The report datasets have no hooks: they open on the connection left open by Login().
    server->refuse = false;
    // Login() leaves the connection open, and closing cdsRep does not close it.
    ASSERT_TRUE(dm->Login());
    dm->cdsRep.Open();
    dm->cdsRep.Close();
    EXPECT_TRUE(server->open);
}

// ---------------------------------------------------------------------------
// Document operations.

std::string Str(const QString &s)
{
    return s.toStdString();
}

// One document field, DocNo "12". The token test varies it to make a save with different content.
TDocFields SampleFields()
{
    TDocFields fields;
    fields.Add(QStringLiteral("DocNo"), Variant(QStringLiteral("12")));
    return fields;
}

// checkError is the first text of the CheckDocConsistency reply, and storeReply is the id the
// store returns. result is the id SaveDoc or TempSaveDoc should give, with -1 for a refusal or a
// failed store.
struct SaveCase {
    const char *name;
    bool temp; // TempSaveDoc, else SaveDoc
    const char *level;
    const char *checkError;
    std::optional<bool> allow; // the confirm handler's answer at a warning; none: no handler
    qint64 storeReply;
    const char *storeError;
    qint64 result;
    QString message;
    QStringList calls; // after ReLogin
};

TEST_F(DmMainFixture, SaveRunsTheCheckThenTheStore)
{
    const QString cancelled = QStringLiteral("عملیات به درخواست کاربر لغو شد.");
    const QString notSaved = QStringLiteral("سند در سرور ذخیره نشد.");
    const QStringList checkOnly = L({"ReLogin", "CheckDocConsistency"});
    const QStringList save = L({"ReLogin", "CheckDocConsistency", "SaveDoc"});
    const QStringList temp = L({"ReLogin", "CheckDocConsistency", "TempSaveDoc"});
    // Error levels stop after the check with the check's text as the message. A store answer of 0,
    // or -1 without a text, gives -1 with notSaved. A -1 that carries a text gives that text
    // instead.
    const std::vector<SaveCase> cases = {
        {"error: exactly the check's text, no store", false, "elError", "بدهکار و بستانکار برابر نیست", true, 9, "", -1,
         QStringLiteral("بدهکار و بستانکار برابر نیست"), checkOnly},
        {"explicit error on a temporary save", true, "elExplicitError", "e", std::nullopt, 9, "", -1,
         QStringLiteral("e"), checkOnly},
        {"warning refused", false, "elWarning", "", false, 9, "", -1, cancelled, checkOnly},
        {"warning accepted", false, "elWarning", "", true, 41, "", 41, {}, save},
        {"warning without a handler goes on", true, "elWarning", "", std::nullopt, 7, "", 7, {}, temp},
        {"none, temporary save of a new document", true, "elNone", "", std::nullopt, 8, "", 8, {}, temp},
        {"store answers 0: not saved", false, "elNone", "", std::nullopt, 0, "", -1, notSaved, save},
        {"store answers -1 with its text", true, "elInformation", "", true, -1, "قفل", -1, QStringLiteral("قفل"), temp},
        {"store answers -1 without a text", false, "elNone", "", std::nullopt, -1, "", -1, notSaved, save},
        {"unknown level refuses", false, "elMaybe", "", true, 9, "", -1, {}, checkOnly},
    };
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.name);
        server->calls.clear();
        RpcJson checkParams;
        server->methods[QStringLiteral("CheckDocConsistency")] = [&](const RpcJson &params) {
            checkParams = params;
            // The reply is the level plus three texts: the error, the warning "warn" and the info
            // "info".
            return Reply(c.level, RpcJson::array({c.checkError, "warn", "info"}));
        };
        RpcJson storeParams;
        // One stub serves both store methods; the call log tells which one ran.
        const auto store = [&](const RpcJson &params) {
            storeParams = params;
            return Reply(c.storeReply, RpcJson::array({c.storeError}));
        };
        server->methods[QStringLiteral("SaveDoc")] = store;
        server->methods[QStringLiteral("TempSaveDoc")] = store;
        QStringList shown;
        // A nullopt allow installs no handler, so warnings proceed without a question.
        if (c.allow)
            dm->SetOnConfirm([&, allow = *c.allow](QObject *, TErrorLevel kind, const QString &mess, bool &Allow) {
                shown << mess;
                if (kind == TErrorLevel::elWarning)
                    Allow = allow;
            });
        else
            dm->SetOnConfirm({});
        QString message = QStringLiteral("stale");
        // Temporary saves send serial 0 and regular saves 5, so the parameter checks below tell
        // them apart.
        const qint64 serial = c.temp ? 0 : 5;
        const qint64 id = c.temp ? dm->TempSaveDoc(serial, QStringLiteral("Voucher"), SampleFields(), message)
                                 : dm->SaveDoc(serial, QStringLiteral("Voucher"), SampleFields(), message);
        EXPECT_EQ(id, c.result);
        // For an unknown level the message only needs to name the level.
        if (QString::fromLatin1(c.level) == u"elMaybe") {
            EXPECT_TRUE(message.contains(u"elMaybe")) << Str(message);
        } else {
            EXPECT_EQ(message, c.message);
        }
        EXPECT_EQ(server->calls, c.calls);
        EXPECT_FALSE(server->open);
        // The check always runs. It receives the document type, the serial, the fields at index 2
        // and the temporary flag at index 3.
        ASSERT_FALSE(checkParams.is_null());
        EXPECT_EQ(checkParams.at(0), "Voucher");
        EXPECT_EQ(checkParams.at(1), serial);
        EXPECT_EQ(checkParams.at(3), c.temp);
        // When the store ran, it receives the same serial and the same fields JSON the check
        // received.
        if (c.calls.size() == 3) {
            EXPECT_EQ(storeParams.at(0), serial);
            EXPECT_EQ(storeParams.at(2), checkParams.at(2)); // the same JSON
        }
        if (QString::fromLatin1(c.level) == u"elError") {
            EXPECT_TRUE(shown.isEmpty()); // no question at an error
        }
    }
}

TEST_F(DmMainFixture, ImportStoresByCategoryWithoutTheCheck)
{
    // ImportDoc goes straight to a store without the consistency check: dcTemp uses TempSaveDoc
    // (71) and every other category SaveDoc (70). The confirm handler is never called.
    const std::vector<std::pair<TDocCategory, const char *>> cases = {
        {TDocCategory::dcTemp, "TempSaveDoc"}, {TDocCategory::dcArchive, "SaveDoc"}, {TDocCategory::dcNew, "SaveDoc"}};
    server->methods[QStringLiteral("SaveDoc")] = [](const RpcJson &) { return Reply(70, RpcJson::array({""})); };
    server->methods[QStringLiteral("TempSaveDoc")] = [](const RpcJson &) { return Reply(71, RpcJson::array({""})); };
    bool asked = false;
    dm->SetOnConfirm([&](QObject *, TErrorLevel, const QString &, bool &) { asked = true; });
    for (const auto &[category, method] : cases) {
        SCOPED_TRACE(method);
        server->calls.clear();
        QString message;
        const qint64 id = dm->ImportDoc(0, QStringLiteral("Voucher"), category, SampleFields(), message);
        EXPECT_EQ(server->calls, QStringList({QStringLiteral("ReLogin"), QString::fromLatin1(method)}));
        EXPECT_EQ(id, category == TDocCategory::dcTemp ? 71 : 70);
        EXPECT_TRUE(message.isEmpty());
    }
    EXPECT_FALSE(asked);
}

// Each store carries a token. A store whose reply is lost keeps it, and one
// that sends the same again carries it once more, until the server answers;
// a store that sends anything else gets its own. Nothing else carries one.
TEST_F(DmMainFixture, AStoreWhoseReplyIsLostKeepsItsTokenUntilAnswered)
{
    // While lose is true, every store call times out, so its reply is lost.
    bool lose = true;
    const auto store = [&](const RpcJson &) -> RpcJson {
        if (lose)
            throw rpc::RpcTimeoutError(QStringLiteral("پاسخ سرور به TZTServerMethods.SaveDoc در زمان مقرر نرسید."));
        return Reply(70, RpcJson::array({""}));
    };
    server->methods[QStringLiteral("SaveDoc")] = store;
    server->methods[QStringLiteral("TempSaveDoc")] = store;
    server->methods[QStringLiteral("CheckDocConsistency")] = [](const RpcJson &) {
        return Reply("elNone", RpcJson::array({"", "", ""}));
    };
    // Same as SampleFields but with DocNo 13, so its save sends different content.
    TDocFields other = SampleFields();
    other.AddOrSetValue(QStringLiteral("DocNo"), Variant(QStringLiteral("13")));
    // The token of each store call made by a save.
    const auto token = [&](const std::function<qint64(QString &)> &save) {
        server->tokens.clear();
        QString message;
        try {
            EXPECT_EQ(save(message), 70) << Str(message);
        } catch (const rpc::RpcConnectionError &e) {
            EXPECT_TRUE(lose);
            EXPECT_EQ(e.message(), dmMainText::SaveOutcomeUnknown + kSep +
                                       QStringLiteral("پاسخ سرور به TZTServerMethods.SaveDoc در زمان مقرر نرسید."));
        }
        // ReLogin and CheckDocConsistency carry none.
        EXPECT_EQ(server->tokens.mid(0, 2), QStringList({QString(), QString()})) << Str(server->calls.join(u' '));
        EXPECT_FALSE(server->tokens.value(2).isEmpty());
        return server->tokens.value(2);
    };
    // Each save lambda holds its own copy of the fields, so a save can be repeated later with
    // identical content.
    const auto save = [&](const TDocFields &fields) {
        return [&, fields](QString &m) { return dm->SaveDoc(0, QStringLiteral("Voucher"), fields, m); };
    };
    // The sequence: first lost store; the same content again reuses its token; other content gets
    // a new one; TempSaveDoc gets another.
    const QString lost = token(save(SampleFields()));
    EXPECT_EQ(token(save(SampleFields())), lost) << "sent again unchanged";
    const QString changed = token(save(other));
    EXPECT_NE(changed, lost);
    EXPECT_NE(token([&](QString &m) { return dm->TempSaveDoc(0, QStringLiteral("Voucher"), SampleFields(), m); }), lost)
        << "another method";
    lose = false;
    // Once replies arrive, the pending content sends its lost token one last time. After that
    // answer, the same content gets a fresh token.
    EXPECT_EQ(token(save(SampleFields())), lost) << "answered at last";
    EXPECT_NE(token(save(SampleFields())), lost) << "a new save after the answer";
    // The store with other content was never answered, so it still carries the token it got
    // earlier.
    EXPECT_EQ(token(save(other)), changed);
}

TEST_F(DmMainFixture, GetDocFillsTheDocumentOnlyFromAValidReply)
{
    TDocData served;
    served.SetSerialID(12);
    served.SetDocNo(QStringLiteral("۱۲"));
    served.DocFields().Add(QStringLiteral("Amount"), Variant(qint32(5)));
    QString ignored;
    // A served document is marshalled to JSON to form the good reply.
    const QString good = TSerialize().Marshall(served, ignored);
    ASSERT_TRUE(ignored.isEmpty());

    RpcJson params;
    QString reply = good;
    server->methods[QStringLiteral("GetDoc")] = [&](const RpcJson &p) {
        params = p;
        // The reply holds the result 12, the document JSON, the lock value 77 and an empty error.
        return Reply(12, RpcJson::array({Str(reply), 77, ""}));
    };
    TDocData doc;
    doc.SetDocNo(QStringLiteral("old"));
    qint64 lock = -1;
    QString message;
    EXPECT_EQ(dm->GetDoc(11, QStringLiteral("Voucher"), TDocCategory::dcArchive, TNavAction::naNext, doc, lock, message,
                         true),
              12);
    // The request carries the serial, the type, the category and the action by name, an empty
    // string, the caller's lock (-1), another empty string and the final flag.
    EXPECT_EQ(params, RpcJson::array({11, "Voucher", "dcArchive", "naNext", "", -1, "", true}));
    EXPECT_EQ(doc.DocNo(), u"۱۲");
    EXPECT_EQ(lock, 77);
    EXPECT_TRUE(message.isEmpty());
    EXPECT_FALSE(server->open);

    // A truncated object, an array and an empty string each give -1 and a message starting with
    // the reply-error text and kSep, and leave the document as it was.
    for (const QString &bad : {QStringLiteral("{\"SerialID\":"), QStringLiteral("[1,2]"), QString()}) {
        SCOPED_TRACE(Str(bad));
        reply = bad;
        doc.SetDocNo(QStringLiteral("kept"));
        EXPECT_EQ(dm->GetDoc(11, QStringLiteral("Voucher"), TDocCategory::dcArchive, TNavAction::naGoto, doc, lock,
                             message, false),
                  -1);
        EXPECT_TRUE(message.startsWith(QStringLiteral("خطا در اطلاعات بازگشتی از سرور") + kSep)) << Str(message);
        EXPECT_GT(message.size(), 32);
        EXPECT_EQ(doc.DocNo(), u"kept");
    }
}

TEST_F(DmMainFixture, GetDocListKeepsTheListOnAnyFailure)
{
    // The list the server serves: a single item.
    TDocList served{TDocListItem{3, 0, QStringLiteral("شرح"), QStringLiteral("3"), 45000, TDocState::dsNormal}};
    QString ignored;
    const QString good = TSerialize().Marshall(served, ignored);
    struct Case {
        const char *name;
        std::string json;
        const char *error;
        bool replaced;
    };
    // A server error text leaves the list alone even with good JSON, and so does invalid JSON;
    // only a good reply without an error replaces it. The message is empty exactly when the list
    // was replaced.
    const std::vector<Case> cases = {
        {"server error", Str(good), "خطای سرور", false},
        {"invalid reply", "{\"not\":\"a list\"}", "", false},
        {"good reply", Str(good), "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server->methods[QStringLiteral("GetDocList")] = [&](const RpcJson &) {
            // The first value of the reply is null, and GetDocList works from the JSON and the
            // error text.
            return Reply(RpcJson(), RpcJson::array({c.json, c.error}));
        };
        // A sentinel list, which must survive every failing row unchanged.
        TDocList list{TDocListItem{99, 0, QStringLiteral("old"), {}, 0, TDocState::dsRevoked}};
        QString message;
        TDocFields filter;
        filter.Add(QStringLiteral("Description"), Variant(QStringLiteral("%ش%")));
        dm->GetDocList(QStringLiteral("Voucher"), TDocCategory::dcTemp, filter, list, message);
        EXPECT_EQ(list, c.replaced
                            ? served
                            : TDocList({TDocListItem{99, 0, QStringLiteral("old"), {}, 0, TDocState::dsRevoked}}));
        EXPECT_EQ(message.isEmpty(), c.replaced) << Str(message);
    }
}

TEST_F(DmMainFixture, GetDocAttachFailsOnAServerText)
{
    const QByteArray pdf("%PDF-1.4 body");
    QString serverError;
    server->methods[QStringLiteral("GetDocAttach")] = [&](const RpcJson &) {
        // The stub sends the content base64-encoded with extension "pdf", or empty content when a
        // server text is set.
        return Reply(serverError.isEmpty() ? pdf.toBase64().toStdString() : std::string(),
                     RpcJson::array({"pdf", Str(serverError)}));
    };
    QByteArray attach("kept");
    QString extension = QStringLiteral("png");
    QString message;
    serverError = QStringLiteral("پیوست خوانده نشد");
    // A non-empty server text makes the call false, with that text as the message, and leaves the
    // attachment and extension unchanged.
    EXPECT_FALSE(dm->GetDocAttach(4, QStringLiteral("Voucher"), attach, extension, message));
    EXPECT_EQ(message, serverError);
    EXPECT_EQ(attach, "kept");
    EXPECT_EQ(extension, u"png");

    serverError.clear();
    // Success decodes the base64 content and adopts the server's extension.
    EXPECT_TRUE(dm->GetDocAttach(4, QStringLiteral("Voucher"), attach, extension, message));
    EXPECT_EQ(attach, pdf);
    EXPECT_EQ(extension, u"pdf");
    EXPECT_TRUE(message.isEmpty());

    // Unreachable: false with the connection text.
    server->refuse = true;
    // A refused connection gives false, with a message ending in kNoConnection.
    EXPECT_FALSE(dm->GetDocAttach(4, QStringLiteral("Voucher"), attach, extension, message));
    EXPECT_TRUE(message.endsWith(kNoConnection));
}

TEST_F(DmMainFixture, LockOperationsAnswerFalseSilentlyWhenUnreachable)
{
    // The stub answers true only when the first parameter is -1, so UnLockDocAll(-1) forwards its
    // argument.
    server->methods[QStringLiteral("UnLockDoc")] = [](const RpcJson &p) { return Reply(p.at(0) == -1); };
    EXPECT_TRUE(dm->UnLockDocAll(-1));
    EXPECT_FALSE(server->open);
    bool asked = false;
    dm->SetOnConfirm([&](QObject *, TErrorLevel, const QString &, bool &) { asked = true; });
    // Once refused, every lock operation returns false, and none of them consults the confirm
    // handler.
    server->refuse = true;
    EXPECT_FALSE(dm->UnLockDocAll(-1));
    EXPECT_FALSE(dm->LockDoc(QStringLiteral("Voucher"), 3));
    EXPECT_FALSE(dm->IsDocLock(QStringLiteral("Voucher"), 3));
    EXPECT_FALSE(asked);
}

TEST_F(DmMainFixture, BatchProgressReachesTheHandlerUntilItStops)
{
    // json is the progress record the stub sends to the module's callback; maxNo and saved are
    // what the handler should receive.
    struct Record {
        RpcJson json;
        qint32 maxNo;
        bool saved;
    };
    // Result matches regardless of case, and a Count or Result that is not understood gives 0 or
    // false. The last record uses JSON numbers and a boolean instead of strings.
    const std::vector<Record> records = {
        {{{"Count", "3"}, {"SerialID", "10"}, {"Result", "True"}, {"ErrorMessage", ""}}, 3, true},
        {{{"Count", "3"}, {"SerialID", "11"}, {"Result", "true"}, {"ErrorMessage", ""}}, 3, true},
        {{{"Count", "3"}, {"SerialID", "12"}, {"Result", "FALSE"}, {"ErrorMessage", "ناتراز"}}, 3, false},
        {{{"Count", "x"}, {"SerialID", "13"}, {"Result", "yes"}}, 0, false},
        {{{"Count", 4}, {"SerialID", 14}, {"Result", true}}, 4, true},
    };
    std::vector<bool> answers;
    // The stub passes each record to the module's callback and records its answer, where true
    // means go on. It stops at the first false, the way a server would end the batch.
    server->methods[QStringLiteral("BatchSaveJournal")] = [&](const RpcJson &params) {
        EXPECT_EQ(params.at(3), true);
        for (const Record &r : records) {
            const RpcJson answer = server->callback(r.json);
            answers.push_back(answer.get<bool>());
            if (!answer.get<bool>())
                break;
        }
        return Reply(true, RpcJson::array({""}));
    };
    QStringList seen;
    std::optional<size_t> stopAt;
    dm->SetOnBatchJournalSaveProgress(
        [&](qint32 MaxNo, const QString &SerialID, bool SaveResult, const QString &Error, TBoolean &Stop) {
            // The handler picks the expected record by how many it has already seen.
            const Record &r = records.at(size_t(seen.size()));
            EXPECT_EQ(MaxNo, r.maxNo) << Str(SerialID);
            EXPECT_EQ(SaveResult, r.saved) << Str(SerialID);
            // Stop starts false for each record.
            EXPECT_FALSE(Stop.value);
            // Each entry is the serial, followed by ":" and the error when there is one.
            seen << SerialID + (Error.isEmpty() ? QString() : QStringLiteral(":") + Error);
            if (stopAt && size_t(seen.size()) == *stopAt)
                Stop.value = true;
        });
    QString message;
    EXPECT_TRUE(dm->BatchSaveJournal(QStringLiteral("Voucher"), SampleFields(), message));
    EXPECT_EQ(seen, L({"10", "11", "12:ناتراز", "13", "14"}));
    EXPECT_EQ(answers, std::vector<bool>(5, true));

    seen.clear();
    answers.clear();
    // Stopping after the second record makes the callback answer false there, so the stub ends the
    // batch after two answers.
    stopAt = 2;
    EXPECT_TRUE(dm->BatchSaveJournal(QStringLiteral("Voucher"), SampleFields(), message));
    EXPECT_EQ(seen, L({"10", "11"}));
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));

    // Without a handler every record is answered "go on".
    dm->SetOnBatchJournalSaveProgress({});
    answers.clear();
    EXPECT_TRUE(dm->BatchSaveJournal(QStringLiteral("Voucher"), SampleFields(), message));
    EXPECT_EQ(answers, std::vector<bool>(5, true));
}

TEST_F(DmMainFixture, CodingProvidersKeepTheirListsOnFailure)
{
    TCodingList served;
    TCodingItem item;
    item.Num = QStringLiteral("101");
    item.Title = QStringLiteral("صندوق");
    served << item;
    QString ignored;
    std::string json = Str(TSerialize().Marshall(served, ignored));
    server->methods[QStringLiteral("GetCoding")] = [&](const RpcJson &) {
        return Reply(true, RpcJson::array({json, ""}));
    };
    TCodingList list;
    QString message;
    // OnGetCoding4Doc fills the list from the GetCoding reply. Afterwards server->open is still
    // true.
    dm->OnGetCoding4Doc(nullptr, 1, list, message, true, {}, {}, 0, {}, {}, {}, false);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).Title, u"صندوق");
    EXPECT_TRUE(server->open); // the provider leaves the connection open

    // Broken JSON leaves the previous one-item list and puts the reply-error text first in the
    // message.
    json = "[{\"broken\":";
    dm->OnGetCoding4Doc(nullptr, 1, list, message, true, {}, {}, 0, {}, {}, {}, false);
    EXPECT_EQ(list.size(), 1);
    EXPECT_TRUE(message.startsWith(QStringLiteral("خطا در اطلاعات بازگشتی از سرور")));

    // A false reply with a server text and unparsable JSON.
    server->methods[QStringLiteral("GetCodeFieldsDef")] = [](const RpcJson &) {
        return Reply(false, RpcJson::array({"not json", "نوع سند ناشناخته"}));
    };
    TCodeFieldsDefAry defs(2);
    // OnGetListsDef4Doc empties the two-entry defs on failure. GetCodeFieldsDef returns false with
    // the server's text first in the message.
    dm->OnGetListsDef4Doc(nullptr, QStringLiteral("Voucher"), defs);
    EXPECT_TRUE(defs.isEmpty());
    EXPECT_FALSE(dm->GetCodeFieldsDef(QStringLiteral("Voucher"), defs, message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("نوع سند ناشناخته"))) << Str(message);
}

} // namespace
