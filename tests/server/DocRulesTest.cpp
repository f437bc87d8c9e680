// The rule documents of document types, the journal lines they build, the
// known spellings of field names and the stored journal, without a server.

#include "DocRules.h"
#include "Database.h"
#include "FieldSpelling.h"
#include "FormRules.h"
#include "StoredJournal.h"
#include "TempDir.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace harkel;
using namespace harkel::server;

namespace {

// gtest failure messages stream std::string, not QString, so every reader error passes through
// this before it is printed.
std::string Str(const QString &s)
{
    return s.toStdString();
}

// Names are read as UTF-8 and added in the order given, so non-Latin names such as "ДЕБЕТ" keep
// their characters and the tests can compare the order of Keys().
TDocFields Fields(std::initializer_list<std::pair<const char *, Variant>> pairs)
{
    TDocFields f;
    for (const auto &[name, value] : pairs)
        f.Add(QString::fromUtf8(name), value);
    return f;
}

// Only the account, the two amounts and the ID are set, and the other members keep the values of a
// default TJournalRow. The credit comes before the debit here, so Row("1", 0, 5) is a debit of 5.
TJournalRow Row(const QString &account, qint64 credit, qint64 debit, qint64 id = 0)
{
    TJournalRow r;
    r.AccountNo = account;
    r.CreditAmount = credit;
    r.DebtAmount = debit;
    r.ID = id;
    return r;
}

// A failed read records a non-fatal failure with the reader's error and returns empty rules. The
// test then goes on and fails on its later checks, instead of stopping inside value().
ConsistencyRules ReadRules(const QString &text)
{
    QString error;
    std::optional<ConsistencyRules> rules = ConsistencyRules::read(text, error);
    EXPECT_TRUE(rules) << Str(error);
    return rules.value_or(ConsistencyRules());
}

// Same as ReadRules, but for the journal-line rule, with an empty JournalRule when reading fails.
JournalRule ReadJournal(const QString &text)
{
    QString error;
    std::optional<JournalRule> rule = JournalRule::read(text, error);
    EXPECT_TRUE(rule) << Str(error);
    return rule.value_or(JournalRule());
}

// One rule, compared for a field A against the given right-hand side.
QString CompareRule(const char *op, const QString &rightHandSide)
{
    // %1 is the operator and %2 a raw JSON fragment placed before Level. For example, op "=" with
    // `"Value":1` gives a rule comparing A to the constant 1.
    return QStringLiteral(R"({"Rules":[{"Kind":"Compare","Field":"A","Operator":"%1",%2,"Level":"elError",)"
                          R"("Message":"x"}]})")
        .arg(QLatin1String(op), rightHandSide);
}

// Each document that fails to read must give an error that starts with the fixed prefix of its
// kind, and that contains a fragment naming the member, path or value at fault.
TEST(DocRules, RuleDocumentsThatDoNotReadSayWhereAndWhy)
{
    struct Case {
        const char *name;
        const char *text;
        // Only a substring is checked, so the wording around the reason can change without
        // breaking the test.
        const char *reason; // a part of the error
    };
    // Paths count rules from 1, so a blank Field in the first rule is reported as Rules[1].Field,
    // and a bad second rule as Rules[2]. Kinds and levels must be spelt exactly ("balance" and
    // "Error" fail), and elNone is refused as a Level.
    const Case consistency[] = {
        {"not JSON", "{\"Rules\":[", "JSON معتبر نیست"},
        {"a list", "[]", "شیء JSON"},
        {"no rules member", "{}", "«Rules» لازم"},
        {"a second member", R"({"Rules":[],"Note":1})", "«Note» شناخته نیست"},
        {"rules not a list", R"({"Rules":{}})", "«Rules»: باید فهرست"},
        {"a rule not an object", R"({"Rules":[1]})", "«Rules[1]»: باید یک شیء"},
        {"no kind", R"({"Rules":[{"Level":"elError","Message":"x"}]})", "«Kind» لازم"},
        {"an unknown kind", R"({"Rules":[{"Kind":"Script","Level":"elError","Message":"x"}]})", "Script"},
        {"kinds are spelt exactly", R"({"Rules":[{"Kind":"balance","Level":"elError","Message":"x"}]})", "balance"},
        {"required without a field", R"({"Rules":[{"Kind":"Required","Level":"elError","Message":"x"}]})",
         "«Field» لازم"},
        {"a blank field", R"({"Rules":[{"Kind":"Required","Field":" ","Level":"elError","Message":"x"}]})",
         "«Rules[1].Field»: نباید خالی"},
        {"a field that is a number", R"({"Rules":[{"Kind":"Required","Field":5,"Level":"elError","Message":"x"}]})",
         "باید متن"},
        {"balance with a field", R"({"Rules":[{"Kind":"Balance","Field":"A","Level":"elError","Message":"x"}]})",
         "به کار نمی‌رود"},
        {"required with a value",
         R"({"Rules":[{"Kind":"Required","Field":"A","Value":1,"Level":"elError","Message":"x"}]})",
         "به کار نمی‌رود"},
        {"no level", R"({"Rules":[{"Kind":"Balance","Message":"x"}]})", "«Level» لازم"},
        {"level none", R"({"Rules":[{"Kind":"Balance","Level":"elNone","Message":"x"}]})", "elNone"},
        {"an unknown level", R"({"Rules":[{"Kind":"Balance","Level":"Error","Message":"x"}]})", "Error"},
        {"an unknown temporary level",
         R"({"Rules":[{"Kind":"Balance","Level":"elError","TempSaveLevel":"elMaybe","Message":"x"}]})", "elMaybe"},
        {"no message", R"({"Rules":[{"Kind":"Balance","Level":"elError"}]})", "«Message» لازم"},
        {"an empty message", R"({"Rules":[{"Kind":"Balance","Level":"elError","Message":""}]})", "نباید خالی"},
        {"the second rule", R"({"Rules":[{"Kind":"Balance","Level":"elError","Message":"x"},{"Kind":"X"}]})",
         "Rules[2]"},
    };
    for (const Case &c : consistency) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(ConsistencyRules::read(QString::fromUtf8(c.text), error));
        // The prefix is checked on every case, so every way of failing goes through the same outer
        // message.
        EXPECT_TRUE(error.startsWith(QStringLiteral("قواعد سازگاری خوانا نیست: "))) << Str(error);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << Str(error);
    }

