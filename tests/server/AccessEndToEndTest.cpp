// Users and roles against a real ztserver: the access-level grid and
// records, permissions inherited three roles deep and kept the same by login,
// the parent role and the grid, the save outcomes, adding and deleting,
// and passwords.

#include "ServerFixture.h"

#include "Database.h"
#include "records/Serialize.h"
#include "rpc/RpcErrors.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <functional>
#include <map>

using namespace harkel;
using harkel::server::Database;
using harkel::test::fromJson;
using harkel::test::ServerFixture;
using harkel::test::Str;

namespace {

// Ids of the seeded records as the tests use them: kStaff, kAccounting, kSupervision, kAudit and
// kBase are read as roles, while kAdmin, kInspector and kSupervisor are read as users. The tests
// compare them to what the server returns as plain strings, so their braces and letter case must
// match the server's own form.
const QString kStaff = QStringLiteral("{4D5E6F70-8192-4A3B-8C4D-5E6F708192A4}");
const QString kAccounting = QStringLiteral("{6C1F0E52-3D4B-4A8E-9F21-0B7D5C3A9E11}");
const QString kSupervision = QStringLiteral("{5E6F7081-92A3-4B4C-9D5E-6F708192A3B5}");
const QString kAudit = QStringLiteral("{9A2E4B61-7C8D-4F30-A1B2-C3D4E5F60718}");
const QString kAdmin = QStringLiteral("{0F3C5B7A-1D2E-4C6B-8A9F-102030405060}");
const QString kInspector = QStringLiteral("{2B3C4D5E-6F70-4819-AB2C-3D4E5F607182}");
const QString kSupervisor = QStringLiteral("{4D5E6F70-8192-4A3B-8C4D-5E6F708192A5}");
// kBase is the owner the server reports for a cell that no role in a chain sets; such a cell
// carries permission 0.
const QString kBase = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

// Permissions by "Kind/Item/Action".
std::map<QString, TPermission> byCell(const TPermissionAry &table)
{
    // Keyed as Kind/ItemName/ActionName, e.g. "ZTDoc/DocVoucher/Delete". emplace keeps the first
    // entry for a key, so a later duplicate cell is dropped without notice.
    std::map<QString, TPermission> out;
    for (const TPermission &p : table)
        out.emplace(p.Kind + u'/' + p.ItemName + u'/' + p.ActionName, p);
    return out;
}

// What GetAccessLevelInfo answers, to be sent back by SaveAccessLevelInfo.
struct Record {
    // isRole picks whether the id names a role or a user; the same flag goes to both
    // GetAccessLevelInfo and SaveAccessLevelInfo.
    bool isRole = false;
    QString id;
    QString name;
    QString description;
    // The version is sent back unchanged on save; the server answers 1 when it no longer matches
    // the stored record, as SaveOutcomes shows.
    QString version;
    // Id of the parent role, or empty for a top role such as kStaff.
    QString parent;
    bool active = false;
    TPermissionAry permissions;
    TAuthorizedCodeAry rules;
};

// Helpers that turn the server's out-parameters and JSON text into Records and permission tables.
// Each one expects a proxy on a channel that is already signed in.
class AccessEndToEnd : public ServerFixture {
protected:
    // Uses EXPECT rather than ASSERT, so a failed read still returns a Record, with empty fields,
    // and the calling test goes on. Permissions and rules arrive as JSON text and are parsed here.
    static Record load(TZTServerMethodsClient &proxy, bool isRole, const QString &id)
    {
        Record r;
        r.isRole = isRole;
        r.id = id;
        QString permissions, rules, error;
        EXPECT_TRUE(proxy.GetAccessLevelInfo(isRole, id, r.name, r.description, r.version, r.parent, r.active,
                                             permissions, rules, error))
            << Str(error);
        r.permissions = fromJson<TPermissionAry>(permissions);
        r.rules = fromJson<TAuthorizedCodeAry>(rules);
        return r;
    }

    // Both arrays are marshalled into the same error string before the call. The value returned is
    // the server's outcome code: 0 means the record was stored, and the other codes appear in
    // SaveOutcomes.
    static qint32 save(TZTServerMethodsClient &proxy, const Record &r, QString &error)
    {
        QString permissions = TSerialize().Marshall(r.permissions, error);
        QString rules = TSerialize().Marshall(r.rules, error);
        return proxy.SaveAccessLevelInfo(r.isRole, r.id, r.name, r.description, r.version, r.parent, r.active,
                                         permissions, rules, error);
    }

