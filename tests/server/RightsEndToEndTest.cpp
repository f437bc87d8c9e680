// Rights against a real ztserver: document types and reports are rights under
// their plug-in names everywhere, an older database is brought to that
// naming, and every method that changes data (and every dataset) asks the
// caller's right as the client's access manager reads it.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Database.h"
#include "core/AccessManager.h"
#include "records/Serialize.h"
#include "rpc/RpcErrors.h"
#include "rpc/ServerMethods.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace harkel;
using harkel::server::Database;
using harkel::test::fromJson;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
using harkel::test::Str;
using rpc::RpcJson;

namespace {

const QString kAccountant = QStringLiteral("حسابدار");
const QString kInspector = QStringLiteral("بازرس");
const QString kSupervisor = QStringLiteral("سرپرست");
const QString kNotPermitted = QStringLiteral("شما مجاز به انجام این عملیات نیستید.");

// The levels of a permission table by "Kind/Item/Action".
std::map<QString, qint32> levels(const TPermissionAry &table)
{
    std::map<QString, qint32> out;
    for (const TPermission &p : table)
        out.emplace(p.Kind + u'/' + p.ItemName + u'/' + p.ActionName, p.Permission);
    return out;
}

QStringList itemNames(const TPermissionAry &table)
{
    QStringList out;
    for (const TPermission &p : table) {
        if (!out.contains(p.ItemName))
            out << p.ItemName;
    }
    return out;
}

// Whether a method call was refused for want of a right: its ErrorMessage
// (or Report) holds the not-permitted text.
bool refusedCall(rpc::IRpcChannel &channel, const char *method, const RpcJson &params)
{
    const rpc::MethodSignature *signature = rpc::findServerMethod(QString::fromLatin1(method));
    EXPECT_NE(signature, nullptr) << method;
    if (!signature)
        return false;
    const RpcJson reply = channel.request(signature->wireName(), params);
    size_t io = 0;
    for (const rpc::ParamSignature &p : signature->params) {
        if (p.direction != rpc::Direction::InOut)
            continue;
        if (p.name == u"ErrorMessage" || p.name == u"Report")
            return reply.at("io").at(io) == rpc::toStd(kNotPermitted);
        ++io;
    }
    ADD_FAILURE() << method << " has no text for a refusal";
    return false;
}

// Whether opening a dataset was refused for want of a right.
bool refusedDataset(rpc::IRpcChannel &channel, const char *provider, const RpcJson &params)
{
    try {
        channel.openDataset(QString::fromLatin1(provider), params);
    } catch (const rpc::RpcServerError &e) {
        return e.message() == kNotPermitted;
    }
    return false;
}

template <typename T>
std::string json(const T &value)
{
    QString error;
    const QString text = TSerialize().Marshall(value, error);
    EXPECT_TRUE(error.isEmpty()) << Str(error);
    return rpc::toStd(text);
}

const QString kStaffMember = QStringLiteral("کارمند");

class RightsEndToEnd : public ServerFixture {
protected:
    TPermissionAry loginPermissions(const QString &user)
    {
        auto channel = connect();
        QString json;
        admitAndLogin(*channel, user, Database::demoPassword(), &json);
        return fromJson<TPermissionAry>(json);
    }

    // A new member of the staff role, who sees the voucher page and the
    // balance report but may use neither.
    void addStaffMember()
    {
        auto admin = signIn(Database::adminUserName());
        TZTServerMethodsClient proxy(*admin);
        QString id, error;
        ASSERT_TRUE(proxy.AddUser(kStaffMember, QStringLiteral("{4D5E6F70-8192-4A3B-8C4D-5E6F708192A4}"), id, error))
            << Str(error);
        ASSERT_TRUE(proxy.SetPassword(id, Database::demoPassword(), error)) << Str(error);
    }

    // Stores the staff member's own entries, each "Kind/Item/Action" at 2.
    void grantStaffMember(const QStringList &cells)
    {
        QStringList entries;
        for (const QString &cell : cells)
            entries << QStringLiteral("{\"Kind\":\"%1\",\"ItemName\":\"%2\",\"ActionName\":\"%3\","
                                      "\"EffectiveOwner\":\"\",\"EffectiveOwnerTitle\":\"\",\"Permission\":2,"
                                      "\"Version\":\"1\"}")
                           .arg(cell.section(u'/', 0, 0), cell.section(u'/', 1, 1), cell.section(u'/', 2, 2));
        SideDb(dbPath()).exec(QStringLiteral("UPDATE users SET permissions = ? WHERE name = ?"),
                              {QLatin1Char('[') + entries.join(u',') + u']', kStaffMember});
    }
};

TEST_F(RightsEndToEnd, DocumentTypesAndReportsAreRightsUnderTheirPlugInNames)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    QString error;
    // A report registered later is a right under its plug-in name too.
    ASSERT_TRUE(proxy.RegDocRep(QStringLiteral("RepSales"), QStringLiteral("فروش"), error)) << Str(error);

