// Every row of the server interface checked three ways: the shared table
// against the interface as documented (written out below independently of
// the table), the generated proxy against it on the wire, and the server's
// dispatcher against it.

#include "../rpc/FakeChannel.h"
#include "Dispatcher.h"
#include "ServerContext.h"
#include "TempDir.h"
#include "ZtServer.h"
#include "core/ZTServerMethodsClient.h"
#include "rpc/RpcErrors.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>
#include <tuple>

using harkel::TZTServerMethodsClient;
using harkel::rpc::RpcJson;
using harkel::test::FakeChannel;
namespace rpc = harkel::rpc;

namespace {

// "number name param:Type[*] ... -> Result"; * marks an in-out parameter.
const char *const kDocumentedInterface = R"(
1 DSServerModuleCreate Sender:Object -> None
2 DSServerModuleDestroy Sender:Object -> None
3 quRepBeforeOpen DataSet:Dataset -> None
4 quRepFilterBeforeOpen DataSet:Dataset -> None
5 CheckDocConsistency FormType:S SerialID:I64 jsonDocFields:S TempSave:B ErrorMessage:S* WarningMessage:S* InfoMessage:S* -> S
6 DeleteDoc SerialID:I64 FormType:S ErrorMessage:S* -> B
7 GetClientSettingsStrFields jsonClientSettings:S* ErrorMessage:S* -> B
8 GetCodePartitions CodeTypeID:I32 CodeTypeTitle:S* FirstIndexes:S* Lens:S* ErrorMessage:S* -> B
9 GetCoding CodeTypeID:I32 jsonCodingList:S* OrderBy:S Authorized:B Mask:S ErrorMessage:S* TitleMask:S RelKeyCodeTypeID:I32 RelKeyNum:S RelationID:S OnlyLevels:S OnlyActive:B -> B
10 GetDoc SerialID:I64 FormType:S DocCategory:S NavAction:S jsonDocData:S* ZTDocID:I64* ErrorMessage:S* LockDoc:B -> I64
11 GetDocAttach SerialID:I64 FormType:S Extension:S* ErrorMessage:S* -> Stream
12 GetDocList FormType:S DocCategory:S jsonFilter:S jsonDocList:S* ErrorMessage:S* -> None
13 GetEdgyDocID FormType:S DocCategory:S NavAction:S ErrorMessage:S* -> I64
14 GetOrganizationLogo - -> Stream
15 GetScripts FormType:S FormTitle:S* jsonConsistency:S* jsonJournal:S* ErrorMessage:S* -> B
16 IsDocLock DocType:S SerialID:I64 -> B
17 LockDoc DocType:S SerialID:I64 -> B
18 CanUseZTServer SysName:S Passport:S* SysCategory:S* AutoUpdateServer:S* -> I32
19 Login ZTUserName:S ZTPassword:S Passport:S* JsonPermissionAry:S* -> I32
20 ReLogin Passport:S -> B
21 RevokeDoc SerialID:I64 FormType:S ErrorMessage:S* -> B
22 BatchSaveJournal FormType:S jsonDocFieldsSample:S ErrorMessage:S* callback:Callback -> B
23 SaveDoc SerialID:I64 FormType:S jsonDocFields:S ErrorMessage:S* -> I64
24 SetConsistencyScript FormType:S jsonConsistency:S ErrorMessage:S* -> B
25 PackDoc ItemName:S Pack:S* ErrorMessage:S* ItemCaption:S ViewOrder:I32 jsonConsistency:S jsonJournal:S -> B
26 PackRep ItemName:S Pack:S* ErrorMessage:S* ItemCaption:S ViewOrder:I32 jsonReport:S -> B
27 MountDocRepPack Pack:S ErrorMessage:S* -> B
28 SetJournalScript FormType:S jsonJournal:S ErrorMessage:S* -> B
29 TempSaveDoc SerialID:I64 FormType:S jsonDocFields:S ErrorMessage:S* -> I64
30 UnLockDoc ExceptZTDocID:I64 -> B
31 SaveDocAttach SerialID:I64 FormType:S DocAttach:Stream Extension:S ErrorMessage:S* -> B
32 SetCodingItem CodeTypeID:I32 jsonCodingItem:S jsonNewCodingItem:S* ErrorMessage:S* -> I32
33 AddCodingItem CodeTypeID:I32 Num:S Title:S Version:S* ErrorMessage:S* ParentNum:S -> S
34 DelCodingItem CodeTypeID:I32 Num:S ErrorMessage:S* -> B
35 GetUserList UserIDList:S* UserNameList:S* ErrorMessage:S* -> B
36 GetRole_UserList jsonRole_UserList:S* ErrorMessage:S* -> B
37 GetTablesName4Export TablesName:S* ErrorMessage:S* -> B
38 SetTable4Export TableName:S ErrorMessage:S* -> B
39 GetAccessLevelStruct jsonActions:S* jsonItems:S* strParentList:S* strCodeTypeID:S* strCodeTypeLen:S* strCodeTypeTitle:S* ErrorMessage:S* -> B
40 GetAccessLevelInfo IsRole:B ID:S Name:S* Description_FullName:S* Version:S* Parent:S* Active:B* jsonPermissions:S* jsonAuthorizedCodeAry:S* ErrorMessage:S* -> B
41 SaveAccessLevelInfo IsRole:B ID:S Name:S Description_FullName:S Version:S Parent:S Active:B jsonPermissions:S jsonAuthorizedCodeAry:S ErrorMessage:S* -> I32
42 AddRole Title:S ParentRoleID:S ID:S* ErrorMessage:S* -> B
43 AddUser Name:S RoleID:S ID:S* ErrorMessage:S* -> B
44 DeleteDocAttach SerialID:I64 FormType:S ErrorMessage:S* -> B
45 DeleteRole ID:S ErrorMessage:S* -> B
46 DeleteUser ID:S ErrorMessage:S* -> B
47 GetRolePermissions ID:S JsonPermissions:S* ErrorMessage:S* -> B
48 SetSelfPassword Password:S OldPassword:S ErrorMessage:S* -> B
49 SetPassword ID:S Password:S ErrorMessage:S* -> B
50 GetDocRepList DocList:S* RepList:S* -> None
51 CheckDocRepReg ItemName:S ItemCaption:S* ErrorMessage:S* -> I32
52 RegDocRep ItemName:S ItemCaption:S ErrorMessage:S* -> B
53 RegBaseTable GroupCode:I32 TableCode:I32 ErrorMessage:S* -> B
54 GetRelations jsonRelations:S* ErrorMessage:S* -> None
55 GetCodeRelations jsonCodeRelations:S* ErrorMessage:S* -> None
56 GetCodeTypes CodeTypes:S* -> None
57 RelationUpdate ID:S* Fields:S* Allow:B* ErrorMessage:S* ErrorCode:I32* -> None
58 RelationDelete ID:S* Fields:S* Allow:B* ErrorMessage:S* ErrorCode:I32* -> None
59 RelationInsert ID:S* Fields:S* Allow:B* ErrorMessage:S* ErrorCode:I32* -> None
60 CodeRelationUpdate ID:S* Fields:S* Allow:B* ErrorMessage:S* ErrorCode:I32* -> None
61 CodeRelationDelete ID:S* Fields:S* Allow:B* ErrorMessage:S* ErrorCode:I32* -> None
62 CodeRelationInsert ID:S* Fields:S* Allow:B* ErrorMessage:S* ErrorCode:I32* -> None
63 GetDbVer DBVer:S* ErrorMessage:S* -> B
64 GetRegDocs Captions:S* JVer:S* CVer:S* ErrorMessage:S* -> B
65 GetRegReps Captions:S* BTVer:S* SVer:S* ErrorMessage:S* -> B
66 GetRegBaseTables BTList:S* ErrorMessage:S* -> B
67 GetAppVersion Version:S* ErrorMessage:S* -> B
68 GetDashboard jsonDashboard:S* ErrorMessage:S* -> B
69 UpdateDashboard4ARep RepCode:S ErrorMessage:S* -> B
70 UpdateDashboard ErrorMessage:S* -> B
71 NTTInsert Script:S jsonFields:S jsonNTTRow:S* Report:S* -> I32
72 NTTUpdate jsonFields:S jsonNTTRow:S* Report:S* -> I32
73 NTTDelete NTTID:I32 Report:S* -> I32
74 LoadBaseTable GroupCode:I32 TableCode:I32 strJSON:S* ErrorMessage:S* -> None
75 SaveBaseTable GroupCode:I32 TableCode:I32 strJSON:S ErrorMessage:S* -> None
76 LoadReport RepCode:S strJSON:S* ErrorMessage:S* -> None
77 SaveReport RepCode:S strJSON:S ErrorMessage:S* -> None
78 GetReportSQL RepCode:S FilterParameters:S SQL:S* ErrorMessage:S* -> None
79 GetZTDocsFieldsName ZTDocsFieldsName:S* ErrorMessage:S* -> B
80 GetPackVersion ItemName:S Version:S* ErrorMessage:S* -> B
81 GetCodeFieldsDef DocType:S jsonCodeFieldsDef:S* ErrorMessage:S* -> B
82 SetCodeFieldsDef DocType:S jsonCodeFieldsDef:S ErrorMessage:S* -> B
83 DelDocRep ItemName:S ErrorMessage:S* -> B
84 DelBaseTable GroupCode:I32 TableCodde:I32 ErrorMessage:S* -> B)";

