// The main data module's code, user, access and other operations against a
// scripted server: what each sends and answers, what it leaves in the
// caller's records and lists, and whether the connection stays open.

#include "dmMainFixture.h"

#include "records/Serialize.h"
#include "rpc/ServerMethods.h"

#include <gtest/gtest.h>

#include <optional>

using namespace harkel;
using namespace harkel::test;
using rpc::RpcJson;

namespace {

// The module's own text for a reply that does not read; expected messages put it before kSep and
// the serializer's text from ReadError, e.g. kBadReply + kSep + ReadError<TNTTRow>(json).
const QString kBadReply = QStringLiteral("خطا در اطلاعات بازگشتی از سرور");
// Parsed from lower-case braced text, while kGuidText holds the same value in upper case: the
// tests expect the upper-case form on the wire whatever case the value was built from.
const QUuid kGuid(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
const char *const kGuidText = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

// Reads UTF-8 literals into QString, so the non-Latin test texts compare equal with what the
// module stores.
QString Q(const char *text)
{
    return QString::fromUtf8(text);
}

// Gives UTF-8 bytes, the form that goes into RpcJson string values and into gtest failure
// messages.
std::string S(const QString &text)
{
    return text.toStdString();
}

// The serializer's text for a reply, as the module's reading would give it.
template <typename T>
QString ReadError(const QString &json)
{
    // A default record to parse into; the EXPECT_FALSE makes the test fail here if the text meant
    // to be bad actually reads, so the returned error is always the serializer's real text for
    // that input.
    T scratch;
    QString error;
    EXPECT_FALSE(TSerialize().UnMarshall(scratch, json, error));
    return error;
}

template <typename T>
std::string Write(const T &record)
{
    // A writing error fails the test at this point, so table rows never quietly compare against
    // empty JSON.
    QString error;
    const QString json = TSerialize().Marshall(record, error);
    EXPECT_TRUE(error.isEmpty()) << S(error);
    return S(json);
}

// QStrings become UTF-8 std::strings so they compare equal with the string values the scripted
// server sends and receives.
RpcJson Wire(const QString &v)
{
    return S(v);
}
template <typename T>
RpcJson Wire(const T &v)
{
    // Bools, integers and nullptr go into RpcJson as they are; nullptr stands for the result of an
    // operation that returns nothing.
    return RpcJson(v);
}

// The answer of an operation and its in-out values, read after the call (the
// references bind before, the values are read here).
template <typename... Args>
RpcJson Out(const Args &...args)
{
    // The array keeps argument order, so Out(result, title, m) gives [result, title, m], the same
    // layout the test builds from the server's "return" followed by its "io" values.
    return RpcJson::array({Wire(args)...});
}

// ---------------------------------------------------------------------------
// Operations that pass their arguments to the server method and its answer
// back. The server answers each in-out value with a value of its own, so the
// table checks what goes out and that everything comes back to its variable.

struct PassCase {
    // Looked up with rpc::findServerMethod to build the server's answer and to check that a failed
    // connect makes no call of this name.
    const char *method; // the server method
    // Whether the operation leaves the connection open after it succeeds; when only re-validation
    // fails, the connection stays open for exactly these operations.
    bool open;          // the connection after a successful connect
    // Compared with the first element of run's answer: false, "", 0, or nullptr for operations
    // that return nothing.
    RpcJson failure;    // the answer when the connect or re-validation fails
    // The error-text slot goes out as "" even though the caller's variable holds "stale", so the
    // module sends an empty text rather than the caller's value.
    RpcJson sent;       // the parameters the server receives
    // Calls the operation with ErrorMessage "stale"; answers [result, in-out values].
    std::function<RpcJson(TdmMain &, QString &)> run;
};

// The server's own answer for a method: a result and one new value per in-out parameter.
RpcJson ServerAnswer(const rpc::MethodSignature &method)
{
    // One entry per InOut parameter, in signature order, each different from what the caller sent:
    // bools answer true, I32 values answer 40 plus their ordinal (ordinal 4 gives 44), and the
    // rest answer "↩" followed by the parameter name, so a value landing in the wrong variable
    // shows up.
    RpcJson io = RpcJson::array();
    for (const rpc::ParamSignature &p : method.params) {
        // Input-only parameters have no entry, because "io" carries only in-out values.
        if (p.direction != rpc::Direction::InOut)
            continue;
        if (p.type == rpc::WireType::B)
            io.push_back(true);
        else if (p.type == rpc::WireType::I32)
            io.push_back(40 + p.ordinal);
        else
            io.push_back(S(QStringLiteral("↩") + p.name));
    }
    // Left null for operations without a result and for result types not listed, which matches the
    // nullptr that Out puts first for operations returning nothing.
    RpcJson result;
    if (method.result == rpc::WireType::B)
        result = true;
    else if (method.result == rpc::WireType::I32)
        result = 7;
    else if (method.result == rpc::WireType::S)
        result = "r";
    return Reply(result, io);
}

std::vector<PassCase> PassCases()
{
    using R = RpcJson;
    // Builds the runner shared by the six relation edits, which all take (id, fields, allow, error
    // text, code) by reference; the runner reports nullptr as the result, then every in-out value.
    const auto relation = [](void (TdmMain::*op)(QString &, QString &, bool &, QString &, qint32 &)) {
        return [op](TdmMain &dm, QString &m) {
            QString id = Q("7");
            QString fields = Q("f");
            bool allow = false;
            qint32 code = 3;
            (dm.*op)(id, fields, allow, m, code);
            return Out(nullptr, id, fields, allow, m, code);
        };
    };
    // What each relation edit sends: id "7", fields "f", allow false, an empty error text and code
    // 3, in the call's own order.
    const R relationSent = R::array({"7", "f", false, "", 3});
    return {
        {"GetCodePartitions", true, false, R::array({12, "t", "f", "l", ""}),
         [](TdmMain &dm, QString &m) {
             // These starting values are what goes out; the expected parameters show the in-out
             // strings are sent unchanged.
             QString title = Q("t"), first = Q("f"), lens = Q("l");
             return Out(dm.GetCodePartitions(12, title, first, lens, m), title, first, lens, m);
         }},
        {"AddCodingItem", true, "", R::array({12, "1012", "بانک", "v", "", "101"}),
         [](TdmMain &dm, QString &m) {
             QString version = Q("v");
             // The parent code "101" comes after the error text in the call and is sent last.
             return Out(dm.AddCodingItem(12, Q("1012"), Q("بانک"), version, m, Q("101")), version, m);
         }},
        {"DelCodingItem", false, false, R::array({12, "1012", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.DelCodingItem(12, Q("1012"), m), m); }},
        {"RelationInsert", false, nullptr, relationSent, relation(&TdmMain::RelationInsert)},
        {"RelationUpdate", false, nullptr, relationSent, relation(&TdmMain::RelationUpdate)},
        {"RelationDelete", false, nullptr, relationSent, relation(&TdmMain::RelationDelete)},
        {"CodeRelationInsert", false, nullptr, relationSent, relation(&TdmMain::CodeRelationInsert)},
        {"CodeRelationUpdate", false, nullptr, relationSent, relation(&TdmMain::CodeRelationUpdate)},
        {"CodeRelationDelete", false, nullptr, relationSent, relation(&TdmMain::CodeRelationDelete)},
        {"AddRole", false, false, R::array({"حسابرس", "{P}", "", ""}),
         [](TdmMain &dm, QString &m) {
             // An id that starts empty goes out as an empty string.
             QString id;
             return Out(dm.AddRole(Q("حسابرس"), Q("{P}"), id, m), id, m);
         }},
        {"AddUser", false, false, R::array({"علی", "{R}", "", ""}),
         [](TdmMain &dm, QString &m) {
             QString id;
             return Out(dm.AddUser(Q("علی"), Q("{R}"), id, m), id, m);
         }},
        {"DeleteRole", false, false, R::array({"{R}", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.DeleteRole(Q("{R}"), m), m); }},
        {"DeleteUser", false, false, R::array({"{U}", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.DeleteUser(Q("{U}"), m), m); }},
        {"SetPassword", false, false, R::array({kGuidText, "pw", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.SetPassword(kGuid, Q("pw"), m), m); }},
        {"SetSelfPassword", false, false, R::array({"new", "old", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.SetSelfPassword(Q("new"), Q("old"), m), m); }},
        {"UpdateDashboard", false, false, R::array({""}),
         [](TdmMain &dm, QString &m) { return Out(dm.UpdateDashboard(m), m); }},
        {"SetTable4Export", true, false, R::array({"Sales", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.SetTable4Export(Q("Sales"), m), m); }},
        {"GetReportSQL", true, nullptr, R::array({"R1", "a=1", "s", ""}),
         [](TdmMain &dm, QString &m) {
             // GetReportSQL returns nothing, so nullptr stands in the result position and only sql
             // and the error text come back.
             QString sql = Q("s");
             dm.GetReportSQL(Q("R1"), Q("a=1"), sql, m);
             return Out(nullptr, sql, m);
         }},
        {"GetZTDocsFieldsName", true, false, R::array({"", ""}),
         [](TdmMain &dm, QString &m) {
             QString names;
             return Out(dm.GetZTDocsFieldsName(names, m), names, m);
         }},
        {"SetCodeFieldsDef", false, false, R::array({"Voucher", "[]", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.SetCodeFieldsDef(Q("Voucher"), Q("[]"), m), m); }},
        {"GetScripts", false, false, R::array({"Voucher", "", "", "", ""}),
         [](TdmMain &dm, QString &m) {
             // The three outputs start empty and go out as empty strings before the error text.
             QString title, consistency, journal;
             return Out(dm.GetScripts(Q("Voucher"), title, consistency, journal, m), title, consistency, journal, m);
         }},
        {"SetConsistencyScript", false, false, R::array({"Voucher", "{\"c\":1}", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.SetConsistencyScript(Q("Voucher"), Q("{\"c\":1}"), m), m); }},
        {"SetJournalScript", false, false, R::array({"Voucher", "{\"j\":1}", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.SetJournalScript(Q("Voucher"), Q("{\"j\":1}"), m), m); }},
        {"LoadReport", false, nullptr, R::array({"R1", "", ""}),
         [](TdmMain &dm, QString &m) {
             QString json;
             dm.LoadReport(Q("R1"), json, m);
             return Out(nullptr, json, m);
         }},
        {"SaveReport", false, nullptr, R::array({"R1", "{}", ""}),
         [](TdmMain &dm, QString &m) {
             dm.SaveReport(Q("R1"), Q("{}"), m);
             return Out(nullptr, m);
         }},
        {"LoadBaseTable", false, nullptr, R::array({2, 9, "", ""}),
         [](TdmMain &dm, QString &m) {
             QString json;
             dm.LoadBaseTable(2, 9, json, m);
             return Out(nullptr, json, m);
         }},
        {"SaveBaseTable", false, nullptr, R::array({2, 9, "{}", ""}),
         [](TdmMain &dm, QString &m) {
             dm.SaveBaseTable(2, 9, Q("{}"), m);
             return Out(nullptr, m);
         }},
        {"RegBaseTable", false, false, R::array({2, 9, ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.RegBaseTable(2, 9, m), m); }},
        {"DelBaseTable", false, false, R::array({2, 9, ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.DelBaseTable(2, 9, m), m); }},
        {"CheckDocRepReg", false, 0, R::array({"Sales.ZTRep", "c", ""}),
         [](TdmMain &dm, QString &m) {
             // The caption "c" goes out as the caller set it and comes back with the server's
             // value; on failure the result is 0.
             QString caption = Q("c");
             return Out(dm.CheckDocRepReg(Q("Sales.ZTRep"), caption, m), caption, m);
         }},
        {"RegDocRep", false, false, R::array({"Sales.ZTRep", "فروش", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.RegDocRep(Q("Sales.ZTRep"), Q("فروش"), m), m); }},
        {"DelDocRep", false, false, R::array({"Sales.ZTRep", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.DelDocRep(Q("Sales.ZTRep"), m), m); }},
        // The server method has no error text: the module's is left empty.
        {"GetDocRepList", false, nullptr, R::array({"d", "r"}),
         [](TdmMain &dm, QString &m) {
             // GetDocRepList's server method has no error slot, so m is neither sent nor part of
             // the answer, and only docs and reps come back.
             QString docs = Q("d"), reps = Q("r");
             dm.GetDocRepList(docs, reps, m);
             return Out(nullptr, docs, reps);
         }},
        {"PackDoc", false, false, R::array({"Voucher", "", "", "سند", 3, "{\"c\":1}", "{\"j\":1}"}),
         [](TdmMain &dm, QString &m) {
             // In both the call and the wire, the pack and the error text come before the title,
             // the number and the two scripts.
             QString pack;
             return Out(dm.PackDoc(Q("Voucher"), pack, m, Q("سند"), 3, Q("{\"c\":1}"), Q("{\"j\":1}")), pack, m);
         }},
        {"PackRep", false, false, R::array({"Sales", "", "", "فروش", 4, "{\"r\":1}"}),
         [](TdmMain &dm, QString &m) {
             // Like PackDoc but with a single script after the number, so six values go out.
             QString pack;
             return Out(dm.PackRep(Q("Sales"), pack, m, Q("فروش"), 4, Q("{\"r\":1}")), pack, m);
         }},
        {"MountDocRepPack", false, false, R::array({"UEs=", ""}),
         [](TdmMain &dm, QString &m) { return Out(dm.MountDocRepPack(Q("UEs="), m), m); }},
        {"GetPackVersion", false, false, R::array({"Sales", "", ""}),
         [](TdmMain &dm, QString &m) {
             // Only the package name goes out with two empty slots for the version and the error
             // text.
             QString version;
             return Out(dm.GetPackVersion(Q("Sales"), version, m), version, m);
         }},
        {"GetDbVer", false, false, R::array({"", ""}),
         [](TdmMain &dm, QString &m) {
             QString version;
             return Out(dm.GetDbVer(version, m), version, m);
         }},
        {"GetAppVersion", false, false, R::array({"", ""}),
         [](TdmMain &dm, QString &m) {
             // The C++ name differs from the server method name "GetAppVersion" that the table
             // lists.
             QString version;
             return Out(dm.GetAppServerVersion(version, m), version, m);
         }},
    };
}

// Every table entry is run twice: once against a working server, then once each for a refused
// connect and a failed re-validation.
TEST_F(DmMainFixture, PassThroughOperations)
{
    for (const PassCase &c : PassCases()) {
        SCOPED_TRACE(c.method);
        // ASSERT ends the whole test when a table name is not a known server method, because the
        // answer is built from its signature.
        const rpc::MethodSignature *method = rpc::findServerMethod(QString::fromLatin1(c.method));
        ASSERT_NE(method, nullptr);
        // Built once per entry; the handler below returns this same answer for every call during
        // the entry.
        const RpcJson answer = ServerAnswer(*method);
        RpcJson sent;
        // Replaced on each entry, so only the current entry's method records what was sent.
        server->methods[method->name] = [&](const RpcJson &params) {
            sent = params;
            return answer;
        };

        // Success: the parameters go out in order, every value comes back.
        dm->Disconnect();
        server->refuse = false;
        reLogin(true);
        // Starting from "stale" shows whether the operation clears or replaces the caller's error
        // text.
        QString message = QStringLiteral("stale");
        const RpcJson out = c.run(*dm, message);
        EXPECT_EQ(sent, c.sent);
        // The expected answer has the same layout as Out's: the server's result, then its in-out
        // values in order.
        RpcJson expected = RpcJson::array({answer.at("return")});
        for (const RpcJson &v : answer.at("io"))
            expected.push_back(v);
        EXPECT_EQ(out, expected);
        // Whether the connection stays open after success varies by operation and is checked per
        // entry.
        EXPECT_EQ(server->open, c.open);

        // The connect or the re-validation fails: the failure value, the
        // cycle's text, and no call.
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(refused ? "refused" : "re-validation fails");
            dm->Disconnect();
            // Cleared so the check below sees only the calls from this failed attempt.
            server->calls.clear();
            server->refuse = refused;
            reLogin(refused);
            message = QStringLiteral("stale");
            // Only the result position is compared; in-out values are covered by the success case
            // above.
            EXPECT_EQ(c.run(*dm, message).at(0), c.failure);
            // A refused connect gives the connection error, kSep, then the module's no-connection
            // text; a failed re-validation gives its own text alone.
            EXPECT_EQ(message, refused ? kRefused + kSep + kNoConnection : kReLoginFailed);
            EXPECT_FALSE(server->calls.contains(method->name));
            // A refused connect never opens; after a failed re-validation the connection is left
            // open only for operations that keep it open anyway.
            EXPECT_EQ(server->open, !refused && c.open);
        }
    }
}

// 32 hex digits, four hyphens and two braces make 38 characters; the null value gives all zeros in
// the same braced form.
TEST(DmMainTextFormTest, GuidsGoOutBracedInUpperCase)
{
    EXPECT_EQ(GuidText(kGuid), Q(kGuidText));
    EXPECT_EQ(GuidText(kGuid).size(), 38);
    EXPECT_EQ(GuidText(QUuid()), u"{00000000-0000-0000-0000-000000000000}");
}

TEST(DmMainTextFormTest, ServerListsAreSplitIntoLines)
{
    // Empty text gives no lines at all, not one empty line.
    EXPECT_EQ(TextLines(QString()), QStringList());
    // A trailing line break adds no empty entry, and CR LF counts as a single break.
    EXPECT_EQ(TextLines(Q("a\r\nb\r\n")), QStringList({Q("a"), Q("b")}));
    // An empty line is an entry: parallel lists stay aligned.
    EXPECT_EQ(TextLines(Q("a\n\nc")), QStringList({Q("a"), QString(), Q("c")}));
    // A lone CR ends a line too, so LF, CR LF and CR are all accepted.
    EXPECT_EQ(TextLines(Q("a\rb")), QStringList({Q("a"), Q("b")}));
}

// ---------------------------------------------------------------------------
// Codes.

TCodingItem Item(const char *num, const char *version)
{
    // Title and Active are fixed, so equality between items depends only on Num and Version.
    TCodingItem item;
    item.Num = Q(num);
    item.Title = Q("صندوق");
    item.Active = true;
    item.Version = Q(version);
    return item;
}

TEST_F(DmMainFixture, SetCodingItemAnswersTheCodeAndTheNewItem)
{
    // The server's new item carries version v2, the sent item v1 and the caller's newItem v0, so
    // each source can be told apart in the checks.
    const std::string good = Write(Item("101", "v2"));
    struct Case {
        const char *what;
        qint64 code;
        std::string reply;
        const char *serverText;
        qint32 result;
        bool replaced;
        QString message;
    };
    // Codes 0 and 1 replace newItem from the reply; 2 and 3 come back without reading it; -1
    // passes the server text through. A 0 or 1 with a reply that does not read turns into -1 with
    // the bad-reply text.
    const std::vector<Case> cases = {
        {"saved", 0, good, "", 0, true, {}},
        {"newer values shown", 1, good, "", 1, true, {}},
        {"deleted by another user", 2, "", "", 2, false, {}},
        {"not saved", 3, "", "", 3, false, {}},
        {"error", -1, "", "کد تکراری است", -1, false, Q("کد تکراری است")},
        {"saved, reply not JSON", 0, "", "", -1, false, kBadReply + kSep + ReadError<TCodingItem>(QString())},
        {"newer values, reply without a version", 1, "{\"Num\":\"101\"}", "", -1, false,
         kBadReply + kSep + ReadError<TCodingItem>(Q("{\"Num\":\"101\"}"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RpcJson sent;
        // The handler sees c and sent by reference, so each loop pass records into this pass's
        // variables.
        server->methods[QStringLiteral("SetCodingItem")] = [&](const RpcJson &params) {
            sent = params;
            return Reply(c.code, RpcJson::array({c.reply, c.serverText}));
        };
        // Every case connects afresh, and the check below shows SetCodingItem leaves the
        // connection open every time.
        dm->Disconnect();
        TCodingItem newItem = Item("old", "v0");
        QString message = QStringLiteral("stale");
        EXPECT_EQ(dm->SetCodingItem(12, Item("101", "v1"), newItem, message), c.result);
        // Code 12 and the written item go out, followed by empty slots for the new item and the
        // error text.
        EXPECT_EQ(sent, RpcJson::array({12, Write(Item("101", "v1")), "", ""}));
        EXPECT_EQ(newItem, c.replaced ? Item("101", "v2") : Item("old", "v0"));
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(server->open);
    }

    // A refused connect: result -1, the connection text, and the server still closed.
    dm->Disconnect();
    server->refuse = true;
    TCodingItem newItem = Item("old", "v0");
    QString message;
    EXPECT_EQ(dm->SetCodingItem(12, Item("101", "v1"), newItem, message), -1);
    EXPECT_EQ(message, kRefused + kSep + kNoConnection);
    EXPECT_FALSE(server->open);
}

TEST_F(DmMainFixture, CodeTypesAreLinesAndFailuresAreSilent)
{
    // GetCodeTypes has no error text, so a single empty slot goes out, for the list.
    server->methods[QStringLiteral("GetCodeTypes")] = [](const RpcJson &params) {
        EXPECT_EQ(params, RpcJson::array({""}));
        return Reply(nullptr, RpcJson::array({"1=حساب\r\n2=تفصیلی\r\n"}));
    };
    QStringList types{Q("kept")};
    dm->GetCodeTypes(types);
    // The trailing CR LF adds no entry; the caller's "kept" entry is replaced, not added to.
    EXPECT_EQ(types, QStringList({Q("1=حساب"), Q("2=تفصیلی")}));
    // The operation closes the connection it opened.
    EXPECT_FALSE(server->open);

    types = QStringList{Q("kept")};
    server->refuse = true;
    // With no error parameter the failure shows only as the caller's list left unchanged.
    dm->GetCodeTypes(types);
    EXPECT_EQ(types, QStringList{Q("kept")});
}

TEST_F(DmMainFixture, ReportCodingProviderLeavesTheConnectionOpen)
{
    TCodingList served;
    served << Item("101", "v1");
    RpcJson sent;
    server->methods[QStringLiteral("GetCoding")] = [&](const RpcJson &params) {
        sent = params;
        return Reply(true, RpcJson::array({Write(served), ""}));
    };
    TCodingList list;
    QString message = QStringLiteral("stale");
    // The first argument, a QObject pointer, goes in as nullptr; the rest are filter and paging
    // values that go out to the server.
    dm->OnGetCoding4Rep(nullptr, 4, list, message, false, Q("1*"), Q("*"), 2, Q("9"), Q("R"), Q("1,2"), true);
    EXPECT_EQ(list, served);
    EXPECT_TRUE(message.isEmpty());
    EXPECT_TRUE(server->open);
    // On the wire, the list's ordering text follows the code 4 and an empty slot, and a second
    // empty slot comes after "1*"; the remaining arguments keep their call order.
    EXPECT_EQ(sent,
              RpcJson::array({4, "", S(list.GetOrderByString()), false, "1*", "", "*", 2, "9", "R", "1,2", true}));
}

TEST_F(DmMainFixture, CodingProvidersKeepTheCallersOrderingAndReplaceItsItems)
{
    TCodingList served;
    served << Item("101", "v1") << Item("102", "v1");
    server->methods[QStringLiteral("GetCoding")] = [&](const RpcJson &) {
        return Reply(true, RpcJson::array({Write(served), ""}));
    };
    using Provider =
        void (TdmMain::*)(QObject *, qint32, TCodingList &, QString &, bool, const QString &, const QString &, qint32,
                          const QString &, const QString &, const QString &, bool);
    // Both providers share one signature, so one member-pointer loop checks them alike.
    for (const Provider provider : {&TdmMain::OnGetCoding4Doc, &TdmMain::OnGetCoding4Rep}) {
        TCodingList list;
        list.SetOrderBy(TCodingItemField::cifNum, 1);
        list.SetDESC(TCodingItemField::cifNum, true);
        list.SetDESC(TCodingItemField::cifActive, false);
        // Taken before the call so that the ordering can be compared with what the list holds
        // afterwards.
        const QString ordering = list.GetOrderByString();
        list << Item("old", "v0"); // the list loaded before: replaced, not added to
        QString message;
        (dm.get()->*provider)(nullptr, 4, list, message, false, {}, {}, 0, {}, {}, {}, false);
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        // The old item is gone: the served items replace the list's content and are not appended
        // to it.
        EXPECT_EQ(list, served);
        EXPECT_EQ(list.GetOrderBy(TCodingItemField::cifNum), 1);
        EXPECT_TRUE(list.DESC(TCodingItemField::cifNum));
        EXPECT_FALSE(list.DESC(TCodingItemField::cifActive));
        EXPECT_EQ(list.GetOrderByString(), ordering);
    }
}

TEST_F(DmMainFixture, RelationsKeepTheServerTextAndTheirRowsOnFailure)
{
    // The second row's empty title has to read back as an empty QString.
    const TStringsArray served{{Q("1"), Q("وام")}, {Q("2"), QString()}};
    const std::string rowsJson = "[[\"1\",\"وام\"],[\"2\",\"\"]]";
    struct Case {
        const char *what;
        std::string reply;
        const char *serverText;
        bool replaced;
        QString message;
    };
    // Any server text keeps the caller's rows, even when the reply holds rows that would read.
    const std::vector<Case> cases = {
        {"rows", rowsJson, "", true, {}},
        {"server error with an empty reply", "", "رابطه یافت نشد", false, Q("رابطه یافت نشد")},
        {"server error with rows", rowsJson, "رابطه یافت نشد", false, Q("رابطه یافت نشد")},
        {"reply not JSON", "[[", "", false, kBadReply + kSep + ReadError<TStringsArray>(Q("[["))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *method : {"GetRelations", "GetCodeRelations"}) {
            SCOPED_TRACE(method);
            server->methods[Q(method)] = [&](const RpcJson &params) {
                // Both operations send two empty slots: one for the rows and one for the error
                // text.
                EXPECT_EQ(params, RpcJson::array({"", ""}));
                return Reply(nullptr, RpcJson::array({c.reply, c.serverText}));
            };
            TStringsArray rows{{Q("old")}};
            QString message = QStringLiteral("stale");
            if (qstrcmp(method, "GetRelations") == 0)
                dm->GetRelations(rows, message);
            else
                dm->GetCodeRelations(rows, message);
            // Rows are replaced only in the case with rows and no server text.
            EXPECT_EQ(rows, c.replaced ? served : TStringsArray{{Q("old")}});
            EXPECT_EQ(message, c.message);
            // Both operations close the connection they opened.
            EXPECT_FALSE(server->open);
        }
    }
}

TEST_F(DmMainFixture, RelationEditsThatReachNoServerAreNotAllowed)
{
    // The page hands Allow in as true: a connection that fails must not
    // leave it so, or the row would count as saved.
    using Edit = void (TdmMain::*)(QString &, QString &, bool &, QString &, qint32 &);
    // All six relation edits share one signature and are checked the same way.
    const std::pair<const char *, Edit> edits[] = {
        {"RelationInsert", &TdmMain::RelationInsert},         {"RelationUpdate", &TdmMain::RelationUpdate},
        {"RelationDelete", &TdmMain::RelationDelete},         {"CodeRelationInsert", &TdmMain::CodeRelationInsert},
        {"CodeRelationUpdate", &TdmMain::CodeRelationUpdate}, {"CodeRelationDelete", &TdmMain::CodeRelationDelete},
    };
    for (const auto &[name, edit] : edits) {
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(std::string(name) + (refused ? " refused" : " re-validation fails"));
            dm->Disconnect();
            server->refuse = refused;
            // As in the pass-through test: a refused Open, or an Open that works followed by a
            // ReLogin that answers false.
            reLogin(refused);
            QString id = Q("7");
            QString fields = Q("RelationID=وام");
            bool allow = true;
            QString message;
            qint32 code = 0;
            ((*dm).*edit)(id, fields, allow, message, code);
            EXPECT_FALSE(allow);
            EXPECT_EQ(message, refused ? kRefused + kSep + kNoConnection : kReLoginFailed);
            // With no call made, id and fields keep the caller's values.
            EXPECT_EQ(id, Q("7"));
            EXPECT_EQ(fields, Q("RelationID=وام"));
        }
    }
}

// ---------------------------------------------------------------------------
// Users, roles and access levels.

TEST_F(DmMainFixture, UserListIsSetWhateverTheServerAnswers)
{
    // Runs with the server answering true and then false; the lists must be set either way.
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        server->methods[QStringLiteral("GetUserList")] = [&](const RpcJson &params) {
            EXPECT_EQ(params, RpcJson::array({"", "", ""}));
            // The names text has an empty middle line, which must stay an entry so names[1] still
            // pairs with ids[1].
            return Reply(answer, RpcJson::array({"{A}\r\n{B}\r\n{C}", "مدیر\r\n\r\nبازرس\r\n", answer ? "" : "ناقص"}));
        };
        QStringList ids{Q("old")}, names{Q("old")};
        QString message;
        // The result is the server's answer; the error text is set only when that answer is false.
        EXPECT_EQ(dm->GetUserList(ids, names, message), answer);
        EXPECT_EQ(ids, QStringList({Q("{A}"), Q("{B}"), Q("{C}")}));
        EXPECT_EQ(names, QStringList({Q("مدیر"), QString(), Q("بازرس")}));
        EXPECT_EQ(message, answer ? QString() : Q("ناقص"));
    }
    // On a refused connect the result is false and both lists keep their old contents.
    server->refuse = true;
    QStringList ids{Q("old")}, names{Q("old")};
    QString message;
    EXPECT_FALSE(dm->GetUserList(ids, names, message));
    EXPECT_EQ(ids, QStringList{Q("old")});
    EXPECT_EQ(names, QStringList{Q("old")});
}

// One entry used both as what the server sends and as what the caller should end up holding.
TPermissionAry Permissions()
{
    TPermission p;
    p.Kind = Q("Doc");
    p.ItemName = Q("Voucher");
    p.ActionName = Q("Save");
    p.Permission = 2;
    p.Version = Q("3");
    return {p};
}

// One entry, sent and expected back unchanged.
TAuthorizedCodeAry Rules()
{
    return {TAuthorizedCode{1, 1, Q("10*")}};
}

// Records read from a reply: replaced on a good reply, kept with the
// serializer's text on a bad one, kept with the server's text on false.
TEST_F(DmMainFixture, RecordsAreReplacedOnlyByAReplyThatReads)
{
    // A role whose ID and IsRole are exactly what the replaced() check looks for.
    TRole_UserList roles;
    roles.push_back(std::make_unique<TRole_User>());
    roles.back()->IsRole = true;
    roles.back()->Title_Name = Q("حسابداری");
    roles.back()->ID = Q(kGuidText);
    const TDashboardParams dashboard{TDashboardParam{Q("R1"), Q("Sales"), Q("فروش"), 120, 0}};
    // Cut-off JSON, which cannot parse as any of the three record types.
    const QString bad = QStringLiteral("{\"x\":");

    TRole_UserList roleList;
    TPermissionAry permissions;
    TDashboardParams values;
    // Gives each record an old value that neither a good reply nor a cleared record would have:
    // one role titled "old", and one-element default arrays.
    const auto reset = [&] {
        roleList.clear();
        roleList.push_back(std::make_unique<TRole_User>());
        roleList.back()->Title_Name = Q("old");
        permissions = TPermissionAry(1);
        values = TDashboardParams(1);
    };
    struct Target {
        const char *method;
        std::string good;
        QString badText; // the serializer's text for the bad reply
        RpcJson sent;
        std::function<bool(TdmMain &, QString &)> run;
        std::function<bool()> replaced; // the caller's record holds the served one
        std::function<bool()> kept;     // it still holds its old value
    };
    // GetRolePermissions alone sends a value, the role id in braced upper-case form, ahead of its
    // two empty slots.
    const std::vector<Target> targets = {
        {"GetRole_UserList", Write(roles), ReadError<TRole_UserList>(bad), RpcJson::array({"", ""}),
         [&](TdmMain &dm, QString &m) { return dm.GetRole_UserList(roleList, m); },
         [&] { return roleList.size() == 1 && roleList[0]->ID == Q(kGuidText) && roleList[0]->IsRole; },
         [&] { return roleList.size() == 1 && roleList[0]->Title_Name == u"old"; }},
        {"GetRolePermissions", Write(Permissions()), ReadError<TPermissionAry>(bad),
         RpcJson::array({kGuidText, "", ""}),
         [&](TdmMain &dm, QString &m) { return dm.GetRolePermissions(kGuid, permissions, m); },
         [&] { return permissions == Permissions(); }, [&] { return permissions == TPermissionAry(1); }},
        {"GetDashboard", Write(dashboard), ReadError<TDashboardParams>(bad), RpcJson::array({"", ""}),
         [&](TdmMain &dm, QString &m) { return dm.GetDashboard(values, m); }, [&] { return values == dashboard; },
         [&] { return values == TDashboardParams(1); }},
    };
    struct Case {
        const char *what;
        bool answer;
        bool goodReply;
        const char *serverText;
    };
    // When the server answers false, the reply is not read at all, so its text is the message and
    // not the serializer's.
    const Case cases[] = {
        {"good reply", true, true, ""},
        {"reply does not read", true, false, ""},
        {"server refuses", false, false, "دسترسی ندارید"},
    };
    for (const Target &t : targets) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(t.method) + ": " + c.what);
            RpcJson sent;
            server->methods[Q(t.method)] = [&](const RpcJson &params) {
                sent = params;
                return Reply(c.answer, RpcJson::array({c.goodReply ? t.good : S(bad), c.serverText}));
            };
            reset();
            QString message = QStringLiteral("stale");
            // The result is true only when the reply reads; an answer of true with an unreadable
            // reply gives false.
            EXPECT_EQ(t.run(*dm, message), c.goodReply);
            EXPECT_EQ(sent, t.sent);
            EXPECT_FALSE(server->open);
            EXPECT_TRUE(c.goodReply ? t.replaced() : t.kept());
            // A good reply leaves the text empty; true with an unreadable reply gives kBadReply,
            // kSep and the serializer's text; false gives the server's text.
            EXPECT_EQ(message, c.goodReply ? QString() : c.answer ? kBadReply + kSep + t.badText : Q(c.serverText));
        }
    }
}

