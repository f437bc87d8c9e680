#include "Database.h"

#include "variant/Error.h"

#include "FormRules.h"
#include "StoredJournal.h"
#include "VersionStamp.h"

#include "records/DocContent.h"
#include "records/Serialize.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QVariantList>

#include <array>
#include <chrono>
#include <memory>

#include <QSqlError>
#include <QThread>
#include <QUuid>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harkel::server {

namespace {

[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw Error(QStringLiteral("database: %1: %2").arg(what, error.text()));
}

// Creates a missing database file readable by its owner only: it holds
// password hashes, mail settings and every document, and SQLite gives its
// journal files the mode of the database file. An existing file is left as
// it is; a file that cannot be made is left to the open to report.
void createPrivately(const QString &path)
{
    if (path.isEmpty() || path == u":memory:" || path.startsWith(u"file:"))
        return;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

Database::Database(QString path) : m_path(std::move(path))
{
}

Database::~Database()
{
    releaseThreadConnection();
}

QString Database::connectionName() const
{
    return QStringLiteral("ztserver-%1-%2")
        .arg(reinterpret_cast<quintptr>(this))
        .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

QSqlDatabase Database::connection()
{
    const QString name = connectionName();
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isValid() && db.isOpen())
        return db;
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    createPrivately(m_path);
    db.setDatabaseName(m_path);
    if (!db.open())
        fail(QStringLiteral("cannot open %1").arg(m_path), db.lastError());
    exec(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyTimeoutMs));
    exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    return db;
}

void Database::releaseThreadConnection()
{
    const QString name = connectionName();
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void Database::exec(QSqlQuery &query)
{
    if (!query.exec())
        fail(query.lastQuery(), query.lastError());
}

void Database::exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        fail(sql, query.lastError());
}

namespace {

const QString kHashScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray pbkdf2(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), static_cast<int>(utf8.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw Error(QStringLiteral("password hash failed"));
    return out;
}

} // namespace

QString Database::hashPassword(const QString &password, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        throw Error(QStringLiteral("no random bytes for a password salt"));
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kHashScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(pbkdf2(password, salt, iterations).toHex()));
}

bool Database::verifyPassword(const QString &stored, const QString &password)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kHashScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    if (!ok || iterations < 1 || iterations > 10000000 || salt.isEmpty() || expected.size() != kHashBytes)
        return false;
    const QByteArray actual = pbkdf2(password, salt, iterations);
    return CRYPTO_memcmp(actual.constData(), expected.constData(), kHashBytes) == 0;
}

