// Relations and code relations against a real ztserver: the records as
// name=value lines, the error codes of stale, vanished and refused changes,
// titles that are the same once folded, and code lists under a relation.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Database.h"
#include "records/Serialize.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace harkel;
using harkel::server::Database;
using harkel::test::fromJson;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
using harkel::test::Str;

namespace {

// The value of a name in name=value lines.
QString valueOf(const QString &fields, const QString &name)
{
    // Accepts CRLF or LF line ends and compares names without regard to case. The value is
    // everything after the first "=", so a value may itself hold "=". A missing name gives an
    // empty string, the same as an empty value.
    for (const QString &line : fields.split(QRegularExpression(QStringLiteral("\r\n|\n")))) {
        if (line.section(QLatin1Char('='), 0, 0).compare(name, Qt::CaseInsensitive) == 0)
            return line.section(QLatin1Char('='), 1);
    }
    return {};
}

// Joins name=value pairs with CRLF in the given order, the form the change methods take and
// return.
QString lines(std::initializer_list<std::pair<const char *, QString>> pairs)
{
    QStringList out;
    for (const auto &[name, value] : pairs)
        out << QLatin1String(name) + QLatin1Char('=') + value;
    return out.join(QStringLiteral("\r\n"));
}

// One change call's in-out values.
struct Change {
    // Holds the id, which the call may rewrite, for example to the trimmed title or a newly
    // assigned number.
    QString id;
    // Holds the fields sent in, replaced by whatever record the call returns, including its
    // version.
    QString fields;
    // Starting values for the outputs, overwritten by whatever the call writes back. Code -1
    // matches none of the expected codes, so an unset code fails the checks.
    bool allow = true;
    QString error;
    qint32 code = -1;
};

using ChangeMethod = void (TZTServerMethodsClient::*)(QString &, QString &, bool &, QString &, qint32 &);

// Calls one of the change methods through a member pointer. The id and fields are passed by
// reference, so the returned Change holds what the server wrote back.
Change run(TZTServerMethodsClient &proxy, ChangeMethod method, QString id, QString fields)
{
    Change c;
    c.id = std::move(id);
    c.fields = std::move(fields);
    (proxy.*method)(c.id, c.fields, c.allow, c.error, c.code);
    return c;
}

// The fixture adds one reader shared by every test, covering both kinds of relation record.
class RelationEndToEnd : public ServerFixture {
protected:
    // The records of GetRelations or GetCodeRelations, read as the page reads them.
    static TStringsArray records(TZTServerMethodsClient &proxy, bool codeRelations)
    {
        QString json, error;
        // Both calls return JSON. It is parsed into TStringsArray: one entry per record, each
        // entry a list of name=value strings.
        if (codeRelations)
            proxy.GetCodeRelations(json, error);
        else
            proxy.GetRelations(json, error);
        return fromJson<TStringsArray>(json);
    }
};

} // namespace