// One documented parameter; inOut comes from a trailing '*' on its type.
struct Param {
    QString name;
    rpc::WireType type;
    bool inOut;
};

// One parsed line of the documented interface: its number, name, parameters in order, and result
// type.
struct Row {
    int number;
    QString name;
    std::vector<Param> params;
    rpc::WireType result;
};

// Finds the wire type whose wireTypeName matches the text; an unknown name records a failure but
// returns None, so parsing carries on and the mismatch also shows in the comparisons.
rpc::WireType typeNamed(const QString &name)
{
    for (rpc::WireType t :
         {rpc::WireType::None, rpc::WireType::S, rpc::WireType::I32, rpc::WireType::I64, rpc::WireType::B,
          rpc::WireType::Stream, rpc::WireType::Callback, rpc::WireType::Dataset, rpc::WireType::Object}) {
        if (rpc::wireTypeName(t) == name)
            return t;
    }
    ADD_FAILURE() << "unknown type " << name.toStdString();
    return rpc::WireType::None;
}

// Parses kDocumentedInterface into rows in the order they are written.
std::vector<Row> documentedRows()
{
    std::vector<Row> rows;
    // The raw string starts with a newline, and SkipEmptyParts drops the empty line that this
    // creates.
    for (const QString &line : QString::fromUtf8(kDocumentedInterface).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Word 0 is the number, word 1 the name, and the last word the result; the "->" just
        // before the result is why the parameter loop stops at size() - 2.
        Row row{words.at(0).toInt(), words.at(1), {}, typeNamed(words.last())};
        // For example, "16 IsDocLock DocType:S SerialID:I64 -> B" has six words, so i runs over 2
        // and 3, the two parameters.
        for (qsizetype i = 2; i < words.size() - 2; ++i) {
            // "-" stands for an empty parameter list, as on GetOrganizationLogo's line.
            if (words.at(i) == QStringLiteral("-"))
                continue;
            // The text after ':' is the type, with any '*' removed once inOut has been noted; the
            // text before ':' is the name.
            QString type = words.at(i).section(QLatin1Char(':'), 1);
            const bool inOut = type.endsWith(QLatin1Char('*'));
            type.remove(QLatin1Char('*'));
            row.params.push_back({words.at(i).section(QLatin1Char(':'), 0, 0), typeNamed(type), inOut});
        }
        rows.push_back(row);
    }
    return rows;
}