// The kind differs between the "Action" and "Item" arrays, so a swap between them would show.
TAccessLevelElementAry Elements(const char *kind)
{
    return {TAccessLevelElement{Q(kind), Q("Save"), Q("ذخیره")}};
}

TEST_F(DmMainFixture, AccessLevelStructIsTakenWholeOrNotAtAll)
{
    struct Case {
        const char *what;
        bool answer;
        std::string items;
        bool result;
        bool replaced;
    };
    // The actions always read; only the items or the server's answer decide the case.
    const std::vector<Case> cases = {
        {"all read", true, Write(Elements("Item")), true, true},
        {"items do not read", true, "{}", false, false},
        {"server refuses", false, Write(Elements("Item")), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server->methods[QStringLiteral("GetAccessLevelStruct")] = [&](const RpcJson &params) {
            // Seven empty slots: two arrays, four lists and the error text.
            EXPECT_EQ(params, RpcJson::array({"", "", "", "", "", "", ""}));
            // The parent list starts with a line break, so it reads as an empty entry followed by
            // "1", aligned with the ids "1" and "2".
            return Reply(c.answer, RpcJson::array({Write(Elements("Action")), c.items, "\r\n1", "1\r\n2", "3\r\n4",
                                                   "حساب\r\nتفصیلی", c.answer ? "" : "دسترسی ندارید"}));
        };
        TAccessLevelElementAry actions, items;
        QStringList parents{Q("old")}, ids{Q("old")}, lens{Q("old")}, titles{Q("old")};
        QString message;
        EXPECT_EQ(dm->GetAccessLevelStruct(actions, items, parents, ids, lens, titles, message), c.result);
        // The actions read in every case, yet stay empty unless everything reads: the arrays and
        // lists are set together or not at all.
        EXPECT_EQ(actions, c.replaced ? Elements("Action") : TAccessLevelElementAry());
        EXPECT_EQ(items, c.replaced ? Elements("Item") : TAccessLevelElementAry());
        EXPECT_EQ(parents, c.replaced ? QStringList({QString(), Q("1")}) : QStringList{Q("old")});
        EXPECT_EQ(ids, c.replaced ? QStringList({Q("1"), Q("2")}) : QStringList{Q("old")});
        EXPECT_EQ(lens, c.replaced ? QStringList({Q("3"), Q("4")}) : QStringList{Q("old")});
        EXPECT_EQ(titles, c.replaced ? QStringList({Q("حساب"), Q("تفصیلی")}) : QStringList{Q("old")});
        // The message is empty exactly when the result is true.
        EXPECT_EQ(message.isEmpty(), c.result) << S(message);
    }
}

TEST_F(DmMainFixture, AccessLevelInfoSendsTheCurrentValuesAndReadsBothArrays)
{
    // Whether the rules array reads; "[{}]" is an array holding an object without the rule's
    // fields.
    for (const bool rulesRead : {true, false}) {
        SCOPED_TRACE(rulesRead);
        server->methods[QStringLiteral("GetAccessLevelInfo")] = [&](const RpcJson &params) {
            // The current plain values go out, while the two arrays and the error text go out as
            // empty slots although the caller's arrays hold two entries each.
            EXPECT_EQ(params, RpcJson::array({false, kGuidText, "n", "d", "v", "p", false, "", "", ""}));
            return Reply(true, RpcJson::array({"علی", "علی رضایی", "v9", "{R}", true, Write(Permissions()),
                                               rulesRead ? Write(Rules()) : "[{}]", ""}));
        };
        QString name = Q("n"), description = Q("d"), version = Q("v"), parent = Q("p");
        bool active = false;
        TPermissionAry permissions(2);
        TAuthorizedCodeAry rules(2);
        QString message;
        // The result follows the rules array; the permissions read in both passes.
        EXPECT_EQ(dm->GetAccessLevelInfo(false, kGuid, name, description, version, parent, active, permissions, rules,
                                         message),
                  rulesRead);
        // The plain values are set even when the rules do not read.
        EXPECT_EQ(QStringList({name, description, version, parent}),
                  QStringList({Q("علی"), Q("علی رضایی"), Q("v9"), Q("{R}")}));
        EXPECT_TRUE(active);
        // Both arrays keep their two default entries when the rules fail, though the permissions
        // read: the arrays are replaced together or not at all.
        EXPECT_EQ(permissions, rulesRead ? Permissions() : TPermissionAry(2));
        EXPECT_EQ(rules, rulesRead ? Rules() : TAuthorizedCodeAry(2));
        EXPECT_EQ(message.startsWith(kBadReply + kSep), !rulesRead) << S(message);
        EXPECT_FALSE(server->open);
    }
}

// A module whose writer refuses one kind of record, as a serializer that
// cannot write a value would.
class RefusingModule : public TdmMain {
public:
    using TdmMain::TdmMain;
    // Compared with each record kind below; an empty value lets every kind be written.
    QString refuse; // "permissions", "rules", "fields" or "row"
    // The error text a refused write leaves in the caller's error variable.
    QString text = QStringLiteral("Marshall Error\r\nنوشته نشد");

protected:
    // The coding item is always written by the base module.
    QString Marshall(const TCodingItem &r, QString &e) override { return TdmMain::Marshall(r, e); }
    QString Marshall(const TPermissionAry &r, QString &e) override { return Written(u"permissions", r, e); }
    QString Marshall(const TAuthorizedCodeAry &r, QString &e) override { return Written(u"rules", r, e); }
    QString Marshall(const TNTTParams &r, QString &e) override { return Written(u"fields", r, e); }
    QString Marshall(const TNTTRow &r, QString &e) override { return Written(u"row", r, e); }

private:
    // On a match, sets the error text and returns empty text, as a failing writer would; otherwise
    // the base module writes the record.
    template <typename T>
    QString Written(QStringView kind, const T &record, QString &ErrorMessage)
    {
        if (refuse == kind) {
            ErrorMessage = text;
            return {};
        }
        return TdmMain::Marshall(record, ErrorMessage);
    }
};

TEST_F(DmMainFixture, SaveAccessLevelInfoRefusesUnwritableArraysWithoutACall)
{
    // Replaces dm and server with new ones; module and server refer to the new pair from here on.
    RefusingModule &module = MakeModule<RefusingModule>();
    RpcJson sent;
    server->methods[QStringLiteral("SaveAccessLevelInfo")] = [&](const RpcJson &params) {
        sent = params;
        // Any call that does get through answers code 3 with the server's text.
        return Reply(3, RpcJson::array({"نسخه تغییر کرده است"}));
    };
    struct Case {
        const char *refuse;
        bool refused;
        qint32 result;
        QString message;
        bool called;
    };
    // A permissions array that cannot be written gives 13, a rules array 14, both without calling
    // the server; a refused connect gives -1.
    const std::vector<Case> cases = {
        {"", false, 3, Q("نسخه تغییر کرده است"), true},
        {"permissions", false, 13, module.text, false},
        {"rules", false, 14, module.text, false},
        {"", true, -1, kRefused + kSep + kNoConnection, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.refuse) + (c.refused ? "unreachable" : ""));
        module.refuse = Q(c.refuse);
        server->refuse = c.refused;
        // Cleared each pass so the call check and the sent check see only this pass.
        server->calls.clear();
        sent = nullptr;
        QString message = QStringLiteral("stale");
        EXPECT_EQ(module.SaveAccessLevelInfo(true, kGuid, Q("حسابداری"), Q("شرح"), Q("v1"), Q("{P}"), true,
                                             Permissions(), Rules(), message),
                  c.result);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(server->calls.contains(QStringLiteral("SaveAccessLevelInfo")), c.called);
        // Whichever way a case ends, the connection is left closed.
        EXPECT_FALSE(server->open);
        if (c.called) {
            // Both arrays go out as the module's written JSON, and the error slot goes out empty.
            EXPECT_EQ(sent, RpcJson::array({true, kGuidText, "حسابداری", "شرح", "v1", "{P}", true, Write(Permissions()),
                                            Write(Rules()), ""}));
        }
    }
}