namespace {

// The stored permissions of a row of the table with the item of every
// document and report entry given its kind's prefix, in the array's order.
QString renamedRights(const QString &table)
{
    const QString item = QStringLiteral("json_extract(p.value, '$.ItemName')");
    const QString kind = QStringLiteral("lower(json_extract(p.value, '$.Kind'))");
    return QStringLiteral("SELECT json_group_array(json_replace(p.value, '$.ItemName', CASE "
                          "WHEN json_type(p.value, '$.ItemName') <> 'text' THEN %1 "
                          "WHEN %2 = 'ztdoc' THEN 'Doc' || %1 WHEN %2 = 'ztrep' THEN 'Rep' || %1 ELSE %1 END)) "
                          "FROM (SELECT value FROM json_each(%3.permissions) ORDER BY key) p")
        .arg(item, kind, table);
}

QString isRightsArray()
{
    return QStringLiteral("json_valid(permissions) AND json_type(permissions) = 'array' "
                          "AND NOT EXISTS (SELECT 1 FROM json_each(permissions) WHERE type <> 'object')");
}

// A demo database seeded while the voucher's journal rule named its accounts
// as constants: its vouchers get those accounts as fields (the debit line's
// AccountNo and the credit line's CreditAccountNo), the voucher the coded
// field of the credit account, and the journal rule that reads the accounts
// from the fields, so that every voucher keeps its lines when it is saved
// again. A database whose voucher has any other journal rule is left alone.
QStringList demoVoucherAccountsMigration()
{
    const QString seeded = QStringLiteral("EXISTS (SELECT 1 FROM registered_items WHERE item_name = 'Voucher' "
                                          "AND kind = 'doc' AND journal_script = '%1')")
                               .arg(Database::formerDemoVoucherJournal());
    const QString field = QStringLiteral("json_object('FieldName', '%1', 'FieldType', '258', 'FieldValue', '%2')");
    return {
        QStringLiteral("UPDATE documents SET fields = json_insert(fields, '$[#]', json(%1), '$[#]', json(%2)) "
                       "WHERE form_type = 'Voucher' AND json_valid(fields) AND json_type(fields) = 'array' "
                       "AND NOT EXISTS (SELECT 1 FROM json_each(fields) f WHERE "
                       "lower(json_extract(f.value, '$.FieldName')) IN ('accountno', 'creditaccountno')) AND %3")
            .arg(field.arg(QStringLiteral("AccountNo"), QStringLiteral("1101")),
                 field.arg(QStringLiteral("CreditAccountNo"), QStringLiteral("4101")), seeded),
        QStringLiteral("INSERT OR IGNORE INTO doc_field_names (form_type, field_key, field_name) "
                       "SELECT 'Voucher', lower(n.name), n.name FROM (SELECT 'AccountNo' AS name "
                       "UNION ALL SELECT 'CreditAccountNo' UNION ALL SELECT 'SubjectNo' UNION ALL SELECT 'UnitNo' "
                       "UNION ALL SELECT 'MoneyKindNo') n WHERE %1")
            .arg(seeded),
        QStringLiteral("INSERT OR IGNORE INTO code_fields_def (doc_type, field_name, position, field_code_type, mask, "
                       "authorized, only_level, only_active, caption) "
                       "SELECT doc_type, 'CreditAccountNo', (SELECT max(position) FROM code_fields_def "
                       "WHERE doc_type = 'Voucher') + 1, 1, '%', 1, '3', 1, 'حساب بستانکار' FROM code_fields_def "
                       "WHERE doc_type = 'Voucher' AND field_name = 'AccountNo' AND field_code_type = 1 AND %1")
            .arg(seeded),
        QStringLiteral("UPDATE registered_items SET journal_script = '%1', "
                       "journal_version = CAST(max(CAST(journal_version AS INTEGER), 0) + 1 AS TEXT) "
                       "WHERE item_name = 'Voucher' AND kind = 'doc' AND journal_script = '%2'")
            .arg(Database::demoVoucherJournal(), Database::formerDemoVoucherJournal()),
    };
}

} // namespace