// The one deliberate difference: NTTDelete's id is 64-bit like the row id
// it deletes.
std::vector<Row> expectedRows()
{
    // The documented rows with NTTDelete's first parameter widened from I32 to I64; every other
    // row is left as documented.
    std::vector<Row> rows = documentedRows();
    for (Row &row : rows) {
        if (row.name == QStringLiteral("NTTDelete"))
            row.params.at(0).type = rpc::WireType::I64;
    }
    return rows;
}

// Sample values sent for each type, and the values a fake server answers.
RpcJson sentSample(rpc::WireType type)
{
    // I64 is sent as 2^40 + 7, a value above the 32-bit range, so a proxy that cut it to 32 bits
    // would fail the comparison.
    switch (type) {
    case rpc::WireType::S:
        return "in";
    case rpc::WireType::I32:
        return 7;
    case rpc::WireType::I64:
        return (std::int64_t(1) << 40) + 7;
    case rpc::WireType::B:
        return false;
    case rpc::WireType::Stream:
        return "cmF3"; // "raw"
    case rpc::WireType::Dataset:
        return RpcJson{{"fields", RpcJson::array()}, {"rows", RpcJson::array()}};
    // Types with no sample value here, such as None, Callback and Object, are expected as JSON
    // null.
    default:
        return nullptr;
    }
}

