// Reports, the dashboard, the table export and the event log against a real
// ztserver, read through client datasets as the pages read them: the
// server's own report query with the filter values bound (a value carrying
// SQL stays a value), the dashboard after document changes, the export
// whitelist, and the event-log filter.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Database.h"
#include "ReportQuery.h"
#include "dataset/ClientDataSet.h"
#include "rpc/RpcErrors.h"
#include "variant/DateTime.h"

#include "records/Serialize.h"
#include "records/Types.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace harkel;
using harkel::dataset::ClientDataSet;
using harkel::dataset::TFieldType;
using harkel::test::fromJson;
using harkel::test::SideDb;
using harkel::test::SignedInFixture;
using harkel::test::Str;

namespace {

// A signed-in fixture whose helpers build client datasets the way the pages do. Each dataset names
// a server provider and reaches the server through an RPC channel, so every test reads rows
// through the same path a page does.
class ReportEndToEnd : public SignedInFixture {
protected:
    // Uses the fixture's own channel when `through` is null, otherwise the given one. This lets a
    // dataset run under a second session. The lambda captures the raw pointer, so the channel's
    // owner must keep it alive for as long as the dataset opens.
    std::unique_ptr<ClientDataSet> dataset(const QString &provider, rpc::IRpcChannel *through = nullptr)
    {
        auto ds = std::make_unique<ClientDataSet>();
        ds->SetProviderName(provider);
        rpc::IRpcChannel *c = through ? through : channel.get();
        ds->SetRemoteServer([c] { return c; });
        return ds;
    }

    // The report dataset with its code and the Balance report's filters.
    std::unique_ptr<ClientDataSet> balance(const QString &provider = QStringLiteral("dspRep"))
    {
        // Only RepCode gets a value. The four filters are created unset, so a test sets just the
        // ones it narrows by, and the others reach the server empty.
        auto ds = dataset(provider);
        ds->CreateParam(QStringLiteral("RepCode"), TFieldType::ftString).SetValue(Variant(QStringLiteral("Balance")));
        ds->CreateParam(QStringLiteral("FromDate"), TFieldType::ftDateTime);
        ds->CreateParam(QStringLiteral("ToDate"), TFieldType::ftDateTime);
        ds->CreateParam(QStringLiteral("AccountNo"), TFieldType::ftString);
        ds->CreateParam(QStringLiteral("Description"), TFieldType::ftString);
        return ds;
    }
};

// PrepareNamedParameters turns each `:name` outside string literals, quoted identifiers and
// comments into `?`. It lists the names in order of appearance, repeats included, so values can be
// bound by position: `:a, :b_2 + :a` gives three placeholders and the names a, b_2, a.
TEST(StoredQueryText, NamedParametersOutsideQuotesAndComments)
{
    struct Case {
        const char *sql;
        const char *prepared;
        QStringList names;
    } cases[] = {
        {"SELECT :a, :b_2 + :a", "SELECT ?, ? + ?", {QStringLiteral("a"), QStringLiteral("b_2"), QStringLiteral("a")}},
        {"SELECT ':x', \":y\", [:z], `:w` FROM t WHERE c = :v",
         "SELECT ':x', \":y\", [:z], `:w` FROM t WHERE c = ?",
         {QStringLiteral("v")}},
        {"SELECT 'it''s :x', :y", "SELECT 'it''s :x', ?", {QStringLiteral("y")}},
        {"SELECT 1 -- :x\n, :y /* :z */", "SELECT 1 -- :x\n, ? /* :z */", {QStringLiteral("y")}},
        {"SELECT a::int, :1, :", "SELECT a::int, :1, :", {}},
        {"SELECT 'open :x", "SELECT 'open :x", {}},
    };
    // The cases cover single, double, bracket and backtick quoting; a doubled quote inside a
    // literal; a line comment that ends at the newline, so `:y` after it counts; casts like
    // `::int`, a digit after the colon and a lone colon, none of which are names; and an
    // unterminated quote, which swallows the rest of the text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const server::PreparedText p = server::PrepareNamedParameters(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.sql, QString::fromUtf8(c.prepared));
        EXPECT_EQ(p.names, c.names);
    }
}

