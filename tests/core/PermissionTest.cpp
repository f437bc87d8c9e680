/*
 * Tests the sorting of role/user lists by parent, access-right lookup, and a few record defaults.
 * SortByParent reorders entries in place so that every parent kept comes before its children. It
 * clears any parent that isn't in the list or that closes a cycle, including an entry that is its
 * own parent. It returns 0 when nothing was cleared, otherwise a code for the kind of the last
 * clearing: 1 for a missing parent, 2 for a cycle. The helpers build lists from (id, parent) pairs
 * and read back ids and parents, so that each case can compare plain string lists.
 */
#include "records/Permission.h"
#include "core/AccessManager.h"
#include "records/ClientSettings.h"
#include "records/Types.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// A list from (id, parent) pairs.
TRole_UserList Entries(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    TRole_UserList list;
    for (const auto &[id, parent] : pairs) {
        // Each entry is owned by a unique_ptr that is moved into the list.
        auto e = std::make_unique<TRole_User>();
        e->ID = QString::fromLatin1(id);
        e->Parent = QString::fromLatin1(parent);
        list.push_back(std::move(e));
    }
    return list;
}

QStringList Strs(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list.append(QString::fromLatin1(t));
    return list;
}

// An empty slot reads as "-", so the tests can see where null entries end up after sorting.
QStringList Ids(const TRole_UserList &list)
{
    QStringList ids;
    for (const auto &e : list)
        ids.append(e ? e->ID : QStringLiteral("-"));
    return ids;
}

QStringList Parents(const TRole_UserList &list)
{
    QStringList parents;
    for (const auto &e : list)
        parents.append(e ? e->Parent : QStringLiteral("-"));
    return parents;
}

// These cases pin down all three result codes. Ids are matched to parents ignoring case, while the
// parent text keeps its own case, as "root" under "ROOT" shows. An entry whose parent was cleared
// keeps its place rather than moving to the front.
TEST(SortByParentTest, Fixtures)
{
    struct {
        const char *name;
        TRole_UserList list;
        qint32 result;
        QStringList ids;
        QStringList parents;
    } cases[] = {
        {"empty", Entries({}), 0, Strs({}), Strs({})},
        {"child before parent", Entries({{"C", "P"}, {"P", ""}}), 0, Strs({"P", "C"}), Strs({"", "P"})},
        {"missing parent", Entries({{"A", "Z"}}), 1, Strs({"A"}), Strs({""})},
        {"missing parent last", Entries({{"R", ""}, {"B", "R"}, {"A", "Z"}}), 1, Strs({"R", "B", "A"}),
         Strs({"", "R", ""})},
        {"own parent", Entries({{"A", "A"}}), 2, Strs({"A"}), Strs({""})},
        {"own parent first", Entries({{"A", "A"}, {"B", ""}}), 2, Strs({"A", "B"}), Strs({"", ""})},
        {"parent id in other case", Entries({{"c", "root"}, {"ROOT", ""}}), 0, Strs({"ROOT", "c"}), Strs({"", "root"})},
        {"chain reversed", Entries({{"D", "C"}, {"C", "B"}, {"B", "A"}, {"A", ""}}), 0, Strs({"A", "B", "C", "D"}),
         Strs({"", "A", "B", "C"})},
        // A cycle cleared, then a missing parent cleared later: the last kind wins.
        {"cycle then missing", Entries({{"A", "A"}, {"B", "Q"}}), 1, Strs({"A", "B"}), Strs({"", ""})},
        {"missing then cycle", Entries({{"B", "Q"}, {"A", "A"}}), 2, Strs({"B", "A"}), Strs({"", ""})},
    };
    // Each list is sorted in place, and then the code, the order and the parents are all compared.
    for (auto &c : cases) {
        EXPECT_EQ(c.list.SortByParent(), c.result) << c.name;
        EXPECT_EQ(Ids(c.list), c.ids) << c.name;
        EXPECT_EQ(Parents(c.list), c.parents) << c.name;
    }
}

// Which of the two parents gets cleared isn't fixed by the test; it checks only that exactly one
// was cleared and that the survivor follows its parent.
TEST(SortByParentTest, TwoRoleCycleClearsOneParent)
{
    TRole_UserList list = Entries({{"A", "B"}, {"B", "A"}});
    EXPECT_EQ(list.SortByParent(), 2);
    const QStringList parents = Parents(list);
    EXPECT_EQ(parents.count(QString()), 1);
    // The one that kept its parent comes after it.
    EXPECT_TRUE(list[0]->Parent.isEmpty());
    EXPECT_EQ(list[1]->Parent, list[0]->ID);
}

// FreeItems nulls every slot but keeps the size at 3. Sorting an all-null list returns 0, and in a
// mixed list the null slot stays at the front.
TEST(SortByParentTest, EmptySlotsAndFreeItems)
{
    TRole_UserList list = Entries({{"C", "P"}, {"P", ""}, {"X", ""}});
    list.FreeItems();
    EXPECT_EQ(list.size(), 3u);
    for (const auto &e : list)
        EXPECT_EQ(e, nullptr);
    EXPECT_EQ(list.SortByParent(), 0);

    TRole_UserList mixed = Entries({{"C", "P"}, {"P", ""}});
    mixed.insert(mixed.begin(), nullptr);
    EXPECT_EQ(mixed.SortByParent(), 0);
    EXPECT_EQ(Ids(mixed), Strs({"-", "P", "C"}));
}

