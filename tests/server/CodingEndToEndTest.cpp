// Codes against a real ztserver: partitions, the filtered and ordered code
// lists, the authorized-code rules, saving between two clients, adding and
// deleting, and input that tries to reach the SQL.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Database.h"
#include "records/Serialize.h"

#include <gtest/gtest.h>

using namespace harkel;
using harkel::server::Database;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
using harkel::test::Str;

namespace {

// What GetCoding is asked, with the defaults of the code management page.
struct Query {
    // "%" takes any run of digits, so it matches every code of the type.
    qint32 type = 1;
    QString mask = QStringLiteral("%");
    QString titleMask;
    // Empty levels put no limit on the level, so the default query answers all 25 seeded accounts.
    QString levels;
    bool onlyActive = false;
    QString order = QStringLiteral("cifNum");
    // When set, the caller's authorized-code rules filter the list; the administrator is bound by
    // none.
    bool authorized = false;
    qint32 keyType = -1;
    QString keyNum;
    QString relation;
};

class CodingEndToEnd : public ServerFixture {
protected:
    // The codes GetCoding answers, read through the client's serializer
    // (which checks the reply against the schema); false with the text.
    static bool coding(TZTServerMethodsClient &proxy, const Query &q, TCodingList &list, QString &error)
    {
        QString json;
        // Cleared first so only this call's text is seen. On a failed call the list is left
        // untouched, which is why refused cases expect it empty.
        error.clear();
        if (!proxy.GetCoding(q.type, json, q.order, q.authorized, q.mask, error, q.titleMask, q.keyType, q.keyNum,
                             q.relation, q.levels, q.onlyActive))
            return false;
        EXPECT_TRUE(error.isEmpty());
        // Reading the reply can fail too, and then that error comes back with false.
        return TSerialize().UnMarshall(list, json, error);
    }

    static QStringList nums(TZTServerMethodsClient &proxy, const Query &q)
    {
        TCodingList list;
        QString error;
        EXPECT_TRUE(coding(proxy, q, list, error)) << Str(error);
        // The reply's order is kept, since cases compare whole ordered lists.
        QStringList out;
        for (const TCodingItem &item : list)
            out << item.Num;
        return out;
    }

    static TCodingItem item(TZTServerMethodsClient &proxy, qint32 type, const QString &num)
    {
        Query q;
        q.type = type;
        // A mask without wildcards matches only the code with that number, so one item is
        // expected. If none comes back, value(0) yields a default item.
        q.mask = num;
        TCodingList list;
        QString error;
        EXPECT_TRUE(coding(proxy, q, list, error)) << Str(error);
        EXPECT_EQ(list.size(), 1) << Str(num);
        return list.value(0);
    }
};

// A query with the page's defaults but for what `change` sets.
template <typename Change>
Query query(Change change)
{
    Query q;
    change(q);
    return q;
}

QStringList L(std::initializer_list<const char *> nums)
{
    QStringList out;
    for (const char *n : nums)
        out << QString::fromLatin1(n);
    return out;
}

} // namespace

TEST_F(CodingEndToEnd, TypesAndPartitions)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    QString types;
    proxy.GetCodeTypes(types);
    // Types come as number=title lines joined by CRLF.
    EXPECT_EQ(types.split(QStringLiteral("\r\n")), QStringList({QStringLiteral("1=حساب"), QStringLiteral("2=موضوع"),
                                                                QStringLiteral("3=واحد"), QStringLiteral("4=منشاء")}));

    struct Case {
        qint32 type;
        bool ok;
        const char *firstIndexes;
        const char *lens;
    };
    // First indexes follow from the lengths: 2,2,2 starts its levels at 1, 3 and 5. Types 9 and -1
    // do not exist and get false, empty texts and an error.
    const Case cases[] = {{1, true, "1,2,3", "1,1,2"}, {2, true, "1,3,5", "2,2,2"}, {3, true, "1,2,4", "1,2,2"},
                          {4, true, "1,2,3", "1,1,1"}, {9, false, "", ""},          {-1, false, "", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        QString title, first, lens, error;
        EXPECT_EQ(proxy.GetCodePartitions(c.type, title, first, lens, error), c.ok);
        EXPECT_EQ(first, QLatin1String(c.firstIndexes));
        EXPECT_EQ(lens, QLatin1String(c.lens));
        EXPECT_EQ(error.isEmpty(), c.ok);
        EXPECT_EQ(title.isEmpty(), !c.ok);
    }
}