    // The role's full effective table: inherited cells are included, each naming its
    // EffectiveOwner.
    static TPermissionAry rolePermissions(TZTServerMethodsClient &proxy, const QString &id)
    {
        QString json, error;
        EXPECT_TRUE(proxy.GetRolePermissions(id, json, error)) << Str(error);
        return fromJson<TPermissionAry>(json);
    }

    // Opens a fresh channel and logs in with the demo password, so the table reflects what is
    // stored at that moment and not any state held by an older channel.
    TPermissionAry loginPermissions(const QString &user)
    {
        auto channel = connect();
        QString json;
        admitAndLogin(*channel, user, Database::demoPassword(), &json);
        return fromJson<TPermissionAry>(json);
    }
};

} // namespace

TEST_F(AccessEndToEnd, GridListsAndRecords)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    QString actionsJson, itemsJson, parents, ids, lens, titles, error;
    // Actions and items come back as JSON; parents, ids, lens and titles come back as CRLF-joined
    // lines that match up by position.
    ASSERT_TRUE(proxy.GetAccessLevelStruct(actionsJson, itemsJson, parents, ids, lens, titles, error));
    TAccessLevelElementAry actions, items;
    ASSERT_TRUE(TSerialize().UnMarshall(actions, actionsJson, error)) << Str(error);
    ASSERT_TRUE(TSerialize().UnMarshall(items, itemsJson, error)) << Str(error);
    // Counts action columns per kind: 15 for documents, 8 for reports and 1 for misc, 24 in all.
    std::map<QString, int> columns;
    for (const TAccessLevelElement &a : actions)
        ++columns[a.Kind];
    EXPECT_EQ(columns,
              (std::map<QString, int>{
                  {QStringLiteral("ZTDoc"), 15}, {QStringLiteral("ZTRep"), 8}, {QStringLiteral("ZTMisc"), 1}}));
    EXPECT_EQ(actions.first().Name, QStringLiteral("Main"));
    ASSERT_GE(items.size(), 3);
    // Document types and reports are named by their plug-in names.
    EXPECT_EQ(items[0], (TAccessLevelElement{QStringLiteral("ZTDoc"), QStringLiteral("DocVoucher"),
                                             QStringLiteral("سند حسابداری")}));
    EXPECT_EQ(items[1], (TAccessLevelElement{QStringLiteral("ZTRep"), QStringLiteral("RepBalance"),
                                             QStringLiteral("تراز آزمایشی")}));
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const TAccessLevelElement &e) {
        return e.Kind == QStringLiteral("ZTMisc") && e.Name == QStringLiteral("UserManagement");
    }));
    // Four parent lines, each written as "id=title".
    EXPECT_EQ(parents.split(QStringLiteral("\r\n")).size(), 4);
    EXPECT_TRUE(parents.contains(kStaff + QStringLiteral("=کارکنان")));
    EXPECT_EQ(ids, QStringLiteral("1\r\n2\r\n3\r\n4"));
    EXPECT_EQ(lens, QStringLiteral("4\r\n6\r\n5\r\n3"));
    EXPECT_EQ(titles.split(QStringLiteral("\r\n")).size(), 4);

    QString json;
    ASSERT_TRUE(proxy.GetRole_UserList(json, error));
    TRole_UserList list;
    ASSERT_TRUE(TSerialize().UnMarshall(list, json, error)) << Str(error);
    EXPECT_EQ(list.size(), 9u);
    // The list holds 9 entries, roles and users together, and SortByParent returns 0 only when
    // every parent is present and no cycle exists.
    EXPECT_EQ(list.SortByParent(), 0) << "every parent is in the list, and no cycle";
    QString userIds, userNames;
    ASSERT_TRUE(proxy.GetUserList(userIds, userNames, error));
    EXPECT_EQ(userIds.split(QStringLiteral("\r\n")).size(), 5);
    EXPECT_TRUE(userNames.split(QStringLiteral("\r\n")).contains(Database::adminUserName()));

    // Own entries only, owned by the role itself; the user's rules and role.
    const Record accounting = load(proxy, true, kAccounting);
    EXPECT_EQ(accounting.name, QStringLiteral("حسابداری"));
    EXPECT_EQ(accounting.parent, kStaff);
    EXPECT_EQ(accounting.permissions.size(), 10);
    for (const TPermission &p : accounting.permissions)
        EXPECT_EQ(p.EffectiveOwner, kAccounting);
    // This id is in lower case; the same user is loaded in upper case further down, and both reads
    // must succeed.
    const Record accountant = load(proxy, false, QStringLiteral("{1a2b3c4d-5e6f-4708-9a1b-2c3d4e5f6071}"));
    EXPECT_EQ(accountant.name, QStringLiteral("حسابدار"));
    EXPECT_EQ(accountant.parent, kAccounting);
    EXPECT_TRUE(accountant.active);
    EXPECT_EQ(accountant.rules.size(), 6);
    EXPECT_EQ(accountant.permissions.size(), 1);

    QString name, description, version, parent, permissions, rules;
    bool active = false;
    // An unknown id fails and fills error.
    EXPECT_FALSE(proxy.GetAccessLevelInfo(true, QStringLiteral("{11111111-2222-3333-4444-555555555555}"), name,
                                          description, version, parent, active, permissions, rules, error));
    EXPECT_FALSE(error.isEmpty());
    // A quoted text in place of an id must fail rather than match any row.
    EXPECT_FALSE(proxy.GetAccessLevelInfo(false, QStringLiteral("' OR 1=1 --"), name, description, version, parent,
                                          active, permissions, rules, error));
}

