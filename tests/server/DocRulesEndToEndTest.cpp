// The consistency and journal rules of document types against a real
// ztserver: rules stored per form type decide the check and every save, a
// form type without rules passes, saves build the journal from the journal
// rule (the demo report follows an edit), rule documents that do not read are
// refused wherever rules are installed, and the demo's rules are data.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Database.h"
#include "rpc/RpcJson.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <map>

using namespace harkel;
using harkel::rpc::RpcJson;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
using harkel::test::Str;

namespace {

// The voucher is the form type that the demo seeds with stored consistency and journal rules. The
// invoice has no rules until a test stores some for it, so it can show both a type without rules
// and rules set by the test.
const QString kVoucher = QStringLiteral("Voucher");
const QString kInvoice = QStringLiteral("Invoice");

// Adds the pairs in the order given. The order matters: a stored document's keys come back in that
// order, as the spelling check after the rules cases expects. Names are read as Latin-1, so only
// plain ASCII field names belong here.
TDocFields Fields(std::initializer_list<std::pair<const char *, Variant>> pairs)
{
    TDocFields f;
    for (const auto &[name, value] : pairs)
        f.Add(QString::fromLatin1(name), value);
    return f;
}

// A marshalling error fails the current test through EXPECT but still returns whatever text was
// produced, so the caller goes on and its own checks report what follows.
QString Json(const TDocFields &fields)
{
    QString error;
    const QString json = TSerialize().Marshall(fields, error);
    EXPECT_TRUE(error.isEmpty()) << Str(error);
    return json;
}

// Takes the database back to the schema of version 9: what later versions
// made goes too.
void BackToSchemaVersion9(SideDb &side)
{
    // With the version rows of 10 and above removed, the server sees a version-9 database on its
    // next start and runs the later migrations again.
    side.exec(QStringLiteral("DELETE FROM schema_version WHERE version >= 10"));
    // The table is dropped too, so the database matches version 9 in its tables as well as in its
    // version rows.
    side.exec(QStringLiteral("DROP TABLE store_tokens"));
}

// What CheckDocConsistency answers.
struct Check {
    // The level is the string the server returns, such as "elNone" or "elExplicitError". When
    // several rules fail at one level, their messages are joined by a newline in rule order, as
    // the "every level at once" case shows.
    QString level;
    QString errors;
    QString warnings;
    QString infos;
};

// Each test gets a fresh server from the base fixture and a channel that is already logged in.
// Tests that restart the server reset the channel first, then build channel, login and proxy again
// in the same order as SetUp.
class RulesEndToEnd : public ServerFixture {
protected:
    void SetUp() override
    {
        // The base SetUp comes first because connect() and login() need the server it starts.
        ServerFixture::SetUp();
        channel = connect();
        login(*channel);
        // The proxy is built over the channel just opened. Any test that replaces the channel also
        // replaces the proxy.
        proxy = std::make_unique<TZTServerMethodsClient>(*channel);
    }

    Check check(const QString &formType, const TDocFields &fields, bool tempSave)
    {
        Check c;
        // Id 0 checks the fields as a new document. The level comes back as the return value, and
        // the messages come back through the three out parameters.
        c.level = proxy->CheckDocConsistency(formType, 0, Json(fields), tempSave, c.errors, c.warnings, c.infos);
        return c;
    }

    // Id 0 stores a new temporary document and returns its serial id. A stored id is written over
    // and returned unchanged. A refusal returns -1, with the reason in error.
    qint64 tempSave(qint64 id, const QString &formType, const TDocFields &fields, QString &error)
    {
        return proxy->TempSaveDoc(id, formType, Json(fields), error);
    }

    // Given the id of a temporary document, the permanent save turns it permanent. From then on it
    // shows in the Balance report, as the journal test checks.
    qint64 save(qint64 id, const QString &formType, const TDocFields &fields, QString &error)
    {
        return proxy->SaveDoc(id, formType, Json(fields), error);
    }

    // A stored document of either category; SerialID -1 when there is none.
    TDocData read(qint64 id, const QString &formType)
    {
        TDocData doc;
        // A serial id of -1 is how callers tell that neither category holds the document.
        doc.SetSerialID(-1);
        // The temporary category is tried before the archive. GetDoc answers with the id it
        // reached, so a match with the asked id is the sign that the document is in that category.
        for (const char *category : {"dcTemp", "dcArchive"}) {
            QString json, error;
            qint64 lock = -1;
            if (proxy->GetDoc(id, formType, QLatin1String(category), QStringLiteral("naGoto"), json, lock, error,
                              false) == id) {
                EXPECT_TRUE(TSerialize().UnMarshall(doc, json, error)) << Str(error);
                return doc;
            }
        }
        // On a miss, the document returned has only the -1 serial id, so Journal().Count() on it
        // is 0.
        return doc;
    }

    void registerInvoice()
    {
        QString error;
        // An ASSERT in a void helper only leaves the helper. The calling test carries on after a
        // failed registration, with the failure already recorded.
        ASSERT_TRUE(proxy->RegDocRep(QStringLiteral("DocInvoice"), QStringLiteral("فاکتور"), error)) << Str(error);
    }