TEST_F(RelationEndToEnd, RelationsAndTheirErrorCodes)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    const TStringsArray seeded = records(proxy, false);
    // The demo seed holds three relations. Each record's first string is its RelationID and its
    // third is the version.
    ASSERT_EQ(seeded.size(), 3);
    EXPECT_EQ(seeded[0].value(0), QStringLiteral("RelationID=هزینه پروژه"));
    EXPECT_TRUE(seeded[0].value(2).startsWith(QStringLiteral("version=")));

    // Insert: the title is the id; titles that fold alike are one.
    Change added = run(proxy, &TZTServerMethodsClient::RelationInsert, QString(),
                       lines({{"RelationID", QStringLiteral(" واحد تولید ")},
                              {"Description", QStringLiteral("آزمایشی")},
                              {"version", QString()}}));
    // Surrounding spaces are trimmed, and the returned id is the trimmed title. A successful
    // change gives code 0.
    ASSERT_TRUE(added.allow) << Str(added.error);
    EXPECT_EQ(added.id, QStringLiteral("واحد تولید"));
    EXPECT_EQ(added.code, 0);
    // Later updates and deletes of this relation must send this version back; any other version is
    // treated as stale.
    const QString version = valueOf(added.fields, QStringLiteral("version"));
    EXPECT_FALSE(version.isEmpty());

    struct Case {
        const char *name;
        ChangeMethod method;
        QString id;
        QString fields;
        bool allow;
        qint32 code;
        QString returnedVersion; // the record's current version, when it comes back
    };
    // Each case must be refused with its code. Code 1 means no title, 2 a title already used once
    // folded, 3 a stale version and 4 a record that is gone. For stale changes, the stored record
    // comes back with its current version and description.
    const Case cases[] = {
        {"same title after folding",
         &TZTServerMethodsClient::RelationInsert,
         QString(),
         lines({{"RelationID", QStringLiteral("واحدتوليد")}}),
         false,
         2,
         {}},
        {"no title",
         &TZTServerMethodsClient::RelationInsert,
         QString(),
         lines({{"Description", QStringLiteral("x")}}),
         false,
         1,
         {}},
        {"stale update", &TZTServerMethodsClient::RelationUpdate, added.id,
         lines({{"RelationID", added.id}, {"version", QStringLiteral("old")}}), false, 3, version},
        {"update of a vanished relation",
         &TZTServerMethodsClient::RelationUpdate,
         QStringLiteral("ناموجود"),
         lines({{"RelationID", QStringLiteral("ناموجود")}, {"version", version}}),
         false,
         4,
         {}},
        {"stale delete", &TZTServerMethodsClient::RelationDelete, added.id,
         lines({{"RelationID", added.id}, {"version", QStringLiteral("old")}}), false, 3, version},
        {"rename onto another",
         &TZTServerMethodsClient::RelationUpdate,
         added.id,
         lines({{"RelationID", QStringLiteral("مشتری  فروش")}, {"version", version}}),
         false,
         2,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Change got = run(proxy, c.method, c.id, c.fields);
        EXPECT_EQ(got.allow, c.allow);
        EXPECT_EQ(got.code, c.code);
        EXPECT_FALSE(got.error.isEmpty());
        // Only the cases with an expected version return the stored record, so only those are
        // checked for its version and description.
        if (!c.returnedVersion.isEmpty()) {
            EXPECT_EQ(valueOf(got.fields, QStringLiteral("version")), c.returnedVersion);
            EXPECT_EQ(valueOf(got.fields, QStringLiteral("Description")), QStringLiteral("آزمایشی"));
        }
    }

    // An update with the current version renames, and bumps the version.
    Change renamed = run(proxy, &TZTServerMethodsClient::RelationUpdate, added.id,
                         lines({{"RelationID", QStringLiteral("واحد خدمات")},
                                {"Description", QStringLiteral("دوم")},
                                {"version", version}}));
    ASSERT_TRUE(renamed.allow) << Str(renamed.error);
    EXPECT_EQ(renamed.id, QStringLiteral("واحد خدمات"));
    // An accepted update returns a new version, so the old one becomes stale for any later change.
    EXPECT_NE(valueOf(renamed.fields, QStringLiteral("version")), version);

    // A relation in use is neither deleted nor renamed.
    const QString used = QStringLiteral("هزینه پروژه");
    // The version of the first seeded relation, taken from its third string after the "=".
    const QString usedVersion = seeded[0].value(2).section(QLatin1Char('='), 1);
    Change inUse = run(proxy, &TZTServerMethodsClient::RelationDelete, used,
                       lines({{"RelationID", used}, {"version", usedVersion}}));
    EXPECT_FALSE(inUse.allow);
    // Code 6 marks a relation in use. Delete and rename are both refused with it.
    EXPECT_EQ(inUse.code, 6);
    inUse = run(proxy, &TZTServerMethodsClient::RelationUpdate, used,
                lines({{"RelationID", QStringLiteral("نام تازه")}, {"version", usedVersion}}));
    EXPECT_EQ(inUse.code, 6);
    // Its description may change.
    Change described =
        run(proxy, &TZTServerMethodsClient::RelationUpdate, used,
            lines({{"RelationID", used}, {"Description", QStringLiteral("شرح تازه")}, {"version", usedVersion}}));
    // Keeping the title and changing only the description is accepted even while the relation is
    // in use.
    EXPECT_TRUE(described.allow) << Str(described.error);

    // Deleting with the current version works; deleting again finds nothing to do.
    const QString current = valueOf(renamed.fields, QStringLiteral("version"));
    for (int i = 0; i < 2; ++i) {
        const Change gone = run(proxy, &TZTServerMethodsClient::RelationDelete, renamed.id,
                                lines({{"RelationID", renamed.id}, {"version", current}}));
        EXPECT_TRUE(gone.allow) << Str(gone.error);
        EXPECT_EQ(gone.code, 0);
    }
    // Back to the three seeded relations: the added one is gone and the refused changes left the
    // others as they were.
    EXPECT_EQ(records(proxy, false).size(), 3);

    // Without the right nothing changes.
    auto other = signIn(QStringLiteral("حسابدار"));
    TZTServerMethodsClient refused(*other);
    const Change denied = run(refused, &TZTServerMethodsClient::RelationInsert, QString(),
                              lines({{"RelationID", QStringLiteral("بی‌اجازه")}}));
    EXPECT_FALSE(denied.allow);
    // The accountant lacks the right to change relations, which gives code 7 and stores nothing.
    EXPECT_EQ(denied.code, 7);
}