// ---------------------------------------------------------------------------
// Export tables and registered items.

TEST_F(DmMainFixture, RegisteredListsAreSetOnlyOnTrueExportTablesAlways)
{
    struct Case {
        const char *method;
        // Only GetTablesName4Export sets its list even when the server answers false.
        bool alwaysSet;
        std::function<bool(TdmMain &, std::vector<QStringList> &, QString &)> run;
    };
    const std::vector<Case> cases = {
        {"GetTablesName4Export", true,
         [](TdmMain &dm, std::vector<QStringList> &l, QString &m) { return dm.GetTablesName4Export(l[0], m); }},
        {"GetRegBaseTables", false,
         [](TdmMain &dm, std::vector<QStringList> &l, QString &m) { return dm.GetRegBaseTables(l[0], m); }},
        {"GetRegDocs", false,
         [](TdmMain &dm, std::vector<QStringList> &l, QString &m) { return dm.GetRegDocs(l[0], l[1], l[2], m); }},
        {"GetRegReps", false,
         [](TdmMain &dm, std::vector<QStringList> &l, QString &m) { return dm.GetRegReps(l[0], l[1], l[2], m); }},
    };
    for (const Case &c : cases) {
        const rpc::MethodSignature *method = rpc::findServerMethod(Q(c.method));
        ASSERT_NE(method, nullptr);
        // One in-out is the error text, which the handler sends last; the rest are lists.
        // GetRegDocs, for example, has four in-outs and so three lists.
        const size_t lists = size_t(method->inOutCount() - 1);
        for (const bool answer : {true, false}) {
            SCOPED_TRACE(std::string(c.method) + (answer ? " true" : " false"));
            server->methods[method->name] = [&](const RpcJson &params) {
                EXPECT_EQ(params.size(), lists + 1);
                RpcJson io = RpcJson::array();
                for (size_t i = 0; i < lists; ++i)
                    io.push_back(S(QStringLiteral("a%1\r\nb%1\r\n").arg(i)));
                io.push_back(answer ? "" : "خطا");
                return Reply(answer, io);
            };
            // Three lists cover the widest operation; lists past the operation's own count are not
            // checked.
            std::vector<QStringList> values(3, QStringList{Q("old")});
            QString message;
            EXPECT_EQ(c.run(*dm, values, message), answer);
            for (size_t i = 0; i < lists; ++i) {
                EXPECT_EQ(values[i], answer || c.alwaysSet
                                         ? QStringList({QStringLiteral("a%1").arg(i), QStringLiteral("b%1").arg(i)})
                                         : QStringList{Q("old")})
                    << i;
            }
            EXPECT_EQ(message, answer ? QString() : Q("خطا"));
            EXPECT_FALSE(server->open);
        }
    }
}

