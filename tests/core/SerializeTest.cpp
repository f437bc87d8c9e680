/*
 * Tests schema validation of JSON replies, the compact JSON writer, TSerialize round trips for
 * each record type, date handling, the exact texts of refusals, signature text and stream copying.
 * Breaches parses a text, validates it against one record rule and returns the collected "kind ->
 * path" lines joined by "\n\r". Settings and Document build valid JSON texts with one piece
 * swapped out. Round trips write a record, read it back into a separate one and compare them.
 * Several tests fix the exact error text, including the order in which date errors are reported as
 * the reader visits members.
 */
#include "records/Serialize.h"
#include "core/OrvelUtils.h"
#include "records/JsonWriter.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <limits>

using namespace harkel;
using Rule = TSchema::RecordRule;

namespace {

// Turns a UTF-8 literal into a QString, for the Persian texts and expected error lines.
QString Q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The breach lines of a JSON text against a record's rule.
QString Breaches(const char *text, Rule rule)
{
    // Besides returning the lines, this checks that Validate reports success exactly when no
    // breach was collected.
    const TJson json = TJson::parse(text);
    TValidationCollector collector;
    const TSchema &schema = TSchema::Instance();
    const bool valid = schema.Validate(json, schema.Rule(rule), collector);
    EXPECT_EQ(valid, collector.IsEmpty());
    return collector.Text();
}

// This settings text holds exactly the 11 members that the TClientSettings mapping expects, so it
// validates with no breach.
const char *const kSettings =
    R"({"EmailEncryptionOfConnection":"ssl","EmailFromAddr":"a@b.ir","EmailFromName":"n","EmailHost":"h",)"
    R"("EmailPassword":"p","EmailPort":25,"EmailTimeOut":20,"EmailUserName":"u","MaxDocAttachSize":512,)"
    R"("OrganizationTitle":"t","EmailSignature":""})";

// Only the first occurrence is replaced. A pattern that isn't found returns the text unchanged,
// which would make a case expect breaches from valid input.
std::string Settings(const std::string &replace, const std::string &with)
{
    std::string s = kSettings;
    const auto at = s.find(replace);
    return at == std::string::npos ? s : s.replace(at, replace.size(), with);
}

const char *const kLog = R"({"IP":"","Name":"","Date":""})";

// Builds a document text with its four logs in the order Request, Accept, Revoke, Edit. Each log
// starts as kLog with an empty date. The journal, the fields and the document date can be swapped
// in; SerialID is 12 and State is 1.
std::string Document(const std::string &journal = "[]", const std::string &fields = "[]",
                     const std::string &docDate = "")
{
    return std::string(R"({"RequestLog":)") + kLog + R"(,"AcceptLog":)" + kLog + R"(,"RevokeLog":)" + kLog +
           R"(,"EditLog":)" + kLog + R"(,"DocFields":)" + fields + R"(,"Journal":)" + journal +
           R"(,"Description":"d","DocDate":")" + docDate + R"(","DocNo":"7","SerialID":12,"SaveDate":"","State":1})";
}

// Every named definition must exist and parse. A broken map text, or a list with no element rule,
// comes back flagged as malformed.
TEST(SchemaTest, DefinitionsReadWhole)
{
    const TSchema &schema = TSchema::Instance();
    for (const char *name : {"TDocActionLog",
                             "TClientSettings",
                             "TDocFields",
                             "TDocList",
                             "TJournal",
                             "TCodingItem",
                             "TCodingList",
                             "TAccessLevelElement",
                             "TAccessLevelElementAry",
                             "TRole_User",
                             "TRole_UserList",
                             "TAuthorizedCode",
                             "TAuthorizedCodeAry",
                             "TPermission",
                             "TPermissionAry",
                             "TDashboardParam",
                             "TDashboard",
                             "TStrings",
                             "TStringsAry",
                             "TNTTRow",
                             "TNTTParam",
                             "TNTTParams",
                             "TCodeFieldsDef",
                             "TCodeFieldsDefAry"}) {
        const TSchemaRule *rule = schema.Definition(name);
        ASSERT_NE(rule, nullptr) << name;
        EXPECT_FALSE(rule->malformed) << name;
    }
    EXPECT_EQ(schema.Definition("TClientSettings")->mapping.size(), 11u);
    EXPECT_EQ(schema.Definition("TCodeFieldsDef")->mapping.size(), 16u);
    EXPECT_TRUE(TSchema::ParseRule(QStringLiteral("{type: map, mapping: {"))->malformed);
    EXPECT_TRUE(TSchema::ParseRule(QStringLiteral("{type: list}"))->malformed);
}

// Within one record the type and unexpected-member lines come first, in the order of the text, and
// the missing members follow. An integer member refuses 25.0 and 2e1 as well as "25". SerialID
// must be above 0, State must be below 3, and Permission must not be negative. The largest 64-bit
// unsigned number passes the schema here even though reading it into a document list is refused
// later.
TEST(SchemaTest, ValidationBreaches)
{
    const struct {
        const char *name;
        std::string json;
        Rule rule;
        const char *lines;
    } cases[] = {
        {"valid settings", kSettings, Rule::ClientSettings, ""},
        {"missing member", Settings(R"("EmailTimeOut":20,)", ""), Rule::ClientSettings,
         "FieldNotFound -> .EmailTimeOut"},
        {"extra member", Settings(R"("EmailPort")", R"("Foo":1,"EmailPort")"), Rule::ClientSettings,
         "UnexpectedField -> .Foo"},
        {"int as text", Settings(R"("EmailPort":25)", R"("EmailPort":"25")"), Rule::ClientSettings,
         "InvalidDataType -> .EmailPort"},
        {"int as fraction", Settings(R"("EmailPort":25)", R"("EmailPort":25.0)"), Rule::ClientSettings,
         "InvalidDataType -> .EmailPort"},
        {"int with exponent", Settings(R"("EmailPort":25)", R"("EmailPort":2e1)"), Rule::ClientSettings,
         "InvalidDataType -> .EmailPort"},
        {"null for a text", Settings(R"("EmailHost":"h")", R"("EmailHost":null)"), Rule::ClientSettings,
         "InvalidDataType -> .EmailHost"},
        {"several at once", Settings(R"("EmailHost":"h","EmailPassword":"p","EmailPort":25)", R"("EmailHost":1,"X":2)"),
         Rule::ClientSettings,
         "InvalidDataType -> .EmailHost\n\rUnexpectedField -> .X\n\rFieldNotFound -> .EmailPassword\n\r"
         "FieldNotFound -> .EmailPort"},
        {"serial id 0", R"([{"SerialID":0,"SaveDate":"","Description":"","DocNo":"","DocDate":"","State":0}])",
         Rule::DocList, "InvalidRange -> [0].SerialID"},
        {"state 3", R"([{"SerialID":1,"SaveDate":"","Description":"","DocNo":"","DocDate":"","State":3}])",
         Rule::DocList, "InvalidRange -> [0].State"},
        {"list as object", "{}", Rule::DocList, "RuleMalformated -> "},
        {"list as null", "null", Rule::DocList, "RuleMalformated -> "},
        {"element as array", "[[]]", Rule::CodingList, "RuleMalformated -> [0]"},
        {"journal as object", Document("{}"), Rule::DocData, "RuleMalformated -> .Journal"},
        {"nested journal line",
         Document(R"([{"AccountNo":"1","CreditAmount":0,"DebtAmount":5,"Description":"","ID":0,"MoneyKindNo":"",)"
                  R"("RefID":"","RefDate":"","SubjectNo":"","UnitNo":""}])"),
         Rule::DocData, "InvalidRange -> .Journal[0].ID"},
        {"nested field", Document("[]", R"([{"FieldName":"a","FieldType":3}])"), Rule::DocData,
         "InvalidDataType -> .DocFields[0].FieldType\n\rFieldNotFound -> .DocFields[0].FieldValue"},
        {"strings of strings", R"([["a",1],"b"])", Rule::StringsArray,
         "InvalidDataType -> [0][1]\n\rRuleMalformated -> [1]"},
        {"permission level",
         R"([{"Kind":"","ItemName":"","ActionName":"","EffectiveOwner":"",)"
         R"("EffectiveOwnerTitle":"","Permission":-1,"Version":""}])",
         Rule::PermissionAry, "InvalidRange -> [0].Permission"},
        {"huge unsigned in range",
         R"([{"SerialID":18446744073709551615,"SaveDate":"","Description":"",)"
         R"("DocNo":"","DocDate":"","State":0}])",
         Rule::DocList, ""},
        {"bool as int",
         R"({"Num":"1","Title":"","Description":"","Active":1,"SelfActive":true,)"
         R"("SelfReadonly":0,"Version":""})",
         Rule::CodingItem, "InvalidDataType -> .Active"},
    };
    // Each case compares the whole joined breach text, so order and separators count.
    for (const auto &c : cases)
        EXPECT_EQ(Breaches(c.json.c_str(), c.rule), Q(c.lines)) << c.name;
}

// With 100000 breaches, kListed lines are written and one more line counts the rest: 100000 minus
// the 10 listed gives 99990.
TEST(SchemaTest, ManyBreachesListTheFirstFewAndCountTheRest)
{
    // A document list of a hundred thousand numbers: ten lines, then how
    // many more there were.
    std::string text = "[";
    for (int i = 0; i < 100000; ++i)
        text += i ? ",1" : "1";
    text += "]";
    const QStringList lines = Breaches(text.c_str(), Rule::DocFields).split(QStringLiteral("\n\r"));
    ASSERT_EQ(lines.size(), TValidationCollector::kListed + 1);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("[0]"))) << lines.first().toStdString();
    EXPECT_EQ(lines.last(), Q("… و 99990 مورد دیگر"));
    // Up to the limit, every breach has its line.
    EXPECT_EQ(Breaches("[1,1]", Rule::DocFields).split(QStringLiteral("\n\r")).size(), 2);
}