    // Declared before the proxy, so on teardown the proxy is destroyed before the channel it was
    // built over.
    std::unique_ptr<rpc::TcpRpcChannel> channel;
    std::unique_ptr<TZTServerMethodsClient> proxy;
};

// The journal lines of a document as "account:debit:credit:description".
QStringList Lines(const TDocData &doc)
{
    QStringList out;
    for (qint32 i = 0; i < doc.Journal().Count(); ++i) {
        const TJournalRow r = doc.Journal().Row(i);
        // QString::number prints whole amounts without decimals. For example, a debit of 700 on
        // 1101 with no credit gives "1101:700:0:" followed by the description.
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(r.AccountNo, QString::number(r.DebtAmount), QString::number(r.CreditAmount), r.Description);
    }
    return out;
}

TEST_F(RulesEndToEnd, AFormTypeWithoutRulesPasses)
{
    registerInvoice();
    // A single Amount field with no customer or date. Under any rules it would fail, so a pass
    // shows that no rules ran.
    const TDocFields bare = Fields({{"Amount", Variant(qint64(5))}});
    // Both a registered type with no stored rules and a type that was never registered must pass
    // alike.
    for (const QString &formType : {kInvoice, QStringLiteral("Unregistered")}) {
        SCOPED_TRACE(Str(formType));
        // Without rules the level is elNone for a temporary save and for a permanent one alike.
        for (const bool temp : {true, false}) {
            const Check c = check(formType, bare, temp);
            EXPECT_EQ(c.level, u"elNone");
            EXPECT_TRUE(c.errors.isEmpty() && c.warnings.isEmpty() && c.infos.isEmpty()) << Str(c.errors);
        }
        QString error;
        // The temporary save comes first, so the permanent save below turns that same id permanent
        // rather than making a second document.
        const qint64 temp = tempSave(0, formType, bare, error);
        ASSERT_GT(temp, 0) << Str(error);
        ASSERT_EQ(save(temp, formType, bare, error), temp) << Str(error);
        // Without a journal rule, no lines are built, even though the document carries an amount.
        EXPECT_EQ(read(temp, formType).Journal().Count(), 0);
    }
}

TEST_F(RulesEndToEnd, StoredRulesDecideTheCheckAndEverySave)
{
    registerInvoice();
    QString error;
    // Written with the administrator's spelling of the fields.
    const QString rules = QStringLiteral(
        R"({"Rules":[)"
        R"({"Kind":"Required","Field":"Customer","Level":"elError","Message":"مشتری تعیین نشده است."},)"
        R"({"Kind":"Compare","Field":"Amount","Operator":">","Value":0,"Level":"elError",)"
        R"("TempSaveLevel":"elWarning","Message":"مبلغ باید مثبت باشد."},)"
        R"({"Kind":"Compare","Field":"Amount","Operator":"<=","OtherField":"Limit","Level":"elWarning",)"
        R"("Message":"مبلغ از سقف بیشتر است."},)"
        R"({"Kind":"Compare","Field":"Kind","Operator":"<>","Value":"نمونه","Level":"elInformation",)"
        R"("TempSaveLevel":"elNone","Message":"این فاکتور نمونه است."},)"
        R"({"Kind":"Balance","Level":"elExplicitError","Message":"آرتیکل‌ها تراز نیستند."}]})");
    // The third line takes its account from TaxAccount and its amount from Tax. For example,
    // Amount 3 and Tax 1 give a debit of 3 against credits of 3 and 1. That is 3 against 4, so the
    // Balance rule fails with elExplicitError.
    const QString journal = QStringLiteral(
        R"({"Lines":[{"AccountNo":{"Value":"1102"},"Amount":{"Field":"Amount"},"Side":{"Value":"Debit"}},)"
        R"({"AccountNo":{"Value":"4101"},"Amount":{"Field":"Amount"},"Side":{"Value":"Credit"}},)"
        R"({"AccountNo":{"Field":"TaxAccount"},"Amount":{"Field":"Tax"},"Side":{"Value":"Credit"}}]})");
    // Rules are stored per form type, so setting the invoice's rules leaves the voucher's demo
    // rules in place, as the last check in this test shows.
    ASSERT_TRUE(proxy->SetConsistencyScript(kInvoice, rules, error)) << Str(error);
    ASSERT_TRUE(proxy->SetJournalScript(kInvoice, journal, error)) << Str(error);

    const Variant customer(QStringLiteral("البرز"));
    // Each case gives the expected level name and the exact error, warning and information texts.
    // An empty text means nothing at that level.
    struct Case {
        const char *name;
        TDocFields fields;
        bool temp;
        const char *level;
        QString errors, warnings, infos;
    };
    const QString noCustomer = QStringLiteral("مشتری تعیین نشده است.");
    const QString notPositive = QStringLiteral("مبلغ باید مثبت باشد.");
    const QString overLimit = QStringLiteral("مبلغ از سقف بیشتر است.");
    const QString sample = QStringLiteral("این فاکتور نمونه است.");
    const QString unbalanced = QStringLiteral("آرتیکل‌ها تراز نیستند.");
    // Worked cases. A zero amount fails ">0" at elWarning on a temporary save through
    // TempSaveLevel, and at elError on a permanent one. Amount 30 against a Limit of "20" sent as
    // text fails "<=" only as a warning. The sample Kind gives information on a permanent save but
    // nothing on a temporary one, since its TempSaveLevel is elNone. With every rule failing, the
    // level is the highest, elExplicitError, and the two error messages are joined by a newline.
    const std::vector<Case> cases = {
        {"all holds",
         Fields({{"Customer", customer}, {"Amount", Variant(qint64(10))}, {"Limit", Variant(qint64(20))}}),
         false,
         "elNone",
         {},
         {},
         {}},
        // A field sent in another spelling is the administrator's field.
        {"spelling", Fields({{"CUSTOMER", customer}, {"amount", Variant(qint64(10))}}), false, "elNone", {}, {}, {}},
        {"no customer", Fields({{"Amount", Variant(qint64(10))}}), true, "elError", noCustomer, {}, {}},
        {"blank customer",
         Fields({{"Customer", Variant(QStringLiteral("  "))}, {"Amount", Variant(qint64(1))}}),
         false,
         "elError",
         noCustomer,
         {},
         {}},
        {"zero amount on a temporary save",
         Fields({{"Customer", customer}, {"Amount", Variant(qint64(0))}}),
         true,
         "elWarning",
         {},
         notPositive,
         {}},
        {"zero amount on a permanent save",
         Fields({{"Customer", customer}, {"Amount", Variant(qint64(0))}}),
         false,
         "elError",
         notPositive,
         {},
         {}},
        {"amount as a text",
         Fields({{"Customer", customer}, {"Amount", Variant(QStringLiteral("۰"))}}),
         false,
         "elError",
         notPositive,
         {},
         {}},
        {"over the limit of another field",
         Fields({{"Customer", customer}, {"Amount", Variant(qint64(30))}, {"Limit", Variant(QStringLiteral("20"))}}),
         false,
         "elWarning",
         {},
         overLimit,
         {}},
        {"information only on a permanent save",
         Fields({{"Customer", customer}, {"Amount", Variant(qint64(3))}, {"Kind", Variant(QStringLiteral("نمونه"))}}),
         false,
         "elInformation",
         {},
         {},
         sample},
        {"information not on a temporary save",
         Fields({{"Customer", customer}, {"Amount", Variant(qint64(3))}, {"Kind", Variant(QStringLiteral("نمونه"))}}),
         true,
         "elNone",
         {},
         {},
         {}},
        {"unbalanced journal",
         Fields({{"Customer", customer},
                 {"Amount", Variant(qint64(3))},
                 {"Tax", Variant(qint64(1))},
                 {"TaxAccount", Variant(QStringLiteral("2101"))}}),
         true,
         "elExplicitError",
         unbalanced,
         {},
         {}},
        {"every level at once",
         Fields({{"Amount", Variant(qint64(30))},
                 {"Limit", Variant(qint64(20))},
                 {"Kind", Variant(QStringLiteral("نمونه"))},
                 {"Tax", Variant(qint64(1))},
                 {"TaxAccount", Variant(QStringLiteral("2101"))}}),
         false, "elExplicitError", noCustomer + u'\n' + unbalanced, overLimit, sample},
        {"a journal line that cannot be made",
         Fields({{"Customer", customer}, {"Amount", Variant(qint64(3))}, {"Tax", Variant(qint64(1))}}),
         true,
         "elError",
         QStringLiteral(
             "سطر 3 قاعده آرتیکل‌ها: حساب آرتیکلی با مبلغ 1 خالی است."),
         {},
         {}},
    };
    // The same rules are checked twice for each case: once through CheckDocConsistency and once
    // through the matching save call.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Check got = check(kInvoice, c.fields, c.temp);
        EXPECT_EQ(got.level, QLatin1String(c.level));
        EXPECT_EQ(got.errors, c.errors);
        EXPECT_EQ(got.warnings, c.warnings);
        EXPECT_EQ(got.infos, c.infos);
        // The save applies the same rules: an error refuses it with the errors.
        const qint64 id = c.temp ? tempSave(0, kInvoice, c.fields, error) : save(0, kInvoice, c.fields, error);
        // Only error levels block a save; warnings and information let it through with a new id.
        if (got.level == u"elError" || got.level == u"elExplicitError") {
            EXPECT_EQ(id, -1);
            // The refusal carries exactly the errors text that the check returned, so the client
            // can show either one.
            EXPECT_EQ(error, c.errors);
        } else {
            EXPECT_GT(id, 0) << Str(error);
        }
    }
    // A document sent in other spellings is stored in the administrator's.
    const qint64 upper = save(0, kInvoice, Fields({{"CUSTOMER", customer}, {"AMOUNT", Variant(qint64(10))}}), error);
    ASSERT_GT(upper, 0) << Str(error);
    EXPECT_EQ(read(upper, kInvoice).DocFields().Keys(),
              (QStringList{QStringLiteral("Customer"), QStringLiteral("Amount")}));
    // The voucher's rules are its own.
    EXPECT_EQ(check(kVoucher, Fields({{"Amount", Variant(qint64(10))}}), false).errors.count(u'\n'), 1);
}

