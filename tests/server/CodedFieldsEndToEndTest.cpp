// The coded fields of a document checked on every store against a real
// ztserver, over the wire as any client could call it: each code exists in
// its code type and the caller's authorized-code rules allow it, unless the
// stored document already held it.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Database.h"

#include <gtest/gtest.h>

using namespace harkel;
using harkel::server::Database;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
using harkel::test::Str;

namespace {

const QString kVoucher = QStringLiteral("Voucher");
const QString kAccountant = QStringLiteral("حسابدار");

// A balanced voucher from the cash account to sales, with one field set
// (under the spelling given).
QString voucher(const QString &field = {}, const QString &value = {},
                const QString &description = QStringLiteral("سند آزمایشی"))
{
    const std::pair<QString, Variant> base[] = {
        {QStringLiteral("DocNo"), Variant(QStringLiteral("6006"))},
        {QStringLiteral("DocDate"), Variant::fromDateTime(45500)},
        {QStringLiteral("Description"), Variant(description)},
        {QStringLiteral("AccountNo"), Variant(QStringLiteral("1101"))},
        {QStringLiteral("SubjectNo"), Variant(QStringLiteral("100101"))},
        {QStringLiteral("CreditAccountNo"), Variant(QStringLiteral("4101"))},
        {QStringLiteral("Debit"), Variant(qint64(100))},
        {QStringLiteral("Credit"), Variant(qint64(100))},
    };
    TDocFields f;
    bool set = false;
    for (const auto &[name, v] : base) {
        const bool it = name.compare(field, Qt::CaseInsensitive) == 0;
        f.Add(it ? field : name, it ? Variant(value) : v);
        set = set || it;
    }
    if (!set && !field.isEmpty())
        f.Add(field, Variant(value));
    QString error;
    const QString json = TSerialize().Marshall(f, error);
    EXPECT_TRUE(error.isEmpty()) << Str(error);
    return json;
}

class CodedFieldsEndToEnd : public ServerFixture {
protected:
    int documents() { return SideDb(dbPath()).count(QStringLiteral("SELECT count(*) FROM documents")); }

    // Stores through the method; the id, or -1 with the error.
    static qint64 store(TZTServerMethodsClient &proxy, bool temp, qint64 id, const QString &json, QString &error)
    {
        return temp ? proxy.TempSaveDoc(id, kVoucher, json, error) : proxy.SaveDoc(id, kVoucher, json, error);
    }
};

} // namespace

TEST_F(CodedFieldsEndToEnd, EveryStoreChecksTheCodesAndTheCallersRules)
{
    auto admin = signIn(Database::adminUserName());
    auto accountant = signIn(kAccountant);
    TZTServerMethodsClient adminProxy(*admin);
    TZTServerMethodsClient accountantProxy(*accountant);

    struct Case {
        bool administrator;
        bool temp;
        const char *field;
        QString value;
        QString refusal; // part of the refusal; empty when the store goes through
    };
    const QString missing = QStringLiteral("وجود ندارد");
    const QString forbidden = QStringLiteral("مجاز نیست");
    const Case cases[] = {
        {false, false, "AccountNo", QStringLiteral("1102"), {}},
        // Under "2" and 5102 the accountant's rules forbid the accounts.
        {false, false, "AccountNo", QStringLiteral("2102"), forbidden},
        {false, false, "AccountNo", QStringLiteral("5102"), forbidden},
        {false, true, "CreditAccountNo", QStringLiteral("2102"), forbidden},
        // The subjects follow the rules of their own code type.
        {false, true, "SubjectNo", QStringLiteral("200101"), forbidden},
        // Codes that exist nowhere, in a field with and one without rules.
        {false, false, "AccountNo", QStringLiteral("9999999"), missing},
        {false, true, "AccountNo", QStringLiteral("x"), missing},
        {false, true, "AccountNo", QStringLiteral(" 1101"), missing},
        {false, true, "UnitNo", QStringLiteral("99999"), missing},
        // A field spelt in other letter case is the same field.
        {false, true, "accountNO", QStringLiteral("2102"), forbidden},
        // An empty coded field chooses no code.
        {false, false, "SubjectNo", QString(), {}},
        // The administrator has no rules, but the codes must exist.
        {true, false, "AccountNo", QStringLiteral("2102"), {}},
        {true, true, "AccountNo", QStringLiteral("9999999"), missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + Str(c.value) + (c.administrator ? " by the administrator" : ""));
        TZTServerMethodsClient &proxy = c.administrator ? adminProxy : accountantProxy;
        const int before = documents();
        QString error;
        const qint64 id = store(proxy, c.temp, 0, voucher(QString::fromLatin1(c.field), c.value), error);
        if (c.refusal.isEmpty()) {
            EXPECT_GT(id, 0) << Str(error);
            EXPECT_EQ(documents(), before + 1);
            continue;
        }
        EXPECT_EQ(id, -1);
        EXPECT_EQ(documents(), before) << "nothing stored";
        EXPECT_TRUE(error.contains(c.refusal)) << Str(error);
        EXPECT_TRUE(error.contains(u'«' + c.value + u'»')) << "names the code: " << Str(error);
    }

    // The field by its caption; and the consistency check answers what the
    // store would.
    QString error;
    EXPECT_EQ(
        accountantProxy.SaveDoc(0, kVoucher, voucher(QStringLiteral("CreditAccountNo"), QStringLiteral("5102")), error),
        -1);
    EXPECT_TRUE(error.contains(QStringLiteral("«حساب بستانکار»"))) << Str(error);
    QString warning, info;
    EXPECT_EQ(accountantProxy.CheckDocConsistency(kVoucher, 0,
                                                  voucher(QStringLiteral("CreditAccountNo"), QStringLiteral("5102")),
                                                  false, error, warning, info),
              QStringLiteral("elError"));
    EXPECT_TRUE(error.contains(QStringLiteral("«5102»"))) << Str(error);
}

