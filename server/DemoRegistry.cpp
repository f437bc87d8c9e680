// The demo's voucher rules, report query, dashboard values and base table.

#include "Dashboard.h"
#include "Database.h"
#include "FormRules.h"
#include "ServerSql.h"
#include "variant/DateTime.h"
#include "variant/Error.h"

#include "records/Serialize.h"
#include "records/Types.h"

namespace harkel::server {

namespace {

// The journal lines of a document; a journal that is not JSON has none.
const char kLines[] = "json_each(CASE WHEN json_valid(d.journal) THEN d.journal ELSE '[]' END) j";

// The lines of the permanent, not revoked demo vouchers, filtered by date
// range, account and a part of the line's description.
QString BalanceSql()
{
    // %1 becomes kLines, so each document row is repeated once per journal line. A null parameter
    // turns its filter off, and coalesce makes an empty AccountNo or Description do the same. The
    // upper bound adds one to ToDate so that, where dates are day counts with the time as a
    // fraction, anything on the ToDate day passes: a ToDate of 100 admits 100.75 but not 101.
    // Description matches when the line holds the text anywhere, via instr. Ordering by j.key
    // keeps a document's lines in their journal order.
    return QStringLiteral("SELECT d.doc_no AS DocNo, d.doc_date AS DocDate,\n"
                          "       json_extract(j.value, '$.AccountNo') AS AccountNo,\n"
                          "       json_extract(j.value, '$.Description') AS Description,\n"
                          "       json_extract(j.value, '$.DebtAmount') AS Debit,\n"
                          "       json_extract(j.value, '$.CreditAmount') AS Credit\n"
                          "FROM documents d, %1\n"
                          "WHERE d.form_type = 'Voucher' AND d.category = 'dcArchive' AND d.state <> 2\n"
                          "  AND (:FromDate IS NULL OR d.doc_date >= :FromDate)\n"
                          "  AND (:ToDate IS NULL OR d.doc_date < :ToDate + 1)\n"
                          "  AND (coalesce(:AccountNo, '') = '' OR json_extract(j.value, '$.AccountNo') = :AccountNo)\n"
                          "  AND (coalesce(:Description, '') = ''\n"
                          "       OR instr(json_extract(j.value, '$.Description'), :Description) > 0)\n"
                          "ORDER BY d.doc_date, d.serial_id, j.key")
        .arg(QLatin1String(kLines));
}

// Column list of the report in the SELECT's order; each name must equal one of its aliases, and
// Debit and Credit carry the journal's DebtAmount and CreditAmount.
const char kBalanceFields[] =
    R"([{"name":"DocNo","type":"string","size":20},{"name":"DocDate","type":"datetime","size":0},)"
    R"({"name":"AccountNo","type":"string","size":20},{"name":"Description","type":"string","size":255},)"
    R"({"name":"Debit","type":"currency","size":0},{"name":"Credit","type":"currency","size":0}])";

// The report's filters with their captions and the values given.
QString BalanceFilterSql()
{
    // Always four rows, one per filter, each holding the value bound to its parameter, so a filter
    // left unset still appears with a null value.
    return QStringLiteral("SELECT 'FromDate' AS FieldName, 'از تاریخ' AS Caption, :FromDate AS Value\n"
                          "UNION ALL SELECT 'ToDate', 'تا تاریخ', :ToDate\n"
                          "UNION ALL SELECT 'AccountNo', 'شماره حساب', :AccountNo\n"
                          "UNION ALL SELECT 'Description', 'شرح', :Description");
}

// Describes the three columns of the filter query by their aliases.
const char kBalanceFilterFields[] =
    R"([{"name":"FieldName","type":"string","size":50},{"name":"Caption","type":"string","size":255},)"
    R"({"name":"Value","type":"string","size":255}])";

// Sums DebtAmount over every line of the same vouchers the report reads, with no filter; coalesce
// makes the total 0 when there are no lines.
QString TotalDebitSql()
{
    return QStringLiteral("SELECT coalesce(sum(json_extract(j.value, '$.DebtAmount')), 0) FROM documents d, %1 "
                          "WHERE d.form_type = 'Voucher' AND d.category = 'dcArchive' AND d.state <> 2")
        .arg(QLatin1String(kLines));
}

// The demo voucher's rules: a date and a description are needed, and the
// journal balances (a warning on a temporary save); the debit line takes the
// voucher's account, subject, unit and money kind with its Debit, the credit
// line its credit account with its Credit.
const char kVoucherConsistency[] = R"({"Rules":[)"
                                   R"({"Kind":"Required","Field":"DocDate","Level":"elError",)"
                                   R"("Message":"مقدار «تاریخ سند» (DocDate) وارد نشده است."},)"
                                   R"({"Kind":"Required","Field":"Description","Level":"elError",)"
                                   R"("Message":"مقدار «شرح سند» (Description) وارد نشده است."},)"
                                   R"({"Kind":"Balance","Level":"elError","TempSaveLevel":"elWarning",)"
                                   R"("Message":"جمع بدهکار با جمع بستانکار سند برابر نیست."}]})";
// Each line takes a value either from a form field by name (Field) or as a constant (Value); the
// field names are those of the voucher's coded fields plus its Debit and Credit amounts.
const char kVoucherJournal[] =
    R"({"Lines":[)"
    R"({"AccountNo":{"Field":"AccountNo"},"Amount":{"Field":"Debit"},"Side":{"Value":"Debit"},)"
    R"("Description":{"Field":"Description"},"SubjectNo":{"Field":"SubjectNo"},"UnitNo":{"Field":"UnitNo"},)"
    R"("MoneyKindNo":{"Field":"MoneyKindNo"}},)"
    R"({"AccountNo":{"Field":"CreditAccountNo"},"Amount":{"Field":"Credit"},"Side":{"Value":"Credit"},)"
    R"("Description":{"Field":"Description"}}]})";
// The journal rule demo databases were seeded with before the voucher had
// account fields: the debit amount to the cash account, the credit amount to
// sales.
const char kFormerVoucherJournal[] =
    R"({"Lines":[)"
    R"({"AccountNo":{"Value":"1101"},"Amount":{"Field":"Debit"},"Side":{"Value":"Debit"},)"
    R"("Description":{"Field":"Description"}},)"
    R"({"AccountNo":{"Value":"4101"},"Amount":{"Field":"Credit"},"Side":{"Value":"Credit"},)"
    R"("Description":{"Field":"Description"}}]})";

// The demo base table: the company's cost centres.
const char kCostCentres[] =
    R"([{"Code":"10","Title":"دفتر مرکزی"},{"Code":"20","Title":"کارخانه"},{"Code":"30","Title":"فروشگاه"}])";

} // namespace

// Returns the current journal rule as text decoded from UTF-8.
QString Database::demoVoucherJournal()
{
    return QString::fromUtf8(kVoucherJournal);
}

// Returns the earlier journal rule as text decoded from UTF-8.
QString Database::formerDemoVoucherJournal()
{
    return QString::fromUtf8(kFormerVoucherJournal);
}

// Stores the consistency rule and then the journal rule, each only when the voucher's stored text
// for that kind is blank, so a rule already present, whether seeded or edited, is kept. The
// voucher must already be registered: without it, or when StoreFormRule refuses a rule, an Error
// is thrown and any later rule is not stored.
void Database::seedDemoRules(QSqlDatabase &db)
{
    for (const auto &[kind, text] :
         {std::pair{RuleKind::Consistency, kVoucherConsistency}, std::pair{RuleKind::Journal, kVoucherJournal}}) {
        // Looked up again in each pass, so the journal pass works on the item as it stands after
        // the consistency rule was stored.
        const std::optional<RegisteredItem> voucher = FindItem(db, demoFormType(), kDocKind);
        if (!voucher)
            throw Error(QStringLiteral("demo voucher is not registered"));
        // Text of only whitespace counts as no rule.
        if (!(kind == RuleKind::Consistency ? voucher->consistency : voucher->journal).trimmed().isEmpty())
            continue;
        QString error;
        if (!StoreFormRule(db, *voucher, kind, QString::fromUtf8(text), error))
            throw Error(QStringLiteral("demo voucher rules: %1").arg(error));
    }
}

// Seeds the Balance report, its TotalDebit dashboard value, the cost-centre base table and its
// rows, then refreshes the dashboard. The first three use INSERT OR IGNORE and keep any existing
// row; the rows rely on a whole-table check.
void Database::seedDemoRegistry(QSqlDatabase &db)
{
    RunSql(
        db,
        QStringLiteral("INSERT OR IGNORE INTO report_queries (rep_code, report_sql, report_fields, filter_sql, "
                       "filter_fields) VALUES ('Balance', ?, ?, ?, ?)"),
        {BalanceSql(), QString::fromUtf8(kBalanceFields), BalanceFilterSql(), QString::fromUtf8(kBalanceFilterFields)});
    RunSql(db,
           QStringLiteral("INSERT OR IGNORE INTO dashboard (rep_code, name, caption, view_order, value_sql) "
                          "VALUES ('Balance', 'TotalDebit', ?, 1000, ?)"),
           {QStringLiteral("جمع گردش بدهکار اسناد دائم"), TotalDebitSql()});
    RunSql(db, QStringLiteral("INSERT OR IGNORE INTO base_tables (group_code, table_code, content) VALUES (1, 1, ?)"),
           {QString::fromUtf8(kCostCentres)});
    // Rows are added only when ntt_rows is empty; unlike the rule check in the codes seeding, a
    // count query that yields no row skips them.
    QSqlQuery rows = RunSql(db, QStringLiteral("SELECT count(*) FROM ntt_rows"));
    if (rows.next() && rows.value(0).toLongLong() == 0) {
        // One timestamp serves as both create and modify date of all three rows.
        const TDateTime now = NowDateTime();
        const std::pair<const char *, const char *> centres[] = {
            {"10", "دفتر مرکزی"}, {"20", "کارخانه"}, {"30", "فروشگاه"}};
        for (const auto &[code, title] : centres) {
            // Code is marked as an integer field even though it is given as text.
            const TNTTParams fields = {{QStringLiteral("Code"), QString::fromLatin1(code), TNTTParamKind::pkInteger},
                                       {QStringLiteral("Title"), QString::fromUtf8(title), TNTTParamKind::pkString}};
            QString error;
            // Marshall reports failure through error rather than its result; any error throws and
            // leaves the remaining centres unadded.
            const QString json = TSerialize().Marshall(fields, error);
            if (!error.isEmpty())
                throw Error(QStringLiteral("demo base-table row: %1").arg(error));
            RunSql(db,
                   QStringLiteral("INSERT INTO ntt_rows (script, caption, row_version, create_date, modify_date, "
                                  "fields) VALUES ('1,1', ?, '1', ?, ?, ?)"),
                   {QString::fromUtf8(title), now, now, json});
        }
    }
    // Runs after every insert above, so the refresh sees the newly registered dashboard row.
    RefreshDashboard(db);
}

} // namespace harkel::server