// The ordinal makes each in-out answer different from the others; for example, Login's in-out
// Passport at position 2 is answered with "back2".
RpcJson answerSample(rpc::WireType type, int ordinal)
{
    switch (type) {
    case rpc::WireType::S:
        return "back" + std::to_string(ordinal);
    case rpc::WireType::I32:
        return 1000 + ordinal;
    case rpc::WireType::I64:
        return (std::int64_t(1) << 41) + ordinal;
    case rpc::WireType::B:
        // True, the opposite of the false that is sent, so a proxy that ignored the answer would
        // keep false and fail.
        return true;
    case rpc::WireType::Stream:
        return "b3V0"; // "out"
    default:
        return nullptr;
    }
}

// The C++ side of sentSample: the same values for each type, so that what the proxy sends can be
// compared with sentSample directly.
template <typename T>
T cppSample()
{
    if constexpr (std::is_same_v<T, QString>)
        return QStringLiteral("in");
    else if constexpr (std::is_same_v<T, qint32>)
        return 7;
    else if constexpr (std::is_same_v<T, qint64>)
        return (qint64(1) << 40) + 7;
    else if constexpr (std::is_same_v<T, QByteArray>)
        return QByteArrayLiteral("raw");
    else
        return T{};
}

// Turns a C++ value back into the wire form, with byte arrays as base64, so proxy results compare
// with answerSample.
template <typename T>
RpcJson cppToJson(const T &value)
{
    if constexpr (std::is_same_v<T, QString>)
        return value.toStdString();
    else if constexpr (std::is_same_v<T, QByteArray>)
        return value.toBase64().toStdString();
    else if constexpr (std::is_same_v<T, qint32> || std::is_same_v<T, qint64>)
        return static_cast<std::int64_t>(value);
    else if constexpr (std::is_same_v<T, bool>)
        return value;
    else
        return "(not a wire value)";
}

// What one proxy call did, as seen from the C++ side.
struct ProxyOutcome {
    RpcJson result;                  // the C++ result as wire JSON; null for void
    std::vector<RpcJson> inOutAfter; // the C++ in-out arguments after the call
    // The number of C++ parameters of the method, compared with the row's count of parameters.
    int cppParams = 0;
};

// Calls a proxy method with sample arguments and reports what came back.
template <typename R, typename... A>
ProxyOutcome invokeWithSamples(TZTServerMethodsClient &proxy, R (TZTServerMethodsClient::*method)(A...))
{
    // Works for any method signature; the return type and parameter types come from the member
    // pointer.
    ProxyOutcome outcome;
    outcome.cppParams = sizeof...(A);
    // Decayed copies hold the arguments, so methods that take references write their in-out
    // results into this tuple.
    std::tuple<std::decay_t<A>...> args{cppSample<std::decay_t<A>>()...};
    // std::apply passes the tuple elements as lvalues, so reference parameters bind to them.
    std::apply(
        [&](auto &...a) {
            if constexpr (std::is_void_v<R>)
                (proxy.*method)(a...);
            else
                outcome.result = cppToJson((proxy.*method)(a...));
        },
        args);
    // Walks the arguments in order and collects each one whose declared parameter type is not
    // const once its reference is removed.
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        auto collect = [&](auto &value, bool inOut) {
            if (inOut)
                outcome.inOutAfter.push_back(cppToJson(value));
        };
        (collect(std::get<I>(args), !std::is_const_v<std::remove_reference_t<A>>), ...);
        (void)collect;
    }
    (std::index_sequence_for<A...>{});
    return outcome;
}