TEST_F(AccessEndToEnd, PermissionsInheritedThreeRolesDeep)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    struct Case {
        const char *cell;
        qint32 level;
        QString owner;
        QString ownerTitle;
    };
    // Supervision under accounting under staff.
    const Case cases[] = {
        {"ZTDoc/DocVoucher/Delete", 2, kSupervision, QStringLiteral("سرپرستی حسابداری")},
        {"ZTDoc/DocVoucher/Save", 2, kAccounting, QStringLiteral("حسابداری")},
        {"ZTMisc/ChangePassword/Main", 2, kStaff, QStringLiteral("کارکنان")},
        {"ZTRep/RepBalance/Main", 2, kAccounting, QStringLiteral("حسابداری")}, // nearer than staff's 1
        {"ZTMisc/AccountManagement/Main", 2, kSupervision, QStringLiteral("سرپرستی حسابداری")},
        {"ZTMisc/UserManagement/Main", 0, kBase, QStringLiteral("زمینه")},
    };
    // Both the grid and a login must yield 33 cells, with the same level, owner and owner title
    // for each case.
    const auto check = [&](const TPermissionAry &table, const char *what) {
        SCOPED_TRACE(what);
        const auto cells = byCell(table);
        EXPECT_EQ(table.size(), 33);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.cell);
            const auto it = cells.find(QString::fromLatin1(c.cell));
            ASSERT_NE(it, cells.end());
            EXPECT_EQ(it->second.Permission, c.level);
            EXPECT_EQ(it->second.EffectiveOwner, c.owner);
            EXPECT_EQ(it->second.EffectiveOwnerTitle, c.ownerTitle);
        }
    };
    check(rolePermissions(proxy, kSupervision), "the role's permissions");
    // The supervisor holds nothing of its own: its login sees the same.
    check(loginPermissions(QStringLiteral("سرپرست")), "the supervisor's login");

    // No parent: the base alone.
    for (const TPermission &p : rolePermissions(proxy, kBase)) {
        EXPECT_EQ(p.Permission, 0);
        EXPECT_EQ(p.EffectiveOwner, kBase);
    }
    QString json, error;
    EXPECT_FALSE(proxy.GetRolePermissions(QStringLiteral("{11111111-2222-3333-4444-555555555555}"), json, error));

    // Dropping accounting's own RepBalance/Main lets staff's 1 through, in the
    // grid and at the next login alike.
    Record accounting = load(proxy, true, kAccounting);
    // Only accounting's own RepBalance/Main cell is removed. After the save, staff's 1 becomes the
    // nearest value for that cell.
    accounting.permissions.removeIf([](const TPermission &p) {
        return p.ItemName == QStringLiteral("RepBalance") && p.ActionName == QStringLiteral("Main");
    });
    ASSERT_EQ(save(proxy, accounting, error), 0) << Str(error);
    // The login is a new one, so this checks what was stored and not what an older session holds.
    for (const TPermissionAry &table :
         {rolePermissions(proxy, kSupervision), loginPermissions(QStringLiteral("سرپرست"))}) {
        const TPermission balance = byCell(table).at(QStringLiteral("ZTRep/RepBalance/Main"));
        EXPECT_EQ(balance.Permission, 1);
        EXPECT_EQ(balance.EffectiveOwner, kStaff);
    }
}