TEST_F(RulesEndToEnd, SavesBuildTheJournalAndTheDemoReportFollowsAnEdit)
{
    const QString tag = QStringLiteral("ویرایش آرتیکل");
    // Both sides carry the same amount, so the demo voucher balances. 1101 is the debit account
    // and 4101 the credit account.
    auto voucher = [&](qint64 amount, const QString &description) {
        return Fields({{"DocDate", Variant::fromDateTime(45500)},
                       {"Description", Variant(description)},
                       {"AccountNo", Variant(QStringLiteral("1101"))},
                       {"CreditAccountNo", Variant(QStringLiteral("4101"))},
                       {"Debit", Variant(amount)},
                       {"Credit", Variant(amount)}});
    };
    // The report's lines of the permanent vouchers whose description holds a text.
    auto report = [&](const QString &description) {
        // Reads the Balance report filtered by description. It takes columns 2, 4 and 5 as
        // account, debit and credit, in the "account:debit:credit" format that ReportLines below
        // also uses.
        const rpc::RpcDataset rows = channel->openDataset(
            QStringLiteral("dspRep"), RpcJson{{"RepCode", "Balance"}, {"Description", rpc::toStd(description)}});
        QStringList out;
        for (const auto &row : rows.rows)
            out << QStringLiteral("%1:%2:%3")
                       .arg(rpc::fromStd(row.at(2).get<std::string>()), QString::number(row.at(4).get<double>()),
                            QString::number(row.at(5).get<double>()));
        return out;
    };
    QString error;
    // A first temporary save with 700 builds the two lines at once, without waiting for a
    // permanent save.
    const qint64 id = tempSave(0, kVoucher, voucher(700, tag), error);
    ASSERT_GT(id, 0) << Str(error);
    EXPECT_EQ(Lines(read(id, kVoucher)),
              (QStringList{QStringLiteral("1101:700:0:") + tag, QStringLiteral("4101:0:700:") + tag}));
    // Saving the same id again with 900 replaces the two lines instead of adding two more, and the
    // new description reaches both lines.
    ASSERT_EQ(tempSave(id, kVoucher, voucher(900, tag + QStringLiteral(" دوم")), error), id) << Str(error);
    EXPECT_EQ(Lines(read(id, kVoucher)), (QStringList{QStringLiteral("1101:900:0:") + tag + QStringLiteral(" دوم"),
                                                      QStringLiteral("4101:0:900:") + tag + QStringLiteral(" دوم")}));
    // Temporary vouchers stay out of the report, so nothing shows for the tag yet.
    EXPECT_TRUE(report(tag).isEmpty()); // still temporary

    // The permanent save both posts the voucher and rebuilds its lines from the amounts sent now.
    // So the report shows 1200, not the 900 stored last.
    ASSERT_EQ(save(id, kVoucher, voucher(1200, tag), error), id) << Str(error);
    EXPECT_EQ(report(tag), (QStringList{QStringLiteral("1101:1200:0"), QStringLiteral("4101:0:1200")}));

    // A seeded temporary voucher: its seeded lines give way to the edit's.
    const QString seeded = QStringLiteral("سند نمونه شماره 200");
    // The last temporary voucher of the demo seed is expected to be the one with this description
    // and lines of 30000000.
    const qint64 last = proxy->GetEdgyDocID(kVoucher, QStringLiteral("dcTemp"), QStringLiteral("naLast"), error);
    ASSERT_EQ(read(last, kVoucher).Description(), seeded);
    EXPECT_EQ(Lines(read(last, kVoucher)),
              (QStringList{QStringLiteral("1101:30000000:0:") + seeded, QStringLiteral("4101:0:30000000:") + seeded}));
    // Saving it permanently with 55 replaces the seeded 30000000 lines. The report for its
    // description then shows only the edit's amounts.
    ASSERT_EQ(save(last, kVoucher, voucher(55, seeded), error), last) << Str(error);
    EXPECT_EQ(report(seeded), (QStringList{QStringLiteral("1101:55:0"), QStringLiteral("4101:0:55")}));

    // A voucher with no amount has no lines.
    const qint64 empty = tempSave(
        0, kVoucher,
        Fields({{"DocDate", Variant::fromDateTime(45500)}, {"Description", Variant(QStringLiteral("بی مبلغ"))}}),
        error);
    ASSERT_GT(empty, 0) << Str(error);
    EXPECT_EQ(read(empty, kVoucher).Journal().Count(), 0);
}

// The report's lines of the permanent vouchers whose description holds a
// text, as "account:debit:credit".
QStringList ReportLines(rpc::TcpRpcChannel &channel, const QString &description)
{
    // Does the same as the report lambda of the previous test, but over any channel passed in.
    const rpc::RpcDataset rows = channel.openDataset(
        QStringLiteral("dspRep"), RpcJson{{"RepCode", "Balance"}, {"Description", rpc::toStd(description)}});
    QStringList out;
    for (const auto &row : rows.rows)
        out << QStringLiteral("%1:%2:%3")
                   .arg(rpc::fromStd(row.at(2).get<std::string>()), QString::number(row.at(4).get<double>()),
                        QString::number(row.at(5).get<double>()));
    return out;
}