using Invoker = std::function<ProxyOutcome(TZTServerMethodsClient &)>;

// One invoker per method, keyed by name and built by expanding the method list macro.
std::map<QString, Invoker> proxyInvokers()
{
    std::map<QString, Invoker> invokers;
// Takes two arguments and expands to nothing, so the macro's other two kinds of entry produce no
// code here.
#define HARKEL_TEST_IGNORE(T, N)
#define HARKEL_TEST_INVOKER(NUM, NAME, ...)                                                                            \
    invokers[QStringLiteral(#NAME)] = [](TZTServerMethodsClient &p) {                                                  \
        return invokeWithSamples(p, &TZTServerMethodsClient::NAME);                                                    \
    };
    // HARKEL_TEST_INVOKER is applied once for each method; the other two arguments of the macro
    // are ignored.
    HARKEL_ZT_SERVER_METHODS(HARKEL_TEST_INVOKER, HARKEL_TEST_IGNORE, HARKEL_TEST_IGNORE)
#undef HARKEL_TEST_INVOKER
#undef HARKEL_TEST_IGNORE
    return invokers;
}

} // namespace

// The shared table is compared row by row against the parsed text.
TEST(SignatureTable, MatchesTheDocumentedInterface)
{
    const std::vector<Row> documented = documentedRows();
    const std::vector<Row> expected = expectedRows();
    ASSERT_EQ(expected.size(), 84u);
    const auto table = rpc::serverMethods();
    // Equal sizes let index i pair each table entry with row i, which also checks the order.
    ASSERT_EQ(table.size(), expected.size());
    int differences = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const Row &row = expected[i];
        const rpc::MethodSignature &m = table[i];
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(m.number, row.number);
        EXPECT_EQ(m.name, row.name);
        EXPECT_EQ(m.result, row.result);
        // Lookup by the qualified name has to give back this very entry, not just an equal one.
        EXPECT_EQ(rpc::findServerMethod(QStringLiteral("TZTServerMethods.") + row.name), &m);
        ASSERT_EQ(m.params.size(), row.params.size());
        for (size_t p = 0; p < row.params.size(); ++p) {
            EXPECT_EQ(m.params[p].ordinal, int(p));
            EXPECT_EQ(m.params[p].name, row.params[p].name);
            EXPECT_EQ(m.params[p].type, row.params[p].type) << row.params[p].name.toStdString();
            EXPECT_EQ(m.params[p].direction, row.params[p].inOut ? rpc::Direction::InOut : rpc::Direction::In);
            // Counted against documented, not expected, so only the intended NTTDelete change may
            // make this 1.
            differences += m.params[p].type != documented[i].params[p].type ? 1 : 0;
        }
    }
    EXPECT_EQ(differences, 1) << "only NTTDelete's id differs from the documented interface";
    EXPECT_EQ(rpc::serverMethod(14).name, QStringLiteral("GetOrganizationLogo"));
    // GetOrganizationLogo has no parameters, so its result takes ordinal 0.
    EXPECT_EQ(rpc::serverMethod(14).resultOrdinal(), 0);
    // The dataset provider names and their order.
    EXPECT_EQ(rpc::datasetProviders(),
              (QStringList{QStringLiteral("dspDoc"), QStringLiteral("dspRep"), QStringLiteral("dspRepFilter"),
                           QStringLiteral("dspLog"), QStringLiteral("dspTable4Export")}));
}