TEST_F(CodingEndToEnd, MasksTitlesLevelsActivityAndOrder)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    struct Case {
        const char *name;
        Query query;
        QStringList expected;
    };
    // Codes are four digits, so "1101%" finds nothing. "%01" takes codes ending in 01 with a digit
    // before. The title mask with a trailing blank and Arabic kaf still finds 1102 and 1103.
    const Case cases[] = {
        {"one digit each", query([](Query &q) { q.mask = QStringLiteral("11__"); }),
         L({"1100", "1101", "1102", "1103"})},
        {"a run of digits", query([](Query &q) { q.mask = QStringLiteral("%01"); }),
         L({"1101", "1201", "2101", "3101", "4101", "5101", "5201"})},
        {"% needs a digit", query([](Query &q) { q.mask = QStringLiteral("1101%"); }), {}},
        {"Persian digits in the mask", query([](Query &q) { q.mask = QStringLiteral("۱۱۰۲"); }), L({"1102"})},
        {"title with Arabic kaf and blanks", query([](Query &q) { q.titleMask = QStringLiteral("بانك %"); }),
         L({"1102", "1103"})},
        {"title run in the middle", query([](Query &q) { q.titleMask = QStringLiteral("%هزینه%"); }),
         L({"5000", "5100", "5200", "5201"})},
        {"title one character", query([](Query &q) { q.titleMask = QStringLiteral("اجار_"); }), L({"5102"})},
        {"levels", query([](Query &q) {
             q.mask = QStringLiteral("1%");
             // Levels are a comma list that may hold blanks. Under 1%, level 1 gives 1000, and
             // level 2 gives 1100 and 1200.
             q.levels = QStringLiteral("1, 2");
         }),
         L({"1000", "1100", "1200"})},
        // 1103 and 5200 are inactive themselves, 5201 under 5200.
        {"active only", query([](Query &q) {
             q.mask = QStringLiteral("5%");
             q.onlyActive = true;
         }),
         L({"5000", "5100", "5101", "5102"})},
        // Persian order of the titles: بانک صادرات, بانک ملت, صندوق.
        {"by title", query([](Query &q) {
             q.mask = QStringLiteral("11_%");
             // The mask 11_% also takes 1100, which level 3 leaves out.
             q.levels = QStringLiteral("3");
             // An order is a comma list of cif field names, each with an optional DESC; a later
             // field breaks ties.
             q.order = QStringLiteral("cifTitle,cifNum");
         }),
         L({"1103", "1102", "1101"})},
        {"by title descending", query([](Query &q) {
             q.mask = QStringLiteral("11_%");
             q.levels = QStringLiteral("3");
             q.order = QStringLiteral("cifTitle DESC");
         }),
         L({"1101", "1102", "1103"})},
        {"active first", query([](Query &q) {
             q.mask = QStringLiteral("110_");
             // 1103 is inactive, so descending activity puts it after the active three, which run
             // in descending number.
             q.order = QStringLiteral("cifActive DESC,cifNum DESC");
         }),
         L({"1102", "1101", "1100", "1103"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nums(proxy, c.query), c.expected);
    }

    // Active is the code's own flag and every ancestor's.
    const TCodingItem underInactive = item(proxy, 1, QStringLiteral("5201"));
    // SelfActive is the code's own flag; Active also needs every ancestor active, so 5201 is
    // inactive under 5200.
    EXPECT_TRUE(underInactive.SelfActive);
    EXPECT_FALSE(underInactive.Active);
    EXPECT_EQ(nums(proxy, Query()).size(), 25);
}

TEST_F(CodingEndToEnd, AuthorizedCodeRulesApplyTopToBottom)
{
    {
        // The demo accountant: 1%, 4% and 5% allowed, 5102 not, 2% ineffective.
        auto channel = signIn(QStringLiteral("حسابدار"));
        TZTServerMethodsClient proxy(*channel);
        // Nothing under 2 or 3 appears, and among the children of 5000 only 5102 is left out.
        // Levels 2,3 drop the top codes.
        Query q;
        q.authorized = true;
        q.levels = QStringLiteral("2,3");
        EXPECT_EQ(nums(proxy, q), L({"1100", "1101", "1102", "1103", "1200", "1201", "1202", "4100", "4101", "4102",
                                     "5100", "5101", "5200", "5201"}));
        q.type = 2;
        q.mask = QStringLiteral("%");
        q.levels = QStringLiteral("1");
        EXPECT_EQ(nums(proxy, q), L({"100000"}));
        q.type = 3; // no rules for units
        EXPECT_EQ(nums(proxy, q), L({"10000", "20000"}));
        q.type = 1;
        // Without authorized the rules are not applied, and all five top-level accounts come back.
        q.authorized = false;
        EXPECT_EQ(nums(proxy, q), L({"1000", "2000", "3000", "4000", "5000"}));
    }

    // Rules saved for the inspector: a code starts as the opposite of the
    // first rule, and every matching rule below sets it again.
    auto admin = signIn(Database::adminUserName());
    TZTServerMethodsClient adminProxy(*admin);
    // Current values are read first so that the save below changes only the rules.
    const QString inspector = QStringLiteral("{2B3C4D5E-6F70-4819-AB2C-3D4E5F607182}");
    QString name, fullName, version, parent, permissions, rules, error;
    bool active = false;
    ASSERT_TRUE(adminProxy.GetAccessLevelInfo(false, inspector, name, fullName, version, parent, active, permissions,
                                              rules, error))
        << Str(error);
    // Trace for type 1: the first rule allows, so codes start denied. 1% allows 1000, 1100 to 1103
    // and 1200 to 1202, and 11% takes back 1100 to 1103. The -1 rule is skipped and 1101 is
    // allowed again. Type 2's only rule forbids, so its codes start allowed and 2% removes those
    // under 2.
    TAuthorizedCodeAry saved{{1, 1, QStringLiteral("1%")},
                             {1, 0, QStringLiteral("11%")},
                             {1, -1, QStringLiteral("%")},
                             {1, 1, QStringLiteral("1101")},
                             {2, 0, QStringLiteral("2%")}};
    QString savedJson = TSerialize().Marshall(saved, error);
    // 0 means the save went through; the rules go in as JSON text.
    ASSERT_EQ(adminProxy.SaveAccessLevelInfo(false, inspector, name, fullName, version, parent, active, permissions,
                                             savedJson, error),
              0)
        << Str(error);

    auto channel = signIn(QStringLiteral("بازرس"));
    TZTServerMethodsClient proxy(*channel);
    Query q;
    q.authorized = true;
    EXPECT_EQ(nums(proxy, q), L({"1000", "1101", "1200", "1201", "1202"}));
    q.type = 2;
    q.levels = QStringLiteral("1,2");
    EXPECT_EQ(nums(proxy, q), L({"100000", "100100", "100200"}));

    // The administrator is bound by no rules.
    q.type = 1;
    q.levels.clear();
    // Even with authorized set, the administrator gets all 25 accounts.
    EXPECT_EQ(nums(adminProxy, q).size(), 25);
}

TEST_F(CodingEndToEnd, VersionConflictBetweenTwoClients)
{
    auto first = signIn(Database::adminUserName());
    auto second = signIn(QStringLiteral("سرپرست")); // edits accounts through the supervisors' role
    TZTServerMethodsClient a(*first), b(*second);
    const TCodingItem read = item(a, 1, QStringLiteral("1101"));
    // Both clients start from the same item, version included.
    ASSERT_EQ(item(b, 1, QStringLiteral("1101")), read);

    // The reply is read into now whatever the result, since a refused save still answers with the
    // stored code.
    const auto save = [](TZTServerMethodsClient &proxy, TCodingItem code, TCodingItem &now, QString &error) {
        QString json = TSerialize().Marshall(code, error);
        QString answer;
        // Results seen here: 0 saved, 1 an older version, 2 a code that is gone, 3 a refused
        // record.
        const qint32 result = proxy.SetCodingItem(1, json, answer, error);
        QString readError;
        EXPECT_TRUE(TSerialize().UnMarshall(now, answer, readError)) << Str(readError);
        return result;
    };
    TCodingItem mine = read, theirs = read, now;
    QString error;
    mine.Title = QStringLiteral("صندوق مرکزی");
    // A description with a line break is stored and returned unchanged.
    mine.Description = QStringLiteral("خط اول\r\n");
    ASSERT_EQ(save(a, mine, now, error), 0) << Str(error);
    EXPECT_EQ(now.Title, mine.Title);
    EXPECT_NE(now.Version, read.Version);

    theirs.Title = QStringLiteral("صندوق شعبه");
    // theirs still carries the version read before the first save, so it is refused and the newer
    // title and description come back.
    EXPECT_EQ(save(b, theirs, now, error), 1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(now.Title, mine.Title) << "the newer values come back";
    EXPECT_EQ(now.Description, mine.Description);
    // Taking the version from the reply lets the same change go through over the newer values.
    theirs.Version = now.Version;
    EXPECT_EQ(save(b, theirs, now, error), 0) << Str(error);
    EXPECT_EQ(item(a, 1, QStringLiteral("1101")).Title, theirs.Title);

    // An empty title is refused with 3; the stored code stays.
    TCodingItem blank = now;
    // A title of blanks counts as empty.
    blank.Title = QStringLiteral("  ");
    EXPECT_EQ(save(a, blank, now, error), 3);
    EXPECT_EQ(now.Title, theirs.Title);

    // Deleting a code takes its descendants; a save of one of them then meets 2.
    const TCodingItem child = item(b, 1, QStringLiteral("5201"));
    // Deleting 5200 also deletes 5201 below it, so 52% then finds nothing.
    EXPECT_TRUE(a.DelCodingItem(1, QStringLiteral("5200"), error)) << Str(error);
    Query under;
    under.mask = QStringLiteral("52%");
    EXPECT_TRUE(nums(a, under).isEmpty());
    EXPECT_EQ(save(b, child, now, error), 2);
    EXPECT_EQ(now.Num, child.Num);
    EXPECT_TRUE(a.DelCodingItem(1, QStringLiteral("5200"), error)) << "gone already counts as deleted";
    // 25 accounts less 5200 and 5201 leaves 23.
    EXPECT_EQ(nums(a, Query()).size(), 23);

    // Without the right to edit subjects' neighbours: the accountant only sees accounts.
    auto third = signIn(QStringLiteral("حسابدار"));
    TZTServerMethodsClient c(*third);
    // The accountant's save and delete are both refused, and the count stays at 23.
    EXPECT_EQ(save(c, item(c, 1, QStringLiteral("1201")), now, error), 3);
    EXPECT_FALSE(c.DelCodingItem(1, QStringLiteral("1200"), error));
    EXPECT_EQ(nums(a, Query()).size(), 23);
}

// A code that documents use, in a coded field or a journal line, is not
// deleted, nor is any code above it; the refusal names the document by its
// type's caption and the place that holds the code by the field's caption
// (the credit account where the voucher holds it, not its journal line's
// column), or by the code type's title in the document's articles, and
// deletes nothing. Unused codes go as before.
TEST_F(CodingEndToEnd, CodesDocumentsUseAreNotDeleted)
{
    {
        // Every seeded voucher holds 1101 and 4101 in its fields and books
        // them. Document 7 also names a subject, a unit and a money kind in
        // its journal; document 9 a unit in a coded field without a caption
        // (its name in another case); document 8's journal and document 10's
        // fields are not JSON. Document 500, of a type never registered,
        // books account 2102 in its journal only.
        SideDb side(dbPath());
        // The unit in document 7's journal has blanks around it. The refusal for 20100 still names
        // 20101, so journal codes are compared without them.
        side.exec(
            QStringLiteral("UPDATE documents SET journal = '[{\"ID\":1,\"AccountNo\":\"1101\",\"SubjectNo\":\"100101\","
                           "\"UnitNo\":\" 20101 \",\"MoneyKindNo\":\"111\",\"DebtAmount\":5,\"CreditAmount\":0}]' "
                           "WHERE serial_id = 7"));
        // Documents 8 and 10 hold text that is not JSON; every case below still gets its expected
        // answer with those rows in place.
        side.exec(QStringLiteral("UPDATE documents SET journal = '{not json' WHERE serial_id = 8"));
        side.exec(QStringLiteral("UPDATE documents SET fields = 'neither' WHERE serial_id = 10"));
        // CostUnit is a coded field of type 3 with no caption, stored by document 9 as costunit.
        // The refusal for 10200 names the place by the code type's title instead.
        side.exec(QStringLiteral("INSERT INTO code_fields_def (doc_type, field_name, position, field_code_type) "
                                 "VALUES ('voucher', 'CostUnit', 1, 3)"));
        side.exec(QStringLiteral("UPDATE documents SET fields = json_insert(fields, '$[#]', "
                                 "json_object('FieldName', 'costunit', 'FieldType', '256', 'FieldValue', '10201')) "
                                 "WHERE serial_id = 9"));
        // Document 500's type is not registered, so its refusal has no caption, only the serial id
        // and document number.
        side.exec(QStringLiteral("INSERT INTO documents (serial_id, form_type, category, doc_no, journal) "
                                 "VALUES (500, 'Receipt', 'dcTemp', 'R-1', '[{\"ID\":1,\"AccountNo\":\"2102\"}]')"));
    }
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    // Counts a type's codes through the default query; a refused delete leaves this unchanged.
    const auto count = [&](qint32 type) {
        Query q;
        q.type = type;
        return nums(proxy, q).size();
    };
    // 1100 and 4000 are refused over a used code below them, which the text names. 5000 is refused
    // over the accountant's rule on 5102. 1102, 200000, 10100 and 112 are used nowhere and go.
    struct Case {
        qint32 type;
        const char *num;
        const char *refusal; // null when the delete goes ahead
    } cases[] = {
        {1, "1101",
         "کد «1101» حذف نشد: «سند حسابداری» با شماره ثبت ماشینی 1 (شماره سند «1») کد «1101» را در «حساب» به کار "
         "برده است."},
        {1, "1100",
         "کد «1100» حذف نشد: «سند حسابداری» با شماره ثبت ماشینی 1 (شماره سند «1») کد «1101» را در «حساب» به کار "
         "برده است."},
        {1, "4000",
         "کد «4000» حذف نشد: «سند حسابداری» با شماره ثبت ماشینی 1 (شماره سند «1») کد «4101» را در «حساب بستانکار» "
         "به کار برده است."},
        {2, "100100",
         "کد «100100» حذف نشد: «سند حسابداری» با شماره ثبت ماشینی 7 (شماره سند «7») کد «100101» را در «موضوع» "
         "آرتیکل‌های خود به کار برده است."},
        {3, "20100",
         "کد «20100» حذف نشد: «سند حسابداری» با شماره ثبت ماشینی 7 (شماره سند «7») کد «20101» را در «واحد» "
         "آرتیکل‌های خود به کار برده است."},
        {3, "10200",
         "کد «10200» حذف نشد: «سند حسابداری» با شماره ثبت ماشینی 9 (شماره سند «9») کد «10201» را در «واحد» به کار "
         "برده است."},
        {4, "110",
         "کد «110» حذف نشد: «سند حسابداری» با شماره ثبت ماشینی 7 (شماره سند «7») کد «111» را در «منشاء» "
         "آرتیکل‌های خود به کار برده است."},
        {1, "2102",
         "کد «2102» حذف نشد: سندی با شماره ثبت ماشینی 500 (شماره سند «R-1») کد «2102» را در «حساب» "
         "آرتیکل‌های "
         "خود "
         "به کار برده است."},
        {1, "1102", nullptr},
        {1, "5000", "کد «5000» حذف نشد: قواعد کدهای مجاز «حسابدار» کد «5102» را نام برده است."},
        {2, "200000", nullptr},
        {3, "10100", nullptr},
        {4, "112", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.num);
        const qsizetype before = count(c.type);
        QString error;
        const bool deleted = proxy.DelCodingItem(c.type, QString::fromLatin1(c.num), error);
        if (c.refusal) {
            EXPECT_FALSE(deleted);
            // The refusal is compared in full: the document, its numbers, the code and the place
            // it sits.
            EXPECT_EQ(Str(error), std::string(c.refusal));
            EXPECT_EQ(count(c.type), before);
        } else {
            EXPECT_TRUE(deleted) << Str(error);
            EXPECT_TRUE(error.isEmpty());
            // A delete may take descendants too, so only a drop in the count is checked.
            EXPECT_LT(count(c.type), before);
        }
    }

    // Once no document holds the subject any more, it can go.
    SideDb(dbPath()).exec(QStringLiteral("UPDATE documents SET journal = '[]' WHERE serial_id = 7"));
    QString error;
    // 100100 was held only through document 7's journal line.
    EXPECT_TRUE(proxy.DelCodingItem(2, QStringLiteral("100100"), error)) << Str(error);
}

// A code that a code relation or an authorized-code rule names by a mask
// without wildcards, itself or below it, is not deleted either; masks with
// "_" or "%" hold no code.
TEST_F(CodingEndToEnd, CodesThatRulesNameAreNotDeleted)
{
    {
        // Besides the seeded rules (a relation keyed on account 1201, the
        // accountant's rule on account 5102): a relation's follower subject
        // 200201 and the auditors' money kind 212.
        SideDb side(dbPath());
        // The relation names follower subject 200201 exactly, and its key mask 41% has a wildcard.
        side.exec(QStringLiteral("INSERT INTO code_relations (rel_id, rel_code_mask, rel_code_type, key_code_mask, "
                                 "key_code_type, version) VALUES ('مشتری فروش', '200201', 2, '41%', 1, '1')"));
        // 212 is named exactly. 2_1 matches 221 but, having a wildcard, holds no code.
        side.exec(QStringLiteral("UPDATE roles SET authorized_codes = "
                                 "'[{\"CodeTypeID\":4,\"Authorized\":1,\"Mask\":\"212\"},"
                                 "{\"CodeTypeID\":4,\"Authorized\":0,\"Mask\":\"2_1\"}]' WHERE title = 'بازرسی'"));
    }
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    struct Case {
        qint32 type;
        const char *num;
        const char *namedBy; // the rule the refusal names; null when the delete goes ahead
    } cases[] = {
        {1, "1201", "قاعده ارتباطی رابطه «هزینه پروژه» کد «1201»"},
        {1, "1200", "قاعده ارتباطی رابطه «هزینه پروژه» کد «1201»"},
        {2, "200200", "قاعده ارتباطی رابطه «مشتری فروش» کد «200201»"},
        {1, "5102", "قواعد کدهای مجاز «حسابدار» کد «5102»"},
        {4, "210", "قواعد کدهای مجاز «بازرسی» کد «212»"},
        // Named only by masks with wildcards ("5%", "1002%", "2_1").
        {1, "5200", nullptr},
        {2, "100200", nullptr},
        {4, "221", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.num);
        QString error;
        const bool deleted = proxy.DelCodingItem(c.type, QString::fromLatin1(c.num), error);
        // A delete goes through exactly when no rule names the code or a code below it.
        EXPECT_EQ(deleted, !c.namedBy) << Str(error);
        if (c.namedBy) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("کد «%1» حذف نشد").arg(QString::fromLatin1(c.num))))
                << Str(error);
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.namedBy))) << Str(error);
            // The code is still found by number with a version, so nothing was deleted.
            EXPECT_TRUE(item(proxy, c.type, QString::fromLatin1(c.num)).Version.size() > 0) << "nothing deleted";
        }
    }

    // Once the rule is gone, the code goes.
    SideDb(dbPath()).exec(QStringLiteral("DELETE FROM code_relations WHERE key_code_mask = '1201'"));
    QString error;
    // 1200 was held only through the relation on 1201, which is now gone.
    EXPECT_TRUE(proxy.DelCodingItem(1, QStringLiteral("1200"), error)) << Str(error);
}