const std::vector<Migration> &Database::migrations()
{
    static const std::vector<Migration> list = {
        {1,
         {QStringLiteral("CREATE TABLE systems (name TEXT PRIMARY KEY COLLATE NOCASE, "
                         "category TEXT NOT NULL DEFAULT '', auto_update TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE TABLE users (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, "
                         "salt TEXT NOT NULL, password_hash TEXT NOT NULL, active INTEGER NOT NULL DEFAULT 1, "
                         "permissions TEXT NOT NULL DEFAULT '[]')"),
          QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)")}},
        {2,
         {// Roles carry permissions like users; a user has the union of its own and its roles'.
          QStringLiteral("CREATE TABLE roles (id TEXT PRIMARY KEY, title TEXT NOT NULL UNIQUE, "
                         "description TEXT NOT NULL DEFAULT '', parent TEXT REFERENCES roles(id), "
                         "permissions TEXT NOT NULL DEFAULT '[]')"),
          QStringLiteral("CREATE TABLE user_roles (user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, "
                         "role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE, "
                         "PRIMARY KEY (user_id, role_id))"),
          QStringLiteral("ALTER TABLE users ADD COLUMN full_name TEXT NOT NULL DEFAULT ''"),
          // Every right there is: the administrator gets all of them.
          QStringLiteral("CREATE TABLE rights (kind TEXT NOT NULL, item TEXT NOT NULL, action TEXT NOT NULL, "
                         "PRIMARY KEY (kind, item, action))"),
          QStringLiteral("CREATE TABLE organization_logo (id INTEGER PRIMARY KEY CHECK (id = 1), data BLOB NOT NULL)"),
          // Document locks, each held by a passport and released with it.
          QStringLiteral("CREATE TABLE doc_locks (doc_id TEXT PRIMARY KEY, passport TEXT NOT NULL)"),
          QStringLiteral("CREATE INDEX doc_locks_passport ON doc_locks (passport)")}},
        {3,
         {// Documents of every form type share one id space; dates are day counts.
          QStringLiteral("CREATE TABLE documents (serial_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "form_type TEXT NOT NULL, category TEXT NOT NULL, state INTEGER NOT NULL DEFAULT 0, "
                         "doc_no TEXT NOT NULL DEFAULT '', doc_date REAL NOT NULL DEFAULT 0, "
                         "description TEXT NOT NULL DEFAULT '', fields TEXT NOT NULL DEFAULT '[]', "
                         "journal TEXT NOT NULL DEFAULT '[]', "
                         "request_date REAL NOT NULL DEFAULT 0, request_ip TEXT NOT NULL DEFAULT '', "
                         "request_user TEXT NOT NULL DEFAULT '', edit_date REAL NOT NULL DEFAULT 0, "
                         "edit_ip TEXT NOT NULL DEFAULT '', edit_user TEXT NOT NULL DEFAULT '', "
                         "accept_date REAL NOT NULL DEFAULT 0, accept_ip TEXT NOT NULL DEFAULT '', "
                         "accept_user TEXT NOT NULL DEFAULT '', revoke_date REAL NOT NULL DEFAULT 0, "
                         "revoke_ip TEXT NOT NULL DEFAULT '', revoke_user TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE INDEX documents_by_form ON documents (form_type, category, serial_id)"),
          // One attachment per document.
          QStringLiteral("CREATE TABLE doc_attachments (serial_id INTEGER PRIMARY KEY "
                         "REFERENCES documents(serial_id) ON DELETE CASCADE, extension TEXT NOT NULL, "
                         "data BLOB NOT NULL)"),
          // Logins, saves, deletes, revokes and errors.
          QStringLiteral("CREATE TABLE log (id INTEGER PRIMARY KEY AUTOINCREMENT, at REAL NOT NULL, "
                         "user_name TEXT NOT NULL DEFAULT '', action TEXT NOT NULL, "
                         "form_type TEXT NOT NULL DEFAULT '', serial_id INTEGER NOT NULL DEFAULT 0, "
                         "message TEXT NOT NULL DEFAULT '')"),
          // Locks get an id of their own, never reused, that the client can name.
          QStringLiteral("DROP TABLE doc_locks"),
          QStringLiteral("CREATE TABLE doc_locks (lock_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "doc_id TEXT NOT NULL UNIQUE, passport TEXT NOT NULL)"),
          QStringLiteral("CREATE INDEX doc_locks_passport ON doc_locks (passport)")}},
        {4,
         {// Registered document types and report plug-ins: the items that rights,
          // packs and the access-level grids are about.
          QStringLiteral("CREATE TABLE registered_items (item_name TEXT PRIMARY KEY COLLATE NOCASE, "
                         "kind TEXT NOT NULL CHECK (kind IN ('doc', 'rep')), caption TEXT NOT NULL DEFAULT '', "
                         "view_order INTEGER NOT NULL DEFAULT 0, version TEXT NOT NULL DEFAULT '')")}},
        {5,
         {// The four code types: their titles, the lengths of their levels and the
          // tool item whose right edits their codes.
          QStringLiteral("CREATE TABLE code_types (id INTEGER PRIMARY KEY, title TEXT NOT NULL, "
                         "lens TEXT NOT NULL, right_item TEXT NOT NULL)"),
          QStringLiteral("INSERT INTO code_types (id, title, lens, right_item) VALUES "
                         "(1, 'حساب', '1,1,2', 'AccountManagement'), "
                         "(2, 'موضوع', '2,2,2', 'SubjectManagement'), "
                         "(3, 'واحد', '1,2,2', 'UnitManagement'), "
                         "(4, 'منشاء', '1,1,1', 'MoneyKindManagement')"),
          // Codes have the full length of their type, padded with zeros.
          QStringLiteral("CREATE TABLE codes (code_type INTEGER NOT NULL REFERENCES code_types(id), "
                         "num TEXT NOT NULL, title TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', "
                         "self_active INTEGER NOT NULL DEFAULT 1, self_readonly INTEGER NOT NULL DEFAULT 0, "
                         "version TEXT NOT NULL, PRIMARY KEY (code_type, num))"),
          // Relations are known by their titles, which are unique once folded.
          QStringLiteral("CREATE TABLE relations (relation_id TEXT PRIMARY KEY, folded TEXT NOT NULL UNIQUE, "
                         "description TEXT NOT NULL DEFAULT '', version TEXT NOT NULL)"),
          QStringLiteral("CREATE TABLE code_relations (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "rel_id TEXT NOT NULL REFERENCES relations(relation_id), "
                         "rel_code_mask TEXT NOT NULL, rel_code_type INTEGER NOT NULL REFERENCES code_types(id), "
                         "key_code_mask TEXT NOT NULL, key_code_type INTEGER NOT NULL REFERENCES code_types(id), "
                         "version TEXT NOT NULL)"),
          QStringLiteral("CREATE INDEX code_relations_by_relation ON code_relations (rel_id)"),
          // The coded fields of each document type, in their order.
          QStringLiteral("CREATE TABLE code_fields_def (doc_type TEXT NOT NULL COLLATE NOCASE, "
                         "field_name TEXT NOT NULL COLLATE NOCASE, position INTEGER NOT NULL, "
                         "field_code_type INTEGER NOT NULL, mask TEXT NOT NULL DEFAULT '', "
                         "authorized INTEGER NOT NULL DEFAULT 0, only_level TEXT NOT NULL DEFAULT '', "
                         "title_mask TEXT NOT NULL DEFAULT '', only_active INTEGER NOT NULL DEFAULT 0, "
                         "key_field_name TEXT NOT NULL DEFAULT '', key_code_type INTEGER NOT NULL DEFAULT 0, "
                         "relation_id TEXT NOT NULL DEFAULT '', caption TEXT NOT NULL DEFAULT '', "
                         "version INTEGER NOT NULL DEFAULT 1, loop_from INTEGER NOT NULL DEFAULT 0, "
                         "loop_to INTEGER NOT NULL DEFAULT 0, amount_condition TEXT NOT NULL DEFAULT '', "
                         "PRIMARY KEY (doc_type, field_name))"),
          // Version stamps of roles and users, a role's read-only flag, and the
          // authorized-code rules saved with a role or user.
          QStringLiteral("ALTER TABLE roles ADD COLUMN version TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE roles ADD COLUMN readonly INTEGER NOT NULL DEFAULT 0"),
          QStringLiteral("ALTER TABLE roles ADD COLUMN authorized_codes TEXT NOT NULL DEFAULT '[]'"),
          QStringLiteral("ALTER TABLE users ADD COLUMN version TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE users ADD COLUMN authorized_codes TEXT NOT NULL DEFAULT '[]'")}},
        {6,
         {// The scripts of a document type and the stored text of a report, each
          // with a version stamp bumped on every change.
          QStringLiteral("ALTER TABLE registered_items ADD COLUMN consistency_script TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE registered_items ADD COLUMN consistency_version TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE registered_items ADD COLUMN journal_script TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE registered_items ADD COLUMN journal_version TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE registered_items ADD COLUMN report_json TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE registered_items ADD COLUMN report_version TEXT NOT NULL DEFAULT ''"),
          // The server's own queries of a report and its filter, with the
          // fields each answers (a JSON array of name, type and size).
          QStringLiteral("CREATE TABLE report_queries (rep_code TEXT PRIMARY KEY COLLATE NOCASE, "
                         "report_sql TEXT NOT NULL, report_fields TEXT NOT NULL, "
                         "filter_sql TEXT NOT NULL DEFAULT '', filter_fields TEXT NOT NULL DEFAULT '[]')"),
          // Dashboard values as last computed; value_sql is a server query
          // answering one integer, empty for the document counts.
          QStringLiteral("CREATE TABLE dashboard (rep_code TEXT NOT NULL COLLATE NOCASE, "
                         "name TEXT NOT NULL COLLATE NOCASE, caption TEXT NOT NULL DEFAULT '', "
                         "view_order INTEGER NOT NULL DEFAULT 0, value INTEGER NOT NULL DEFAULT 0, "
                         "at REAL NOT NULL DEFAULT 0, value_sql TEXT NOT NULL DEFAULT '', "
                         "PRIMARY KEY (rep_code, name))"),
          // Base tables with their JSON content, and base-table rows.
          QStringLiteral("CREATE TABLE base_tables (group_code INTEGER NOT NULL, table_code INTEGER NOT NULL, "
                         "content TEXT NOT NULL DEFAULT '[]', PRIMARY KEY (group_code, table_code))"),
          QStringLiteral("CREATE TABLE ntt_rows (ntt_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "script TEXT NOT NULL DEFAULT '', caption TEXT NOT NULL DEFAULT '', "
                         "row_version TEXT NOT NULL, create_date REAL NOT NULL, modify_date REAL NOT NULL, "
                         "fields TEXT NOT NULL DEFAULT '[]')"),
          // The log's client address, and the code a coding change is about.
          QStringLiteral("ALTER TABLE log ADD COLUMN ip TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE log ADD COLUMN code_type_id INTEGER NOT NULL DEFAULT 0"),
          QStringLiteral("ALTER TABLE log ADD COLUMN num TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("CREATE INDEX log_by_time ON log (at)")}},
        {7,
         {// Document types and reports are rights under their plug-in names
          // ("Doc" + form type, "Rep" + report code), no longer under their bare
          // names. Stored texts that are not arrays of objects stay as they are.
          QStringLiteral("UPDATE roles SET permissions = (%1) WHERE %2")
              .arg(renamedRights(QStringLiteral("roles")), isRightsArray()),
          QStringLiteral("UPDATE users SET permissions = (%1) WHERE %2")
              .arg(renamedRights(QStringLiteral("users")), isRightsArray()),
          QStringLiteral("UPDATE OR IGNORE rights SET item = CASE kind WHEN 'ZTDoc' THEN 'Doc' || item "
                         "ELSE 'Rep' || item END WHERE kind IN ('ZTDoc', 'ZTRep')")}},
        {8,
         {// The known spelling of each field name of a form type: names that
          // differ only in the case of A-Z are one field, stored under the
          // spelling met first. Filled from the stored documents in the
          // order they were stored.
          QStringLiteral("CREATE TABLE doc_field_names (form_type TEXT NOT NULL COLLATE NOCASE, "
                         "field_key TEXT NOT NULL, field_name TEXT NOT NULL, PRIMARY KEY (form_type, field_key))"),
          QStringLiteral("INSERT OR IGNORE INTO doc_field_names (form_type, field_key, field_name) "
                         "SELECT d.form_type, lower(json_extract(f.value, '$.FieldName')), "
                         "json_extract(f.value, '$.FieldName') "
                         "FROM documents d, json_each(CASE WHEN json_valid(d.fields) THEN d.fields ELSE '[]' END) f "
                         "WHERE f.type = 'object' AND json_type(f.value, '$.FieldName') = 'text' "
                         "ORDER BY d.serial_id, f.id")}},
        {9,
         {// The passports bound to users with their expiry (milliseconds since
          // the epoch), so that sessions and their locks outlive a restart.
          QStringLiteral("CREATE TABLE passports (passport TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                         "user_name TEXT NOT NULL, expires INTEGER NOT NULL)")}},
        {10, demoVoucherAccountsMigration()},
        {11,
         {// The tokens of store calls, kept with the document each stored, so
          // that a store sent again after its reply was lost stores nothing.
          QStringLiteral("CREATE TABLE store_tokens (token TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                         "method TEXT NOT NULL, form_type TEXT NOT NULL, serial_id INTEGER NOT NULL, "
                         "stored REAL NOT NULL)"),
          QStringLiteral("CREATE INDEX store_tokens_stored ON store_tokens (stored)")}},
        {12,
         {// A digest of what each tokened store sent, so that a token sent
          // again with other content is refused instead of answered.
          QStringLiteral("ALTER TABLE store_tokens ADD COLUMN digest TEXT NOT NULL DEFAULT ''")}},
    };
    return list;
}

int Database::schemaVersion()
{
    QSqlDatabase db = connection();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

void Database::initialise(bool seed)
{
    QSqlDatabase db = connection();
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next() ||
            query.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("cannot switch %1 to WAL").arg(m_path), query.lastError());
    }
    {
        WriteTransaction tx(db);
        exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
        tx.commit();
    }
    for (const Migration &m : migrations()) {
        WriteTransaction tx(db);
        // Read inside the transaction, so two servers starting on one file
        // do not both apply a migration.
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT count(*) FROM schema_version WHERE version >= %1").arg(m.version)) ||
            !query.next())
            fail(QStringLiteral("reading schema_version"), query.lastError());
        const bool applied = query.value(0).toInt() > 0;
        // A statement left open keeps its table locked against DROP and ALTER.
        query.finish();
        if (applied)
            continue;
        for (const QString &statement : m.statements)
            exec(db, statement);
        exec(db, QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(m.version));
        tx.commit();
    }
    if (seed)
        seedDemo();
}

namespace {

// A 16 x 16 blue square.
const char kDemoLogoHex[] =
    "89504e470d0a1a0a0000000d494844520000001000000010080200000090916836000000164944415478da6390cfdf44126218d5"
    "30aa61f86a00008cb74010fc0753a90000000049454e44ae426082";

QString permissionsJson(std::initializer_list<std::array<const char *, 4>> entries)
{
    QStringList items;
    for (const auto &e : entries)
        items << QStringLiteral("{\"Kind\":\"%1\",\"ItemName\":\"%2\",\"ActionName\":\"%3\",\"EffectiveOwner\":\"\","
                                "\"EffectiveOwnerTitle\":\"\",\"Permission\":%4,\"Version\":\"1\"}")
                     .arg(QLatin1String(e[0]), QLatin1String(e[1]), QLatin1String(e[2]), QLatin1String(e[3]));
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

void insert(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.prepare(sql);
    // A null text would bind as NULL, which the NOT NULL columns refuse.
    for (const QVariant &v : values)
        query.addBindValue(v.typeId() == QMetaType::QString && v.toString().isNull() ? QVariant(QStringLiteral(""))
                                                                                     : v);
    Database::exec(query);
}

} // namespace

void Database::seedDemo()
{
    QSqlDatabase db = connection();
    WriteTransaction tx(db);
    insert(db, QStringLiteral("INSERT OR IGNORE INTO systems (name, category, auto_update) VALUES (?, ?, ?)"),
           {QStringLiteral("Demo"), QString(), QStringLiteral("DoAutoUpdate=False")});

    // Roles three deep: the staff's base rights, accounting under them and its
    // supervisors under accounting; audit beside accounting.
    const QString staff = QStringLiteral("{4D5E6F70-8192-4A3B-8C4D-5E6F708192A4}");
    const QString accounting = QStringLiteral("{6C1F0E52-3D4B-4A8E-9F21-0B7D5C3A9E11}");
    const QString supervision = QStringLiteral("{5E6F7081-92A3-4B4C-9D5E-6F708192A3B5}");
    const QString audit = QStringLiteral("{9A2E4B61-7C8D-4F30-A1B2-C3D4E5F60718}");
    struct Role {
        QString id;
        QString title;
        QString description;
        QString parent;
        QString permissions;
    };
    const Role roles[] = {
        {staff, QStringLiteral("کارکنان"), QStringLiteral("دسترسی پایه همه کارکنان"), QString(),
         permissionsJson({{"ZTMisc", "ChangePassword", "Main", "2"},
                          {"ZTMisc", "Dashboard", "Main", "2"},
                          {"ZTDoc", "DocVoucher", "Main", "1"},
                          {"ZTRep", "RepBalance", "Main", "1"}})},
        {accounting, QStringLiteral("حسابداری"), QStringLiteral("ثبت و نگهداری اسناد"), staff,
         permissionsJson({{"ZTDoc", "DocVoucher", "Main", "2"},
                          {"ZTDoc", "DocVoucher", "NewDoc", "2"},
                          {"ZTDoc", "DocVoucher", "TempSave", "2"},
                          {"ZTDoc", "DocVoucher", "Save", "2"},
                          {"ZTDoc", "DocVoucher", "Print", "2"},
                          {"ZTDoc", "DocVoucher", "Search", "2"},
                          {"ZTDoc", "DocVoucher", "Attach", "2"},
                          {"ZTRep", "RepBalance", "Main", "2"},
                          {"ZTRep", "RepBalance", "Print", "2"},
                          {"ZTMisc", "AccountManagement", "Main", "1"}})},
        {supervision, QStringLiteral("سرپرستی حسابداری"), QStringLiteral("اصلاح کدینگ و ابطال اسناد"), accounting,
         permissionsJson({{"ZTDoc", "DocVoucher", "Delete", "2"},
                          {"ZTDoc", "DocVoucher", "Revoke", "2"},
                          {"ZTRep", "RepBalance", "XLSX", "2"},
                          {"ZTMisc", "AccountManagement", "Main", "2"},
                          {"ZTMisc", "SubjectManagement", "Main", "2"},
                          {"ZTMisc", "CodeRelations", "Main", "2"},
                          {"ZTMisc", "LogView", "Main", "2"}})},
        {audit, QStringLiteral("بازرسی"), QStringLiteral("مشاهده بدون تغییر"), staff,
         permissionsJson({{"ZTDoc", "DocVoucher", "Search", "2"},
                          {"ZTDoc", "DocVoucher", "Print", "2"},
                          {"ZTRep", "RepBalance", "Main", "2"},
                          {"ZTMisc", "LogView", "Main", "2"}})},
    };
    for (const Role &r : roles)
        insert(db,
               QStringLiteral("INSERT OR IGNORE INTO roles (id, title, description, parent, permissions, version) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {r.id, r.title, r.description, r.parent.isEmpty() ? QVariant() : QVariant(r.parent), r.permissions,
                newVersionStamp()});

    struct User {
        const char *id;
        QString name;
        QString fullName;
        bool active;
        QString role;
        QString permissions;
        QString authorizedCodes;
    };
    const User users[] = {
        {"{0F3C5B7A-1D2E-4C6B-8A9F-102030405060}", adminUserName(), QStringLiteral("مدیر سیستم"), true, {}, {}, {}},
        // Rules of the accounts: assets, income and expenses, but not the rent
        // account; and the subjects of the projects.
        {"{1A2B3C4D-5E6F-4708-9A1B-2C3D4E5F6071}", QStringLiteral("حسابدار"), QStringLiteral("زهرا کاظمی"), true,
         accounting, permissionsJson({{"ZTRep", "RepBalance", "PDF", "2"}}),
         QStringLiteral("[{\"CodeTypeID\":1,\"Authorized\":1,\"Mask\":\"1%\"},"
                        "{\"CodeTypeID\":1,\"Authorized\":1,\"Mask\":\"4%\"},"
                        "{\"CodeTypeID\":1,\"Authorized\":-1,\"Mask\":\"2%\"},"
                        "{\"CodeTypeID\":1,\"Authorized\":1,\"Mask\":\"5%\"},"
                        "{\"CodeTypeID\":1,\"Authorized\":0,\"Mask\":\"5102\"},"
                        "{\"CodeTypeID\":2,\"Authorized\":1,\"Mask\":\"10%\"}]")},
        {"{2B3C4D5E-6F70-4819-AB2C-3D4E5F607182}",
         QStringLiteral("بازرس"),
         QStringLiteral("رضا نادری"),
         true,
         audit,
         {},
         {}},
        {"{3C4D5E6F-7081-492A-BC3D-4E5F60718293}",
         QStringLiteral("بایگانی"),
         QStringLiteral("کاربر غیرفعال"),
         false,
         accounting,
         {},
         {}},
        {"{4D5E6F70-8192-4A3B-8C4D-5E6F708192A5}",
         QStringLiteral("سرپرست"),
         QStringLiteral("مریم احمدی"),
         true,
         supervision,
         {},
         {}},
    };
    for (const User &u : users) {
        QSqlQuery exists(db);
        exists.prepare(QStringLiteral("SELECT count(*) FROM users WHERE name = ?"));
        exists.addBindValue(u.name);
        exec(exists);
        if (exists.next() && exists.value(0).toInt() > 0)
            continue;
        const QString hash = hashPassword(demoPassword());
        insert(db,
               QStringLiteral("INSERT INTO users (id, name, full_name, salt, password_hash, active, permissions, "
                              "version, authorized_codes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {QString::fromLatin1(u.id), u.name, u.fullName, hash.section(QLatin1Char('$'), 2, 2), hash,
                u.active ? 1 : 0, u.permissions.isEmpty() ? QStringLiteral("[]") : u.permissions, newVersionStamp(),
                u.authorizedCodes.isEmpty() ? QStringLiteral("[]") : u.authorizedCodes});
        if (!u.role.isEmpty())
            insert(db, QStringLiteral("INSERT OR IGNORE INTO user_roles (user_id, role_id) VALUES (?, ?)"),
                   {QString::fromLatin1(u.id), u.role});
    }

    const std::pair<const char *, QString> settings[] = {
        {"EmailEncryptionOfConnection", QStringLiteral("STARTTLS")},
        {"EmailFromAddr", QStringLiteral("info@example.ir")},
        {"EmailFromName", QStringLiteral("شرکت نمونه")},
        {"EmailHost", QStringLiteral("mail.example.ir")},
        {"EmailPassword", QString()},
        {"EmailPort", QStringLiteral("587")},
        {"EmailTimeOut", QStringLiteral("30")},
        {"EmailUserName", QStringLiteral("info")},
        {"MaxDocAttachSize", QStringLiteral("2048")},
        {"OrganizationTitle", QStringLiteral("شرکت نمونه")},
        {"EmailSignature", QStringLiteral("با احترام\r\nشرکت نمونه")},
    };
    for (const auto &[key, value] : settings)
        insert(db, QStringLiteral("INSERT OR IGNORE INTO settings (key, value) VALUES (?, ?)"),
               {QString::fromLatin1(key), value});
    insert(db, QStringLiteral("INSERT OR IGNORE INTO organization_logo (id, data) VALUES (1, ?)"),
           {QByteArray::fromHex(kDemoLogoHex)});
    insert(db,
           QStringLiteral("INSERT OR IGNORE INTO registered_items (item_name, kind, caption, view_order) "
                          "VALUES (?, 'doc', ?, 1)"),
           {demoFormType(), QStringLiteral("سند حسابداری")});
    insert(db,
           QStringLiteral("INSERT OR IGNORE INTO registered_items (item_name, kind, caption, view_order) "
                          "VALUES (?, 'rep', ?, 1)"),
           {QStringLiteral("Balance"), QStringLiteral("تراز آزمایشی")});
    seedDemoRules(db);
    seedDemoDocuments(db);
    seedDemoCodes(db);
    seedDemoRegistry(db);
    tx.commit();
}

// The demo voucher form type: 200 documents, every fourth one temporary,
// each balanced from the cash account to sales, with the journal the
// voucher's rule builds. Added once.
void Database::seedDemoDocuments(QSqlDatabase &db)
{
    const QString formType = demoFormType();
    QSqlQuery present(db);
    present.prepare(QStringLiteral("SELECT count(*) FROM documents WHERE form_type = ?"));
    present.addBindValue(formType);
    exec(present);
    if (present.next() && present.value(0).toLongLong() > 0)
        return;
    TSerialize serialize;
    const TDateTime firstDay = 45292; // 2024-01-01
    for (int i = 1; i <= 200; ++i) {
        const qint64 amount = qint64(i) * 150000;
        const bool temp = i % 4 == 0;
        const QString description = QStringLiteral("سند نمونه شماره %1").arg(i);
        TDocFields fields;
        fields.Add(QStringLiteral("DocNo"), Variant(QString::number(i)));
        fields.Add(QStringLiteral("DocDate"), Variant::fromDateTime(firstDay + i));
        fields.Add(QStringLiteral("Description"), Variant(description));
        fields.Add(QStringLiteral("AccountNo"), Variant(QStringLiteral("1101")));
        fields.Add(QStringLiteral("CreditAccountNo"), Variant(QStringLiteral("4101")));
        fields.Add(QStringLiteral("Debit"), Variant(amount));
        fields.Add(QStringLiteral("Credit"), Variant(amount));
        const PreparedDocument doc = PrepareDocument(db, formType, fields, temp);
        if (doc.check.refuses())
            throw Error(QStringLiteral("demo document %1: %2").arg(i).arg(doc.check.errors.join(u' ')));
        QString error;
        const QString json = serialize.Marshall(doc.fields, error);
        if (!error.isEmpty())
            throw Error(QStringLiteral("demo document %1: %2").arg(i).arg(error));
        insert(db,
               QStringLiteral("INSERT INTO documents (form_type, category, doc_no, doc_date, description, fields, "
                              "journal, request_date, request_user, accept_date, accept_user) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {formType, temp ? QStringLiteral("dcTemp") : QStringLiteral("dcArchive"), QString::number(i),
                firstDay + i, description, json, JournalToJson(doc.journal), firstDay + i, adminUserName(),
                temp ? 0.0 : firstDay + i, temp ? QString() : adminUserName()});
        if (i == 1)
            FieldSpelling::remember(db, formType, doc.fields.Keys());
    }
}

namespace {

// The writers' lock of a database file, made on first use and kept.
std::recursive_timed_mutex &writeTurn(const QString &path)
{
    static std::mutex registryMutex;
    static QHash<QString, std::shared_ptr<std::recursive_timed_mutex>> registry;
    std::lock_guard lock(registryMutex);
    std::shared_ptr<std::recursive_timed_mutex> &turn = registry[path];
    if (!turn)
        turn = std::make_shared<std::recursive_timed_mutex>();
    return *turn;
}

} // namespace

WriteTransaction::WriteTransaction(QSqlDatabase db)
    : m_db(std::move(db)), m_turn(writeTurn(m_db.databaseName()), std::defer_lock)
{
    if (!m_turn.try_lock_for(std::chrono::milliseconds(Database::kBusyTimeoutMs)))
        throw Error(QStringLiteral("database: %1 is busy: no turn to write").arg(m_db.databaseName()));
    Database::exec(m_db, QStringLiteral("BEGIN IMMEDIATE"));
}

WriteTransaction::~WriteTransaction()
{
    if (m_open) {
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

void WriteTransaction::commit()
{
    Database::exec(m_db, QStringLiteral("COMMIT"));
    m_open = false;
    m_turn.unlock();
}

} // namespace harkel::server