TEST_F(ReportEndToEnd, ReportRowsWithTheFilterBound)
{
    // With no filter set, the report returns every line of every permanent voucher.
    auto ds = balance();
    ds->Open();
    ASSERT_EQ(ds->Fields().size(), 6u);
    // 150 permanent vouchers with two lines each.
    EXPECT_EQ(ds->RecordCount(), 300);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Debit")).DataType(), TFieldType::ftCurrency);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("AccountNo")).AsString(), QStringLiteral("1101"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("DocNo")).AsString(), QStringLiteral("1"));
    ds->Close();

    // `from` and `to` are QVariants so that an invalid one can mean "leave the date unset". An
    // empty account or description likewise leaves that parameter unset.
    struct Case {
        const char *what;
        QVariant from, to;
        QString account, description;
        int rows;
    } cases[] = {
        {"one account", {}, {}, QStringLiteral("1101"), {}, 150},
        {"a date range, both days included", 45292.0 + 10, 45292.0 + 13, {}, {}, 6}, // 10, 11, 13
        // 17 and 170..179, less the temporary 172 and 176.
        {"a part of the description", {}, {}, {}, QStringLiteral("شماره 17"), 18},
        {"an account carrying SQL", {}, {}, QStringLiteral("1101' OR '1'='1"), {}, 0},
        {"a description carrying SQL", {}, {}, {}, QStringLiteral("x'); DELETE FROM documents; --"), 0},
    };
    // Each case gets a fresh dataset, so parameters from an earlier case never carry over. The
    // expected counts follow from two lines per voucher: account 1101 appears once in each of the
    // 150 vouchers, so it gives 150 rows. The date range finds three vouchers, so 6 rows, with
    // ToDate counting its whole day. The description finds nine vouchers, so 18 rows. A value
    // carrying SQL is compared as plain text and matches nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto f = balance();
        // The date is passed as a day count held in a double; the whole part is the day.
        if (c.from.isValid())
            f->ParamByName(QStringLiteral("FromDate")).SetValue(Variant::fromDateTime(c.from.toDouble()));
        if (c.to.isValid())
            f->ParamByName(QStringLiteral("ToDate")).SetValue(Variant::fromDateTime(c.to.toDouble()));
        if (!c.account.isEmpty())
            f->ParamByName(QStringLiteral("AccountNo")).SetValue(Variant(c.account));
        if (!c.description.isEmpty())
            f->ParamByName(QStringLiteral("Description")).SetValue(Variant(c.description));
        f->Open();
        EXPECT_EQ(f->RecordCount(), c.rows);
    }
    // Read through a separate connection, the documents table still holds all 200 rows, the 150
    // permanent and 50 temporary vouchers that the dashboard counts. So no filter value ran as a
    // statement.
    SideDb side(dbPath());
    EXPECT_EQ(side.value(QStringLiteral("SELECT count(*) FROM documents")).toInt(), 200);

    // The filter dataset gives the filters back as they were bound.
    auto filter = balance(QStringLiteral("dspRepFilter"));
    filter->ParamByName(QStringLiteral("AccountNo")).SetValue(Variant(QStringLiteral("1101' OR '1'='1")));
    filter->Open();
    ASSERT_EQ(filter->RecordCount(), 4);
    // The third row is AccountNo, the third filter the report declares. Its Value comes back
    // character for character, quotes included.
    filter->SetRecNo(3);
    EXPECT_EQ(filter->FieldByName(QStringLiteral("FieldName")).AsString(), QStringLiteral("AccountNo"));
    EXPECT_EQ(filter->FieldByName(QStringLiteral("Caption")).AsString(), QStringLiteral("شماره حساب"));
    EXPECT_EQ(filter->FieldByName(QStringLiteral("Value")).AsString(), QStringLiteral("1101' OR '1'='1"));
}