TEST_F(CodingEndToEnd, AddingCodes)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    struct Case {
        const char *name;
        const char *parent;
        const char *num;
        const char *title;
        const char *expected; // empty: refused
    };
    // The next free code is one past the highest child, not the first gap: after 1110 is typed,
    // the next is 1111, not 1105. A short number is zero-filled, so 13 under 1000 gives 1300 and
    // ۱۴ reads as 14. At the top, after 5000 comes 6000.
    const Case cases[] = {
        {"next free under a parent", "1100", "", "بانک تجارت", "1104"},
        {"typed in full", "1100", "1110", "بانک سپه", "1110"},
        {"next after the highest", "1100", "", "بانک رفاه", "1111"},
        {"typed up to its level", "1000", "13", "سرمایه‌گذاری‌ها", "1300"},
        {"Persian digits", "1000", "۱۴", "پیش‌پرداخت‌ها", "1400"},
        {"next free at the top", "", "", "حساب‌های انتظامی", "6000"},
        {"typed at the top", "", "8", "حساب‌های آزمایشی", "8000"},
        {"taken", "1100", "1101", "تکراری", ""},
        {"not a direct child", "1000", "1301", "نوه", ""},
        {"under another parent", "1100", "1201", "غریبه", ""},
        {"too long", "1100", "11012", "بلند", ""},
        {"not digits", "1100", "11a1", "حروف", ""},
        {"a missing parent", "1900", "", "یتیم", ""},
        {"a parent on the last level", "1101", "", "زیر آخر", ""},
        {"an empty title", "1100", "", "   ", ""},
        {"an unknown code type", "1100", "", "ناشناس", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString version, error;
        // Only the last case uses type 7, which does not exist; the rest add accounts.
        const qint32 type = QLatin1String(c.name) == QLatin1String("an unknown code type") ? 7 : 1;
        const QString num = proxy.AddCodingItem(type, QString::fromUtf8(c.num), QString::fromUtf8(c.title), version,
                                                error, QString::fromLatin1(c.parent));
        EXPECT_EQ(num, QLatin1String(c.expected));
        // On success the number and version come back with no error. On a refusal both are empty
        // and an error is set.
        EXPECT_EQ(version.isEmpty(), num.isEmpty());
        EXPECT_EQ(error.isEmpty(), !num.isEmpty()) << Str(error);
        if (!num.isEmpty()) {
            const TCodingItem added = item(proxy, 1, num);
            EXPECT_EQ(added.Version, version);
            // The stored title is the given one trimmed, and a new code is active.
            EXPECT_EQ(added.Title, QString::fromUtf8(c.title).trimmed());
            EXPECT_TRUE(added.Active);
        }
    }

    // A code added under an inactive one is inactive through it, until the
    // parent is made active again.
    QString version, error;
    // 5200 is inactive and 5201 taken, so the new child is 5202, inactive through its parent.
    const QString num =
        proxy.AddCodingItem(1, QString(), QStringLiteral("هزینه سفر"), version, error, QStringLiteral("5200"));
    ASSERT_EQ(num, QStringLiteral("5202")) << Str(error);
    EXPECT_FALSE(item(proxy, 1, num).Active);
    TCodingItem parent = item(proxy, 1, QStringLiteral("5200"));
    // Setting only the parent's own flag makes both children active, as Active follows the
    // ancestors.
    parent.SelfActive = true;
    QString json = TSerialize().Marshall(parent, error), answer;
    ASSERT_EQ(proxy.SetCodingItem(1, json, answer, error), 0) << Str(error);
    EXPECT_TRUE(item(proxy, 1, num).Active);
    EXPECT_TRUE(item(proxy, 1, QStringLiteral("5201")).Active);
}