TEST(SignatureTable, ProxySendsAndReadsEveryRow)
{
    const std::map<QString, Invoker> invokers = proxyInvokers();
    // Every method has an invoker, so invokers.at below never throws for a row.
    ASSERT_EQ(invokers.size(), 84u);
    for (const Row &row : expectedRows()) {
        SCOPED_TRACE(row.name.toStdString());
        FakeChannel channel;
        // The in-out answers in parameter order, each marked with its own position.
        RpcJson io = RpcJson::array();
        for (size_t p = 0; p < row.params.size(); ++p) {
            if (row.params[p].inOut)
                io.push_back(answerSample(row.params[p].type, int(p)));
        }
        // The result answer is marked with the parameter count; for example, GetEdgyDocID's four
        // parameters give 2^41 + 4.
        const RpcJson ret = answerSample(row.result, int(row.params.size()));
        // Every request gets the same reply, holding both the return value and the io array.
        channel.answer = [&](const FakeChannel::Request &) { return RpcJson{{"return", ret}, {"io", io}}; };
        TZTServerMethodsClient proxy(channel);
        const ProxyOutcome outcome = invokers.at(row.name)(proxy);

        // Each proxy call sends exactly one request.
        ASSERT_EQ(channel.requests.size(), 1u);
        EXPECT_EQ(channel.requests[0].method, QStringLiteral("TZTServerMethods.") + row.name);
        const RpcJson &sent = channel.requests[0].params;
        EXPECT_EQ(outcome.cppParams, int(row.params.size()));
        ASSERT_EQ(sent.size(), row.params.size());
        for (size_t p = 0; p < row.params.size(); ++p)
            EXPECT_EQ(sent.at(p), sentSample(row.params[p].type)) << row.params[p].name.toStdString();
        // The proxy writes the io answers back into its reference arguments in order.
        EXPECT_EQ(outcome.inOutAfter, std::vector<RpcJson>(io.begin(), io.end()));
        // A method without a result leaves result as null.
        EXPECT_EQ(outcome.result, row.result == rpc::WireType::None ? RpcJson() : ret);
    }
}

// The dispatcher as the ztserver program sets it up: every method of the
// table and every dataset provider has its handler.
TEST(SignatureTable, ServerHandlesEveryMethodAndProvider)
{
    // Port 0 and a fresh database file in a temporary directory.
    harkel::test::TempDir dir;
    harkel::server::ServerOptions options;
    options.port = 0;
    options.db = dir.filePath(QStringLiteral("zt.db"));
    harkel::server::ZtServer server(options);
    server.start();
    // The loop below covers the whole table, so its size is checked first.
    ASSERT_EQ(rpc::serverMethods().size(), 84u);
    for (const rpc::MethodSignature &m : rpc::serverMethods())
        EXPECT_TRUE(server.dispatcher().hasHandler(m.name)) << m.name.toStdString();
    ASSERT_FALSE(rpc::datasetProviders().isEmpty());
    // A session made valid by hand, with a passport from this server's own store.
    harkel::server::Session session;
    session.connected = true;
    session.passport = server.context().passports.issue(QStringLiteral("{U}"), QStringLiteral("tester"));
    session.validated = true;
    for (const QString &provider : rpc::datasetProviders()) {
        SCOPED_TRACE(provider.toStdString());
        EXPECT_TRUE(server.dispatcher().hasDatasetProvider(provider));
        // Opened without parameters, a provider may refuse, but not as missing.
        const RpcJson reply = server.dispatcher()
                                  .handle(session,
                                          RpcJson{{"jsonrpc", "2.0"},
                                                  {"id", 1},
                                                  {"method", "$dataset.open"},
                                                  {"params", {{"provider", provider.toStdString()}}}},
                                          [](const RpcJson &) -> RpcJson { return false; })
                                  .message;
        // A provider may refuse to open, but not with NotImplemented, which would mean it has no
        // handler.
        if (reply.contains("error")) {
            EXPECT_NE(reply.at("error").at("code"), rpc::ErrorCode::NotImplemented) << reply.dump();
        }
    }
    // The dispatcher ran on this thread, so its connection is released while the server still
    // exists.
    server.context().database.releaseThreadConnection();
}

