// Rights against a real ztserver: document types and reports are rights under
// their plug-in names everywhere, an older database is brought to that
// naming, and every method that changes data (and every dataset) asks the
// caller's right as the client's access manager reads it.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Database.h"
#include "core/Serialize.h"

#include <gtest/gtest.h>

#include <map>

using namespace harkel;
using harkel::server::Database;
using harkel::test::fromJson;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
using harkel::test::Str;

namespace {

const QString kAccountant = QStringLiteral("حسابدار");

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

class RightsEndToEnd : public ServerFixture {
protected:
    TPermissionAry loginPermissions(const QString &user)
    {
        auto channel = connect();
        QString json;
        admitAndLogin(*channel, user, Database::demoPassword(), &json);
        return fromJson<TPermissionAry>(json);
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
    server = std::make_unique<server::ZtServer>(o);
    server->start();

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

} // namespace