TEST(JsonWriterTest, CompactWithEscapes)
{
    TJson value = TJson::object();
    value["a/b"] = std::string("\"\\/\b\t\n\f\r\x01 ~\x7f") + "\xC3\xA9" + "\xF0\x9F\x98\x80";
    value["n"] = TJson::array({1, -2, true, false, nullptr});
    value["u"] = std::numeric_limits<quint64>::max();
    EXPECT_EQ(WriteJson(value), QStringLiteral(R"({"a\/b":"\"\\\/\b\t\n\f\r\u0001 ~)"
                                               "\x7f"
                                               R"(\u00e9\ud83d\ude00","n":[1,-2,true,false,null],)"
                                               R"("u":18446744073709551615})"));
    EXPECT_EQ(WriteJson(TJson::object()), QStringLiteral("{}"));
    EXPECT_EQ(WriteJson(TJson(std::numeric_limits<double>::quiet_NaN())), QStringLiteral("null"));
}

// Builds a document at the edges of each type: the largest qint64 serial, the smallest qint64
// credit, Persian text, an emoji and characters that need escaping. It also carries one field of
// each variant kind, including a date of 0, an empty variant and a null.
TDocData SampleDocument()
{
    TDocData doc;
    doc.SetSerialID(std::numeric_limits<qint64>::max());
    doc.SetDocNo(Q("۱۴۰۳-۷"));
    doc.SetDescription(Q("سند افتتاحیه 😀 \"quoted\" / slash\nline"));
    doc.SetDocDate(JalaliTextToDay(QStringLiteral("1403/12/30")));
    doc.SetState(TDocState::dsRevoked);
    doc.SetRequestLog({double(JalaliTextToDay(QStringLiteral("1403/1/5"))), QStringLiteral("10.0.0.2"), Q("علی")});
    doc.SetRevokeLog({double(JalaliTextToDay(QStringLiteral("1404/2/1"))), QStringLiteral("::1"), Q("رضا")});
    doc.DocFields().Add(QStringLiteral("Amount"), Variant(Currency::fromScaled(123456789)));
    doc.DocFields().Add(QStringLiteral("Count"), Variant(qint64(-42)));
    doc.DocFields().Add(QStringLiteral("Small"), Variant(7));
    doc.DocFields().Add(QStringLiteral("Rate"), Variant(0.1));
    doc.DocFields().Add(QStringLiteral("Paid"), Variant(true));
    doc.DocFields().Add(QStringLiteral("Due"), Variant::fromDateTime(JalaliTextToDay(QStringLiteral("1403/6/31"))));
    doc.DocFields().Add(QStringLiteral("NoDate"), Variant::fromDateTime(0));
    doc.DocFields().Add(QStringLiteral("Name"), Variant(Q("کاربر")));
    doc.DocFields().Add(QStringLiteral("Nothing"), Variant());
    doc.DocFields().Add(QStringLiteral("Unknown"), Variant::null());
    TJournalRow row;
    row.AccountNo = QStringLiteral("1101");
    row.CreditAmount = std::numeric_limits<qint64>::min();
    row.DebtAmount = 1;
    row.ID = 3;
    row.RefDate = JalaliTextToDay(QStringLiteral("1399/5/2"));
    row.Description = Q("شرح");
    doc.Journal().Add(row);
    return doc;
}