// Every row called with sample values on the server's own dispatcher answers
// without an error, and a wrong parameter count is refused.
TEST(SignatureTable, DispatcherAcceptsEveryRowAndRefusesWrongCounts)
{
    harkel::test::TempDir dir;
    harkel::server::ServerOptions options;
    options.port = 0;
    options.db = dir.filePath(QStringLiteral("zt.db"));
    harkel::server::ZtServer server(options);
    server.start();
    harkel::server::ServerContext &context = server.context();
    harkel::server::Session validated;
    validated.connected = true;
    validated.passport = context.passports.issue(QStringLiteral("{U}"), QStringLiteral("tester"));
    validated.validated = true;
    // Any callback request from a handler is answered with false.
    const harkel::server::CallbackSender noCallback = [](const RpcJson &) -> RpcJson { return false; };

    // The request id is the row number, so each request is built in the same shape from a row and
    // its parameters.
    auto request = [](const Row &row, RpcJson params) {
        return RpcJson{{"jsonrpc", "2.0"},
                       {"id", row.number},
                       {"method", "TZTServerMethods." + row.name.toStdString()},
                       {"params", std::move(params)}};
    };
    for (const Row &row : expectedRows()) {
        SCOPED_TRACE(row.name.toStdString());
        // A fresh copy for each row, because a call such as ReLogin changes the session.
        harkel::server::Session session = validated;
        RpcJson params = RpcJson::array();
        for (const Param &p : row.params)
            params.push_back(sentSample(p.type));
        // Every row must succeed with the sample values; any error reply is reported in full.
        const RpcJson reply = context.dispatcher.handle(session, request(row, params), noCallback).message;
        if (reply.contains("error")) {
            ADD_FAILURE() << reply.dump();
        } else {
            const RpcJson &result = reply.at("result");
            // The return value must fit the row's result type, and io must have one entry for each
            // in-out parameter.
            EXPECT_TRUE(rpc::fitsWireType(row.result, result.at("return"))) << reply.dump();
            size_t inOut = 0;
            for (const Param &p : row.params)
                inOut += p.inOut ? 1 : 0;
            EXPECT_EQ(result.at("io").size(), inOut);
        }
        // (ReLogin with the sample passport has ended the admission.)
        session = validated;
        // Removes the last parameter, or adds one for rows with none, so the count is always off
        // by exactly one.
        RpcJson fewer = params;
        if (!fewer.empty())
            fewer.erase(fewer.size() - 1);
        else
            fewer.push_back("extra");
        const RpcJson refused = context.dispatcher.handle(session, request(row, fewer), noCallback).message;
        // A wrong parameter count is refused as InvalidParams, whatever the method.
        EXPECT_EQ(refused.at("error").at("code"), rpc::ErrorCode::InvalidParams);
    }
    context.database.releaseThreadConnection();
}

// 7 symbols over lengths 0 to 6 give 1+7+49+343+2401+16807+117649 = 137257 texts.
TEST(WireTypes, StreamsAreCheckedAsQtDecodesThem)
{
    // Every text of up to six characters over an alphabet with letters,
    // padding and foreign characters: accepted exactly when Qt's strict
    // decoding succeeds.
    const QByteArray alphabet = "Aa+/=*\n";

    for (int length = 0; length <= 6; ++length) {
        // An odometer in base 7 with the lowest position first; it starts at all zeros.
        QList<int> digits(length, 0);
        for (;;) {
            // Builds the text from the current digits, each one picking a symbol of the alphabet.
            QByteArray text;
            for (const int d : digits)
                text += alphabet.at(d);
            const bool qt =
                QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors).decodingStatus ==
                QByteArray::Base64DecodingStatus::Ok;
            EXPECT_EQ(rpc::isBase64(text), qt) << "\"" << text.toStdString() << "\"";
            // Adds one with carry: for example {6,2} becomes {0,3}; when the carry passes the last
            // position, every text of this length has been tried.
            int i = 0;
            while (i < length && ++digits[i] == alphabet.size())
                digits[i++] = 0;
            // For length 0, i equals length at once, so only the empty text is checked.
            if (i == length)
                break;
        }
    }
}