TEST_F(CodingEndToEnd, InputCarryingSqlIsRefusedOrTakenAsText)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    struct Case {
        const char *name;
        Query query;
        bool ok;
    };
    // Refused: orders naming anything but cif fields, or one twice; masks with quotes or dashes;
    // levels or a relation with a statement; an unknown type. A quoted title pattern is only text,
    // so it is accepted and matches nothing.
    const Case cases[] = {
        {"order with a statement", query([](Query &q) { q.order = QStringLiteral("cifNum; DROP TABLE codes"); }),
         false},
        {"order by a column", query([](Query &q) { q.order = QStringLiteral("num"); }), false},
        {"order with a subquery",
         query([](Query &q) { q.order = QStringLiteral("cifNum,(SELECT password_hash FROM users)"); }), false},
        {"a field twice", query([](Query &q) { q.order = QStringLiteral("cifNum,cifNum DESC"); }), false},
        {"mask with a quote", query([](Query &q) { q.mask = QStringLiteral("1' OR '1'='1"); }), false},
        {"mask with a comment", query([](Query &q) { q.mask = QStringLiteral("%'--"); }), false},
        {"levels with a statement", query([](Query &q) { q.levels = QStringLiteral("1; DELETE FROM codes"); }), false},
        {"relation with a statement", query([](Query &q) {
             q.relation = QStringLiteral("x'; DELETE FROM relations; --");
             q.keyType = 1;
         }),
         false},
        {"unknown code type", query([](Query &q) { q.type = 99; }), false},
        // A title pattern is only matched against titles.
        {"title with a quote", query([](Query &q) { q.titleMask = QStringLiteral("' OR 1=1 --"); }), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCodingList list;
        QString error;
        EXPECT_EQ(coding(proxy, c.query, list, error), c.ok) << Str(error);
        EXPECT_EQ(error.isEmpty(), c.ok);
        // Accepted or refused, no case returns a code.
        EXPECT_TRUE(list.isEmpty());
    }
    QString version, error;
    // A number that is not digits, or a parent given as a mask, adds nothing.
    EXPECT_TRUE(
        proxy.AddCodingItem(1, QStringLiteral("1' OR 1=1"), QStringLiteral("x"), version, error, QStringLiteral("1100"))
            .isEmpty());
    EXPECT_TRUE(proxy.AddCodingItem(1, QString(), QStringLiteral("x"), version, error, QStringLiteral("1%")).isEmpty());
    // A delete takes one exact code, so a mask or quoted text deletes nothing.
    EXPECT_FALSE(proxy.DelCodingItem(1, QStringLiteral("%"), error));
    EXPECT_FALSE(proxy.DelCodingItem(1, QStringLiteral("1' OR '1'='1"), error));
    // A broken code record is refused, and the reply still reads as a code.
    QString answer;
    // A record with only Num is refused with 3, yet the answer still reads as a code item.
    EXPECT_EQ(proxy.SetCodingItem(1, QStringLiteral("{\"Num\":\"1101\"}"), answer, error), 3);
    TCodingItem blank;
    QString readError;
    EXPECT_TRUE(TSerialize().UnMarshall(blank, answer, readError)) << Str(readError);

    // Nothing was touched.
    EXPECT_EQ(nums(proxy, Query()).size(), 25);
    QString relations;
    proxy.GetRelations(relations, error);
    TStringsArray records;
    ASSERT_TRUE(TSerialize().UnMarshall(records, relations, error)) << Str(error);
    EXPECT_EQ(records.size(), 3);
}