TEST_F(RulesEndToEnd, TheVoucherJournalTakesItsAccountsFromTheVoucher)
{
    const QString description = QStringLiteral("خرید مصالح پروژه");
    // SubjectNo, UnitNo and MoneyKindNo come with the voucher as a whole. The expected rows below
    // show that only the debit line carries them.
    TDocFields fields = Fields({{"DocDate", Variant::fromDateTime(45500)},
                                {"Description", Variant(description)},
                                {"AccountNo", Variant(QStringLiteral("5101"))},
                                {"SubjectNo", Variant(QStringLiteral("100101"))},
                                {"UnitNo", Variant(QStringLiteral("10201"))},
                                {"MoneyKindNo", Variant(QStringLiteral("111"))},
                                {"CreditAccountNo", Variant(QStringLiteral("1102"))},
                                {"Debit", Variant(qint64(900))},
                                {"Credit", Variant(qint64(900))}});
    QString error;
    // Saved temporarily and then permanently under the same id, so the report below includes the
    // voucher.
    const qint64 id = tempSave(0, kVoucher, fields, error);
    ASSERT_GT(id, 0) << Str(error);
    ASSERT_EQ(save(id, kVoucher, fields, error), id) << Str(error);

    // Every member of both lines comes back.
    TJournalRow debit;
    // Line ids start at 1, in the rule's order: the debit line first, then the credit line.
    debit.ID = 1;
    debit.AccountNo = QStringLiteral("5101");
    debit.DebtAmount = 900;
    debit.Description = description;
    debit.SubjectNo = QStringLiteral("100101");
    debit.UnitNo = QStringLiteral("10201");
    debit.MoneyKindNo = QStringLiteral("111");
    // The credit line carries only its account, amount and description. Its subject, unit and
    // money kind stay at their defaults.
    TJournalRow credit;
    credit.ID = 2;
    credit.AccountNo = QStringLiteral("1102");
    credit.CreditAmount = 900;
    credit.Description = description;
    const TDocData stored = read(id, kVoucher);
    // The count is asserted before comparing rows, so Row(1) is not read on a document with fewer
    // lines.
    ASSERT_EQ(stored.Journal().Count(), 2) << Str(Lines(stored).join(u' '));
    EXPECT_EQ(stored.Journal().Row(0), debit) << Str(Lines(stored).join(u' '));
    EXPECT_EQ(stored.Journal().Row(1), credit) << Str(Lines(stored).join(u' '));
    EXPECT_EQ(ReportLines(*channel, description),
              (QStringList{QStringLiteral("5101:900:0"), QStringLiteral("1102:0:900")}));

    // A side with an amount needs its account; a side without one does not.
    struct Case {
        // The name of the field left out of the copy. For the case with zero lines, every field
        // ending in AccountNo is left out as well.
        const char *what;
        const char *dropped;
        qint64 debit;
        qint64 credit;
        // The number of journal lines expected, or -1 when the temporary save must be refused.
        int lines; // -1: refused
    };
    // With debit 900 and credit 0 and no credit account, only the debit line is built, so the
    // count is 1. With both amounts 0 and no accounts at all, there are no lines and no refusal.
    const Case cases[] = {
        {"no debit account", "AccountNo", 900, 900, -1},
        {"no credit account", "CreditAccountNo", 900, 900, -1},
        {"no credit account and no credit", "CreditAccountNo", 900, 0, 1},
        {"no accounts and no amounts", "AccountNo", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDocFields f;
        // Copies the full voucher, leaving out the dropped fields and putting each case's amounts
        // in place of Debit and Credit. All other fields keep their values.
        for (const auto &[name, value] : fields) {
            if (name == QLatin1String(c.dropped) || (c.lines == 0 && name.endsWith(QLatin1String("AccountNo"))))
                continue;
            if (name == u"Debit")
                f.Add(name, Variant(c.debit));
            else if (name == u"Credit")
                f.Add(name, Variant(c.credit));
            else
                f.Add(name, value);
        }
        // Only the temporary save is tried, because the account checks already refuse there.
        const qint64 stored = tempSave(0, kVoucher, f, error);
        if (c.lines < 0) {
            EXPECT_EQ(stored, -1);
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ASSERT_GT(stored, 0) << Str(error);
        EXPECT_EQ(read(stored, kVoucher).Journal().Count(), c.lines);
    }
}

TEST_F(RulesEndToEnd, SeededVouchersCarryTheAccountsOfTheirJournals)
{
    QString error;
    // The first and last seeded vouchers of both categories are checked, four documents in all.
    for (const char *category : {"dcTemp", "dcArchive"}) {
        SCOPED_TRACE(category);
        for (const char *edge : {"naFirst", "naLast"}) {
            const qint64 id = proxy->GetEdgyDocID(kVoucher, QLatin1String(category), QLatin1String(edge), error);
            const TDocData doc = read(id, kVoucher);
            ASSERT_EQ(doc.Journal().Count(), 2);
            const Variant *account = doc.DocFields().Find(QStringLiteral("AccountNo"));
            const Variant *creditAccount = doc.DocFields().Find(QStringLiteral("CreditAccountNo"));
            ASSERT_TRUE(account && creditAccount);
            EXPECT_EQ(account->toString(), doc.Journal().Row(0).AccountNo);
            EXPECT_EQ(creditAccount->toString(), doc.Journal().Row(1).AccountNo);
        }
    }
    // The credit account is a coded field of the accounts.
    QString json;
    ASSERT_TRUE(proxy->GetCodeFieldsDef(kVoucher, json, error)) << Str(error);
    TCodeFieldsDefAry defs;
    ASSERT_TRUE(TSerialize().UnMarshall(defs, json, error)) << Str(error);
    QStringList names;
    for (const TCodeFieldsDef &d : defs)
        names << QStringLiteral("%1:%2").arg(d.FieldName).arg(d.FieldCodeTypeID);
    // CreditAccountNo has code type 1, the same as AccountNo, and comes last in the list, after
    // the four coded fields that were there before it.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("AccountNo:1"), QStringLiteral("SubjectNo:2"), QStringLiteral("UnitNo:3"),
                           QStringLiteral("MoneyKindNo:4"), QStringLiteral("CreditAccountNo:1")}));
}

TEST_F(RulesEndToEnd, ADemoDatabaseSeededBeforeTheVoucherHadAccountsGetsThem)
{
    // The database as an earlier server seeded it: the accounts in the
    // journal rule, none in the vouchers, no coded field for the credit.
    {
        SideDb side(dbPath());
        // Puts back the former demo journal and marks it as journal version 3, as a database from
        // an earlier server would have it.
        side.exec(QStringLiteral("UPDATE registered_items SET journal_script = ?, journal_version = '3' "
                                 "WHERE item_name = 'Voucher'"),
                  {harkel::server::Database::formerDemoVoucherJournal()});
        // Rewrites every document's field array without the AccountNo and CreditAccountNo entries.
        // json_each walks the array and json_group_array builds it again from the entries that are
        // left.
        side.exec(QStringLiteral(
            "UPDATE documents SET fields = (SELECT json_group_array(json(f.value)) FROM json_each(documents.fields) f "
            "WHERE json_extract(f.value, '$.FieldName') NOT IN ('AccountNo', 'CreditAccountNo'))"));
        side.exec(QStringLiteral("DELETE FROM code_fields_def WHERE field_name = 'CreditAccountNo'"));
        // The name key is matched in lower case, while the coded field above is matched in its
        // written spelling.
        side.exec(QStringLiteral("DELETE FROM doc_field_names WHERE field_key = 'creditaccountno'"));
        BackToSchemaVersion9(side);
    }
    QString error;
    const qint64 first = proxy->GetEdgyDocID(kVoucher, QStringLiteral("dcTemp"), QStringLiteral("naFirst"), error);
    // The running server already serves the stripped fields, so the restart below is the only
    // thing that can bring AccountNo back.
    ASSERT_FALSE(read(first, kVoucher).DocFields().Find(QStringLiteral("AccountNo")));

    // Started again without the seed: only the migration can mend it.
    channel.reset();
    harkel::server::ServerOptions o = options();
    // Without the seed, nothing on the start can restore the vouchers except the schema migration
    // from version 9.
    o.seedDemo = false;
    restartServer(o);
    channel = connect();
    login(*channel);
    proxy = std::make_unique<TZTServerMethodsClient>(*channel);

    QString title, consistency, journal;
    ASSERT_TRUE(proxy->GetScripts(kVoucher, title, consistency, journal, error));
    EXPECT_EQ(journal, harkel::server::Database::demoVoucherJournal());
    const TDocData seeded = read(first, kVoucher);
    ASSERT_TRUE(seeded.DocFields().Find(QStringLiteral("AccountNo")));
    // The migration puts the accounts back into the seeded vouchers: 1101 for the debit and 4101
    // for the credit.
    EXPECT_EQ(seeded.DocFields().Find(QStringLiteral("AccountNo"))->toString(), u"1101");
    EXPECT_EQ(seeded.DocFields().Find(QStringLiteral("CreditAccountNo"))->toString(), u"4101");
    // Saved again unchanged, it keeps its lines.
    ASSERT_EQ(tempSave(first, kVoucher, seeded.DocFields(), error), first) << Str(error);
    QString difference;
    EXPECT_TRUE(read(first, kVoucher).Journal().IsSameAs(seeded.Journal(), difference)) << Str(difference);
    SideDb side(dbPath());
    // side.rows joins the columns with "|": code type 1, at position 5.
    EXPECT_EQ(side.rows(QStringLiteral("SELECT field_code_type, position FROM code_fields_def "
                                       "WHERE field_name = 'CreditAccountNo'")),
              QStringList{QStringLiteral("1|5")});
    // After the migration, the voucher's journal version is 4.
    EXPECT_EQ(side.value(QStringLiteral("SELECT journal_version FROM registered_items WHERE item_name = 'Voucher'"))
                  .toString(),
              u"4");
}