// The journal rows are compared through IsSameAs, which fills a difference text for the failure
// message, and the ID of the first row is compared on its own.
void ExpectSameDocument(const TDocData &a, const TDocData &b)
{
    EXPECT_EQ(a.SerialID(), b.SerialID());
    EXPECT_EQ(a.DocNo(), b.DocNo());
    EXPECT_EQ(a.Description(), b.Description());
    EXPECT_EQ(a.DocDate(), b.DocDate());
    EXPECT_EQ(a.State(), b.State());
    EXPECT_EQ(a.RequestLog(), b.RequestLog());
    EXPECT_EQ(a.AcceptLog(), b.AcceptLog());
    EXPECT_EQ(a.RevokeLog(), b.RevokeLog());
    EXPECT_EQ(a.EditLog(), b.EditLog());
    EXPECT_EQ(a.DocFields(), b.DocFields()); // same keys, order, types and values
    QString diff;
    EXPECT_TRUE(a.Journal().IsSameAs(b.Journal(), diff)) << diff.toStdString();
    EXPECT_EQ(a.Journal().GetRow(0).ID, b.Journal().GetRow(0).ID);
}

TEST(SerializeTest, DocumentRoundTrip)
{
    TSerialize serialize;
    // The error starts non-empty, so the test also shows that a successful Marshall clears it.
    QString error = QStringLiteral("stale");
    const TDocData doc = SampleDocument();
    const QString text = serialize.Marshall(doc, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Only ASCII leaves the writer.
    for (const QChar c : text)
        ASSERT_LT(c.unicode(), 128);
    // The document's SaveDate is written from the request-log date, padded. A currency is written
    // as its scaled value over 10000 (123456789 gives "12345.6789"), and a date field is written
    // unpadded, with a date of 0 as empty text.
    EXPECT_TRUE(text.contains(QStringLiteral(R"("SaveDate":"1403\/01\/05")")));
    EXPECT_TRUE(text.contains(QStringLiteral(R"({"FieldName":"Amount","FieldType":"6","FieldValue":"12345.6789"})")));
    EXPECT_TRUE(text.contains(QStringLiteral(R"({"FieldName":"Due","FieldType":"7","FieldValue":"1403\/6\/31"})")));
    EXPECT_TRUE(text.contains(QStringLiteral(R"({"FieldName":"NoDate","FieldType":"7","FieldValue":""})")));

    TDocData back;
    ASSERT_TRUE(serialize.UnMarshall(back, text, error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    ExpectSameDocument(doc, back);
    // A date field of 0 reads back as a date-time 0, not as an empty variant.
    EXPECT_EQ(back.DocFields().Items(QStringLiteral("NoDate")), Variant::fromDateTime(0));
}

TEST(SerializeTest, AnyTimeOfDayZeroIsNoDate)
{
    // Day 0 is "no date" whatever its time of day: written as the empty text
    // and read back as 0. Day 1 with a time of day is a date like any other.
    const struct {
        TDateTime value;
        const char *text; // padded; unpadded in document fields and the dashboard
        const char *unpadded;
        TDateTime back;
    } cases[] = {
        {0, "", "", 0}, {0.5, "", "", 0}, {-0.5, "", "", 0}, {0.999, "", "", 0}, {1.5, "1278/10/10", "1278/10/10", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // The writer escapes "/", so the expected texts are escaped the same way before they are
        // searched for.
        const QString padded = QString::fromLatin1(c.text).replace(QLatin1Char('/'), QStringLiteral("\\/"));
        const QString unpadded = QString::fromLatin1(c.unpadded).replace(QLatin1Char('/'), QStringLiteral("\\/"));
        TSerialize s;
        QString error;

        TDocData doc;
        doc.SetSerialID(1);
        doc.SetDocDate(c.value);
        doc.SetRequestLog({c.value, QStringLiteral("::1"), QStringLiteral("a")});
        doc.DocFields().Add(QStringLiteral("Due"), Variant::fromDateTime(c.value));
        TJournalRow row;
        row.ID = 1;
        row.RefDate = c.value;
        doc.Journal().Add(row);
        const QString text = s.Marshall(doc, error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(R"("DocDate":"%1")").arg(padded))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(R"("SaveDate":"%1")").arg(padded))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(R"("Date":"%1")").arg(padded))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(R"("RefDate":"%1")").arg(padded))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(R"("FieldType":"7","FieldValue":"%1")").arg(unpadded)))
            << text.toStdString();
        TDocData back;
        ASSERT_TRUE(s.UnMarshall(back, text, error)) << error.toStdString();
        EXPECT_EQ(back.DocDate(), c.back);
        EXPECT_EQ(back.SaveDate(), c.back);
        EXPECT_EQ(back.Journal().GetRow(0).RefDate, c.back);
        EXPECT_EQ(back.DocFields().Items(QStringLiteral("Due")), Variant::fromDateTime(c.back));

        // The document list and the dashboard go through the same zero-day rule as the document,
        // each with its own padding.
        TDocList list = {{1, c.value, {}, {}, c.value, TDocState::dsNormal}};
        const QString listText = s.Marshall(list, error);
        EXPECT_TRUE(listText.contains(QStringLiteral(R"("SaveDate":"%1")").arg(padded))) << listText.toStdString();
        TDocList listBack;
        ASSERT_TRUE(s.UnMarshall(listBack, listText, error)) << error.toStdString();
        EXPECT_EQ(listBack.at(0).DocDate, c.back);

        const TDashboardParams dashboard = {{QStringLiteral("R1"), {}, {}, 1, c.value}};
        const QString dashboardText = s.Marshall(dashboard, error);
        EXPECT_TRUE(dashboardText.contains(QStringLiteral(R"("Date":"%1")").arg(unpadded)))
            << dashboardText.toStdString();
        TDashboardParams dashboardBack;
        ASSERT_TRUE(s.UnMarshall(dashboardBack, dashboardText, error)) << error.toStdString();
        EXPECT_EQ(dashboardBack.at(0).Date, c.back);
    }
}