TEST_F(AccessEndToEnd, SaveOutcomes)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    QString error;

    struct Case {
        const char *name;
        std::function<void(Record &)> change;
        bool isRole;
        QString id;
        qint32 code;
    };
    // Each case names the code the server must give: 15 for a parent that would make a cycle, is
    // missing or is a user; 1 for a stale version; 2 for a vanished record; 12 for a name that
    // clashes with another once letter forms are folded; 11 for a blank name; 16 for an unknown
    // permission kind or a bad rule; 17 for any change to the administrator's name or active flag.
    const Case cases[] = {
        {"a parent under itself", [](Record &r) { r.parent = kSupervision; }, true, kStaff, 15},
        {"its own parent", [](Record &r) { r.parent = kAccounting; }, true, kAccounting, 15},
        {"a missing parent", [](Record &r) { r.parent = QStringLiteral("{11111111-2222-3333-4444-555555555555}"); },
         true, kAccounting, 15},
        {"a user as parent", [](Record &r) { r.parent = kInspector; }, false, kSupervisor, 15},
        {"a stale version", [](Record &r) { r.version = QStringLiteral("old"); }, true, kAudit, 1},
        {"a vanished role", [](Record &r) { r.id = QStringLiteral("{11111111-2222-3333-4444-555555555555}"); }, true,
         kAudit, 2},
        {"a name the same once folded", [](Record &r) { r.name = QStringLiteral("حسابداري"); }, true, kAudit, 12},
        {"an empty name", [](Record &r) { r.name = QStringLiteral("  "); }, false, kInspector, 11},
        {"an unknown kind of right",
         [](Record &r) {
             // Fields in order are Kind, ActionName, two left empty, ItemName, then Permission;
             // here the kind is the unknown part.
             r.permissions.append({QStringLiteral("Foo"), QStringLiteral("Main"), {}, {}, QStringLiteral("X"), 2, {}});
         },
         true, kAudit, 16},
        {"a rule mask with letters",
         [](Record &r) {
             // The rule's mask must hold digits and %; a letter makes it invalid.
             r.rules.append({1, 1, QStringLiteral("1a%")});
         },
         false, kInspector, 16},
        {"a rule of an unknown code type",
         [](Record &r) {
             // Code type 9 is not one the server accepts.
             r.rules.append({9, 1, QStringLiteral("1%")});
         },
         false, kInspector, 16},
        {"renaming the administrator", [](Record &r) { r.name = QStringLiteral("مدیر ارشد"); }, false, kAdmin, 17},
        {"deactivating the administrator", [](Record &r) { r.active = false; }, false, kAdmin, 17},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reloads its record, so no earlier case's change can leak into a later one.
        Record r = load(proxy, c.isRole, c.id);
        c.change(r);
        EXPECT_EQ(save(proxy, r, error), c.code);
        EXPECT_FALSE(error.isEmpty());
    }
    // The cycle case on staff must leave its stored parent empty.
    EXPECT_EQ(load(proxy, true, kStaff).parent, QString()) << "nothing was stored";

    // A save stores, bumps the version and keeps blank rule masks out.
    Record inspector = load(proxy, false, kInspector);
    inspector.description = QStringLiteral("رضا نادری (بازرس ارشد)");
    inspector.parent = kSupervision;
    // The save normalises what it stores. The mask " ۵% " is stored as "5%", the whitespace-only
    // mask is dropped, and the lower-case kind "ztmisc" comes back as "ZTMisc"; the version
    // changes too.
    inspector.rules = {{1, 0, QStringLiteral(" ۵% ")}, {2, 1, QStringLiteral("   ")}};
    inspector.permissions = {
        {QStringLiteral("ztmisc"), QStringLiteral("Main"), {}, {}, QStringLiteral("LogView"), 0, {}}};
    ASSERT_EQ(save(proxy, inspector, error), 0) << Str(error);
    const Record stored = load(proxy, false, kInspector);
    EXPECT_NE(stored.version, inspector.version);
    EXPECT_EQ(stored.description, inspector.description);
    EXPECT_EQ(stored.parent, kSupervision);
    EXPECT_EQ(stored.rules, (TAuthorizedCodeAry{{1, 0, QStringLiteral("5%")}}));
    ASSERT_EQ(stored.permissions.size(), 1);
    EXPECT_EQ(stored.permissions[0].Kind, QStringLiteral("ZTMisc"));
    EXPECT_EQ(stored.permissions[0].EffectiveOwner, kInspector);
    // The user's own 0 for LogView takes precedence over the 2 its parent role gives.
    EXPECT_EQ(byCell(loginPermissions(QStringLiteral("بازرس"))).at(QStringLiteral("ZTMisc/LogView/Main")).Permission, 0)
        << "the own 0 stands over the role's 2";

    // Saving with the version read before is now a mismatch.
    EXPECT_EQ(save(proxy, inspector, error), 1);

    // Without the right to manage users nothing is saved.
    auto other = signIn(QStringLiteral("حسابدار"));
    TZTServerMethodsClient refused(*other);
    // The record is read through the administrator's proxy but saved through the accountant's, who
    // lacks UserManagement, so the server answers 10.
    Record own = load(proxy, false, QStringLiteral("{1A2B3C4D-5E6F-4708-9A1B-2C3D4E5F6071}"));
    own.permissions.append(
        {QStringLiteral("ZTMisc"), QStringLiteral("Main"), {}, {}, QStringLiteral("UserManagement"), 2, {}});
    EXPECT_EQ(save(refused, own, error), 10);
}