// Every code a user stores is checked against his rules, changed or not:
// a voucher the administrator put on an account the accountant may not use
// is refused to the accountant by every store path alike. Only the check
// that a code exists spares a code the stored document already holds, so a
// document whose code was retired since can still be saved.
TEST_F(CodedFieldsEndToEnd, EveryStorePathChecksEveryCodeAgainstTheCallersRules)
{
    auto admin = signIn(Database::adminUserName());
    auto accountant = signIn(kAccountant);
    TZTServerMethodsClient adminProxy(*admin);
    TZTServerMethodsClient proxy(*accountant);
    SideDb db(dbPath());
    const auto category = [&](qint64 id) {
        return db.value(QStringLiteral("SELECT category FROM documents WHERE serial_id = %1").arg(id)).toString();
    };
    const auto debit = [&](qint64 id) {
        return db
            .value(QStringLiteral("SELECT json_extract(journal, '$[0].DebtAmount') FROM documents "
                                  "WHERE serial_id = %1")
                       .arg(id))
            .toLongLong();
    };
    // The voucher on 2102 with both amounts at the given figure.
    const auto on2102 = [](qint64 amount, const QString &description) {
        TDocFields f;
        QString error;
        TSerialize().UnMarshall(f, voucher(QStringLiteral("AccountNo"), QStringLiteral("2102"), description), error);
        f.AddOrSetValue(QStringLiteral("Debit"), Variant(amount));
        f.AddOrSetValue(QStringLiteral("Credit"), Variant(amount));
        return TSerialize().Marshall(f, error);
    };
    const QString batch = QStringLiteral("دسته آزمایشی");
    QString error;
    const qint64 old = adminProxy.TempSaveDoc(0, kVoucher, on2102(7, batch), error);
    ASSERT_GT(old, 0) << Str(error);
    ASSERT_EQ(debit(old), 7);

    struct Path {
        const char *name;
        std::function<bool(QString &)> store; // whether it reports the voucher stored
    };
    const Path paths[] = {
        {"TempSaveDoc", [&](QString &e) { return proxy.TempSaveDoc(old, kVoucher, on2102(9000, batch), e) == old; }},
        {"TempSaveDoc unchanged",
         [&](QString &e) { return proxy.TempSaveDoc(old, kVoucher, on2102(7, batch), e) == old; }},
        {"SaveDoc", [&](QString &e) { return proxy.SaveDoc(old, kVoucher, on2102(9000, batch), e) == old; }},
        {"BatchSaveJournal",
         [&](QString &e) {
             TDocFields sample;
             sample.Add(QStringLiteral("Description"), Variant(batch));
             QString refusal;
             bool posted = false;
             const bool done = proxy.BatchSaveJournal(kVoucher, TSerialize().Marshall(sample, e), e,
                                                      [&](const rpc::RpcJson &progress) {
                                                          posted = progress.value("Result", "") == "True";
                                                          refusal = rpc::fromStd(progress.value("ErrorMessage", ""));
                                                          return rpc::RpcJson(true);
                                                      });
             e = refusal;
             return done && posted;
         }},
    };
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        QString refusal;
        EXPECT_FALSE(path.store(refusal));
        EXPECT_TRUE(refusal.contains(QStringLiteral("«2102»")) && refusal.contains(QStringLiteral("مجاز نیست")))
            << Str(refusal);
        EXPECT_EQ(category(old), QStringLiteral("dcTemp"));
        EXPECT_EQ(debit(old), 7);
    }
    // The administrator, whom no rule restricts, stores it.
    EXPECT_EQ(adminProxy.SaveDoc(old, kVoucher, on2102(9000, batch), error), old) << Str(error);
    EXPECT_EQ(category(old), QStringLiteral("dcArchive"));

    // A code retired since the voucher was stored is spared the check that
    // it exists, on every path; a new one is not.
    const QString retiredBatch = QStringLiteral("دسته کد کنار گذاشته");
    const qint64 retired = adminProxy.TempSaveDoc(0, kVoucher, voucher({}, {}, retiredBatch), error);
    ASSERT_GT(retired, 0) << Str(error);
    db.exec(QStringLiteral("DELETE FROM codes WHERE code_type = 2 AND num = '100101'"));
    EXPECT_EQ(proxy.TempSaveDoc(0, kVoucher, voucher({}, {}, retiredBatch), error), -1);
    EXPECT_TRUE(error.contains(QStringLiteral("«100101»")) && error.contains(QStringLiteral("وجود ندارد")))
        << Str(error);
    EXPECT_EQ(proxy.TempSaveDoc(retired, kVoucher, voucher({}, {}, retiredBatch), error), retired) << Str(error);
    TDocFields sample;
    sample.Add(QStringLiteral("Description"), Variant(retiredBatch));
    EXPECT_TRUE(proxy.BatchSaveJournal(kVoucher, TSerialize().Marshall(sample, error), error, {})) << Str(error);
    EXPECT_EQ(category(retired), QStringLiteral("dcArchive"));
}