// The lambda writes a record, reads it back into the given target and returns the text, so that a
// test can also search the written form.
TEST(SerializeTest, RecordRoundTrips)
{
    TSerialize s;
    QString e;
    // Whether the target is replaced or appended to depends on the type. A document list is
    // replaced, a coding list is appended to, and a role/user list is emptied and then refilled.
    const auto roundTrip = [&](const auto &record, auto &&empty) {
        const QString text = s.Marshall(record, e);
        EXPECT_TRUE(e.isEmpty()) << e.toStdString();
        EXPECT_TRUE(s.UnMarshall(empty, text, e)) << e.toStdString() << "\n" << text.toStdString();
        return text;
    };

    TDocList list = {{5, 45000, Q("شرح"), QStringLiteral("N1"), 45001, TDocState::dsReadOnly},
                     {std::numeric_limits<qint64>::max(), 0, QString(), QString(), 0, TDocState::dsNormal}};
    TDocList listBack = {{9, 0, {}, {}, 0, TDocState::dsNormal}}; // replaced, not appended to
    roundTrip(list, listBack);
    EXPECT_EQ(listBack, list);

    TCodingList codes;
    codes.append({QStringLiteral("1101"), Q("صندوق"), Q("ریالی"), true, false, -1, QStringLiteral("v1")});
    TCodingList codesBack;
    codesBack.append(TCodingItem{});
    roundTrip(codes, codesBack);
    ASSERT_EQ(codesBack.size(), 2); // appended
    EXPECT_EQ(codesBack.at(1), codes.at(0));
    TCodingItem item;
    roundTrip(codes.at(0), item);
    EXPECT_EQ(item, codes.at(0));

    TClientSetting settings;
    settings.SetEmailHost(QStringLiteral("smtp.example"));
    settings.SetEmailPort(587);
    settings.SetMaxDocAttachSize(std::numeric_limits<qint64>::max());
    settings.SetOrganizationTitle(Q("شرکت نمونه"));
    settings.EmailSignature() = QStringList{QStringLiteral("a,b"), QStringLiteral("c")};
    settings.SetOrganizationLogo(QByteArray("PNG"));
    TClientSetting settingsBack;
    // The logo is set beforehand, to show that reading the reply leaves it untouched.
    settingsBack.SetOrganizationLogo(QByteArray("logo"));
    roundTrip(settings, settingsBack);
    EXPECT_EQ(settingsBack.EmailHost(), settings.EmailHost());
    EXPECT_EQ(settingsBack.EmailPort(), 587);
    EXPECT_EQ(settingsBack.MaxDocAttachSize(), settings.MaxDocAttachSize());
    EXPECT_EQ(settingsBack.OrganizationTitle(), settings.OrganizationTitle());
    EXPECT_EQ(settingsBack.EmailSignature(), settings.EmailSignature());
    EXPECT_EQ(settingsBack.OrganizationLogo(), QByteArray("logo")); // not part of the JSON form

    const TPermissionAry permissions = {{QStringLiteral("ZTDoc"), QStringLiteral("Main"), QStringLiteral("{A}"),
                                         Q("مدیر"), QStringLiteral("DocVoucher"), 2, QStringLiteral("3")}};
    TPermissionAry permissionsBack;
    roundTrip(permissions, permissionsBack);
    EXPECT_EQ(permissionsBack, permissions);

    const TAuthorizedCodeAry codesRules = {{1, -1, QStringLiteral("11__%")}, {4, 1, QString()}};
    TAuthorizedCodeAry rulesBack;
    roundTrip(codesRules, rulesBack);
    EXPECT_EQ(rulesBack, codesRules);

    const TAccessLevelElementAry elements = {{QStringLiteral("ZTRep"), QStringLiteral("Print"), Q("چاپ")}};
    TAccessLevelElementAry elementsBack;
    roundTrip(elements, elementsBack);
    EXPECT_EQ(elementsBack, elements);

    TRole_UserList users;
    users.push_back(
        std::make_unique<TRole_User>(TRole_User{true, Q("حسابداری"), Q("نقش"), QStringLiteral("{R}"), {}, true}));
    users.push_back(std::make_unique<TRole_User>(
        TRole_User{false, QStringLiteral("ali"), Q("علی"), QStringLiteral("{U}"), QStringLiteral("{R}"), false}));
    TRole_UserList usersBack;
    usersBack.push_back(std::make_unique<TRole_User>());
    roundTrip(users, usersBack);
    ASSERT_EQ(usersBack.size(), 2u); // emptied, then refilled
    EXPECT_EQ(usersBack[1]->Parent, QStringLiteral("{R}"));
    EXPECT_EQ(usersBack[0]->Title_Name, Q("حسابداری"));
    EXPECT_TRUE(usersBack[0]->IsRole && usersBack[0]->Readonly_Active);

    // The quotes around inner strings are removed on reading, so "\"a\"" comes back as "a".
    const TStringsArray strings = {{QStringLiteral("\"a\""), QStringLiteral("\"b\"")}, {}};
    TStringsArray stringsBack;
    roundTrip(strings, stringsBack);
    EXPECT_EQ(stringsBack, (TStringsArray{{QStringLiteral("a"), QStringLiteral("b")}, {}}));

    const TDashboardParams dashboard = {
        {QStringLiteral("R1"), QStringLiteral("n"), Q("فروش"), -5, double(JalaliTextToDay(QStringLiteral("1399/5/2")))},
        {QStringLiteral("R2"), {}, {}, 0, 0}};
    TDashboardParams dashboardBack;
    const QString dashboardText = roundTrip(dashboard, dashboardBack);
    EXPECT_TRUE(dashboardText.contains(QStringLiteral(R"("Date":"1399\/5\/2")"))); // unpadded
    EXPECT_EQ(dashboardBack, dashboard);

    const TNTTRow row = {std::numeric_limits<qint64>::min(), Q("واحد"), QStringLiteral("r1"),
                         QStringLiteral("1403/01/01 10:00"), QString()};
    TNTTRow rowBack;
    roundTrip(row, rowBack);
    EXPECT_EQ(rowBack, row);

    const TNTTParams params = {{QStringLiteral("Rate"), QStringLiteral("1.5"), TNTTParamKind::pkReal},
                               {QStringLiteral("Day"), QStringLiteral("1403/1/1"), TNTTParamKind::pkDateTime}};
    TNTTParams paramsBack;
    roundTrip(params, paramsBack);
    EXPECT_EQ(paramsBack, params);

    // The loop bounds take the extreme qint32 values, to show they survive the round trip.
    TCodeFieldsDef def;
    def.DocType = QStringLiteral("Voucher");
    def.FieldName = QStringLiteral("Account");
    def.FieldCodeTypeID = 1;
    def.Authorized = true;
    def.LoopFrom = std::numeric_limits<qint32>::min();
    def.LoopTo = std::numeric_limits<qint32>::max();
    def.Version = 4;
    TCodeFieldsDefAry defsBack;
    roundTrip(TCodeFieldsDefAry{def}, defsBack);
    EXPECT_EQ(defsBack, TCodeFieldsDefAry{def});

    TDocFields fields;
    fields.Add(QStringLiteral("A"), Variant(Q("۱۲")));
    TDocFields fieldsBack;
    roundTrip(fields, fieldsBack);
    EXPECT_EQ(fieldsBack, fields);
}