TEST_F(AccessEndToEnd, AddingAndDeletingRolesAndUsers)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    QString roleId, userId, error;
    ASSERT_TRUE(proxy.AddRole(QStringLiteral("ناظر"), kStaff, roleId, error)) << Str(error);
    // A new id comes back in upper case with braces, the form QUuid gives it here.
    EXPECT_EQ(QUuid::fromString(roleId).toString(QUuid::WithBraces).toUpper(), roleId);
    QString again;
    // A name that differs only by surrounding spaces is still taken, even when no parent is given.
    EXPECT_FALSE(proxy.AddRole(QStringLiteral(" ناظر "), QString(), again, error));
    EXPECT_FALSE(proxy.AddRole(QStringLiteral("بی‌والد"),
                               QStringLiteral("{11111111-2222-3333-4444-555555555555}"), again, error));
    EXPECT_FALSE(proxy.AddUser(QStringLiteral("حسابدار"), roleId, again, error)) << "a taken name";
    ASSERT_TRUE(proxy.AddUser(QStringLiteral("کاربر تازه"), roleId, userId, error)) << Str(error);
    const Record user = load(proxy, false, userId);
    EXPECT_EQ(user.parent, roleId);
    EXPECT_TRUE(user.active);

    // Without a password the new user cannot log in; SetPassword gives one.
    {
        auto probe = connect();
        TZTServerMethodsClient p(*probe);
        QString passport, category, autoUpdate, permissions;
        // A session must first pass CanUseZTServer with 0 before Login; Login answers 13 for a
        // password that does not match, and here the user has none set.
        ASSERT_EQ(p.CanUseZTServer(QStringLiteral("Demo"), passport, category, autoUpdate), 0);
        EXPECT_EQ(p.Login(QStringLiteral("کاربر تازه"), QString(), passport, permissions), 13);
    }
    EXPECT_FALSE(proxy.SetPassword(userId, QString(), error)) << "an empty password";
    ASSERT_TRUE(proxy.SetPassword(userId, QStringLiteral("رمز تازه"), error)) << Str(error);
    auto newcomer = signIn(QStringLiteral("کاربر تازه"), QStringLiteral("رمز تازه"));

    // A role with children stays; a user deleted is logged out.
    EXPECT_FALSE(proxy.DeleteRole(roleId, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(proxy.DeleteRole(kStaff, error));
    ASSERT_TRUE(proxy.DeleteUser(userId, error)) << Str(error);
    TZTServerMethodsClient gone(*newcomer);
    QString version;
    // Deleting a user ends that user's session, so the next call on its channel throws.
    EXPECT_THROW(gone.GetAppVersion(version, error), rpc::RpcServerError);
    EXPECT_TRUE(proxy.DeleteUser(userId, error)) << "gone already counts as deleted";
    // With its only child gone, the role can now be deleted.
    ASSERT_TRUE(proxy.DeleteRole(roleId, error)) << Str(error);
    QString json;
    ASSERT_TRUE(proxy.GetRole_UserList(json, error));
    EXPECT_FALSE(json.contains(roleId));
}

TEST_F(AccessEndToEnd, NoOneDeletesThemselvesOrTheAdministrator)
{
    // Give the supervisor the right to manage users.
    auto admin = signIn(Database::adminUserName());
    TZTServerMethodsClient adminProxy(*admin);
    QString error;
    Record supervisor = load(adminProxy, false, kSupervisor);
    supervisor.permissions.append(
        {QStringLiteral("ZTMisc"), QStringLiteral("Main"), {}, {}, QStringLiteral("UserManagement"), 2, {}});
    ASSERT_EQ(save(adminProxy, supervisor, error), 0) << Str(error);

    auto channel = signIn(QStringLiteral("سرپرست"));
    TZTServerMethodsClient proxy(*channel);
    struct Case {
        const char *name;
        std::function<bool(QString &)> call;
    };
    const Case cases[] = {
        {"deleting oneself", [&](QString &e) { return proxy.DeleteUser(kSupervisor, e); }},
        {"deleting the administrator", [&](QString &e) { return proxy.DeleteUser(kAdmin, e); }},
        {"the administrator's password", [&](QString &e) { return proxy.SetPassword(kAdmin, QStringLiteral("x"), e); }},
        {"the administrator deleting themself", [&](QString &e) { return adminProxy.DeleteUser(kAdmin, e); }},
        {"a bad id", [&](QString &e) { return proxy.DeleteUser(QStringLiteral("1; DELETE FROM users"), e); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        // Every case must fail and fill the message, including the administrator trying to delete
        // itself.
        EXPECT_FALSE(c.call(message));
        EXPECT_FALSE(message.isEmpty());
    }
    // Another user may be given a password and deleted by the supervisor.
    EXPECT_TRUE(proxy.SetPassword(kInspector, QStringLiteral("5678"), error)) << Str(error);
    EXPECT_TRUE(proxy.DeleteUser(kInspector, error)) << Str(error);
    QString ids, names;
    ASSERT_TRUE(proxy.GetUserList(ids, names, error));
    // Of the 5 seeded users only the inspector was removed, which leaves 4.
    EXPECT_EQ(ids.split(QStringLiteral("\r\n")).size(), 4);
    EXPECT_TRUE(ids.contains(kAdmin) && ids.contains(kSupervisor));
}

TEST_F(AccessEndToEnd, OwnPassword)
{
    auto channel = signIn(QStringLiteral("حسابدار"));
    TZTServerMethodsClient proxy(*channel);
    QString error;
    // The arguments are the new password first, then the current one; "4321" is not the current
    // password, so the call is refused.
    EXPECT_FALSE(proxy.SetSelfPassword(QStringLiteral("9999"), QStringLiteral("4321"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(proxy.SetSelfPassword(QString(), Database::demoPassword(), error));
    // Setting another user's password needs user management, which the accountant lacks.
    EXPECT_FALSE(proxy.SetPassword(kInspector, QStringLiteral("x"), error)) << "not a user manager";
    ASSERT_TRUE(proxy.SetSelfPassword(QStringLiteral("9999"), Database::demoPassword(), error)) << Str(error);

    auto probe = connect();
    TZTServerMethodsClient p(*probe);
    QString passport, category, autoUpdate, permissions;
    ASSERT_EQ(p.CanUseZTServer(QStringLiteral("Demo"), passport, category, autoUpdate), 0);
    // After the change the old password fails with 13 and the new one logs in.
    EXPECT_EQ(p.Login(QStringLiteral("حسابدار"), Database::demoPassword(), passport, permissions), 13);
    EXPECT_EQ(p.Login(QStringLiteral("حسابدار"), QStringLiteral("9999"), passport, permissions), 0);
}