// A stored amount past what a double holds to the unit (2^53 + 1) reaches
// the client as its own figure: the dataset refuses it and names it, not a
// neighbour that a double rounded it to.
TEST_F(ReportEndToEnd, AStoredAmountReachesTheClientAsItsOwnFigure)
{
    SideDb side(dbPath());
    // This sets the first journal line's debit of the lowest-serial permanent voucher to 2^53 + 1.
    // The nearest double is 9007199254740992, so a path that went through a double would show a
    // plausible but wrong figure.
    side.exec(QStringLiteral("UPDATE documents SET journal = json_set(journal, '$[0].DebtAmount', 9007199254740993) "
                             "WHERE serial_id = (SELECT min(serial_id) FROM documents WHERE form_type = 'Voucher' "
                             "AND category = 'dcArchive' AND state <> 2)"));
    auto ds = balance();
    // Open must throw. If it returns instead, the failure message shows which figure reached
    // Debit.
    try {
        ds->Open();
        ADD_FAILURE() << "opened with " << ds->FieldByName(QStringLiteral("Debit")).AsString().toStdString();
    } catch (const dataset::DataSetError &e) {
        // The error names both the exact stored figure and the field, in «» quotes, so the row can
        // be found.
        EXPECT_TRUE(e.message().contains(QStringLiteral("9007199254740993"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("«Debit»"))) << e.message().toStdString();
    }
    // A failed Open leaves the dataset closed, not half-filled.
    EXPECT_FALSE(ds->Active());
}

TEST_F(ReportEndToEnd, UnknownReportsAndStoredQueriesThatWouldWrite)
{
    // The codes are an empty one, an unknown one, a form name that is not a report, and a report
    // code with SQL appended. Each must be refused by the server, with the dataset left inactive.
    for (const char *code : {"", "Nothing", "Voucher", "Balance' OR 1=1 --"}) {
        SCOPED_TRACE(code);
        auto ds = dataset(QStringLiteral("dspRep"));
        ds->CreateParam(QStringLiteral("RepCode"), TFieldType::ftString).SetValue(Variant(QString::fromUtf8(code)));
        EXPECT_THROW(ds->Open(), rpc::RpcServerError);
        EXPECT_FALSE(ds->Active());
    }
    // A stored query runs read-only: one that would delete fails and deletes nothing.
    SideDb side(dbPath());
    // This rewrites every stored query, since there is no WHERE clause, into a DELETE with
    // RETURNING. The declared ID field means it would yield rows if it were allowed to run.
    side.exec(QStringLiteral("UPDATE report_queries SET report_sql = 'DELETE FROM documents RETURNING serial_id', "
                             "report_fields = '[{\"name\":\"ID\",\"type\":\"largeint\"}]'"));
    // The read-only run refuses the statement, and the count taken afterwards proves nothing was
    // removed.
    EXPECT_THROW(balance()->Open(), rpc::RpcServerError);
    EXPECT_EQ(side.value(QStringLiteral("SELECT count(*) FROM documents")).toInt(), 200);
    // The connection is usable for writes again afterwards.
    QString error;
    // A write through the same proxy must still succeed, so the read-only mode does not outlive
    // the failed report.
    EXPECT_TRUE(proxy->RegBaseTable(3, 3, error)) << Str(error);
}

TEST_F(ReportEndToEnd, ReportSqlIsForDisplay)
{
    QString sql, error;
    // The parameter text mixes CRLF and LF lines and has a line with no `=`. Unused names no
    // parameter of the query and is dropped. The SQL gains one trailing comment line per bound
    // parameter, here `-- :AccountNo = 1101`.
    proxy->GetReportSQL(QStringLiteral("Balance"), QStringLiteral("AccountNo=1101\r\nUnused=5\nbroken line"), sql,
                        error);
    EXPECT_TRUE(error.isEmpty()) << Str(error);
    EXPECT_TRUE(sql.startsWith(QStringLiteral("SELECT"))) << Str(sql);
    EXPECT_TRUE(sql.contains(QStringLiteral(":AccountNo")));
    EXPECT_TRUE(sql.endsWith(QStringLiteral("\n-- :AccountNo = 1101"))) << Str(sql);
    EXPECT_FALSE(sql.contains(QStringLiteral("Unused")));
    // An unknown report gives back empty SQL and an error text instead of throwing.
    proxy->GetReportSQL(QStringLiteral("Nothing"), QString(), sql, error);
    EXPECT_TRUE(sql.isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // The names of the document fields: the fixed members first.
    QString names;
    // The names come back one per line: six fixed members, then the journal fields in the order
    // shown, which is alphabetical.
    ASSERT_TRUE(proxy->GetZTDocsFieldsName(names, error));
    EXPECT_EQ(names.split(u'\n'),
              (QStringList{QStringLiteral("SerialID"), QStringLiteral("DocNo"), QStringLiteral("DocDate"),
                           QStringLiteral("Description"), QStringLiteral("State"), QStringLiteral("SaveDate"),
                           QStringLiteral("AccountNo"), QStringLiteral("Credit"), QStringLiteral("CreditAccountNo"),
                           QStringLiteral("Debit")}));

    // The server module's own events change nothing.
    EXPECT_NO_THROW(proxy->DSServerModuleCreate(rpc::RpcJson()));
    // These handlers are called with empty payloads. The check is only that they do not throw.
    EXPECT_NO_THROW(proxy->quRepBeforeOpen(rpc::RpcDataset{}));
    EXPECT_NO_THROW(proxy->quRepFilterBeforeOpen(rpc::RpcDataset{}));
    EXPECT_NO_THROW(proxy->DSServerModuleDestroy(rpc::RpcJson()));
}

// The dashboard's values by name.
std::map<QString, TDashboardParam> Dashboard(TZTServerMethodsClient &proxy)
{
    // EXPECT rather than ASSERT is used because gtest's ASSERT macros can only be used in
    // functions returning void. On failure the map comes back empty, and later lookups fail
    // instead.
    QString json, error;
    EXPECT_TRUE(proxy.GetDashboard(json, error)) << Str(error);
    std::map<QString, TDashboardParam> out;
    // The key is "RepCode.Name", e.g. "Voucher.TempDocs". A repeated key would keep only the last
    // entry.
    for (const TDashboardParam &p : fromJson<TDashboardParams>(json))
        out[p.RepCode + QLatin1Char('.') + p.Name] = p;
    return out;
}

TEST_F(ReportEndToEnd, DashboardAfterDocumentChanges)
{
    auto values = Dashboard(*proxy);
    // Four values: three Voucher counts and one Balance total. The temporary and permanent counts,
    // 50 + 150, make up the 200 stored documents.
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[QStringLiteral("Voucher.TempDocs")].Value, 50);
    EXPECT_EQ(values[QStringLiteral("Voucher.ArchiveDocs")].Value, 150);
    EXPECT_EQ(values[QStringLiteral("Voucher.RevokedDocs")].Value, 0);
    EXPECT_EQ(values[QStringLiteral("Voucher.ArchiveDocs")].Caption, QStringLiteral("اسناد دائم سند حسابداری"));
    // The debit total of the permanent vouchers (every one not a multiple of 4).
    EXPECT_EQ(values[QStringLiteral("Balance.TotalDebit")].Value, qint64(15000) * 150000);

    // A new balanced voucher with 5 on each side, used both for saving and later for a temporary
    // save.
    TDocFields fields;
    fields.Add(QStringLiteral("DocDate"), Variant::fromDateTime(45500));
    fields.Add(QStringLiteral("Description"), Variant(QStringLiteral("سند تازه")));
    fields.Add(QStringLiteral("AccountNo"), Variant(QStringLiteral("1101")));
    fields.Add(QStringLiteral("CreditAccountNo"), Variant(QStringLiteral("4101")));
    fields.Add(QStringLiteral("Debit"), Variant(qint64(5)));
    fields.Add(QStringLiteral("Credit"), Variant(qint64(5)));
    QString error;
    const QString json = TSerialize().Marshall(fields, error);
    // Id 0 asks for a new document, and a positive result is its id.
    ASSERT_GT(proxy->SaveDoc(0, QStringLiteral("Voucher"), json, error), 0) << Str(error);
    ASSERT_TRUE(proxy->RevokeDoc(1, QStringLiteral("Voucher"), error)) << Str(error);

    // Values stay as last computed until they are computed again.
    EXPECT_EQ(Dashboard(*proxy)[QStringLiteral("Voucher.ArchiveDocs")].Value, 150);
    // The code is given in lower case and still matches the Voucher report.
    ASSERT_TRUE(proxy->UpdateDashboard4ARep(QStringLiteral("voucher"), error)) << Str(error);
    values = Dashboard(*proxy);
    EXPECT_EQ(values[QStringLiteral("Voucher.ArchiveDocs")].Value, 150);
    EXPECT_EQ(values[QStringLiteral("Voucher.RevokedDocs")].Value, 1);
    // The value's date becomes the whole day of the update: the floor of now as a day count.
    EXPECT_EQ(values[QStringLiteral("Voucher.ArchiveDocs")].Date, std::floor(NowDateTime()));
    // Updating the Voucher report alone leaves the Balance total as it was.
    EXPECT_EQ(values[QStringLiteral("Balance.TotalDebit")].Value, qint64(15000) * 150000);

    ASSERT_TRUE(proxy->UpdateDashboard(error)) << Str(error);
    values = Dashboard(*proxy);
    // Document 1 (150000 on each side) is revoked; the new one adds its 5.
    EXPECT_EQ(values[QStringLiteral("Balance.TotalDebit")].Value, qint64(15000) * 150000 - 150000 + 5);

    // An unknown report code fails and fills in the error text.
    EXPECT_FALSE(proxy->UpdateDashboard4ARep(QStringLiteral("Nothing"), error));
    EXPECT_FALSE(error.isEmpty());

    // A value that cannot be computed leaves every value as it was, the
    // counts a new temporary voucher would change too, and the reply names
    // it as the dashboard shows it, with no SQL or driver text: a debit
    // total past what 64 bits hold, and a query that does not run.
    const auto before = Dashboard(*proxy);
    // The reply must match this text exactly. It names the value by its dashboard caption, and
    // nothing from the database driver may be appended.
    const QString notUpdated = QStringLiteral("داشبورد به روز نشد: مقدار «جمع گردش بدهکار اسناد دائم» محاسبه نشد.");
    // A temporary voucher makes the TempDocs count stale. If an update wrote any value before
    // failing, the comparison with `before` would catch it.
    ASSERT_GT(proxy->TempSaveDoc(0, QStringLiteral("Voucher"), json, error), 0) << Str(error);
    SideDb side(dbPath());
    // The first change puts the largest 64-bit value into a permanent debit, so the sum with the
    // other debits passes 2^63 − 1. The second points the Balance total at a missing table. The
    // changes are not undone, so they pile up.
    const std::pair<const char *, const char *> failures[] = {
        {"a total past 2^63",
         "UPDATE documents SET journal = json_set(journal, '$[0].DebtAmount', 9223372036854775807) WHERE serial_id = "
         "(SELECT min(serial_id) FROM documents WHERE category = 'dcArchive' AND state <> 2)"},
        {"a query that does not run",
         "UPDATE dashboard SET value_sql = 'SELECT total FROM nowhere' WHERE rep_code = 'Balance'"},
    };
    for (const auto &[what, change] : failures) {
        SCOPED_TRACE(what);
        side.exec(QString::fromUtf8(change));
        // The error is cleared before each call, so the check sees only that call's text.
        error.clear();
        EXPECT_FALSE(proxy->UpdateDashboard(error));
        EXPECT_EQ(error, notUpdated) << Str(error);
        error.clear();
        EXPECT_FALSE(proxy->UpdateDashboard4ARep(QStringLiteral("Balance"), error));
        EXPECT_EQ(error, notUpdated) << Str(error);
        const auto after = Dashboard(*proxy);
        ASSERT_EQ(after.size(), before.size());
        // Every value must be unchanged. This compares whole TDashboardParam records, caption and
        // date included.
        for (const auto &[key, value] : before)
            EXPECT_EQ(after.at(key), value) << Str(key);
    }
}

TEST_F(ReportEndToEnd, ExportOnlyWhitelistedTablesChosenPerSession)
{
    QString names, error;
    // The export list comes back one table name per line.
    ASSERT_TRUE(proxy->GetTablesName4Export(names, error));
    const QStringList tables = names.split(u'\n');
    EXPECT_TRUE(tables.contains(QStringLiteral("documents")));
    EXPECT_TRUE(tables.contains(QStringLiteral("log")));
    // The user, settings, lock, schema and query tables must never be offered.
    for (const char *secret : {"users", "settings", "doc_locks", "schema_version", "report_queries"})
        EXPECT_FALSE(tables.contains(QString::fromLatin1(secret))) << secret;

    // The code tables may be exported, every row of them.
    for (const auto &[name, column] :
         {std::pair{"code_types", "title"}, std::pair{"codes", "num"}, std::pair{"relations", "relation_id"},
          std::pair{"code_relations", "rel_code_mask"}}) {
        SCOPED_TRACE(name);
        const QString table = QString::fromLatin1(name);
        EXPECT_TRUE(tables.contains(table));
        // The row count is read straight from the database file, so the export can be checked
        // against it.
        const int stored = SideDb(dbPath()).value(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
        EXPECT_GT(stored, 0);
        // The chosen table is stored for this session, and dspTable4Export reads from it when
        // opened.
        ASSERT_TRUE(proxy->SetTable4Export(table, error)) << Str(error);
        auto ds = dataset(QStringLiteral("dspTable4Export"));
        ds->Open();
        EXPECT_EQ(ds->RecordCount(), stored);
        EXPECT_FALSE(ds->FieldByName(QString::fromLatin1(column)).AsString().isEmpty());
    }

    // The name is given in upper case and is still accepted as the documents table.
    ASSERT_TRUE(proxy->SetTable4Export(QStringLiteral("DOCUMENTS"), error)) << Str(error);
    auto ds = dataset(QStringLiteral("dspTable4Export"));
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 200);
    // Columns keep their stored types: the serial as a large integer, the date as a float day
    // count.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("serial_id")).DataType(), TFieldType::ftLargeint);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("doc_date")).DataType(), TFieldType::ftFloat);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("description")).AsString(), QStringLiteral("سند نمونه شماره 1"));
    ds->Close();

    // Another session has no choice of its own.
    auto other = connect();
    login(*other);
    EXPECT_THROW(dataset(QStringLiteral("dspTable4Export"), other.get())->Open(), rpc::RpcServerError);

    // Names off the list are refused and clear the choice.
    const auto userCount = [&] { return SideDb(dbPath()).value(QStringLiteral("SELECT count(*) FROM users")).toInt(); };
    const int users = userCount();
    ASSERT_GT(users, 0);
    for (const char *name :
         {"users", "documents; DROP TABLE users", "documents\" UNION SELECT * FROM users --", "sqlite_master", ""}) {
        SCOPED_TRACE(name);
        // A valid table is chosen first, so each refused name can be seen to clear the earlier
        // choice.
        ASSERT_TRUE(proxy->SetTable4Export(QStringLiteral("log"), error));
        EXPECT_FALSE(proxy->SetTable4Export(QString::fromUtf8(name), error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_THROW(dataset(QStringLiteral("dspTable4Export"))->Open(), rpc::RpcServerError);
    }
    // None of the refused names, including the DROP and UNION ones, changed the users table.
    EXPECT_EQ(userCount(), users);
}

// The event log with rows of every kind on known days.
class EventLogEndToEnd : public ReportEndToEnd {
protected:
    // The base setup runs first so the database exists. The log is then replaced with nine rows,
    // one per day from 45500 to 45508, each row of a different kind or target. Row 6's .5 day
    // fraction is noon.
    void SetUp() override
    {
        ReportEndToEnd::SetUp();
        SideDb side(dbPath());
        ReplaceLog(side, {
                             {1, 45500.25, "مدیر", "10.0.0.1", "login", "", 0, 0, "", ""},
                             {2, 45501.5, "حسابدار", "10.0.0.2", "save", "Voucher", 12, 0, "", ""},
                             {3, 45502.5, "حسابدار", "10.0.0.2", "tempsave", "Voucher", 13, 0, "", ""},
                             {4, 45503.5, "مدیر", "10.0.0.1", "delete", "Invoice", 12, 0, "", ""},
                             {5, 45504.5, "مدیر", "10.0.0.1", "revoke", "Voucher", 12, 0, "", ""},
                             {6, 45505.5, "حسابدار", "10.0.0.2", "error", "Voucher", 15, 0, "",
                              "جمع بدهکار با بستانکار برابر نیست."},
                             {7, 45506.5, "مدیر", "10.0.0.3", "coding", "", 0, 1, "1101", ""},
                             {8, 45507.5, "مدیر", "10.0.0.3", "coding", "", 0, 2, "20", ""},
                             {9, 45508.5, "مدیر", "10.0.0.3", "config", "", 0, 0, "", ""},
                         });
    }

    // The page's dataset with its 18 parameters, every kind checked.
    std::unique_ptr<ClientDataSet> logSet()
    {
        auto ds = dataset(QStringLiteral("dspLog"));
        for (const char *name : {"DocType", "SerialID", "CodeTypeID", "Num", "IP", "UserID"})
            ds->CreateParam(QString::fromLatin1(name), TFieldType::ftString).SetValue(Variant(QString()));
        ds->ParamByName(QStringLiteral("IP")).SetValue(Variant(QStringLiteral("0.0.0.0")));
        // These dates lie long before every seeded row. They take effect only if DoFromDate or
        // DoToDate is ticked.
        ds->CreateParam(QStringLiteral("FromDate"), TFieldType::ftDateTime).SetValue(Variant::fromDateTime(45000));
        ds->CreateParam(QStringLiteral("ToDate"), TFieldType::ftDateTime).SetValue(Variant::fromDateTime(45001));
        // Every kind flag starts true and both Do flags false, since qstrncmp is zero only for the
        // "Do" names. That is 6 + 2 + 10 = 18 parameters.
        for (const char *name : {"UserLogin", "TempSaveDoc", "SaveDoc", "DelDoc", "RevokeDoc", "Config", "Coding",
                                 "Error", "DoFromDate", "DoToDate"})
            ds->CreateParam(QString::fromLatin1(name), TFieldType::ftBoolean)
                .SetValue(Variant(qstrncmp(name, "Do", 2) != 0));
        return ds;
    }

    // Walks from the first row to the end, collecting the ID column. The cursor is left at Eof.
    static QList<int> Ids(ClientDataSet &ds)
    {
        QList<int> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids << static_cast<int>(ds.FieldByName(QStringLiteral("ID")).Value().toInt64());
        return ids;
    }
};

TEST_F(EventLogEndToEnd, FiltersOfTheLogPage)
{
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, Variant>> params;
        QList<int> ids;
    } cases[] = {
        {"every kind, no filter (the untouched address field)", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"logins only",
         {{"TempSaveDoc", Variant(false)},
          {"SaveDoc", Variant(false)},
          {"DelDoc", Variant(false)},
          {"RevokeDoc", Variant(false)},
          {"Config", Variant(false)},
          {"Coding", Variant(false)},
          {"Error", Variant(false)}},
         {1}},
        {"nothing checked",
         {{"UserLogin", Variant(false)},
          {"TempSaveDoc", Variant(false)},
          {"SaveDoc", Variant(false)},
          {"DelDoc", Variant(false)},
          {"RevokeDoc", Variant(false)},
          {"Config", Variant(false)},
          {"Coding", Variant(false)},
          {"Error", Variant(false)}},
         {}},
        {"a document type narrows the document rows",
         {{"DocType", Variant(QStringLiteral("voucher"))}},
         {1, 2, 3, 5, 6, 7, 8, 9}},
        {"a serial id", {{"SerialID", Variant(QStringLiteral("12"))}}, {1, 2, 4, 5, 7, 8, 9}},
        {"a code type and number narrow the coding rows",
         {{"CodeTypeID", Variant(QStringLiteral("1"))}, {"Num", Variant(QStringLiteral("1101"))}},
         {1, 2, 3, 4, 5, 6, 7, 9}},
        {"a user id without braces",
         {{"UserID", Variant(QStringLiteral("1A2B3C4D-5E6F-4708-9A1B-2C3D4E5F6071"))}},
         {2, 3, 6}},
        {"an unknown user", {{"UserID", Variant(QStringLiteral("00000000-0000-0000-0000-000000000000"))}}, {}},
        {"an address", {{"IP", Variant(QStringLiteral("10.0.0.1"))}}, {1, 4, 5}},
        {"a date range, whole days",
         {{"DoFromDate", Variant(true)},
          {"FromDate", Variant::fromDateTime(45502.9)},
          {"DoToDate", Variant(true)},
          {"ToDate", Variant::fromDateTime(45504)}},
         {3, 4, 5}},
        {"dates sent but not ticked", {{"FromDate", Variant::fromDateTime(45507)}}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a document type carrying SQL", {{"DocType", Variant(QStringLiteral("x' OR '1'='1"))}}, {1, 7, 8, 9}},
    };
    // In these cases, document filters narrow only rows that have a document; rows 1, 7, 8 and 9
    // have none and stay. Serial 12 drops rows 3 and 6, DocType voucher drops the Invoice row 4,
    // and code type 1 with 1101 drops row 8. The date range keeps rows 3 to 5, because the
    // from-date 45502.9 counts from the start of day 45502 and the to-date covers all of day
    // 45504.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto ds = logSet();
        for (const auto &[name, value] : c.params)
            ds->ParamByName(QString::fromLatin1(name)).SetValue(value);
        ds->Open();
        EXPECT_EQ(Ids(*ds), c.ids);
    }

    // What a row shows.
    auto ds = logSet();
    ds->ParamByName(QStringLiteral("Error")).SetValue(Variant(true));
    ds->Open();
    // Unfiltered rows come back in ID order, so the sixth record is row 6.
    ds->SetRecNo(6);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("LogTitle")).AsString(), QStringLiteral("عملیات ناموفق"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("TargetID")).AsString(), QStringLiteral("15"));
    // The day count 45505.5 splits into the date 45505 and the time 12:00:00.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Date")).Value().toInt64(), 45505);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Time")).AsString(), QStringLiteral("12:00:00"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("UserName")).AsString(), QStringLiteral("حسابدار"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("IP")).AsString(), QStringLiteral("10.0.0.2"));
    // The comment joins a document-type line and the stored message with a newline.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Comment")).AsString(),
              QStringLiteral("نوع سند: Voucher\nجمع بدهکار با بستانکار برابر نیست."));
    ds->SetRecNo(7);
    // For a coding row, the target is the code number instead of a document serial.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("TargetID")).AsString(), QStringLiteral("1101"));
}