TEST_F(RulesEndToEnd, ADatabaseWithAJournalRuleOfItsOwnKeepsIt)
{
    // A journal rule that is neither the former demo rule nor the current one.
    const QString own = QStringLiteral(
        R"({"Lines":[{"AccountNo":{"Value":"1102"},"Amount":{"Field":"Debit"},"Side":{"Value":"Debit"}}]})");
    QString error;
    ASSERT_TRUE(proxy->SetJournalScript(kVoucher, own, error)) << Str(error);
    // A snapshot of every document's fields, so any rewrite of the documents by the migration
    // would show in the comparison after the restart.
    const QString documents = QStringLiteral("SELECT serial_id, fields FROM documents ORDER BY serial_id");
    QStringList before;
    {
        SideDb side(dbPath());
        BackToSchemaVersion9(side);
        before = side.rows(documents);
    }
    channel.reset();
    harkel::server::ServerOptions o = options();
    o.seedDemo = false;
    restartServer(o);
    // Only the database is checked after the restart, so no new channel or proxy is needed.
    SideDb side(dbPath());
    EXPECT_EQ(side.value(QStringLiteral("SELECT journal_script FROM registered_items WHERE item_name = 'Voucher'"))
                  .toString(),
              own);
    // The migration leaves alone the vouchers of a database with its own rule: their fields are
    // the same rows as before.
    EXPECT_EQ(side.rows(documents), before);
}

TEST_F(RulesEndToEnd, TheBatchSaveBuildsTheJournalWithTheRulesOfItsDay)
{
    QString error;
    // Stored under the first journal rule: 80 on 1101 and 4101.
    const qint64 id = tempSave(0, kVoucher,
                               Fields({{"DocDate", Variant::fromDateTime(45500)},
                                       {"Description", Variant(QStringLiteral("دسته آرتیکل"))},
                                       {"AccountNo", Variant(QStringLiteral("1101"))},
                                       {"CreditAccountNo", Variant(QStringLiteral("4101"))},
                                       {"Debit", Variant(qint64(80))},
                                       {"Credit", Variant(qint64(80))}}),
                               error);
    ASSERT_GT(id, 0) << Str(error);
    // The journal rule changes before the document is saved for good.
    ASSERT_TRUE(proxy->SetJournalScript(
        kVoucher,
        QStringLiteral(
            R"({"Lines":[{"AccountNo":{"Value":"1102"},"Amount":{"Field":"Debit"},"Side":{"Value":"Debit"}},)"
            R"({"AccountNo":{"Value":"4102"},"Amount":{"Field":"Credit"},"Side":{"Value":"Credit"}}]})"),
        error))
        << Str(error);
    // The description filter picks the voucher. The empty last argument passes no progress
    // callback.
    ASSERT_TRUE(proxy->BatchSaveJournal(
        kVoucher, Json(Fields({{"Description", Variant(QStringLiteral("دسته آرتیکل"))}})), error, {}))
        << Str(error);
    // The lines come from the rule in force at the batch save, on 1102 and 4102. This rule has no
    // description source, so the lines end with an empty description.
    EXPECT_EQ(Lines(read(id, kVoucher)), (QStringList{QStringLiteral("1102:80:0:"), QStringLiteral("4102:0:80:")}));
}