    QString actions, items, parents, ids, lens, titles;
    ASSERT_TRUE(proxy.GetAccessLevelStruct(actions, items, parents, ids, lens, titles, error)) << Str(error);
    QStringList gridItems;
    for (const TAccessLevelElement &e : fromJson<TAccessLevelElementAry>(items))
        gridItems << e.Kind + u'/' + e.Name;
    EXPECT_EQ(gridItems.mid(0, 3), (QStringList{QStringLiteral("ZTDoc/DocVoucher"), QStringLiteral("ZTRep/RepBalance"),
                                                QStringLiteral("ZTRep/RepSales")}));

    // The administrator's every right, the roles' stored rights as the login
    // resolves them, and a user's own right: none under a bare code.
    const TPermissionAry admin = loginPermissions(Database::adminUserName());
    const TPermissionAry accountant = loginPermissions(kAccountant);
    for (const TPermissionAry &table : {admin, accountant}) {
        EXPECT_FALSE(itemNames(table).contains(QStringLiteral("Voucher"))) << Str(itemNames(table).join(u' '));
        EXPECT_FALSE(itemNames(table).contains(QStringLiteral("Balance")));
    }
    EXPECT_EQ(levels(admin).at(QStringLiteral("ZTDoc/DocVoucher/Revoke")), 2);
    EXPECT_EQ(levels(admin).at(QStringLiteral("ZTRep/RepSales/Main")), 2);
    EXPECT_EQ(levels(accountant).at(QStringLiteral("ZTDoc/DocVoucher/Main")), 2);
    EXPECT_EQ(levels(accountant).at(QStringLiteral("ZTDoc/DocVoucher/Revoke")), 0);
    EXPECT_EQ(levels(accountant).at(QStringLiteral("ZTRep/RepBalance/PDF")), 2) << "the user's own entry";
    EXPECT_EQ(levels(accountant).at(QStringLiteral("ZTRep/RepSales/Main")), 0);

    // The client's access manager finds the plug-in by its name.
    TAccessManager manager;
    manager.Permissions = accountant;
    EXPECT_TRUE(manager.GetRight(QStringLiteral("DocVoucher"), QStringLiteral("Main")).Enabled);
    EXPECT_TRUE(manager.GetRight(QStringLiteral("RepBalance"), QStringLiteral("Print")).Enabled);
    EXPECT_FALSE(manager.GetRight(QStringLiteral("Voucher"), QStringLiteral("Main")).Visible);
}