TEST_F(RelationEndToEnd, CodeRelationsAndCodesUnderARelation)
{
    auto channel = signIn(QStringLiteral("سرپرست")); // holds CodeRelations through the supervisors' role
    TZTServerMethodsClient proxy(*channel);
    const TStringsArray seeded = records(proxy, true);
    // Three seeded code relations, identified by number; the first has ID=1.
    ASSERT_EQ(seeded.size(), 3);
    EXPECT_EQ(seeded[0].value(0), QStringLiteral("ID=1"));

    // Builds a rule from a relation title, the related-code mask with type 2 and the key-code mask
    // with type 1. An empty version is what an insert sends.
    const auto rule = [](const QString &relation, const QString &relMask, const QString &keyMask,
                         const QString &version) {
        return lines({{"RelID", relation},
                      {"RelCodeMask", relMask},
                      {"RelCodeType", QStringLiteral("2")},
                      {"KeyCodeMask", keyMask},
                      {"KeyCodeType", QStringLiteral("1")},
                      {"version", version}});
    };
    const QString sale = QStringLiteral("مشتری فروش");
    Change added = run(proxy, &TZTServerMethodsClient::CodeRelationInsert, QString(),
                       rule(sale, QStringLiteral("2002%"), QStringLiteral("4102"), QString()));
    ASSERT_TRUE(added.allow) << Str(added.error);
    // The server assigns the id, and the new rule gets 4.
    EXPECT_EQ(added.id, QStringLiteral("4"));
    const QString version = valueOf(added.fields, QStringLiteral("version"));

    struct Case {
        const char *name;
        ChangeMethod method;
        QString id;
        QString fields;
        qint32 code;
    };
    // Code relations use their own codes. 2 is a duplicate rule, 1 any invalid input, 5 a stale
    // update, 4 a vanished rule and 3 a stale delete. The invalid inputs are an unknown relation,
    // a mask with a quote, a mask longer than the codes and an unknown code type.
    const Case cases[] = {
        {"the same rule again", &TZTServerMethodsClient::CodeRelationInsert, QString(),
         rule(sale, QStringLiteral("2002%"), QStringLiteral("4102"), QString()), 2},
        {"an unknown relation", &TZTServerMethodsClient::CodeRelationInsert, QString(),
         rule(QStringLiteral("ناموجود"), QStringLiteral("20%"), QStringLiteral("4%"), QString()), 1},
        {"a mask carrying SQL", &TZTServerMethodsClient::CodeRelationInsert, QString(),
         rule(sale, QStringLiteral("2' OR '1'='1"), QStringLiteral("4%"), QString()), 1},
        {"a mask longer than the codes", &TZTServerMethodsClient::CodeRelationInsert, QString(),
         rule(sale, QStringLiteral("2000011"), QStringLiteral("4%"), QString()), 1},
        {"an unknown code type", &TZTServerMethodsClient::CodeRelationInsert, QString(),
         lines({{"RelID", sale},
                {"RelCodeMask", QStringLiteral("20%")},
                {"RelCodeType", QStringLiteral("9")},
                {"KeyCodeMask", QStringLiteral("4%")},
                {"KeyCodeType", QStringLiteral("1")}}),
         1},
        {"stale update", &TZTServerMethodsClient::CodeRelationUpdate, added.id,
         rule(sale, QStringLiteral("200%"), QStringLiteral("4102"), QStringLiteral("old")), 5},
        {"update of a vanished rule", &TZTServerMethodsClient::CodeRelationUpdate, QStringLiteral("999"),
         rule(sale, QStringLiteral("200%"), QStringLiteral("4102"), version), 4},
        {"stale delete", &TZTServerMethodsClient::CodeRelationDelete, added.id,
         rule(sale, QStringLiteral("2002%"), QStringLiteral("4102"), QStringLiteral("old")), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Change got = run(proxy, c.method, c.id, c.fields);
        EXPECT_FALSE(got.allow);
        EXPECT_EQ(got.code, c.code) << Str(got.error);
        EXPECT_FALSE(got.error.isEmpty());
        // The stale cases return the stored rule, so its version and original mask come back
        // unchanged.
        if (c.code == 3 || c.code == 5) {
            EXPECT_EQ(valueOf(got.fields, QStringLiteral("version")), version) << "the stored values come back";
            EXPECT_EQ(valueOf(got.fields, QStringLiteral("RelCodeMask")), QStringLiteral("2002%"));
        }
    }

    // Codes of a type under a relation, for a key code of another type.
    const auto related = [&proxy](const QString &relation, const QString &key) {
        QString json, error;
        QStringList out;
        if (!proxy.GetCoding(2, json, QStringLiteral("cifNum"), false, QStringLiteral("%"), error, QString(), 1, key,
                             relation, QStringLiteral("3"), false))
            return QStringList{QStringLiteral("refused")};
        for (const TCodingItem &item : fromJson<TCodingList>(json))
            out << item.Num;
        return out;
    };
    const QString project = QStringLiteral("هزینه پروژه");
    // Under the seeded project relation, key 5101 admits three codes and key 1201 only one.
    EXPECT_EQ(related(project, QStringLiteral("5101")),
              QStringList({QStringLiteral("100101"), QStringLiteral("100102"), QStringLiteral("100201")}));
    EXPECT_EQ(related(project, QStringLiteral("1201")), QStringList({QStringLiteral("100201")}));
    // For the sale relation, key 4101 admits three codes. Key 4102 now admits only 200201, through
    // the rule added above with mask "2002%".
    EXPECT_EQ(related(sale, QStringLiteral("4101")),
              QStringList({QStringLiteral("200101"), QStringLiteral("200102"), QStringLiteral("200201")}));
    EXPECT_EQ(related(sale, QStringLiteral("4102")), QStringList({QStringLiteral("200201")}));
    // A key code no rule covers gives an empty list, not a refusal.
    EXPECT_TRUE(related(sale, QStringLiteral("1101")).isEmpty());
    EXPECT_EQ(related(QStringLiteral("مشتری  فروش"), QStringLiteral("4102")), QStringList({QStringLiteral("200201")}))
        << "the relation is found by its folded title";
    // An unknown relation makes GetCoding fail, which the helper reports as "refused".
    EXPECT_EQ(related(QStringLiteral("ناموجود"), QStringLiteral("4101")), QStringList({QStringLiteral("refused")}));

    // Update and delete with the current version.
    Change updated = run(proxy, &TZTServerMethodsClient::CodeRelationUpdate, added.id,
                         rule(sale, QStringLiteral("۲۰۰۱%"), QStringLiteral("4102"), version));
    ASSERT_TRUE(updated.allow) << Str(updated.error);
    EXPECT_EQ(valueOf(updated.fields, QStringLiteral("RelCodeMask")), QStringLiteral("2001%"));
    // With the new mask, key 4102 now admits the two codes that start with 2001.
    EXPECT_EQ(related(sale, QStringLiteral("4102")), QStringList({QStringLiteral("200101"), QStringLiteral("200102")}));
    // Deleting with the fields the update returned, which carry the current version.
    const Change deleted = run(proxy, &TZTServerMethodsClient::CodeRelationDelete, updated.id, updated.fields);
    EXPECT_TRUE(deleted.allow) << Str(deleted.error);
    // After the delete, the code relations are back to the three seeded ones.
    EXPECT_EQ(records(proxy, true).size(), 3);
}

// A refused code relation says which of its two patterns is wrong: one
// left empty (or blank) is named by its caption on the relations page,
// never quoted as an empty pattern.
TEST_F(RelationEndToEnd, ARefusedPatternIsNamedAndAnEmptyOneSaidToBeEmpty)
{
    auto channel = signIn(Database::adminUserName());
    TZTServerMethodsClient proxy(*channel);
    // The version of the first code relation, sent with both the insert and the update of rule "1"
    // below.
    const QString version =
        valueOf(records(proxy, true).value(0).join(QStringLiteral("\r\n")), QStringLiteral("version"));
    ASSERT_FALSE(version.isEmpty());
    const auto rule = [&version](const QString &relMask, const QString &keyMask) {
        return lines({{"RelID", QStringLiteral("مشتری فروش")},
                      {"RelCodeMask", relMask},
                      {"RelCodeType", QStringLiteral("2")},
                      {"KeyCodeMask", keyMask},
                      {"KeyCodeType", QStringLiteral("1")},
                      {"version", version}});
    };
    // A blank key mask counts as empty. When both masks are empty, the related-code mask is the
    // one reported. A mask with a character other than a digit, "_" or "%" is quoted in the
    // refusal.
    const struct {
        QString relMask;
        QString keyMask;
        const char *refusal;
    } cases[] = {
        {QStringLiteral("20%"), QString(), "الگوی کد کلید تعیین نشده است."},
        {QStringLiteral("20%"), QStringLiteral("   "), "الگوی کد کلید تعیین نشده است."},
        {QString(), QStringLiteral("4%"), "الگوی کد پیرو تعیین نشده است."},
        {QString(), QString(), "الگوی کد پیرو تعیین نشده است."},
        {QStringLiteral("20%"), QStringLiteral("4*"),
         "الگوی «4*» فقط می‌تواند رقم، _ و % داشته باشد."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Str(c.relMask + u'|' + c.keyMask));
        // Insert and update refuse with the same text and code 1, and the final count shows
        // nothing was stored by either.
        for (const ChangeMethod method :
             {&TZTServerMethodsClient::CodeRelationInsert, &TZTServerMethodsClient::CodeRelationUpdate}) {
            const Change got = run(proxy, method, QStringLiteral("1"), rule(c.relMask, c.keyMask));
            EXPECT_FALSE(got.allow);
            EXPECT_EQ(got.code, 1);
            EXPECT_EQ(Str(got.error), std::string(c.refusal));
        }
    }
    EXPECT_EQ(records(proxy, true).size(), 3) << "nothing stored";
}

// Every relation and code-relation change is a configuration change in the
// event log, written with the change itself; a refused change writes none.
TEST_F(RelationEndToEnd, ChangesGoToTheEventLog)
{
    auto channel = signIn(QStringLiteral("سرپرست"));
    TZTServerMethodsClient proxy(*channel);
    // Each configuration entry as "user | message", in id order. The entries written during the
    // test can then be cut off after those already present.
    const QString logged =
        QStringLiteral("SELECT user_name || ' | ' || message FROM log WHERE action = 'config' ORDER BY id");
    const qsizetype before = SideDb(dbPath()).rows(logged).size();

    const Change added = run(proxy, &TZTServerMethodsClient::RelationInsert, QString(),
                             lines({{"RelationID", QStringLiteral("رابطه تازه")}}));
    const Change renamed = run(proxy, &TZTServerMethodsClient::RelationUpdate, added.id,
                               lines({{"RelationID", QStringLiteral("رابطه نو")},
                                      {"version", valueOf(added.fields, QStringLiteral("version"))}}));
    const auto rule = [](const QString &relMask, const QString &version) {
        return lines({{"RelID", QStringLiteral("رابطه نو")},
                      {"RelCodeMask", relMask},
                      {"RelCodeType", QStringLiteral("2")},
                      {"KeyCodeMask", QStringLiteral("4102")},
                      {"KeyCodeType", QStringLiteral("1")},
                      {"version", version}});
    };
    // A new rule is inserted with an empty version.
    const Change ruleAdded =
        run(proxy, &TZTServerMethodsClient::CodeRelationInsert, QString(), rule(QStringLiteral("2002%"), QString()));
    // The new mask holds "%1", which is a placeholder in QString::arg. The log check below shows
    // it is written literally.
    const Change ruleChanged =
        run(proxy, &TZTServerMethodsClient::CodeRelationUpdate, ruleAdded.id,
            rule(QStringLiteral("20_1%1"), valueOf(ruleAdded.fields, QStringLiteral("version"))));
    const Change ruleDeleted =
        run(proxy, &TZTServerMethodsClient::CodeRelationDelete, ruleChanged.id, ruleChanged.fields);
    // The relation is deleted with the fields returned by the rename, which carry its current
    // version.
    const Change deleted = run(proxy, &TZTServerMethodsClient::RelationDelete, renamed.id, renamed.fields);
    for (const Change *c : {&added, &renamed, &ruleAdded, &ruleChanged, &ruleDeleted, &deleted})
        EXPECT_TRUE(c->allow) << Str(c->error);
    // Refused: a title taken, a code relation already deleted.
    EXPECT_FALSE(run(proxy, &TZTServerMethodsClient::RelationInsert, QString(),
                     lines({{"RelationID", QStringLiteral("هزینه پروژه")}}))
                     .allow);
    // Deleting the already-deleted rule is allowed. The expected log has only one delete entry for
    // it, so the repeat writes none.
    EXPECT_TRUE(run(proxy, &TZTServerMethodsClient::CodeRelationDelete, ruleChanged.id, ruleChanged.fields).allow);

    // The masks are written as they stand, "%1" in one included.
    const QString rule1 = QStringLiteral("قاعده ارتباطی ") + ruleAdded.id +
                          QStringLiteral(": رابطه «رابطه نو»، کد کلید «4102» از حساب، کد مرتبط «");
    // Exactly six new entries, in the order the changes were made. The refused insert and the
    // repeated delete add nothing.
    EXPECT_EQ(SideDb(dbPath()).rows(logged).mid(before),
              (QStringList{
                  QStringLiteral("سرپرست | تعریف رابطه «رابطه تازه»"),
                  QStringLiteral("سرپرست | ویرایش رابطه «رابطه نو» (عنوان پیشین «رابطه تازه»)"),
                  QStringLiteral("سرپرست | تعریف ") + rule1 + QStringLiteral("2002%» از موضوع"),
                  QStringLiteral("سرپرست | ویرایش ") + rule1 + QStringLiteral("20_1%1» از موضوع"),
                  QStringLiteral("سرپرست | حذف ") + rule1 + QStringLiteral("20_1%1» از موضوع"),
                  QStringLiteral("سرپرست | حذف رابطه «رابطه نو»"),
              }));
}