TEST_F(CodingEndToEnd, CodedFieldsOfADocumentType)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    QString json, error;
    // The demo type has five coded fields, AccountNo first and CreditAccountNo last (type 1). The
    // second is tied to a relation keyed on AccountNo.
    ASSERT_TRUE(proxy.GetCodeFieldsDef(Database::demoFormType(), json, error)) << Str(error);
    TCodeFieldsDefAry defs;
    ASSERT_TRUE(TSerialize().UnMarshall(defs, json, error)) << Str(error);
    ASSERT_EQ(defs.size(), 5);
    EXPECT_EQ(defs[0].FieldName, QStringLiteral("AccountNo"));
    EXPECT_EQ(defs[4].FieldName, QStringLiteral("CreditAccountNo"));
    EXPECT_EQ(defs[4].FieldCodeTypeID, 1);
    EXPECT_EQ(defs[1].RelationID, QStringLiteral("هزینه پروژه"));
    EXPECT_EQ(defs[1].KeyFieldName, QStringLiteral("AccountNo"));

    // Saved back with a change; a stale version or an unknown relation is refused.
    defs[2].Caption = QStringLiteral("مرکز هزینه");
    const TCodeFieldsDefAry read = defs;
    QString text = TSerialize().Marshall(defs, error);
    ASSERT_TRUE(proxy.SetCodeFieldsDef(Database::demoFormType(), text, error)) << Str(error);
    // The text still holds the old versions, so sending it again is refused.
    EXPECT_FALSE(proxy.SetCodeFieldsDef(Database::demoFormType(), text, error)) << "the versions moved on";
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(proxy.GetCodeFieldsDef(Database::demoFormType(), json, error));
    defs.clear();
    ASSERT_TRUE(TSerialize().UnMarshall(defs, json, error));
    EXPECT_EQ(defs[2].Caption, QStringLiteral("مرکز هزینه"));
    // The changed field's version moved up by one.
    EXPECT_EQ(defs[2].Version, read[2].Version + 1);
    // An unknown relation is refused, as are an unknown document type and an empty field record.
    defs[0].RelationID = QStringLiteral("ناموجود");
    text = TSerialize().Marshall(defs, error);
    EXPECT_FALSE(proxy.SetCodeFieldsDef(Database::demoFormType(), text, error));
    EXPECT_FALSE(proxy.SetCodeFieldsDef(QStringLiteral("NoSuchDoc"), QStringLiteral("[]"), error));
    EXPECT_FALSE(proxy.SetCodeFieldsDef(Database::demoFormType(), QStringLiteral("[{}]"), error));
    // Reading an unknown document type succeeds with an empty array.
    ASSERT_TRUE(proxy.GetCodeFieldsDef(QStringLiteral("NoSuchDoc"), json, error));
    EXPECT_EQ(json, QStringLiteral("[]"));
}