// Each case reads one field by its type code. 11 reads "True" as a boolean, 258 keeps the text
// untouched, 5 is a double and 20 reads Persian digits into an int64. 7 reads empty text as date
// 0, 0 is an empty variant and 1 is null. 6 is a currency scaled by 10000, so -0.5 is -5000.
TEST(SerializeTest, DocumentFieldValues)
{
    const struct {
        const char *name;
        const char *type;
        const char *value;
        Variant expected;
    } cases[] = {
        {"boolean", "11", "True", Variant(true)},
        {"text kept", "258", " 12,5 ", Variant(QStringLiteral(" 12,5 "))},
        {"double", "5", "1234.5", Variant(1234.5)},
        {"persian digits", "20", "۱۲۳", Variant(qint64(123))},
        {"empty date", "7", "", Variant::fromDateTime(0)},
        {"date", "7", "1399/5/2", Variant::fromDateTime(JalaliTextToDay(QStringLiteral("1399/5/2")))},
        {"empty", "0", "", Variant()},
        {"null", "1", "", Variant::null()},
        {"currency", "6", "-0.5", Variant(Currency::fromScaled(-5000))},
    };
    for (const auto &c : cases) {
        const std::string json =
            std::string(R"([{"FieldName":"F","FieldType":")") + c.type + R"(","FieldValue":")" + c.value + R"("}])";
        TSerialize s;
        TDocFields fields;
        QString error;
        ASSERT_TRUE(s.UnMarshall(fields, Q(json.c_str()), error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(fields.Items(QStringLiteral("F")), c.expected) << c.name;
    }
}

// An empty expected error means only that some error text must be set. The grouped number "1,234"
// and the unreadable double are refused, as are the unknown, negative and flagged type codes and a
// repeated field name.
TEST(SerializeTest, RefusedReplies)
{
    const struct {
        const char *name;
        std::string json;
        const char *error; // empty: any non-empty text
    } cases[] = {
        {"not json", "not json", "Json Pars Error!"},
        {"truncated", R"([{"FieldName":"F")", "Json Pars Error!"},
        {"double not readable", R"([{"FieldName":"F","FieldType":"5","FieldValue":"abc"}])", ""},
        {"grouped number", R"([{"FieldName":"F","FieldType":"3","FieldValue":"1,234"}])", ""},
        {"field type not a number", R"([{"FieldName":"F","FieldType":"x","FieldValue":""}])",
         "نوع فیلد «x» نامعتبر است (FieldName=F)"},
        {"negative field type", R"([{"FieldName":"F","FieldType":"-3","FieldValue":"1"}])", ""},
        {"unknown field type", R"([{"FieldName":"F","FieldType":"9","FieldValue":"1"}])", ""},
        {"array flag", R"([{"FieldName":"F","FieldType":"8195","FieldValue":"1"}])", ""},
        {"duplicate field name",
         R"([{"FieldName":"F","FieldType":"3","FieldValue":"1"},{"FieldName":"F","FieldType":"3","FieldValue":"2"}])",
         "کلید «F» تکراری است"},
        {"bad date", R"([{"FieldName":"Due","FieldType":"7","FieldValue":"1399/13/01"}])",
         "خطای تاریخ شمسی: 1399/13/01 (FieldName=Due) -> DocFields[0].FieldValue"},
    };
    for (const auto &c : cases) {
        TSerialize s;
        TDocFields fields;
        QString error;
        EXPECT_FALSE(s.UnMarshall(fields, Q(c.json.c_str()), error)) << c.name;
        if (*c.error)
            EXPECT_EQ(error, Q(c.error)) << c.name;
        else
            EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

// Integers too wide for their field are refused with InvalidRange. 4294967321 is 2^32 + 25 and
// 9223372036854775808 is 2^63. A refused reply stores nothing, as the port still at 25 shows. The
// prefix on the error text differs between record types.
TEST(SerializeTest, IntegersWiderThanTheirFieldsAreRefused)
{
    TSerialize s;
    QString error;
    TClientSetting settings;
    settings.SetEmailPort(25);
    EXPECT_FALSE(s.UnMarshall(settings, Q(Settings(R"("EmailPort":25)", R"("EmailPort":4294967321)").c_str()), error));
    EXPECT_EQ(error, QStringLiteral("InvalidRange -> .EmailPort"));
    EXPECT_EQ(settings.EmailPort(), 25); // nothing stored from a refused reply

    TDocList list;
    EXPECT_FALSE(s.UnMarshall(list,
                              QStringLiteral(R"([{"SerialID":9223372036854775808,"SaveDate":"","Description":"",)"
                                             R"("DocNo":"","DocDate":"","State":0}])"),
                              error));
    EXPECT_EQ(error, QStringLiteral("InvalidRange -> [0].SerialID"));

    TCodeFieldsDefAry defs;
    const QString text = s.Marshall(TCodeFieldsDefAry{TCodeFieldsDef{}}, error);
    QString wide = text;
    wide.replace(QStringLiteral(R"("LoopTo":0)"), QStringLiteral(R"("LoopTo":-2147483649)"));
    EXPECT_FALSE(s.UnMarshall(defs, wide, error));
    EXPECT_EQ(error, QStringLiteral("UnMarshall Exception\r\nInvalidRange -> [0].LoopTo"));
}

// The bad texts are placed in the request log, the edit log, the document date, a date field and a
// journal row. 1400/12/30 is invalid because 1400 is a short year.
TEST(SerializeTest, DateErrorsInReadingOrder)
{
    const std::string badLog = R"({"IP":"","Name":"","Date":"1400/12/30"})";
    std::string json = Document(R"([{"AccountNo":"1","CreditAmount":0,"DebtAmount":5,"Description":"","ID":1,)"
                                R"("MoneyKindNo":"","RefID":"","RefDate":"1399/13/01","SubjectNo":"","UnitNo":""}])",
                                R"([{"FieldName":"Due","FieldType":"7","FieldValue":"x"}])", "1399/13/40");
    // The request and edit logs get bad dates; the reader visits AcceptLog first.
    json.replace(json.find(kLog), std::strlen(kLog), badLog);
    json.replace(json.rfind(kLog), std::strlen(kLog), badLog);

    TSerialize s;
    TDocData doc;
    QString error;
    // All five errors are joined in reading order, and the document-date line has no spaces around
    // its arrow.
    EXPECT_FALSE(s.UnMarshall(doc, Q(json.c_str()), error));
    EXPECT_EQ(error, Q("خطای تاریخ شمسی: 1400/12/30 -> RequestLog.Date\n\r"
                       "خطای تاریخ شمسی: 1400/12/30 -> EditLog.Date\n\r"
                       "خطای تاریخ شمسی: 1399/13/40->DocDate\n\r"
                       "خطای تاریخ شمسی: x (FieldName=Due) -> DocFields[0].FieldValue\n\r"
                       "خطای تاریخ شمسی: 1399/13/01 -> Journal[0].RefDate"));
    // The document is filled all the same, the bad dates as 0.
    EXPECT_EQ(doc.SerialID(), 12);
    // UnMarshall returns false, but the document is still filled, with every bad date stored as 0.
    EXPECT_EQ(doc.DocDate(), 0);
    EXPECT_EQ(doc.Journal().Count(), 1);
    EXPECT_EQ(doc.Journal().GetRow(0).RefDate, 0);
    EXPECT_EQ(doc.DocFields().Items(QStringLiteral("Due")), Variant::fromDateTime(0));

    TDocList list;
    EXPECT_FALSE(s.UnMarshall(list,
                              Q(R"([{"SerialID":1,"SaveDate":"bad","Description":"","DocNo":"","DocDate":"1399/0/1",)"
                                R"("State":0}])"),
                              error));
    EXPECT_EQ(error,
              Q("خطای تاریخ شمسی: bad -> DocList[0].SaveDate\n\rخطای تاریخ شمسی: 1399/0/1 -> DocList[0].DocDate"));
}

// The bad date texts and field names carry % markers, so the expected lines show whether the
// reader's formatting substitutes into reply text.
TEST(SerializeTest, DateErrorsKeepPercentSignsOfTheReply)
{
    // The texts of the reply go into the error lines as they stand: a "%1"
    // in a date or a field name is not a place for the next value.
    TSerialize s;
    QString error;
    TDocData doc;
    EXPECT_FALSE(s.UnMarshall(doc,
                              Q(Document(R"([{"AccountNo":"1","CreditAmount":0,"DebtAmount":5,"Description":"","ID":1,)"
                                         R"("MoneyKindNo":"","RefID":"","RefDate":"%1%2","SubjectNo":"","UnitNo":""}])",
                                         R"([{"FieldName":"A%1","FieldType":"7","FieldValue":"x%2"}])")
                                    .c_str()),
                              error));
    EXPECT_EQ(error, Q("خطای تاریخ شمسی: x%2 (FieldName=A%1) -> DocFields[0].FieldValue\n\r"
                       "خطای تاریخ شمسی: %1%2 -> Journal[0].RefDate"));

    TDocList list;
    EXPECT_FALSE(s.UnMarshall(list,
                              Q(R"([{"SerialID":1,"SaveDate":"%2","Description":"","DocNo":"","DocDate":"%1",)"
                                R"("State":0}])"),
                              error));
    EXPECT_EQ(error, Q("خطای تاریخ شمسی: %2 -> DocList[0].SaveDate\n\rخطای تاریخ شمسی: %1 -> DocList[0].DocDate"));
}

// Refusal texts carry a prefix that depends on the record type: the dashboard adds "UnMarshall
// Validate Error\r\n" and the permissions add none. A parse failure gives "Json Pars Error!" and
// leaves Json() null, while a successful read leaves the parsed array there.
TEST(SerializeTest, PrefixedTexts)
{
    TSerialize s;
    QString error;
    TDashboardParams dashboard;
    EXPECT_FALSE(s.UnMarshall(dashboard, QStringLiteral("{}"), error));
    EXPECT_EQ(error, QStringLiteral("UnMarshall Validate Error\r\nRuleMalformated -> "));
    TPermissionAry permissions;
    EXPECT_FALSE(s.UnMarshall(permissions, QStringLiteral("{}"), error));
    EXPECT_EQ(error, QStringLiteral("RuleMalformated -> "));
    EXPECT_FALSE(s.UnMarshall(dashboard, QStringLiteral("[1"), error));
    EXPECT_EQ(error, QStringLiteral("Json Pars Error!"));
    EXPECT_TRUE(s.Json().is_null());

    // An inner string that isn't JSON text makes Marshall return empty text and set an error.
    EXPECT_EQ(s.Marshall(TStringsArray{{QStringLiteral("not json")}}, error), QString());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(s.UnMarshall(dashboard, QStringLiteral("[]"), error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(s.Json().is_array());
}

// Kind names match ignoring case, and an unknown kind falls back to pkString instead of refusing
// the reply.
TEST(SerializeTest, NTTParamKinds)
{
    TSerialize s;
    TNTTParams params;
    QString error;
    ASSERT_TRUE(s.UnMarshall(params,
                             QStringLiteral(R"([{"Name":"a","Value":"1","Kind":"PKREAL"},)"
                                            R"({"Name":"b","Value":"x","Kind":"pkBlob"}])"),
                             error));
    EXPECT_EQ(params.at(0).Kind, TNTTParamKind::pkReal);
    EXPECT_EQ(params.at(1).Kind, TNTTParamKind::pkString);
}

// Signature lines are written as comma-separated values. A line holding a comma, a quote or a
// leading or trailing space is quoted, with inner quotes doubled. An empty list writes empty text,
// while a list of one empty line writes "". An empty line between two others writes nothing
// between its commas.
TEST(SignatureTextTest, WriteAndRead)
{
    const struct {
        QStringList lines;
        const char *text;
    } cases[] = {
        {{QStringLiteral("a,b"), QStringLiteral("c")}, R"("a,b",c)"},
        {{QStringLiteral("say \"hi\"")}, R"("say ""hi""")"},
        {{QString()}, R"("")"},
        {{}, ""},
        {{QStringLiteral(" lead"), QStringLiteral("trail ")}, R"(" lead","trail ")"},
        {{QStringLiteral("a"), QString(), QStringLiteral("b")}, "a,,b"},
        {{Q("با احترام"), Q("مدیر مالی")}, "با احترام,مدیر مالی"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(forms::SignatureToText(c.lines), Q(c.text));
        EXPECT_EQ(forms::SignatureFromText(Q(c.text)), c.lines) << c.text;
    }
}

// A device that counts its reads.
class CountingDevice : public QBuffer {
public:
    using QBuffer::QBuffer;
    // Counts each call that reaches readData.
    int reads = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        ++reads;
        return QBuffer::readData(data, maxSize);
    }
};

TEST(CopyStreamTest, ReadsInBlocks)
{
    // A block is 61440 bytes. 122880 bytes take three reads: two full blocks and a last read that
    // returns nothing. A read that comes back short, as with 100 bytes or an empty buffer, ends
    // the copy after one read.
    for (const auto &[size, reads] : {std::pair{61440 * 2, 3}, std::pair{100, 1}, std::pair{0, 1}}) {
        QByteArray bytes(size, 'x');
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 31);
        CountingDevice device(&bytes);
        // Unbuffered keeps QIODevice from adding reads of its own, so the count reflects only the
        // copy's reads.
        ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        // The target starts with "old", to show that the copy replaces its content rather than
        // appending to it.
        QByteArray target("old");
        EXPECT_TRUE(CopyStreamToMemoryStream(device, target));
        EXPECT_EQ(target, bytes);
        EXPECT_EQ(device.reads, reads) << size;
    }
    QBuffer closed;
    QByteArray target;
    // A buffer that was never opened makes the copy return false.
    EXPECT_FALSE(CopyStreamToMemoryStream(closed, target));
}

} // namespace