TEST_F(EventLogEndToEnd, DocumentMethodsWriteWhoAndWhere)
{
    QString error;
    // Deleting document 4 must write a log row. No seeded row has serial 4, so after the filter
    // below it is the only match.
    ASSERT_TRUE(proxy->DeleteDoc(4, QStringLiteral("Voucher"), error)) << Str(error);
    auto ds = logSet();
    ds->ParamByName(QStringLiteral("SerialID")).SetValue(Variant(QStringLiteral("4")));
    ds->ParamByName(QStringLiteral("UserLogin")).SetValue(Variant(false));
    ds->ParamByName(QStringLiteral("Config")).SetValue(Variant(false));
    ds->ParamByName(QStringLiteral("Coding")).SetValue(Variant(false));
    ds->Open();
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("LogTitle")).AsString(), QStringLiteral("حذف سند"));
    // The row records the signed-in administrator and the loopback address the test client
    // connects from.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("UserName")).AsString(), server::Database::adminUserName());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("IP")).AsString(), QStringLiteral("127.0.0.1"));
    // The stored date's whole part is today.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Date")).Value().toInt64(), qint64(std::floor(NowDateTime())));
}

// Code and user changes made through the methods are found by the page's
// filters: the coding rows by code type and number, the configuration rows
// among their kind. A password never reaches the log.
TEST_F(EventLogEndToEnd, CodingAndConfigurationChangesAreFoundByTheFilters)
{
    QString version, error, userId;
    // Adds an account under 1100, and the server answers with the new code, 1104.
    const QString added =
        proxy->AddCodingItem(1, QString(), QStringLiteral("صندوق ارزی"), version, error, QStringLiteral("1100"));
    ASSERT_EQ(added, QStringLiteral("1104")) << Str(error);
    ASSERT_TRUE(proxy->DelCodingItem(2, QStringLiteral("200200"), error)) << Str(error);
    // This deletion is refused. The cases below find only two coding rows, so a refused change
    // writes none.
    EXPECT_FALSE(proxy->DelCodingItem(1, QStringLiteral("1101"), error)) << "refused: nothing to log";
    const QString password = QStringLiteral("رمز-بسیار-محرمانه");
    ASSERT_TRUE(proxy->AddUser(QStringLiteral("کاربر تازه"), QString(), userId, error)) << Str(error);
    ASSERT_TRUE(proxy->SetPassword(userId, password, error)) << Str(error);

    // Only one kind checked at a time; the seeded rows are on other days.
    const auto only = [&](const char *kind) {
        auto ds = logSet();
        for (const char *name :
             {"UserLogin", "TempSaveDoc", "SaveDoc", "DelDoc", "RevokeDoc", "Config", "Coding", "Error"})
            ds->ParamByName(QString::fromLatin1(name)).SetValue(Variant(qstrcmp(name, kind) == 0));
        ds->ParamByName(QStringLiteral("DoFromDate")).SetValue(Variant(true));
        ds->ParamByName(QStringLiteral("FromDate")).SetValue(Variant::fromDateTime(std::floor(NowDateTime())));
        return ds;
    };
    // Collects the TargetID of every row, in order.
    const auto targets = [](ClientDataSet &ds) {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(QStringLiteral("TargetID")).AsString();
        return out;
    };
    struct Case {
        const char *what;
        const char *codeType;
        const char *num;
        QStringList targets;
    } cases[] = {
        {"every coding change", "", "", {QStringLiteral("1104"), QStringLiteral("200200")}},
        {"accounts", "1", "", {QStringLiteral("1104")}},
        {"a subject by its number", "2", "200200", {QStringLiteral("200200")}},
        {"a number in Persian digits", "", "۱۱۰۴", {QStringLiteral("1104")}},
        {"a number of another type", "1", "200200", {}},
    };
    // A number given in Persian digits matches the stored 1104. 200200 under code type 1 matches
    // nothing, because it was deleted as a type 2 code.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto ds = only("Coding");
        ds->ParamByName(QStringLiteral("CodeTypeID")).SetValue(Variant(QString::fromLatin1(c.codeType)));
        ds->ParamByName(QStringLiteral("Num")).SetValue(Variant(QString::fromUtf8(c.num)));
        ds->Open();
        EXPECT_EQ(targets(*ds), c.targets);
        // Every coding row carries the same title, whichever filter found it.
        for (ds->First(); !ds->Eof(); ds->Next())
            EXPECT_EQ(ds->FieldByName(QStringLiteral("LogTitle")).AsString(), QStringLiteral("تغییر شماره بندی"));
    }

    auto config = only("Config");
    // The administrator's id is read from the users table and used as the user filter.
    config->ParamByName(QStringLiteral("UserID"))
        .SetValue(Variant(
            SideDb(dbPath())
                .value(QStringLiteral("SELECT id FROM users WHERE name = '%1'").arg(server::Database::adminUserName()))
                .toString()));
    config->Open();
    QStringList comments;
    for (config->First(); !config->Eof(); config->Next()) {
        EXPECT_EQ(config->FieldByName(QStringLiteral("LogTitle")).AsString(), QStringLiteral("تغییر تنظیمات"));
        EXPECT_EQ(config->FieldByName(QStringLiteral("UserName")).AsString(), server::Database::adminUserName());
        comments << config->FieldByName(QStringLiteral("Comment")).AsString();
    }
    // Exactly two configuration rows, in order: the user was added, then the password was changed.
    // Both name the user.
    EXPECT_EQ(comments, (QStringList{QStringLiteral("تعریف کاربر «کاربر تازه»"),
                                     QStringLiteral("تغییر رمز عبور کاربر «کاربر تازه»")}));
    // `%1` inside `'%%1%'` is replaced by the password, giving `'%…%'`. No log message may contain
    // it.
    EXPECT_EQ(
        SideDb(dbPath()).value(QStringLiteral("SELECT count(*) FROM log WHERE message LIKE '%%1%'").arg(password)),
        QVariant(0));
}

} // namespace