// A database of the schema before the plug-in naming, its rights stored
// under bare codes, is brought to the plug-in names when the server starts.
TEST_F(RightsEndToEnd, AnOlderDatabaseGetsThePlugInNames)
{
    server.reset();
    const QString path = m_dir.filePath(QStringLiteral("old.db"));
    const QString roleId = QStringLiteral("{6C1F0E52-3D4B-4A8E-9F21-0B7D5C3A9E11}");
    const QString userId = QStringLiteral("{1A2B3C4D-5E6F-4708-9A1B-2C3D4E5F6071}");
    const QString entry = QStringLiteral("{\"Kind\":\"%1\",\"ItemName\":\"%2\",\"ActionName\":\"%3\","
                                         "\"EffectiveOwner\":\"\",\"EffectiveOwnerTitle\":\"\",\"Permission\":%4,"
                                         "\"Version\":\"1\"}");
    {
        SideDb old(path);
        old.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"));
        // The schema as it stood before.
        for (const server::Migration &m : Database::migrations()) {
            if (m.version > 6)
                break;
            for (const QString &statement : m.statements)
                old.exec(statement);
            old.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {m.version});
        }
        old.exec(QStringLiteral("INSERT INTO systems (name) VALUES ('Demo')"));
        old.exec(QStringLiteral("INSERT INTO registered_items (item_name, kind, caption) VALUES "
                                "('Voucher', 'doc', 'سند'), ('Balance', 'rep', 'تراز'), ('DocFlow', 'doc', 'گردش')"));
        old.exec(QStringLiteral("INSERT INTO roles (id, title, permissions) VALUES (?, 'حسابداری', ?), "
                                "('{00000000-0000-0000-0000-00000000000B}', 'خراب', 'not json')"),
                 {roleId, QLatin1Char('[') + entry.arg(u"ZTDoc", u"Voucher", u"Main", u"2") + u',' +
                              entry.arg(u"ZTRep", u"Balance", u"Main", u"1") + u',' +
                              entry.arg(u"ZTMisc", u"LogView", u"Main", u"2") + u',' +
                              entry.arg(u"ztdoc", u"DocFlow", u"Main", u"2") + u']'});
        old.exec(
            QStringLiteral("INSERT INTO users (id, name, salt, password_hash, permissions) VALUES (?, ?, '', ?, ?)"),
            {userId, kAccountant, Database::hashPassword(Database::demoPassword(), 1000),
             QLatin1Char('[') + entry.arg(u"ZTRep", u"Balance", u"PDF", u"2") + u']'});
        old.exec(QStringLiteral("INSERT INTO user_roles (user_id, role_id) VALUES (?, ?)"), {userId, roleId});
    }
    server::ServerOptions o = options();
    o.db = path;
    o.seedDemo = false;
    restartServer(o);

    SideDb db(path);
    const QString role = db.value(QStringLiteral("SELECT permissions FROM roles WHERE title = 'حسابداری'")).toString();
    const TPermissionAry stored = fromJson<TPermissionAry>(role);
    EXPECT_EQ(itemNames(stored), (QStringList{QStringLiteral("DocVoucher"), QStringLiteral("RepBalance"),
                                              QStringLiteral("LogView"), QStringLiteral("DocDocFlow")}));
    EXPECT_EQ(stored[0].Permission, 2);
    EXPECT_EQ(db.value(QStringLiteral("SELECT permissions FROM roles WHERE title = 'خراب'")).toString(),
              QStringLiteral("not json"))
        << "a text that does not read is left as it was";

    const auto table = levels(loginPermissions(kAccountant));
    EXPECT_EQ(table.at(QStringLiteral("ZTDoc/DocVoucher/Main")), 2);
    EXPECT_EQ(table.at(QStringLiteral("ZTRep/RepBalance/Main")), 1);
    EXPECT_EQ(table.at(QStringLiteral("ZTRep/RepBalance/PDF")), 2);
    EXPECT_EQ(table.at(QStringLiteral("ZTDoc/DocDocFlow/Main")), 2);
    EXPECT_EQ(table.count(QStringLiteral("ZTDoc/Voucher/Main")), 0u);
}