// Random forests with missing parents, cycles and ids in other letter case:
// the sort ends, every kept parent precedes its children, no entry is lost,
// parents are only ever cleared, and the result is the kind of the last
// parent cleared.
TEST(SortByParentTest, RandomForestsProperty)
{
    // The fixed seed makes all 2000 rounds repeatable.
    QRandomGenerator rng(20261212);
    for (int round = 0; round < 2000; ++round) {
        const int n = rng.bounded(1, 12);
        TRole_UserList list;
        QStringList ids;
        for (int i = 0; i < n; ++i)
            ids.append(QStringLiteral("r%1").arg(i));
        for (int i = 0; i < n; ++i) {
            auto e = std::make_unique<TRole_User>();
            e->ID = ids[i];
            // Of the ten picks, three leave no parent, one names a missing id, one names a list id
            // in upper case, and five name a list id as written, which may be the entry itself.
            const int pick = rng.bounded(10);
            if (pick < 3)
                e->Parent.clear();
            else if (pick < 4)
                e->Parent = QStringLiteral("missing%1").arg(i);
            else if (pick < 5)
                e->Parent = ids[rng.bounded(n)].toUpper();
            else
                e->Parent = ids[rng.bounded(n)]; // may form cycles, or be itself
            list.push_back(std::move(e));
        }
        // The parents before sorting, keyed by id, so the test can check afterwards that parents
        // are only ever cleared and never changed.
        QHash<QString, QString> original;
        for (const auto &e : list)
            original.insert(e->ID, e->Parent);

        const qint32 result = list.SortByParent();

        ASSERT_EQ(int(list.size()), n);
        QSet<QString> seen;
        int lastCleared = -1;
        // Each kept parent must be unchanged and must match, ignoring case, the id of some earlier
        // entry. Each cleared parent records its position, so that the last one in sorted order is
        // known.
        for (int i = 0; i < n; ++i) {
            const TRole_User &e = *list[std::size_t(i)];
            ASSERT_TRUE(original.contains(e.ID));
            seen.insert(e.ID);
            const QString &before = original[e.ID];
            if (!e.Parent.isEmpty()) {
                ASSERT_EQ(e.Parent, before);
                bool precedes = false;
                for (int j = 0; j < i; ++j)
                    precedes = precedes || list[std::size_t(j)]->ID.compare(e.Parent, Qt::CaseInsensitive) == 0;
                ASSERT_TRUE(precedes) << "round " << round << ": " << e.ID.toStdString();
            } else if (!before.isEmpty()) {
                lastCleared = i;
            }
        }
        ASSERT_EQ(seen.size(), n);
        // The expected code comes from the last cleared parent. Its original text is 2 if it names
        // an id in the list (a cycle) and 1 if it names none (a missing parent).
        if (lastCleared < 0) {
            ASSERT_EQ(result, 0) << round;
        } else {
            const QString parent = original[list[std::size_t(lastCleared)]->ID];
            bool inList = false;
            for (const QString &id : ids)
                inList = inList || id.compare(parent, Qt::CaseInsensitive) == 0;
            ASSERT_EQ(result, inList ? 2 : 1) << round;
        }
    }
}

// A level of 2 gives both flags true, 1 gives only the second flag, and 0 or any level outside
// 0..2 gives neither. Lookup ignores letter case in both names, and the first matching permission
// wins over later duplicates.
TEST(AccessManagerTest, GetRight)
{
    TAccessManager manager;
    // Appends one permission straight into the manager's list, in call order, which decides which
    // duplicate is found first.
    const auto add = [&](const char *item, const char *action, qint32 level) {
        TPermission p;
        p.ItemName = QString::fromLatin1(item);
        p.ActionName = QString::fromLatin1(action);
        p.Permission = level;
        manager.Permissions.append(p);
    };
    add("RepSales", "Main", 1);
    add("DocVoucher", "Main", 2);
    add("DocVoucher", "Main", 0); // a later duplicate does not count
    add("UserManagement", "Main", 0);
    add("Odd", "Main", 3);
    add("Negative", "Main", -1);

    const struct {
        const char *item;
        const char *action;
        TAccessRight right;
    } cases[] = {
        {"RepSales", "Main", {false, true}},  {"repsales", "main", {false, true}}, // A-Z case ignored
        {"DocVoucher", "Main", {true, true}}, {"UserManagement", "Main", {false, false}},
        {"Missing", "Main", {false, false}},  {"RepSales", "Print", {false, false}},
        {"Odd", "Main", {false, false}}, // a level outside 0..2 counts as 0
        {"Negative", "Main", {false, false}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(manager.GetRight(QString::fromLatin1(c.item), QString::fromLatin1(c.action)), c.right)
            << c.item << "/" << c.action;
    }
    // FindPermission returns the raw level of the first match, here 2 from the earlier DocVoucher
    // entry.
    EXPECT_EQ(manager.FindPermission(QStringLiteral("DOCVOUCHER"), QStringLiteral("MAIN")), 2);
    // A manager with no permissions yields the default right for any name.
    EXPECT_EQ(TAccessManager().GetRight(QStringLiteral("x"), QStringLiteral("y")), TAccessRight{});
}

// A fresh settings record starts with an empty signature, an empty logo and a size of 0.
TEST(RecordsTest, DefaultsAndNames)
{
    const TClientSetting settings;
    EXPECT_TRUE(settings.EmailSignature().isEmpty());
    EXPECT_TRUE(settings.OrganizationLogo().isEmpty());
    EXPECT_EQ(settings.MaxDocAttachSize(), 0);
    for (auto kind :
         {TNTTParamKind::pkInteger, TNTTParamKind::pkString, TNTTParamKind::pkReal, TNTTParamKind::pkDateTime})
        EXPECT_EQ(NTTParamKindFromName(EnumName(kind).toUpper()), kind);
    EXPECT_EQ(EnumName(TNTTParamKind::pkDateTime), QStringLiteral("pkDateTime"));
    EXPECT_EQ(NTTParamKindFromName(QStringLiteral("pkBlob")), std::nullopt);
}

} // namespace
