// The demo's codes: three levels in each of the four code types, two
// relations in use and one unused, their code relations, and the coded fields
// of the demo voucher. Added once; existing rows stay as they are.

#include "Database.h"
#include "ServerSql.h"
#include "TextMatch.h"
#include "VersionStamp.h"

namespace harkel::server {

namespace {

// One row for the codes table: type is the code type (1 to 4 below), num is plain ASCII digits
// read as Latin-1, title is UTF-8 text, and active is stored as 1 or 0 in self_active.
struct DemoCode {
    int type;
    const char *num;
    const char *title;
    bool active;
};

// Each type's codes in the lengths of its levels (1,1,2; 2,2,2; 1,2,2; 1,1,1).
const DemoCode kCodes[] = {
    {1, "1000", "دارایی‌ها", true},
    {1, "1100", "دارایی‌های جاری", true},
    {1, "1101", "صندوق", true},
    {1, "1102", "بانک ملت", true},
    {1, "1103", "بانک صادرات", false},
    {1, "1200", "دارایی‌های ثابت", true},
    {1, "1201", "ساختمان", true},
    {1, "1202", "وسایل نقلیه", true},
    {1, "2000", "بدهی‌ها", true},
    {1, "2100", "بدهی‌های جاری", true},
    {1, "2101", "حساب‌های پرداختنی", true},
    {1, "2102", "اسناد پرداختنی", true},
    {1, "3000", "سرمایه", true},
    {1, "3100", "سرمایه پرداخت شده", true},
    {1, "3101", "سرمایه اولیه", true},
    {1, "4000", "درآمدها", true},
    {1, "4100", "درآمد عملیاتی", true},
    {1, "4101", "فروش کالا", true},
    {1, "4102", "درآمد خدمات", true},
    {1, "5000", "هزینه‌ها", true},
    {1, "5100", "هزینه‌های اداری", true},
    {1, "5101", "حقوق و دستمزد", true},
    {1, "5102", "اجاره", true},
    {1, "5200", "هزینه‌های متفرقه", false},
    {1, "5201", "هزینه پذیرایی", true},
    {2, "100000", "پروژه‌ها", true},
    {2, "100100", "پروژه ساختمان مرکزی", true},
    {2, "100101", "طراحی", true},
    {2, "100102", "اجرا", true},
    {2, "100200", "پروژه انبار", true},
    {2, "100201", "خرید مصالح", true},
    {2, "200000", "مشتریان", true},
    {2, "200100", "مشتریان تهران", true},
    {2, "200101", "شرکت البرز", true},
    {2, "200102", "فروشگاه کوثر", true},
    {2, "200200", "مشتریان اصفهان", true},
    {2, "200201", "گروه نقش جهان", true},
    {3, "10000", "دفتر مرکزی", true},
    {3, "10100", "مدیریت", true},
    {3, "10101", "دبیرخانه", true},
    {3, "10200", "امور مالی", true},
    {3, "10201", "حسابداری", true},
    {3, "10202", "خزانه‌داری", true},
    {3, "20000", "کارخانه", true},
    {3, "20100", "تولید", true},
    {3, "20101", "خط یک", true},
    {3, "20102", "خط دو", true},
    {3, "20200", "انبار", true},
    {3, "20201", "انبار مواد اولیه", true},
    {4, "100", "منابع داخلی", true},
    {4, "110", "درآمد فروش", true},
    {4, "111", "فروش نقدی", true},
    {4, "112", "فروش اقساطی", true},
    {4, "120", "سرمایه‌گذاری", true},
    {4, "121", "سود سپرده", true},
    {4, "200", "منابع خارجی", true},
    {4, "210", "تسهیلات بانکی", true},
    {4, "211", "وام کوتاه مدت", true},
    {4, "212", "وام بلند مدت", true},
    {4, "220", "کمک‌های دولتی", true},
    {4, "221", "یارانه", true},
};

} // namespace

// Seeds in dependency order: codes, then relations, then the rules that join codes through a
// relation, then the voucher's coded fields, which name both code types and a relation. Codes,
// relations and fields use INSERT OR IGNORE, so a row that would break a uniqueness constraint of
// its table is skipped and the existing row is kept unchanged; the rules are guarded by a
// whole-table check instead.
void Database::seedDemoCodes(QSqlDatabase &db)
{
    // Every code row gets its own stamp from newVersionStamp, taken as its insert runs.
    for (const DemoCode &c : kCodes)
        RunSql(db,
               QStringLiteral("INSERT OR IGNORE INTO codes (code_type, num, title, self_active, version) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {c.type, QString::fromLatin1(c.num), QString::fromUtf8(c.title), c.active ? 1 : 0, newVersionStamp()});

    // These two titles are kept in variables because the same text must reappear as rel_id in the
    // rules and as relation_id in the field definitions; the third relation is inserted, but no
    // rule or field below refers to it.
    const QString projectCost = QStringLiteral("هزینه پروژه");
    const QString customerSale = QStringLiteral("مشتری فروش");
    const std::pair<QString, QString> relations[] = {
        {projectCost, QStringLiteral("موضوع‌های پروژه برای حساب‌های هزینه")},
        {customerSale, QStringLiteral("مشتریان برای حساب فروش")},
        {QStringLiteral("واحد هزینه"), QStringLiteral("هنوز قاعده‌ای ندارد")},
    };
    // Each relation keeps its title as relation_id and, beside it, the folded form that foldedText
    // gives for the same title.
    for (const auto &[title, description] : relations)
        RunSql(db,
               QStringLiteral("INSERT OR IGNORE INTO relations (relation_id, folded, description, version) "
                              "VALUES (?, ?, ?, ?)"),
               {title, foldedText(title), description, newVersionStamp()});

    // The rules are added only when code_relations is empty or the count query yields no row.
    // Their insert has no OR IGNORE, so this check alone stops a second run from duplicating them;
    // if the table holds any rule at all, none of the three demo rules is added.
    QSqlQuery present = RunSql(db, QStringLiteral("SELECT count(*) FROM code_relations"));
    if (!present.next() || present.value(0).toInt() == 0) {
        struct Rule {
            QString relation;
            const char *relMask;
            int relType;
            const char *keyMask;
            int keyType;
        };
        // Each rule gives the relation, then a mask and code type on the related side, then a mask
        // and code type on the key side: the first two tie type-2 codes to type-1 accounts under
        // the project relation, and the last ties type-2 codes to the single account 4101 under
        // the customer relation.
        const Rule rules[] = {
            {projectCost, "10%", 2, "51%", 1},
            {projectCost, "1002%", 2, "1201", 1},
            {customerSale, "20%", 2, "4101", 1},
        };
        for (const Rule &r : rules)
            RunSql(db,
                   QStringLiteral("INSERT INTO code_relations (rel_id, rel_code_mask, rel_code_type, key_code_mask, "
                                  "key_code_type, version) VALUES (?, ?, ?, ?, ?, ?)"),
                   {r.relation, QString::fromLatin1(r.relMask), r.relType, QString::fromLatin1(r.keyMask), r.keyType,
                    newVersionStamp()});
    }

    // One coded field of the demo voucher; onlyLevel is stored as text as it stands, and keyField,
    // keyType and relation go to key_field_name, key_code_type and relation_id, with an empty
    // name, 0 and a null QString where a field has no key.
    struct Field {
        const char *name;
        int codeType;
        const char *caption;
        const char *onlyLevel;
        bool onlyActive;
        bool authorized;
        const char *keyField;
        int keyType;
        QString relation;
    };
    // SubjectNo is the one field with a key: AccountNo of type 1 through the project-cost relation
    // whose rules are seeded above. UnitNo alone has an empty level limit. The names are the ones
    // the voucher's journal rule reads.
    const Field fields[] = {
        {"AccountNo", 1, "حساب", "3", true, true, "", 0, QString()},
        {"SubjectNo", 2, "موضوع", "3", true, true, "AccountNo", 1, projectCost},
        {"UnitNo", 3, "واحد", "", true, false, "", 0, QString()},
        {"MoneyKindNo", 4, "منشاء", "3", true, false, "", 0, QString()},
        {"CreditAccountNo", 1, "حساب بستانکار", "3", true, true, "", 0, QString()},
    };
    // Positions follow array order from 1: the pre-increment gives AccountNo 1, SubjectNo 2 and so
    // on to CreditAccountNo 5. The mask is the literal '%' in the statement for every field, and
    // doc_type comes from demoFormType().
    int position = 0;
    for (const Field &f : fields)
        RunSql(db,
               QStringLiteral("INSERT OR IGNORE INTO code_fields_def (doc_type, field_name, position, field_code_type, "
                              "mask, authorized, only_level, only_active, key_field_name, key_code_type, relation_id, "
                              "caption) VALUES (?, ?, ?, ?, '%', ?, ?, ?, ?, ?, ?, ?)"),
               {demoFormType(), QString::fromLatin1(f.name), ++position, f.codeType, f.authorized ? 1 : 0,
                QString::fromLatin1(f.onlyLevel), f.onlyActive ? 1 : 0, QString::fromLatin1(f.keyField), f.keyType,
                f.relation, QString::fromUtf8(f.caption)});
}

} // namespace harkel::server