TEST_F(DmMainFixture, DashboardForAReportDoesNothing)
{
    // A refused connect writes its text into the message, so an unchanged message shows that no
    // connect was attempted.
    server->refuse = true; // any connect would show in the message
    QString message = QStringLiteral("kept");
    EXPECT_FALSE(dm->UpdateDashboard4ARep(Q("R1"), message));
    EXPECT_EQ(message, u"kept");
    EXPECT_TRUE(server->calls.isEmpty());
    // FakeServer::Open records the parameters before it refuses, so empty names show Open was
    // never called.
    EXPECT_TRUE(server->opened.Names().isEmpty());
}

// ---------------------------------------------------------------------------
// Base-table rows.

TNTTRow Row(qint64 id, const char *version)
{
    // Only id and version vary; both dates are fixed.
    return TNTTRow{id, Q("ردیف"), Q(version), Q("1403/01/01"), Q("1403/01/02")};
}

TNTTParams Fields()
{
    return {TNTTParam{Q("Rate"), Q("9"), TNTTParamKind::pkInteger}};
}

TEST_F(DmMainFixture, BaseTableRowsReportInTheirOwnText)
{
    RefusingModule &module = MakeModule<RefusingModule>();
    // The module's text when it cannot write a record; the report adds " (Fields), " or "
    // (NTTRow), " and then the writer's own text.
    const QString jsonError = QStringLiteral("خطای تبدیل به Json.");
    struct Case {
        const char *what;
        bool insert;
        const char *refuse;
        bool unreachable;
        qint64 code;
        std::string rowReply;
        qint32 result;
        TNTTRow row;
        QString report;
    };
    // The id 5000000000 is beyond the 32-bit range, so it checks that a 64-bit id survives being
    // written and read back.
    const std::string stored = Write(Row(5000000000LL, "r2"));
    // Code 0 replaces the row with the one read from the reply; code 2 keeps the caller's row with
    // the server's text; a row that does not read gives -1; a record that cannot be written gives
    // 4.
    const std::vector<Case> cases = {
        {"insert stored", true, "", false, 0, stored, 0, Row(5000000000LL, "r2"), {}},
        {"update stored", false, "", false, 0, stored, 0, Row(5000000000LL, "r2"), {}},
        {"update conflicts", false, "", false, 2, stored, 2, Row(1, "r1"), Q("تغییر کرده")},
        {"stored row does not read", true, "", false, 0, "{\"NTTID\":\"x\"}", -1, Row(1, "r1"),
         kBadReply + kSep + ReadError<TNTTRow>(Q("{\"NTTID\":\"x\"}"))},
        {"fields cannot be written", true, "fields", false, 0, stored, 4, Row(1, "r1"),
         jsonError + Q(" (Fields), ") + module.text},
        {"row cannot be written", false, "row", false, 0, stored, 4, Row(1, "r1"),
         jsonError + Q(" (NTTRow), ") + module.text},
        {"unreachable", true, "", true, 0, stored, -1, Row(1, "r1"), kRefused + kSep + kNoConnection},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        module.refuse = Q(c.refuse);
        server->refuse = c.unreachable;
        server->calls.clear();
        RpcJson sent;
        // Shared by insert and update; the server sends its own text only when the code is not 0.
        const auto answer = [&](const RpcJson &params) {
            sent = params;
            return Reply(c.code, RpcJson::array({c.rowReply, c.code == 0 ? "" : "تغییر کرده"}));
        };
        server->methods[QStringLiteral("NTTInsert")] = answer;
        server->methods[QStringLiteral("NTTUpdate")] = answer;
        TNTTRow row = Row(1, "r1");
        QString report = QStringLiteral("stale");
        const qint32 result =
            c.insert ? module.NTTInsert(Q("S1"), Fields(), row, report) : module.NTTUpdate(Fields(), row, report);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(report, c.report);
        EXPECT_FALSE(server->open);
        // The server method is reached only when the connect works and both records can be
        // written.
        const bool called = !c.unreachable && !*c.refuse;
        // Two calls when the method runs, none on a refused connect, and one when a write is
        // refused, since that call comes before the records are written.
        EXPECT_EQ(server->calls.size(), called ? 2 : c.unreachable ? 0 : 1) << S(server->calls.join(u','));
        if (called) {
            // The fields and the caller's own row (id 1, version r1) go out as written JSON, then
            // an empty report slot; insert puts "S1" in front.
            RpcJson expected = RpcJson::array({Write(Fields()), Write(Row(1, "r1")), ""});
            if (c.insert)
                expected.insert(expected.begin(), "S1");
            EXPECT_EQ(sent, expected);
        }
    }

    server->refuse = false;
    // Delete sends the 64-bit id and an empty report slot.
    server->methods[QStringLiteral("NTTDelete")] = [](const RpcJson &params) {
        EXPECT_EQ(params, RpcJson::array({5000000000LL, ""}));
        return Reply(0, RpcJson::array({""}));
    };
    QString report = QStringLiteral("stale");
    EXPECT_EQ(module.NTTDelete(5000000000LL, report), 0);
    EXPECT_TRUE(report.isEmpty());
    server->refuse = true;
    // The report from the previous call is overwritten by the refused connect's text.
    EXPECT_EQ(module.NTTDelete(1, report), -1);
    EXPECT_EQ(report, kRefused + kSep + kNoConnection);
}

} // namespace