// The client holds amounts as currency, up to 922,337,203,685,477: no store
// path keeps a journal amount beyond that, however it is written, and the
// refusal says why, naming the figure as it was sent, and stores nothing.
TEST_F(RulesEndToEnd, AmountsBeyondWhatTheClientHoldsAreRefusedByEveryStorePath)
{
    // The whole part of the largest 64-bit integer divided by 10,000. 9223372036854775807 / 10000
    // is 922337203685477.5807, which gives 922337203685477.
    constexpr qint64 kMax = 922337203685477;
    // Debit and credit carry the same amount, so the demo Balance rule holds and only the amount
    // checks can refuse.
    const auto voucher = [](const Variant &amount) {
        return Fields({{"DocDate", Variant::fromDateTime(45500)},
                       {"Description", Variant(QStringLiteral("مبلغ مرزی"))},
                       {"AccountNo", Variant(QStringLiteral("1101"))},
                       {"CreditAccountNo", Variant(QStringLiteral("4101"))},
                       {"Debit", amount},
                       {"Credit", amount}});
    };
    // The refusal names the figure as it was sent, so each case spells the figure the way it was
    // written, such as "1e16" or "1e+15".
    const auto tooLarge = [](const QString &figure) { return QStringLiteral("مبلغ %1 بزرگتر از آن است").arg(figure); };
    QString error;
    // A voucher stored in advance for the third path, which stores over it. It ends holding the
    // largest amount, as the check after the loop expects.
    const qint64 existing = tempSave(0, kVoucher, voucher(Variant(qint64(10))), error);
    ASSERT_GT(existing, 0) << Str(error);
    SideDb side(dbPath());
    // Counting rows before and after each refusal shows that a refused store left no document
    // behind.
    const auto documents = [&] { return side.count(QStringLiteral("SELECT count(*) FROM documents")); };

    struct Path {
        const char *name;
        // Takes the fields' JSON text rather than TDocFields, so the asInt64 cases can change the
        // field types inside that text.
        std::function<qint64(const QString &, QString &)> store; // given the fields' JSON text
    };
    const Path paths[] = {
        {"TempSaveDoc", [&](const QString &j, QString &e) { return proxy->TempSaveDoc(0, kVoucher, j, e); }},
        {"SaveDoc", [&](const QString &j, QString &e) { return proxy->SaveDoc(0, kVoucher, j, e); }},
        {"TempSaveDoc of a stored voucher",
         [&](const QString &j, QString &e) { return proxy->TempSaveDoc(existing, kVoucher, j, e); }},
    };
    struct Amount {
        const char *what;
        Variant value;
        // An empty refusal means the amount is stored.
        QString refusal;      // what the refusal says; empty when stored
        bool asInt64 = false; // its text sent as the client's 64-bit integer type, as the program sends amounts
    };
    // Order matters for the third path: each accepted amount writes over the stored voucher, and
    // "the largest as text" is the last one accepted. As a double, 1e15 is 1,000,000,000,000,000,
    // which is above 922,337,203,685,477, so it is refused. 9.223372036854775808e18 is exactly
    // 2^63, and its refusal names it in whole digits.
    const Amount amounts[] = {
        // A whole number in exponent form, as text; first, so that the
        // stored voucher keeps the largest, stored after it.
        {"a whole exponent as text", Variant(QStringLiteral("2e3")), {}},
        {"the largest", Variant(kMax), {}},
        {"the largest as text", Variant(QString::number(kMax)), {}},
        {"one past it", Variant(kMax + 1), tooLarge(QString::number(kMax + 1))},
        {"one past it as text", Variant(QString::number(kMax + 1)), tooLarge(QString::number(kMax + 1))},
        {"as a double", Variant(1e15), tooLarge(QStringLiteral("1e+15"))},
        {"the largest 64-bit figure", Variant(std::numeric_limits<qint64>::max()),
         tooLarge(QString::number(std::numeric_limits<qint64>::max()))},
        {"a double just short of 2^63", Variant(9.21e18), tooLarge(QStringLiteral("9.21e+18"))},
        {"2^63 as text", Variant(QStringLiteral("9223372036854775808")),
         tooLarge(QStringLiteral("9223372036854775808"))},
        {"2^63 as a double", Variant(9.223372036854775808e18), tooLarge(QStringLiteral("9223372036854775808"))},
        {"twenty digits as text", Variant(QStringLiteral("99999999999999999999")),
         tooLarge(QStringLiteral("99999999999999999999"))},
        // In exponent form past what a double holds exactly, a whole number
        // as text is too large all the same, not a fraction.
        {"1e16 as text", Variant(QStringLiteral("1e16")), tooLarge(QStringLiteral("1e16"))},
        {"1e19 as text", Variant(QStringLiteral("1e19")), tooLarge(QStringLiteral("1e19"))},
        // Below zero, however large, an amount is refused for its sign.
        {"twenty digits below zero as text", Variant(QStringLiteral("-99999999999999999999")),
         QStringLiteral("مبلغ «-99999999999999999999» منفی است.")},
        {"below zero", Variant(qint64(-5)), QStringLiteral("مبلغ «-5» منفی است.")},
        {"one past it below zero", Variant(-kMax - 1), QStringLiteral("مبلغ «%1» منفی است.").arg(-kMax - 1)},
        {"2^63 below zero as a double", Variant(-9.223372036854775808e18),
         QStringLiteral("مبلغ «%1» منفی است.").arg(Variant(-9.223372036854775808e18).toString())},
        {"twenty digits with a fraction as text", Variant(QStringLiteral("99999999999999999999.5")),
         QStringLiteral("مبلغ «99999999999999999999.5» عدد صحیح نیست.")},
        {"twenty digits with a letter as text", Variant(QStringLiteral("99999999999999999999x")),
         QStringLiteral("مبلغ «99999999999999999999x» عدد صحیح نیست.")},
        // Sent as the client's 64-bit integer type, which holds none of
        // them, a whole amount is too large all the same, as it was sent.
        {"2^63 as a 64-bit integer", Variant(QStringLiteral("9223372036854775808")),
         tooLarge(QStringLiteral("9223372036854775808")), true},
        {"1e16 as a 64-bit integer", Variant(QStringLiteral("1e16")), tooLarge(QStringLiteral("1e16")), true},
        {"1e19 as a 64-bit integer", Variant(QStringLiteral("1e19")), tooLarge(QStringLiteral("1e19")), true},
        {"2^63 in exponent form as a 64-bit integer", Variant(QStringLiteral("9.2233720368547758e18")),
         tooLarge(QStringLiteral("9.2233720368547758e18")), true},
        {"1e16 below zero as a 64-bit integer", Variant(QStringLiteral("-1e16")),
         QStringLiteral("مبلغ «-1e16» منفی است."), true},
        // A fraction or no number at all keeps the reader's reason.
        {"a fraction as a 64-bit integer", Variant(QStringLiteral("99999999999999999999.5")),
         QStringLiteral("مقدار «99999999999999999999.5» به نوع عدد صحیح قابل تبدیل نیست"), true},
        {"a letter as a 64-bit integer", Variant(QStringLiteral("1e16x")),
         QStringLiteral("مقدار «1e16x» به نوع عدد صحیح قابل تبدیل نیست"), true},
    };
    // The fields' JSON text with the named ones as 64-bit integers.
    const auto asInt64 = [](const TDocFields &f, std::initializer_list<std::string> names) {
        RpcJson fields;
        EXPECT_TRUE(rpc::parseJson(Json(f).toUtf8(), fields));
        // RpcJson is iterated as the array of fields. Each named field gets the 64-bit integer
        // type code as decimal text in FieldType.
        for (RpcJson &field : fields)
            for (const std::string &name : names)
                if (field["FieldName"] == name)
                    field["FieldType"] = std::to_string(varInt64);
        return QString::fromUtf8(rpc::dumpJson(fields));
    };
    // The voucher's JSON text with the amount as the row sends it.
    const auto json = [&](const Amount &a) {
        // The voucher's JSON text, with the amount either as the Variant gives it or with both
        // amount fields marked as 64-bit integers.
        return a.asInt64 ? asInt64(voucher(a.value), {"Debit", "Credit"}) : Json(voucher(a.value));
    };
    // Every amount goes through each store path, so none of the three can keep an amount that
    // another refuses.
    for (const Path &path : paths)
        for (const Amount &a : amounts) {
            SCOPED_TRACE(std::string(path.name) + ", " + a.what);
            const int before = documents();
            const qint64 id = path.store(json(a), error);
            if (a.refusal.isEmpty()) {
                EXPECT_GT(id, 0) << Str(error);
                continue;
            }
            EXPECT_EQ(id, -1);
            EXPECT_TRUE(error.contains(a.refusal)) << Str(error);
            // Checked for refusals only: the count of documents must be the same as before the
            // attempt.
            EXPECT_EQ(documents(), before);
        }
    // The stored voucher's debit line is kMax. That shows the refused amounts on the third path
    // did not overwrite it.
    EXPECT_TRUE(Lines(read(existing, kVoucher)).value(0).startsWith(QStringLiteral("1101:%1:0:").arg(kMax)));
    // A field the journal takes no amount from is refused as before when
    // it does not read as a 64-bit integer: it is never stored as a text.
    {
        TDocFields other = voucher(Variant(qint64(10)));
        // Quantity feeds no journal amount. Marked as a 64-bit integer, "1e16" gets the reader's
        // refusal for the whole document rather than the amount check's.
        other.Add(QStringLiteral("Quantity"), Variant(QStringLiteral("1e16")));
        const int before = documents();
        EXPECT_EQ(proxy->TempSaveDoc(0, kVoucher, asInt64(other, {"Quantity"}), error), -1);
        EXPECT_EQ(error, QStringLiteral("اطلاعات سند قابل خواندن نیست: مقدار «1e16» به نوع عدد صحیح قابل تبدیل نیست"));
        EXPECT_EQ(documents(), before);
    }
    // The check the program asks for before each store refuses them alike.
    for (const Amount &a : amounts) {
        if (a.refusal.isEmpty())
            continue;
        SCOPED_TRACE(std::string("CheckDocConsistency, ") + a.what);
        Check c;
        c.level = proxy->CheckDocConsistency(kVoucher, 0, json(a), true, c.errors, c.warnings, c.infos);
        EXPECT_EQ(c.level, u"elError");
        EXPECT_TRUE(c.errors.contains(a.refusal)) << Str(c.errors);
    }

    // Temporary vouchers another path put beyond the edge are not posted by
    // the batch save: one edited in place, and one of each refused amount
    // as the client writes it.
    const qint64 large = tempSave(0, kVoucher, voucher(Variant(qint64(10))), error);
    ASSERT_GT(large, 0) << Str(error);
    // Edits the stored JSON directly, past the server's checks. replace() changes every
    // "FieldValue":"10", which is both Debit and Credit.
    side.exec(QStringLiteral("UPDATE documents SET fields = replace(fields, '\"FieldValue\":\"10\"', "
                             "'\"FieldValue\":\"1000000000000000\"') "
                             "WHERE serial_id = ?"),
              {large});
    // Confirms the replace took effect, so the batch below really meets a voucher over the limit.
    ASSERT_TRUE(side.value(QStringLiteral("SELECT fields FROM documents WHERE serial_id = %1").arg(large))
                    .toString()
                    .contains(u"1000000000000000"));
    // Maps each serial id to the refusal text expected for it.
    std::map<qint64, QString> expected{{large, tooLarge(QStringLiteral("1000000000000000"))}};
    for (const Amount &a : amounts) {
        if (a.refusal.isEmpty())
            continue;
        const qint64 id = tempSave(0, kVoucher, voucher(Variant(qint64(10))), error);
        ASSERT_GT(id, 0) << Str(error);
        // Writes each refused amount's JSON text straight into a fresh temporary voucher, as the
        // client would have sent it.
        side.exec(QStringLiteral("UPDATE documents SET fields = ? WHERE serial_id = ?"), {json(a), id});
        expected[id] = a.refusal;
    }
    std::map<qint64, QString> refusals;
    // The empty filter passes every temporary voucher to the batch save. The progress report gives
    // SerialID as text, and ErrorMessage is recorded only for the vouchers that the map expects to
    // be refused. Each report is answered with true.
    ASSERT_TRUE(proxy->BatchSaveJournal(kVoucher, Json(Fields({})), error, [&](const RpcJson &progress) {
        const qint64 id = QString::fromStdString(progress.value("SerialID", "")).toLongLong();
        if (expected.count(id))
            refusals[id] = rpc::fromStd(progress.value("ErrorMessage", ""));
        return RpcJson(true);
    })) << Str(error);
    for (const auto &[id, refusal] : expected) {
        SCOPED_TRACE(Str(refusal));
        EXPECT_TRUE(refusals[id].contains(refusal)) << Str(refusals[id]);
        // A refused voucher stays temporary rather than being posted.
        EXPECT_EQ(side.value(QStringLiteral("SELECT category FROM documents WHERE serial_id = %1").arg(id)).toString(),
                  QStringLiteral("dcTemp"));
    }
}