    struct CompareCase {
        const char *name;
        const char *op;
        const char *rightHandSide;
        const char *reason;
    };
    // A Compare rule needs exactly one right-hand side: Value or OtherField. A null or list
    // constant and a blank OtherField are refused.
    const CompareCase compares[] = {
        {"no operator", nullptr, R"("Value":1)", "«Operator» لازم"},
        {"an unknown operator", "==", R"("Value":1)", "=="},
        {"neither side", "=", R"("Note":1)", "«Note» شناخته نیست"},
        {"both sides", "=", R"("Value":1,"OtherField":"B")", "نه هر دو"},
        {"a null constant", "=", R"("Value":null)", "مقدار ثابت"},
        {"a list constant", "=", R"("Value":[1])", "مقدار ثابت"},
        {"a blank other field", "=", R"("OtherField":"")", "نباید خالی"},
    };
    for (const CompareCase &c : compares) {
        SCOPED_TRACE(c.name);
        // CompareRule always writes an Operator member. For the missing-operator case it gets "",
        // and the empty member is then cut out of the text.
        QString text = CompareRule(c.op ? c.op : "", QString::fromUtf8(c.rightHandSide));
        if (!c.op)
            text.replace(QStringLiteral(R"("Operator":"",)"), QString());
        QString error;
        EXPECT_FALSE(ConsistencyRules::read(text, error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << Str(error);
    }

    // Journal documents use Lines, not Rules. Each line needs AccountNo, Amount and Side, and each
    // of these is an object with exactly one of Field or Value. A constant account must be text,
    // and a constant amount must be a non-negative whole number. RefDate may only come from a
    // field.
    const Case journal[] = {
        {"not JSON", "{", "JSON معتبر نیست"},
        {"no lines member", R"({"Rules":[]})", "«Rules» شناخته نیست"},
        {"lines not a list", R"({"Lines":"all"})", "باید فهرست"},
        {"no account", R"({"Lines":[{"Amount":{"Field":"A"},"Side":{"Value":"Debit"}}]})", "«AccountNo» لازم"},
        {"no amount", R"({"Lines":[{"AccountNo":{"Value":"1"},"Side":{"Value":"Debit"}}]})", "«Amount» لازم"},
        {"no side", R"({"Lines":[{"AccountNo":{"Value":"1"},"Amount":{"Field":"A"}}]})", "«Side» لازم"},
        {"an unknown member",
         R"({"Lines":[{"AccountNo":{"Value":"1"},"Amount":{"Field":"A"},"Side":{"Value":"Debit"},"Rate":{}}]})",
         "«Rate» شناخته نیست"},
        {"a source that is a text",
         R"({"Lines":[{"AccountNo":"1101","Amount":{"Field":"A"},"Side":{"Value":"Debit"}}]})",
         "«Lines[1].AccountNo»: باید یک شیء"},
        {"a source with neither", R"({"Lines":[{"AccountNo":{},"Amount":{"Field":"A"},"Side":{"Value":"Debit"}}]})",
         "نه هر دو"},
        {"a source with both",
         R"({"Lines":[{"AccountNo":{"Field":"B","Value":"1"},"Amount":{"Field":"A"},"Side":{"Value":"Debit"}}]})",
         "نه هر دو"},
        {"an account constant that is a number",
         R"({"Lines":[{"AccountNo":{"Value":1101},"Amount":{"Field":"A"},"Side":{"Value":"Debit"}}]})",
         "باید متن باشد"},
        {"a negative amount constant",
         R"({"Lines":[{"AccountNo":{"Value":"1"},"Amount":{"Value":-5},"Side":{"Value":"Debit"}}]})", "نامنفی"},
        {"a fractional amount constant",
         R"({"Lines":[{"AccountNo":{"Value":"1"},"Amount":{"Value":1.5},"Side":{"Value":"Debit"}}]})", "نامنفی"},
        {"a side that is neither",
         R"({"Lines":[{"AccountNo":{"Value":"1"},"Amount":{"Field":"A"},"Side":{"Value":"Both"}}]})",
         "Debit یا Credit"},
        {"a reference date constant",
         R"({"Lines":[{"AccountNo":{"Value":"1"},"Amount":{"Field":"A"},"Side":{"Value":"Debit"},)"
         R"("RefDate":{"Value":45000}}]})",
         "فقط از یک فیلد"},
    };
    for (const Case &c : journal) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(JournalRule::read(QString::fromUtf8(c.text), error));
        // The journal reader has its own prefix, separate from the consistency-rules one.
        EXPECT_TRUE(error.startsWith(QStringLiteral("قاعده آرتیکل‌های سند خوانا نیست: ")))
            << Str(error);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << Str(error);
    }

    // A deeply nested document is refused as unreadable JSON before anything
    // recurses into it.
    const QString deep = QString(100000, u'[') + QString(100000, u']');
    // The 100000-deep arrays take the place of the Rules list in one document and of the AccountNo
    // source in the other.
    QString deepError;
    // The error must start with the ordinary prefix, so nesting depth is reported like any other
    // JSON that does not read.
    EXPECT_FALSE(ConsistencyRules::read(QStringLiteral(R"({"Rules":%1})").arg(deep), deepError));
    EXPECT_TRUE(deepError.startsWith(QStringLiteral("قواعد سازگاری خوانا نیست: "))) << Str(deepError);
    EXPECT_FALSE(JournalRule::read(QStringLiteral(R"({"Lines":[{"AccountNo":%1}]})").arg(deep), deepError));
    EXPECT_TRUE(deepError.startsWith(QStringLiteral("قاعده آرتیکل‌های سند خوانا نیست: "))) << Str(deepError);

    // Empty texts and empty lists are no rules.
    for (const char *text : {"", "  ", R"({"Rules":[]})"})
        EXPECT_TRUE(ReadRules(QString::fromUtf8(text)).isEmpty()) << text;
    // Only empty text and an empty Lines list are checked for the journal rule; blank text is
    // checked only for the consistency rules above.
    for (const char *text : {"", R"({"Lines":[]})"})
        EXPECT_TRUE(ReadJournal(QString::fromUtf8(text)).isEmpty()) << text;
}

// Each case is one Compare rule checked against the same fields. A rule that holds gives elNone,
// and one that does not gives elError.
TEST(DocRules, ComparisonsOfFieldsAndConstants)
{
    // The fields cover each kind of value. Money is scaled by 10000, so 105000 is 10.5. Day is
    // 45500.5, half a day past 45500. Big2 is 2^53 and Big is one more, a pair that a double
    // cannot tell apart.
    const TDocFields fields = Fields({{"A", Variant(qint64(10))},
                                      {"Money", Variant(Currency::fromScaled(105000))}, // 10.5
                                      {"Ratio", Variant(10.5)},
                                      {"Text", Variant(QStringLiteral("ب"))},
                                      {"Digits", Variant(QStringLiteral("۱۰"))},
                                      {"Day", Variant::fromDateTime(45500.5)},
                                      {"Yes", Variant(true)},
                                      {"Blank", Variant(QStringLiteral(" "))},
                                      {"Null", Variant::null()},
                                      {"Big", Variant(qint64(9007199254740993))},
                                      {"Big2", Variant(qint64(9007199254740992))}});
    struct Case {
        const char *field;
        const char *op;
        const char *rightHandSide;
        bool holds;
    };
    // A comparison that cannot be made, such as a number against "ده" or a text against 5, counts
    // as not holding. A blank, null or missing value on either side lets the rule hold.
    const Case cases[] = {
        {"A", "=", R"("Value":10)", true},
        {"A", "<>", R"("Value":10)", false},
        {"A", "<", R"("Value":10.5)", true},
        {"A", "<", R"("OtherField":"Money")", true},
        {"Money", "=", R"("OtherField":"Ratio")", true},
        {"Money", "=", R"("Value":"10.5")", true},
        {"A", "=", R"("OtherField":"Digits")", true}, // a text of Persian digits read as a number
        {"A", ">=", R"("Value":"ده")", false},        // a text that is no number does not compare
        {"Text", "<", R"("Value":"پ")", true},        // texts by their characters
        {"Text", "=", R"("Value":"B")", false},
        {"Text", ">", R"("Value":5)", false},
        {"Day", ">", R"("Value":45500)", true},
        {"Day", "<", R"("Value":45501)", true},
        {"Yes", "=", R"("Value":true)", true},
        {"Yes", "=", R"("Value":false)", false},
        {"Big", ">", R"("OtherField":"Big2")", true}, // 64-bit integers compare exactly
        {"Big", "=", R"("Value":9007199254740993)", true},
        // A value not given is left to a Required rule.
        {"Blank", "=", R"("Value":1)", true},
        {"Null", "=", R"("Value":1)", true},
        {"Missing", "=", R"("Value":1)", true},
        {"A", "=", R"("OtherField":"Missing")", true},
        // Field names match with A-Z taken as a-z.
        {"a", "=", R"("OtherField":"MONEY")", false},
    };
    for (const Case &c : cases) {
        const QString text = QStringLiteral(R"({"Rules":[{"Kind":"Compare","Field":"%1","Operator":"%2",%3,)"
                                            R"("Level":"elError","Message":"x"}]})")
                                 .arg(QLatin1String(c.field), QLatin1String(c.op), QString::fromUtf8(c.rightHandSide));
        SCOPED_TRACE(Str(text));
        // No journal lines are passed, and false asks for the ordinary Level rather than
        // TempSaveLevel.
        const CheckResult r = ReadRules(text).check(fields, {}, false);
        EXPECT_EQ(r.level, c.holds ? TErrorLevel::elNone : TErrorLevel::elError);
    }
}

TEST(DocRules, LevelsAndMessagesOfACheck)
{
    // On a temporary check TempSaveLevel replaces Level: B drops to information, and C, with
    // elNone, drops out entirely. A and D have no TempSaveLevel and keep their Level.
    const ConsistencyRules rules = ReadRules(QStringLiteral(
        R"({"Rules":[{"Kind":"Required","Field":"A","Level":"elInformation","Message":"i"},)"
        R"({"Kind":"Required","Field":"B","Level":"elWarning","TempSaveLevel":"elInformation","Message":"w"},)"
        R"({"Kind":"Required","Field":"C","Level":"elExplicitError","TempSaveLevel":"elNone","Message":"x"},)"
        R"({"Kind":"Required","Field":"D","Level":"elError","Message":"e"},)"
        R"({"Kind":"Balance","Level":"elWarning","Message":"b"}]})"));
    // Field names come in rule order. The Balance rule names no field and adds none.
    EXPECT_EQ(rules.fieldNames(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    // The unbalanced lines have a debit of 5 against a credit of 4. The balanced ones have 5
    // against 5.
    const QList<TJournalRow> unbalanced = {Row(QStringLiteral("1"), 0, 5), Row(QStringLiteral("2"), 4, 0)};
    const QList<TJournalRow> balanced = {Row(QStringLiteral("1"), 0, 5), Row(QStringLiteral("2"), 5, 0)};

    // With no fields all four Required rules fail, and so does Balance. The result level is the
    // highest level raised, elExplicitError above elError. Both of these go into errors, and every
    // list keeps rule order.
    CheckResult r = rules.check({}, unbalanced, false);
    EXPECT_EQ(r.level, TErrorLevel::elExplicitError);
    EXPECT_EQ(r.errors, (QStringList{QStringLiteral("x"), QStringLiteral("e")}));
    EXPECT_EQ(r.warnings, (QStringList{QStringLiteral("w"), QStringLiteral("b")}));
    EXPECT_EQ(r.infos, QStringList{QStringLiteral("i")});
    EXPECT_TRUE(r.refuses());

    // On a temporary check C is gone, B's message moves to infos after A's, and the balanced lines
    // raise nothing. D alone keeps the level at elError.
    r = rules.check({}, balanced, true);
    EXPECT_EQ(r.level, TErrorLevel::elError);
    EXPECT_EQ(r.errors, QStringList{QStringLiteral("e")});
    EXPECT_TRUE(r.warnings.isEmpty());
    EXPECT_EQ(r.infos, (QStringList{QStringLiteral("i"), QStringLiteral("w")}));

    // 0, false, "c" and a date of 1 all count as given, so Required fails only on values that are
    // absent. "a" is accepted for the field A.
    r = rules.check(Fields({{"a", Variant(0)},
                            {"B", Variant(false)},
                            {"C", Variant(QStringLiteral("c"))},
                            {"D", Variant::fromDateTime(1)}}),
                    balanced, false);
    EXPECT_EQ(r.level, TErrorLevel::elNone);
    EXPECT_FALSE(r.refuses());
}

// The first line takes most of its members from fields, with UnitNo and MoneyKindNo as constants.
// The second line is all constants, with the side spelt "credit" in lower case.
JournalRule LinesFromFields()
{
    return ReadJournal(QStringLiteral(
        R"({"Lines":[{"AccountNo":{"Field":"Account"},"Amount":{"Field":"Amount"},"Side":{"Field":"Side"},)"
        R"("Description":{"Field":"Note"},"SubjectNo":{"Field":"Subject"},"UnitNo":{"Value":"10101"},)"
        R"("MoneyKindNo":{"Value":"111"},"RefID":{"Field":"Ref"},"RefDate":{"Field":"RefDay"}},)"
        R"({"AccountNo":{"Value":"4101"},"Amount":{"Value":7},"Side":{"Value":"credit"}}]})"));
}

TEST(DocRules, JournalLinesFromFieldsAndConstants)
{
    const JournalRule rule = LinesFromFields();
    // Only Field sources are listed, in the order they appear in the first line. Constants add
    // nothing.
    EXPECT_EQ(rule.fieldNames(), (QStringList{QStringLiteral("Account"), QStringLiteral("Amount"),
                                              QStringLiteral("Side"), QStringLiteral("Note"), QStringLiteral("Subject"),
                                              QStringLiteral("Ref"), QStringLiteral("RefDay")}));
    QString error;
    // The values test conversions. "ACCOUNT" finds Account, and the number 1101 becomes the text
    // "1101". Persian digits give 1200, and " DEBIT " is trimmed and matched without regard to
    // case. Subject is trimmed, and Ref 42 becomes "42".
    const std::optional<QList<TJournalRow>> rows = rule.build(Fields({{"ACCOUNT", Variant(qint64(1101))},
                                                                      {"Amount", Variant(QStringLiteral("۱۲۰۰"))},
                                                                      {"Side", Variant(QStringLiteral(" DEBIT "))},
                                                                      {"Note", Variant(QStringLiteral("شرح"))},
                                                                      {"Subject", Variant(QStringLiteral(" 100101 "))},
                                                                      {"Ref", Variant(qint64(42))},
                                                                      {"RefDay", Variant::fromDateTime(45500)}}),
                                                              error);
    ASSERT_TRUE(rows) << Str(error);
    ASSERT_EQ(rows->size(), 2);
    // The debit side puts 1200 in the debit amount and 0 in the credit. The built lines are
    // numbered from 1.
    const TJournalRow first{QStringLiteral("1101"),
                            0,
                            1200,
                            QStringLiteral("شرح"),
                            1,
                            QStringLiteral("111"),
                            QStringLiteral("42"),
                            QStringLiteral("100101"),
                            QStringLiteral("10101"),
                            45500};
    EXPECT_EQ(rows->at(0), first);
    // The constant credit line is numbered 2, and its members without a source stay at their
    // defaults.
    const TJournalRow second = Row(QStringLiteral("4101"), 7, 0, 2);
    EXPECT_EQ(rows->at(1), second);
}

TEST(DocRules, AmountsThatMakeNoLineOrNoJournal)
{
    const JournalRule rule = LinesFromFields();
    // Only Account, Amount, Side and RefDay are filled. Note, Subject and Ref are left missing,
    // and those members stay empty.
    auto build = [&](const Variant &amount, const Variant &side, const Variant &account, QString &error,
                     const Variant &refDay = Variant()) {
        return rule.build(Fields({{"Account", account}, {"Amount", amount}, {"Side", side}, {"RefDay", refDay}}),
                          error);
    };
    const Variant debit(QStringLiteral("Debit"));
    const Variant account(QStringLiteral("1101"));
    // Empty and zero amounts leave their line out (the constant line stays).
    for (const Variant &amount : {Variant(), Variant::null(), Variant(QStringLiteral(" ")), Variant(qint64(0)),
                                  Variant(Currency::fromScaled(0))}) {
        QString error;
        // A skipped line is not checked further, so an empty side and account and a RefDay that is
        // not a date do not fail it. The constant line that remains gets ID 1, so IDs count the
        // lines kept, not the lines of the rule.
        const std::optional<QList<TJournalRow>> rows =
            build(amount, Variant(), Variant(), error, Variant(QStringLiteral("not a day")));
        ASSERT_TRUE(rows) << Str(error);
        ASSERT_EQ(rows->size(), 1);
        EXPECT_EQ(rows->at(0).ID, 1);
    }
    // Whole amounts of every kind.
    for (const Variant &amount :
         {Variant(3), Variant(3.0), Variant(Currency::fromInteger(3)), Variant(QStringLiteral("3.0000"))}) {
        // Integer, double, Currency and the text "3.0000" must each give a debit of 3. A missing
        // RefDay gives a RefDate of 0.
        SCOPED_TRACE(Str(amount.toString()));
        QString error;
        const std::optional<QList<TJournalRow>> rows = build(amount, debit, account, error);
        ASSERT_TRUE(rows) << Str(error);
        EXPECT_EQ(rows->at(0).DebtAmount, 3);
        EXPECT_EQ(rows->at(0).RefDate, 0);
    }
    QString refError;
    // A RefDay that is no date fails the whole build, and the error quotes the value.
    EXPECT_FALSE(build(Variant(3), debit, account, refError, Variant(QStringLiteral("not a day"))));
    EXPECT_TRUE(refError.contains(QStringLiteral("«not a day»"))) << Str(refError);
    struct Case {
        const char *name;
        Variant amount, side, account;
        const char *reason;
    };
    // Currency 25001 scaled is 2.5001, which is not whole. A date value is refused as an amount
    // even at a whole 3. The blank-account error names the line's amount, 3.
    const Case refused[] = {
        {"a fraction", Variant(2.5), debit, account, "عدد صحیح نیست"},
        {"a currency fraction", Variant(Currency::fromScaled(25001)), debit, account, "عدد صحیح نیست"},
        {"a text", Variant(QStringLiteral("سه")), debit, account, "عدد صحیح نیست"},
        {"a date", Variant::fromDateTime(3), debit, account, "عدد صحیح نیست"},
        {"a negative amount", Variant(qint64(-3)), debit, account, "منفی"},
        {"no side", Variant(qint64(3)), Variant(), account, "نه Debit است نه Credit"},
        {"another side", Variant(qint64(3)), Variant(QStringLiteral("Left")), account, "«Left»"},
        {"no account", Variant(qint64(3)), debit, Variant(QStringLiteral("  ")), "حساب آرتیکلی با مبلغ 3 خالی"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(build(c.amount, c.side, c.account, error));
        // Errors name the line of the rule, counted from 1, before the reason.
        EXPECT_TRUE(error.startsWith(QStringLiteral("سطر 1 قاعده آرتیکل‌ها: "))) << Str(error);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << Str(error);
    }
}

TEST(DocRules, TheBalanceOfLinesPastTheIntegerRangeFails)
{
    const ConsistencyRules rules =
        ReadRules(QStringLiteral(R"({"Rules":[{"Kind":"Balance","Level":"elError","Message":"b"}]})"));
    const qint64 max = std::numeric_limits<qint64>::max();
    // Debit max + max wraps to -2; credit -2 would meet it.
    const QList<TJournalRow> rows = {Row({}, 0, max), Row({}, 0, max), Row({}, -2, 0)};
    // The sums must not be compared after wrapping. The balance check has to notice that the debit
    // total passes the qint64 range and fail the rule.
    EXPECT_EQ(rules.check({}, rows, false).level, TErrorLevel::elError);
}

TEST(FieldSpelling, KnownSpellingsAndNamesSentTwice)
{
    // Each key maps to its known spelling. apply renames an incoming name that matches a key, and
    // keeps any other name as sent, including the Cyrillic one. The order of the fields is kept.
    const FieldSpelling spelling({{FieldKey(QStringLiteral("Debit")), QStringLiteral("Debit")},
                                  {FieldKey(QStringLiteral("DocNo")), QStringLiteral("DocNo")}});
    QString error;
    const std::optional<TDocFields> spelt = spelling.apply(
        Fields({{"DEBIT", Variant(1)}, {"docno", Variant(2)}, {"New", Variant(3)}, {"ДЕБЕТ", Variant(4)}}), error);
    ASSERT_TRUE(spelt) << Str(error);
    EXPECT_EQ(spelt->Keys(), (QStringList{QStringLiteral("Debit"), QStringLiteral("DocNo"), QStringLiteral("New"),
                                          QStringLiteral("ДЕБЕТ")}));
    EXPECT_EQ(spelt->Items(QStringLiteral("Debit")), Variant(1));

    // Two names that match each other are refused whether the name is known ("Debit") or not
    // ("new"), even with a field between them. The error names both spellings.
    for (const auto &pair : {std::pair{"Debit", "DEBIT"}, std::pair{"new", "NEW"}}) {
        SCOPED_TRACE(pair.first);
        error.clear();
        EXPECT_FALSE(
            spelling.apply(Fields({{pair.first, Variant(1)}, {"X", Variant(2)}, {pair.second, Variant(3)}}), error));
        EXPECT_TRUE(error.contains(QLatin1String(pair.first)) && error.contains(QLatin1String(pair.second)))
            << Str(error);
    }

    // A stored document that names a field twice keeps both values.
    struct Case {
        const char *name;
        TDocFields stored;
        QStringList keys;
    };
    // applyStored never refuses. When the known spelling is already present, the other name keeps
    // its own spelling. When it is absent, the first match takes it and later matches keep theirs.
    const Case cases[] = {
        {"the known spelling second",
         Fields({{"DEBIT", Variant(1)}, {"Debit", Variant(2)}}),
         {QStringLiteral("DEBIT"), QStringLiteral("Debit")}},
        {"the known spelling absent",
         Fields({{"DEBIT", Variant(1)}, {"debit", Variant(2)}}),
         {QStringLiteral("Debit"), QStringLiteral("debit")}},
        {"one of each",
         Fields({{"docNO", Variant(1)}, {"DEBIT", Variant(2)}}),
         {QStringLiteral("DocNo"), QStringLiteral("Debit")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TDocFields read = spelling.applyStored(c.stored);
        EXPECT_EQ(read.Keys(), c.keys);
        // No value is dropped or merged: the count stays the same as the count stored.
        EXPECT_EQ(read.Count(), c.stored.Count());
    }
}

TEST(StoredJournal, LinesRoundTripAndDamagedOnesReadAsEmpty)
{
    // The first row has a debit past the 32-bit range, quotes in the description and a fractional
    // RefDate, so escaping and precision are both exercised.
    const QList<TJournalRow> rows = {
        TJournalRow{QStringLiteral("1101"), 0, 9000000000000, QStringLiteral("شرح \"نقل\""), 1, QStringLiteral("111"),
                    QStringLiteral("R-1"), QStringLiteral("100101"), QStringLiteral("10101"), 45500.25},
        Row(QStringLiteral("4101"), 5, 0, 2)};
    TJournal read;
    JournalFromJson(JournalToJson(rows), read);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.Row(0), rows[0]);
    EXPECT_EQ(read.Row(1), rows[1]);

    // Each text comes with the number of rows expected. Text that is not JSON and a lone object
    // give none, and array items that are not objects are skipped. An object whose members have
    // the wrong type or are out of range still gives one row, with every member at its default.
    const std::pair<const char *, int> damaged[] = {
        {"not json", 0},
        {R"({"AccountNo":"1"})", 0},
        {R"([1, "x", null])", 0},
        {R"([{"ID":"one","AccountNo":5,"DebtAmount":1.5,"CreditAmount":18446744073709551615,"RefDate":1e300}])", 1},
    };
    for (const auto &[text, count] : damaged) {
        SCOPED_TRACE(text);
        TJournal j;
        JournalFromJson(QString::fromUtf8(text), j);
        ASSERT_EQ(j.Count(), count);
        // A row is compared only when one was read.
        if (count) {
            EXPECT_EQ(j.Row(0), TJournalRow{});
        }
    }
}

// The known spellings an existing database gets: the first stored of each
// name of each form type.
TEST(FieldSpelling, TheMigrationKnowsTheFirstStoredSpellings)
{
    // Finds the migration that creates doc_field_names. If several matched, the last one would be
    // kept.
    const Migration *migration = nullptr;
    for (const Migration &m : Database::migrations())
        for (const QString &statement : m.statements)
            if (statement.contains(QStringLiteral("CREATE TABLE doc_field_names")))
                migration = &m;
    ASSERT_NE(migration, nullptr);

    harkel::test::TempDir dir;
    // A named connection keeps this database apart from the default connection, and lets it be
    // removed by name at the end.
    const QString name = QStringLiteral("spelling-migration");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dir.filePath(QStringLiteral("old.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The old schema has just the documents table with the three columns the migration reads.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE documents (serial_id INTEGER PRIMARY KEY, form_type TEXT, "
                                          "fields TEXT)")));
        // Builds a stored field list in which each field is an object. Only FieldName changes
        // between fields.
        auto fields = [](std::initializer_list<const char *> names) {
            QStringList items;
            for (const char *n : names)
                items << QStringLiteral(R"({"FieldName":"%1","FieldType":3,"FieldValue":"1"})").arg(QLatin1String(n));
            return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
        };
        // The serial IDs do not follow insertion order. Voucher's expected spellings come from ID
        // 1 (Debit, CREDIT) ahead of ID 3 (DEBIT), and Note from ID 3 ahead of ID 4 (NOTE). The
        // two damaged documents must not stop the migration.
        const std::tuple<int, const char *, QString> documents[] = {
            {3, "Voucher", fields({"DEBIT", "Note"})},  {1, "Voucher", fields({"Debit", "CREDIT"})},
            {2, "Voucher", QStringLiteral("not json")}, {4, "voucher", fields({"credit", "NOTE"})},
            {5, "Invoice", fields({"DEBIT"})},          {6, "Invoice", QStringLiteral("[1, \"Debit\"]")},
        };
        for (const auto &[id, formType, json] : documents) {
            q.prepare(QStringLiteral("INSERT INTO documents VALUES (?, ?, ?)"));
            q.addBindValue(id);
            q.addBindValue(QLatin1String(formType));
            q.addBindValue(json);
            ASSERT_TRUE(q.exec()) << Str(q.lastError().text());
        }
        // The migration runs against the already filled old database, as it would on an existing
        // install.
        for (const QString &statement : migration->statements)
            ASSERT_TRUE(q.exec(statement)) << Str(q.lastError().text());
        // Loading with "VOUCHER" finds spellings stored under "Voucher", and the lower-case names
        // take the first stored spellings.
        EXPECT_EQ(FieldSpelling::load(db, QStringLiteral("VOUCHER"))
                      .applyStored(Fields({{"debit", Variant(1)}, {"credit", Variant(2)}, {"note", Variant(3)}}))
                      .Keys(),
                  (QStringList{QStringLiteral("Debit"), QStringLiteral("CREDIT"), QStringLiteral("Note")}));
        // Invoice keeps DEBIT from ID 5. The damaged ID 6, whose list holds no field objects, adds
        // nothing.
        EXPECT_EQ(FieldSpelling::load(db, QStringLiteral("Invoice")).spell(QStringLiteral("debit")),
                  QStringLiteral("DEBIT"));
    }
    // The inner block has already destroyed db and q, so no query or handle still uses the
    // connection when Qt removes it.
    QSqlDatabase::removeDatabase(name);
}

} // namespace