// Every method that changes data, and every dataset, against the demo users:
// the administrator (every right), the accountant (documents without
// deleting or revoking), the inspector (the voucher page only visible) and
// the supervisor (deletes and revokes, code tools, relations, the log). "Y"
// is let through, "N" refused with the not-permitted text; what a call let
// through does after that is not the point here.
TEST_F(RightsEndToEnd, EveryWriteAndDatasetAsksTheCallersRight)
{
    const QString users[] = {Database::adminUserName(), kAccountant, kInspector, kSupervisor};
    std::vector<std::unique_ptr<rpc::TcpRpcChannel>> channels;
    for (const QString &user : users)
        channels.push_back(signIn(user));

    TDocFields fields;
    fields.Add(QStringLiteral("DocNo"), Variant(QStringLiteral("900")));
    fields.Add(QStringLiteral("Description"), Variant(QStringLiteral("سند آزمایشی")));
    const std::string doc = json(fields);
    TDocFields none;
    none.Add(QStringLiteral("DocNo"), Variant(QStringLiteral("none")));
    const std::string pdf = QByteArrayLiteral("%PDF-1.4 x").toBase64().toStdString();
    const std::string inspectorId = "{2B3C4D5E-6F70-4819-AB2C-3D4E5F607182}";
    const std::string archived = "{3C4D5E6F-7081-492A-BC3D-4E5F60718293}";
    const std::string staff = "{4D5E6F70-8192-4A3B-8C4D-5E6F708192A4}";

    struct Case {
        const char *method; // a server method, or a provider for a dataset
        RpcJson params;
        const char *allowed; // administrator, accountant, inspector, supervisor
        bool dataset = false;
    };
    const Case cases[] = {
        // Documents, per form type: "Doc" + form type.
        {"TempSaveDoc", {0, "Voucher", doc, ""}, "YYNY"},
        {"TempSaveDoc", {4, "Voucher", doc, ""}, "YYNY"},
        {"SaveDoc", {0, "Voucher", doc, ""}, "YYNY"},
        {"DeleteDoc", {200, "Voucher", ""}, "YNNY"},
        {"RevokeDoc", {199, "Voucher", ""}, "YNNY"},
        {"SaveDocAttach", {8, "Voucher", pdf, ".pdf", ""}, "YNNN"},
        {"DeleteDocAttach", {8, "Voucher", ""}, "YNNN"},
        {"BatchSaveJournal", {"Voucher", json(none), "", false}, "YYNY"},
        {"GetDoc", {5, "Voucher", "dcArchive", "naGoto", "", -1, "", true}, "YYNY"},
        {"CheckDocConsistency", {"Voucher", 0, doc, true, "", "", ""}, "YYNY"},
        // Codes, by the tool of the code type.
        {"SetCodingItem", {1, json(TCodingItem()), "", ""}, "YNNY"},
        {"AddCodingItem", {2, "", "موضوع تازه", "", "", ""}, "YNNY"},
        {"DelCodingItem", {1, "9999", ""}, "YNNY"},
        {"SetCodeFieldsDef", {"Voucher", "not json", ""}, "YNNN"},
        // Relations and code relations.
        {"RelationInsert", {"", "RelationID=رابطه آزمایشی\r\nDescription=", false, "", 0}, "YNNY"},
        {"RelationUpdate", {"نیست", "RelationID=نیست\r\nversion=1", false, "", 0}, "YNNY"},
        {"RelationDelete", {"نیست", "version=1", false, "", 0}, "YNNY"},
        {"CodeRelationInsert", {"", "RelID=نیست", false, "", 0}, "YNNY"},
        {"CodeRelationUpdate", {"999", "version=1", false, "", 0}, "YNNY"},
        {"CodeRelationDelete", {"999", "version=1", false, "", 0}, "YNNY"},
        // Users and roles: reading them is the users page's right; the user
        // list (names and ids) serves the event log's filter too. Everybody
        // may change their own password.
        {"GetRole_UserList", {"", ""}, "YNNN"},
        {"GetAccessLevelStruct", {"", "", "", "", "", "", ""}, "YNNN"},
        {"GetAccessLevelInfo", {false, inspectorId, "", "", "", "", false, "", "", ""}, "YNNN"},
        {"GetRolePermissions", {staff, "", ""}, "YNNN"},
        {"GetUserList", {"", "", ""}, "YNYY"},
        {"SaveAccessLevelInfo", {false, inspectorId, "بازرس", "", "stale", "", true, "[]", "[]", ""}, "YNNN"},
        {"AddRole", {"نقش آزمایشی", "", "", ""}, "YNNN"},
        {"AddUser", {"کاربر آزمایشی", "", "", ""}, "YNNN"},
        {"DeleteRole", {staff, ""}, "YNNN"},
        {"DeleteUser", {archived, ""}, "YNNN"},
        {"SetPassword", {archived, "5678", ""}, "YNNN"},
        {"SetSelfPassword", {"9999", "not the password", ""}, "YYYY"},
        // The registry's writes are the administrator's.
        {"RegDocRep", {"RepProbe", "", ""}, "YNNN"},
        {"DelDocRep", {"RepNothing", ""}, "YNNN"},
        {"SetConsistencyScript", {"Voucher", "{broken", ""}, "YNNN"},
        {"SetJournalScript", {"Voucher", "{broken", ""}, "YNNN"},
        {"MountDocRepPack", {"not a pack", ""}, "YNNN"},
        {"SaveReport", {"Balance", "{broken", ""}, "YNNN"},
        {"RegBaseTable", {0, 0, ""}, "YNNN"},
        {"DelBaseTable", {9, 9, ""}, "YNNN"},
        {"SaveBaseTable", {1, 1, "{broken", ""}, "YNNN"},
        {"NTTInsert", {"1,1", "not json", "not json", ""}, "YNNN"},
        {"NTTUpdate", {"not json", "not json", ""}, "YNNN"},
        {"NTTDelete", {999999, ""}, "YNNN"},
        // The dashboard's recomputation (no page offers it), the table
        // export and the report of "Rep" + code.
        {"UpdateDashboard", {""}, "YNNN"},
        {"UpdateDashboard4ARep", {"Voucher", ""}, "YNNN"},
        {"SetTable4Export", {"log", ""}, "YNNN"},
        {"GetReportSQL", {"Balance", "", "", ""}, "YYYY"},
        // Datasets, as the pages that open them.
        {"dspLog", {{"UserLogin", true}}, "YNYY", true},
        {"dspTable4Export", RpcJson::object(), "YNNN", true},
        {"dspDoc", {{"DocType", "Voucher"}}, "YYNY", true},
        {"dspRep", {{"RepCode", "Balance"}}, "YYYY", true},
        {"dspRepFilter", {{"RepCode", "Balance"}}, "YYYY", true},
    };
    for (const Case &c : cases) {
        for (size_t u = 0; u < std::size(users); ++u) {
            SCOPED_TRACE(std::string(c.method) + " by " + Str(users[u]) + " " + c.params.dump());
            const bool refused = c.dataset ? refusedDataset(*channels[u], c.method, c.params)
                                           : refusedCall(*channels[u], c.method, c.params);
            EXPECT_EQ(refused, c.allowed[u] == 'N');
        }
    }
}