// A pack text as the server writes one: base64 of the members and their digest.
QString Repack(const QString &pack, const char *member, const QString &text)
{
    RpcJson json;
    // A pack is base64 of JSON text. Its members are read back, and the one named member is
    // replaced by the new text.
    EXPECT_TRUE(rpc::parseJson(QByteArray::fromBase64(pack.toLatin1()), json));
    json[member] = rpc::toStd(text);
    // Digest is removed before hashing, so the SHA-256 covers only the other members. It is then
    // set again as hex, which lets the only reason for a refusal be the rule text itself.
    json.erase("Digest");
    json["Digest"] = QCryptographicHash::hash(rpc::dumpJson(json), QCryptographicHash::Sha256).toHex().toStdString();
    return QString::fromLatin1(rpc::dumpJson(json).toBase64());
}

TEST_F(RulesEndToEnd, RuleDocumentsThatDoNotReadAreRefusedAndTheStoredOnesKept)
{
    // Each pair holds a case name and a consistency text that fails in only one way. That way,
    // each refusal is tied to that single fault.
    const std::pair<const char *, const char *> consistency[] = {
        {"not JSON", "{Rules:"},
        {"not an object", R"([{"Kind":"Balance"}])"},
        {"rules that are names", R"({"Rules":["Balanced"]})"},
        {"an unknown kind", R"({"Rules":[{"Kind":"Script","Level":"elError","Message":"x"}]})"},
        {"an unknown level", R"({"Rules":[{"Kind":"Balance","Level":"elFatal","Message":"x"}]})"},
        {"no message", R"({"Rules":[{"Kind":"Required","Field":"A","Level":"elError"}]})"},
        {"a member misspelt", R"({"Rules":[{"Kind":"Required","Feild":"A","Level":"elError","Message":"x"}]})"},
        {"an unknown operator",
         R"({"Rules":[{"Kind":"Compare","Field":"A","Operator":"~","Value":1,"Level":"elError","Message":"x"}]})"},
    };
    // The journal texts are built the same way, each failing in one way: bad JSON, no side, a side
    // that is not Debit or Credit, or a source with both a value and a field.
    const std::pair<const char *, const char *> journal[] = {
        {"not JSON", "{Lines"},
        {"lines that are numbers", "[1,2]"},
        {"no side", R"({"Lines":[{"AccountNo":{"Value":"1101"},"Amount":{"Field":"Debit"}}]})"},
        {"a side that is neither",
         R"({"Lines":[{"AccountNo":{"Value":"1101"},"Amount":{"Field":"A"},"Side":{"Value":"Left"}}]})"},
        {"a source with both",
         R"({"Lines":[{"AccountNo":{"Value":"1","Field":"B"},"Amount":{"Field":"A"},"Side":{"Value":"Debit"}}]})"},
    };
    QString error, title, storedConsistency, storedJournal, pack, captions, jver, cver;
    ASSERT_TRUE(proxy->GetScripts(kVoucher, title, storedConsistency, storedJournal, error));
    ASSERT_TRUE(proxy->GetRegDocs(captions, jver, cver, error));
    // A pack made from the stored texts, which is valid, serves as the base that Repack changes
    // one member of.
    ASSERT_TRUE(proxy->PackDoc(kVoucher, pack, error, title, 1, storedConsistency, storedJournal)) << Str(error);
    SideDb side(dbPath());
    // The whole registered_items table is compared before and after, so no refusal may change any
    // form type's row.
    const QString state = QStringLiteral("SELECT * FROM registered_items ORDER BY item_name");
    const QStringList before = side.rows(state);

    // Each bad text is tried three ways: set directly, packed, and mounted from a repacked pack.
    // All three must refuse, and the registered items must stay as they were.
    auto refused = [&](const char *what, const QString &text, bool isConsistency) {
        SCOPED_TRACE(what);
        error.clear();
        EXPECT_FALSE(isConsistency ? proxy->SetConsistencyScript(kVoucher, text, error)
                                   : proxy->SetJournalScript(kVoucher, text, error));
        EXPECT_TRUE(error.contains(QStringLiteral("خوانا نیست"))) << Str(error);
        // Starts non-empty, so the check below shows that a refused PackDoc clears its output.
        QString none = QStringLiteral("stale");
        EXPECT_FALSE(isConsistency ? proxy->PackDoc(kInvoice, none, error, {}, 1, text, {})
                                   : proxy->PackDoc(kInvoice, none, error, {}, 1, {}, text));
        EXPECT_TRUE(none.isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("خوانا نیست"))) << Str(error);
        EXPECT_FALSE(proxy->MountDocRepPack(Repack(pack, isConsistency ? "Consistency" : "Journal", text), error));
        // A mount refusal starts with its own prefix, unlike the two direct refusals checked
        // above.
        EXPECT_TRUE(error.startsWith(QStringLiteral("بسته نصب نشد"))) << Str(error);
        EXPECT_EQ(side.rows(state), before);
    };
    for (const auto &[what, text] : consistency)
        refused(what, QString::fromUtf8(text), true);
    for (const auto &[what, text] : journal)
        refused(what, QString::fromUtf8(text), false);

    // The pack with the stored texts still mounts.
    EXPECT_TRUE(proxy->MountDocRepPack(Repack(pack, "Journal", storedJournal), error)) << Str(error);
}

TEST_F(RulesEndToEnd, RuleDocumentsBeyondTheLimitAreRefused)
{
    // Rules that would read, but more of them than the limit lets in.
    const qint64 limit = options().maxRulesBytes;
    // Every rule added is one that reads, so only the size can cause the refusal.
    QString text = QStringLiteral(R"({"Rules":[)");
    // All characters are ASCII, so the QString size equals the byte count. The loop ends as soon
    // as the text is over the limit.
    for (int i = 0; text.size() <= limit; ++i)
        text += QStringLiteral(R"({"Kind":"Required","Field":"F%1","Level":"elInformation","Message":"m"},)").arg(i);
    text += QStringLiteral(R"({"Kind":"Balance","Level":"elError","Message":"m"}]})");
    QString error, title, consistency, journal;
    ASSERT_TRUE(proxy->GetScripts(kVoucher, title, consistency, journal, error));
    EXPECT_FALSE(proxy->SetConsistencyScript(kVoucher, text, error));
    // The limit is named in kilobytes. For example, a limit of 65536 bytes shows as 64.
    EXPECT_TRUE(error.endsWith(QStringLiteral("از حد مجاز (%1 کیلوبایت) بیشتر است.").arg(limit / 1024))) << Str(error);
    QString pack = QStringLiteral("stale");
    // PackDoc refuses the same oversized text, so it cannot reach the server through a pack
    // either.
    EXPECT_FALSE(proxy->PackDoc(kVoucher, pack, error, title, 1, text, journal));
    QString stored;
    ASSERT_TRUE(proxy->GetScripts(kVoucher, title, stored, journal, error));
    // The stored rules are still those read before the attempt.
    EXPECT_EQ(stored, consistency);
}