// A refused document call answers as the method fails: no lock is taken,
// and the consistency check answers an error level the client reads.
TEST_F(RightsEndToEnd, RefusedDocumentCallsAnswerAsFailures)
{
    auto inspector = signIn(kInspector);
    auto accountant = signIn(kAccountant);
    EXPECT_FALSE(TZTServerMethodsClient(*inspector).LockDoc(QStringLiteral("Voucher"), 5));
    EXPECT_EQ(SideDb(dbPath()).count(QStringLiteral("SELECT count(*) FROM doc_locks")), 0);
    EXPECT_TRUE(TZTServerMethodsClient(*accountant).LockDoc(QStringLiteral("Voucher"), 5));
    EXPECT_EQ(SideDb(dbPath()).count(QStringLiteral("SELECT count(*) FROM doc_locks")), 1);

    QString error, warning, info;
    EXPECT_EQ(TZTServerMethodsClient(*inspector)
                  .CheckDocConsistency(QStringLiteral("Voucher"), 0, QStringLiteral("[]"), true, error, warning, info),
              QStringLiteral("elError"));
    EXPECT_EQ(error, kNotPermitted);
}

// The checks ask the plug-in names: a right stored under a bare code grants
// nothing, one under the plug-in name does.
TEST_F(RightsEndToEnd, ChecksAskTheRightUnderThePlugInName)
{
    addStaffMember();
    const auto refusals = [this] {
        auto channel = signIn(kStaffMember);
        return std::pair{refusedDataset(*channel, "dspDoc", {{"DocType", "Voucher"}}),
                         refusedCall(*channel, "GetReportSQL", {"Balance", "", "", ""})};
    };
    EXPECT_EQ(refusals(), std::pair(true, true)) << "only visible";
    grantStaffMember({QStringLiteral("ZTDoc/Voucher/Main"), QStringLiteral("ZTRep/Balance/Main")});
    EXPECT_EQ(refusals(), std::pair(true, true)) << "granted under the bare codes";
    grantStaffMember({QStringLiteral("ZTDoc/DocVoucher/Main"), QStringLiteral("ZTRep/RepBalance/Main")});
    EXPECT_EQ(refusals(), std::pair(false, false)) << "granted under the plug-in names";
}

// As the document page lets a user store: a new document through the New
// category (NewDoc with the save action), a clone (a new temporary one) or
// an import; a stored temporary one through the save action or an import;
// all of it only with the page itself.
TEST_F(RightsEndToEnd, NewDocumentsComeFromTheNewCategoryACloneOrAnImport)
{
    addStaffMember();
    auto channel = signIn(kStaffMember);
    TDocFields fields;
    fields.Add(QStringLiteral("Description"), Variant(QStringLiteral("سند آزمایشی")));
    const std::string doc = json(fields);
    struct Case {
        const char *actions; // of DocVoucher beside Main, "-" without Main
        const char *allowed; // TempSaveDoc new, SaveDoc new, TempSaveDoc of a temporary one
    };
    const Case cases[] = {
        {"NewDoc TempSave", "YNY"}, {"NewDoc Save", "NYN"}, {"TempSave Save", "NNY"},
        {"Clone", "YNN"},           {"Import", "YYY"},      {"- NewDoc TempSave Save Import", "NNN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.actions);
        QStringList cells;
        QStringList actions = QString::fromLatin1(c.actions).split(u' ');
        if (!actions.removeAll(QStringLiteral("-")))
            actions << QStringLiteral("Main");
        for (const QString &action : actions)
            cells << QStringLiteral("ZTDoc/DocVoucher/") + action;
        grantStaffMember(cells);
        EXPECT_EQ(refusedCall(*channel, "TempSaveDoc", {0, "Voucher", doc, ""}), c.allowed[0] == 'N');
        EXPECT_EQ(refusedCall(*channel, "SaveDoc", {0, "Voucher", doc, ""}), c.allowed[1] == 'N');
        EXPECT_EQ(refusedCall(*channel, "TempSaveDoc", {4, "Voucher", doc, ""}), c.allowed[2] == 'N');
    }
}

} // namespace