TEST_F(RulesEndToEnd, StoredRulesThatDoNotReadRefuseTheSaveAndLoseNothing)
{
    SideDb side(dbPath());
    // The rules are corrupted directly in the database, past the checks made when rules are set.
    side.exec(QStringLiteral("UPDATE registered_items SET consistency_script = '{\"Rules\":[\"Balanced\"]}' "
                             "WHERE item_name = 'Voucher'"));
    // The journal column is included, so any rebuild of lines during a refused save would show in
    // the comparison.
    const QString documents = QStringLiteral("SELECT serial_id, fields, journal FROM documents ORDER BY serial_id");
    const QStringList before = side.rows(documents);
    const TDocFields fields = Fields({{"DocDate", Variant::fromDateTime(45500)},
                                      {"Description", Variant(QStringLiteral("x"))},
                                      {"Debit", Variant(qint64(1))},
                                      {"Credit", Variant(qint64(1))}});
    // The check reports the broken stored rules as an error that names the form type, instead of
    // passing the document.
    const Check c = check(kVoucher, fields, true);
    EXPECT_EQ(c.level, u"elError");
    EXPECT_TRUE(c.errors.contains(QStringLiteral("Voucher")) && c.errors.contains(QStringLiteral("خوانا نیست")))
        << Str(c.errors);
    QString error;
    const qint64 temp = proxy->GetEdgyDocID(kVoucher, QStringLiteral("dcTemp"), QStringLiteral("naLast"), error);
    // A new temporary save and the permanent save of the last seeded temporary voucher are both
    // refused with the check's own text.
    EXPECT_EQ(tempSave(0, kVoucher, fields, error), -1);
    EXPECT_EQ(error, c.errors);
    EXPECT_EQ(save(temp, kVoucher, fields, error), -1);
    EXPECT_EQ(side.rows(documents), before);
}

TEST_F(RulesEndToEnd, DocumentsBeyondTheLimitsOrTheRulesAreRefusedWithoutTheWriteTurn)
{
    const harkel::server::ServerOptions limits = options();
    TDocFields many = Fields({{"DocDate", Variant::fromDateTime(45500)}});
    // Together with DocDate this makes one field more than maxDocumentFields, which is the count
    // the expected refusal names.
    for (int i = 0; i < limits.maxDocumentFields; ++i)
        many.Add(QStringLiteral("F%1").arg(i), Variant(QStringLiteral("x")));
    // A single value of maxDocumentBytes characters. With its JSON around it, the document's text
    // is over the byte limit.
    const TDocFields large =
        Fields({{"Description", Variant(QString(int(limits.maxDocumentBytes), QLatin1Char('x')))}});
    // No DocDate, which the demo voucher rules refuse. The expected text is only a fragment of
    // their message.
    const TDocFields undated = Fields({{"Description", Variant(QStringLiteral("بی تاریخ"))}});
    struct Case {
        const char *what;
        TDocFields fields;
        QString message;
    };
    const Case cases[] = {
        {"one field more than the limit", many,
         QStringLiteral("تعداد فیلدهای سند (%1) از حد مجاز (%2) بیشتر است.")
             .arg(limits.maxDocumentFields + 1)
             .arg(limits.maxDocumentFields)},
        {"a text beyond the limit", large,
         QStringLiteral("از حد مجاز (%1 کیلوبایت) بیشتر است.").arg(limits.maxDocumentBytes / 1024)},
        {"a document the rules refuse", undated, QStringLiteral("وارد نشده")},
    };
    SideDb side(dbPath());
    // If field names were registered before a refusal, the F0…Fn names of the first case would add
    // rows here.
    const QString names = QStringLiteral("SELECT count(*) FROM doc_field_names");
    const QStringList before = side.rows(names);
    {
        // Another writer holds the turn all along: each refusal comes at once.
        QSqlDatabase db = server->context().database.connection();
        // The server's own connection on this thread holds a write transaction for the whole
        // block. A save that waited for the write turn would only return after the 5 second bound
        // checked below.
        harkel::server::WriteTransaction turn(db);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            QElapsedTimer timer;
            timer.start();
            QString error;
            EXPECT_EQ(save(0, kVoucher, c.fields, error), -1);
            EXPECT_TRUE(error.contains(c.message)) << Str(error);
            EXPECT_LT(timer.elapsed(), 5000);
        }
    }
    // Called after the transaction's scope has closed, so the connection taken on the test thread
    // does not stay open.
    server->context().database.releaseThreadConnection();
    EXPECT_EQ(side.rows(names), before);
}

TEST_F(RulesEndToEnd, TheDemoRulesAreData)
{
    QString error, title, consistency, journal;
    // The demo stores its voucher rules as text that can be read back, with a Balance rule and
    // journal Lines.
    ASSERT_TRUE(proxy->GetScripts(kVoucher, title, consistency, journal, error));
    EXPECT_TRUE(consistency.contains(QStringLiteral("\"Balance\""))) << Str(consistency);
    EXPECT_TRUE(journal.contains(QStringLiteral("\"Lines\""))) << Str(journal);

    // A seeded voucher stored again unchanged keeps the lines it was seeded with.
    const qint64 id = proxy->GetEdgyDocID(kVoucher, QStringLiteral("dcTemp"), QStringLiteral("naFirst"), error);
    const TDocData seeded = read(id, kVoucher);
    ASSERT_EQ(seeded.Journal().Count(), 2);
    ASSERT_EQ(tempSave(id, kVoucher, seeded.DocFields(), error), id) << Str(error);
    const TDocData again = read(id, kVoucher);
    QString difference;
    EXPECT_TRUE(again.Journal().IsSameAs(seeded.Journal(), difference)) << Str(difference);
    // Storing the voucher again keeps the second line's id as well as its content.
    EXPECT_EQ(again.Journal().Row(1).ID, seeded.Journal().Row(1).ID);

    // Without the rules a voucher needs nothing and gets no lines.
    ASSERT_TRUE(proxy->SetConsistencyScript(kVoucher, QString(), error)) << Str(error);
    ASSERT_TRUE(proxy->SetJournalScript(kVoucher, QString(), error)) << Str(error);
    // Debit 5 against Credit 7 is unbalanced, yet it passes and gets no lines, because no rule
    // remains.
    const TDocFields bare = Fields({{"Debit", Variant(qint64(5))}, {"Credit", Variant(qint64(7))}});
    EXPECT_EQ(check(kVoucher, bare, false).level, u"elNone");
    const qint64 stored = save(0, kVoucher, bare, error);
    ASSERT_GT(stored, 0) << Str(error);
    EXPECT_EQ(read(stored, kVoucher).Journal().Count(), 0);

    // A demo database whose voucher has no rules, as one made before rules
    // were data, gets the demo's on the next start.
    channel.reset();
    // Restarted with the demo seed, so the voucher left without rules gets the demo's rules again.
    restartServer(options());
    channel = connect();
    login(*channel);
    proxy = std::make_unique<TZTServerMethodsClient>(*channel);
    ASSERT_TRUE(proxy->GetScripts(kVoucher, title, consistency, journal, error));
    EXPECT_FALSE(consistency.isEmpty());
}

} // namespace
