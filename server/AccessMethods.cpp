// The user and role methods: the lists, the access-level grid and records,
// saving a role or user with its permissions and authorized-code rules,
// adding and deleting roles and users, and passwords.

#include "AccessRights.h"
#include "CodeStore.h"
#include "EventLog.h"
#include "ServerContext.h"
#include "ServerSql.h"
#include "TextMatch.h"
#include "VersionStamp.h"

#include "records/Serialize.h"
#include "text/FarsiText.h"

#include <QSet>
#include <QUuid>

namespace harkel::server {

namespace {

// Results of SaveAccessLevelInfo: 0 saved; 1 to 9 not saved, worth a reload;
// 10 and above errors (10, no right to manage users, is answered before the
// method runs; 13 and 14 are the client's own marshalling errors).
constexpr qint64 kSaved = 0;
// kVersionMismatch: the stored version differs from the one the client read. kRecordGone: no role
// or user has the id.
constexpr qint64 kVersionMismatch = 1;
constexpr qint64 kRecordGone = 2;
// kBadName covers a name that is empty or too long; kNameTaken one that folds to the same text as
// another record of its kind.
constexpr qint64 kBadName = 11;
constexpr qint64 kNameTaken = 12;
// 15 is a missing parent or a parent cycle; 16 unreadable or invalid permissions or rules; 17 a
// read-only role or the administrator's name or active flag; 18 an id that is no GUID, or is the
// empty GUID.
constexpr qint64 kBadParent = 15;
constexpr qint64 kBadEntries = 16;
constexpr qint64 kProtected = 17;
constexpr qint64 kBadId = 18;

// Limits are counted in QString characters. Names are checked after trimming; passwords are
// checked as sent, spaces included.
constexpr int kMaxRoleTitle = 100;
constexpr int kMaxUserName = 50;
constexpr int kMaxPassword = 100;

// The refusal texts go back to the client in the method's ErrorMessage argument; %1 and %2 take
// names and limits.
const QString kBadIdText = QStringLiteral("شناسه «%1» معتبر نیست.");
const QString kRoleGone = QStringLiteral("نقش «%1» وجود ندارد؛ احتمالا توسط کاربر دیگری حذف شده است.");
const QString kUserGone = QStringLiteral("کاربر «%1» وجود ندارد؛ احتمالا توسط کاربر دیگری حذف شده است.");
const QString kChanged = QStringLiteral("«%1» پس از خواندن شما توسط کاربر دیگری تغییر کرده است.");
const QString kRoleTitleMissing = QStringLiteral("عنوان نقش تعیین نشده است.");
const QString kUserNameMissing = QStringLiteral("نام کاربری تعیین نشده است.");
const QString kTooLong = QStringLiteral("«%1» بیش از %2 نویسه است.");
const QString kRoleTaken =
    QStringLiteral("نقش «%1» با نقش موجود «%2» یکسان شمرده می‌شود.");
const QString kUserTaken =
    QStringLiteral("نام کاربری «%1» با کاربر موجود «%2» یکسان شمرده می‌شود.");
const QString kParentMissing = QStringLiteral("نقش والد «%1» وجود ندارد.");
const QString kParentCycle = QStringLiteral(
    "نقش «%1» نمی‌تواند زیر خودش یا یکی از زیرنقشهایش قرار گیرد.");
const QString kBadPermissions = QStringLiteral("سطوح دسترسی قابل خواندن نیست: %1");
const QString kBadKind = QStringLiteral("نوع دسترسی «%1» شناخته نیست.");
const QString kEmptyCell = QStringLiteral("یکی از سطوح دسترسی نام مورد یا عمل ندارد.");
const QString kCellTwice = QStringLiteral("دسترسی «%1 / %2 / %3» دو بار آمده است.");
const QString kBadRules = QStringLiteral("قواعد کدهای مجاز قابل خواندن نیست: %1");
const QString kRuleCodeType = QStringLiteral("نوع کد %1 در قواعد کدهای مجاز تعریف نشده است.");
const QString kRuleStatus = QStringLiteral("وضعیت %1 در قواعد کدهای مجاز معتبر نیست.");
const QString kRuleMask = QStringLiteral(
    "الگوی «%1» در قواعد کدهای مجاز فقط می‌تواند رقم، _ و % داشته "
    "باشد.");
const QString kRuleLength = QStringLiteral("الگوی «%1» با کدهای %2 رقمی «%3» جور نیست.");
const QString kAdminFixed = QStringLiteral(
    "نام کاربر مدیر تغییر نمی‌کند و این کاربر غیرفعال نمی‌شود.");
const QString kRoleReadonly = QStringLiteral("نقش «%1» فقط خواندنی است.");
const QString kRoleHasChildren = QStringLiteral("نقش «%1» زیرنقش یا کاربر دارد؛ نخست آنها را حذف یا جابجا کنید.");
const QString kDeleteSelf = QStringLiteral("کاربر جاری نمی‌تواند خودش را حذف کند.");
const QString kDeleteAdmin = QStringLiteral("کاربر مدیر حذف نمی‌شود.");
const QString kWrongPassword = QStringLiteral("رمز عبور فعلی درست نیست.");
const QString kEmptyPassword = QStringLiteral("رمز عبور جدید خالی است.");
const QString kLongPassword = QStringLiteral("رمز عبور جدید بیش از %1 نویسه است.");
const QString kAdminPassword =
    QStringLiteral("رمز عبور کاربر مدیر را فقط خود او تغییر می‌دهد.");

// The event log's comments on configuration changes; a password itself is
// never written.
const QString kLogRoleSaved = QStringLiteral("ویرایش نقش «%1»");
const QString kLogUserSaved = QStringLiteral("ویرایش کاربر «%1»");
const QString kLogRoleAdded = QStringLiteral("تعریف نقش «%1»");
const QString kLogUserAdded = QStringLiteral("تعریف کاربر «%1»");
const QString kLogRoleDeleted = QStringLiteral("حذف نقش «%1»");
const QString kLogUserDeleted = QStringLiteral("حذف کاربر «%1»");
const QString kLogOwnPassword = QStringLiteral("تغییر رمز عبور خود");
const QString kLogPassword = QStringLiteral("تغییر رمز عبور کاربر «%1»");

// The braced upper-case form of a GUID text; the empty text for the empty
// GUID or an empty text; nothing for anything else.
std::optional<QString> guidText(const QString &text)
{
    // Surrounding spaces are ignored; a GUID that QUuid::fromString accepts comes back braced and
    // upper-case, so ids compare the same however the client spelled them.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QUuid id = QUuid::fromString(trimmed);
    if (!id.isNull())
        return id.toString(QUuid::WithBraces).toUpper();
    // fromString gives the null GUID for bad texts too.
    const QString nil = AccessRights::baseOwner();
    // AccessRights::baseOwner's text counts as the empty GUID both whole and without its first
    // character, 36 characters taken, which covers the braced and bare forms.
    if (trimmed.compare(nil, Qt::CaseInsensitive) == 0 || trimmed.compare(nil.mid(1, 36), Qt::CaseInsensitive) == 0)
        return QString();
    return std::nullopt;
}

QString newId()
{
    // New ids have the same braced upper-case form guidText gives, so ids created here and ids
    // checked here look alike.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// A configuration change for the event log, written in the change's transaction.
void logConfig(QSqlDatabase &db, const Session &session, const QString &message)
{
    // Because the entry is written through the change's own connection, it is committed together
    // with the change and only then.
    WriteLog(db, session, {LogAction::Config, {}, 0, 0, {}, message});
}

struct RoleRow {
    QString id, title, description, parent, version, permissions, authorizedCodes;
    bool readonly = false;
};

std::optional<RoleRow> roleRow(QSqlDatabase &db, const QString &id)
{
    // The id matches without regard to case, and a null parent comes back as the empty text, the
    // value the callers test for no parent.
    QSqlQuery q = RunSql(db,
                         QStringLiteral("SELECT id, title, description, ifnull(parent, ''), version, permissions, "
                                        "authorized_codes, readonly FROM roles WHERE id = ? COLLATE NOCASE"),
                         {id});
    if (!q.next())
        return std::nullopt;
    return RoleRow{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                   q.value(4).toString(), q.value(5).toString(), q.value(6).toString(), q.value(7).toInt() != 0};
}

struct UserRow {
    QString id, name, fullName, role, version, permissions, authorizedCodes;
    bool active = true;
};

std::optional<UserRow> userRow(QSqlDatabase &db, const QString &id)
{
    // A user's role is the user_roles row with the lowest rowid, or the empty text when there is
    // none; the saves in this file keep at most one such row.
    QSqlQuery q =
        RunSql(db,
               QStringLiteral(
                   "SELECT u.id, u.name, u.full_name, ifnull((SELECT role_id FROM user_roles r WHERE r.user_id = u.id "
                   "ORDER BY rowid LIMIT 1), ''), u.version, u.permissions, u.authorized_codes, u.active "
                   "FROM users u WHERE u.id = ? COLLATE NOCASE"),
               {id});
    if (!q.next())
        return std::nullopt;
    return UserRow{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                   q.value(4).toString(), q.value(5).toString(), q.value(6).toString(), q.value(7).toInt() != 0};
}

// The role or user whose folded name equals the name's, other than `except`.
std::optional<QString> sameName(QSqlDatabase &db, bool isRole, const QString &name, const QString &except)
{
    // Every row of the kind is read and folded here, because foldedText runs in C++ rather than in
    // the query.
    QSqlQuery q = RunSql(db, isRole ? QStringLiteral("SELECT id, title FROM roles")
                                    : QStringLiteral("SELECT id, name FROM users"));
    const QString folded = foldedText(name);
    while (q.next()) {
        // The record named by except, matched by id without regard to case, does not count, so a
        // record may be saved under its own name. addRoleOrUser passes the empty text so every
        // record counts.
        if (q.value(0).toString().compare(except, Qt::CaseInsensitive) != 0 &&
            foldedText(q.value(1).toString()) == folded)
            return q.value(1).toString();
    }
    return std::nullopt;
}

// Whether `role` lies at or under `ancestor` among the roles.
bool isAtOrUnder(QSqlDatabase &db, QString role, const QString &ancestor)
{
    // Example: with A under B under C, isAtOrUnder(A, C) walks A, B, C and answers true.
    // isAtOrUnder(C, A) checks C alone, whose parent is empty, and answers false. seen ends the
    // walk on a cycle already stored.
    QSet<QString> seen;
    while (!role.isEmpty() && !seen.contains(role.toUpper())) {
        if (role.compare(ancestor, Qt::CaseInsensitive) == 0)
            return true;
        seen.insert(role.toUpper());
        const std::optional<RoleRow> r = roleRow(db, role);
        // A parent that no longer exists ends the walk as though the top had been reached.
        role = r ? r->parent : QString();
    }
    return false;
}

template <typename T>
QString marshalled(const T &value)
{
    QString error;
    // A marshalling failure becomes an Error thrown out of the handler; no handler in this file
    // catches it.
    const QString json = TSerialize().Marshall(value, error);
    if (!error.isEmpty())
        throw Error(error);
    return json;
}

// Stored authorized-code rules as they are sent, or none when unreadable.
TAuthorizedCodeAry storedRules(const QString &stored)
{
    TAuthorizedCodeAry rules;
    QString error;
    // Returning an empty array lets a record with damaged stored rules still be read and saved
    // again.
    if (!TSerialize().UnMarshall(rules, stored, error))
        return {};
    return rules;
}

void getUserList(MethodCall &call)
{
    // UserIDList io, UserNameList io, ErrorMessage io -> B
    QSqlDatabase db = call.context.database.connection();
    QStringList ids, names;
    // The ids and names are sent as CR LF-separated lines, matched by position and ordered by
    // name.
    QSqlQuery q = RunSql(db, QStringLiteral("SELECT id, name FROM users ORDER BY name"));
    while (q.next()) {
        ids << q.value(0).toString();
        names << q.value(1).toString();
    }
    call.setText(0, ids.join(QStringLiteral("\r\n")));
    call.setText(1, names.join(QStringLiteral("\r\n")));
    call.setText(2, QString());
    call.result = true;
}

void getRole_UserList(MethodCall &call)
{
    // jsonRole_UserList io, ErrorMessage io -> B
    QSqlDatabase db = call.context.database.connection();
    TRole_UserList list;
    // Roles come first in rowid order, then users by name; IsRole is set only on role entries.
    QSqlQuery roles = RunSql(
        db, QStringLiteral("SELECT id, title, description, ifnull(parent, ''), readonly FROM roles ORDER BY rowid"));
    while (roles.next()) {
        auto r = std::make_unique<TRole_User>();
        r->IsRole = true;
        r->ID = roles.value(0).toString();
        r->Title_Name = roles.value(1).toString();
        r->Description_FullName = roles.value(2).toString();
        r->Parent = roles.value(3).toString();
        // This one flag carries a role's read-only flag here and a user's active flag below.
        r->Readonly_Active = roles.value(4).toInt() != 0;
        list.push_back(std::move(r));
    }
    QSqlQuery users = RunSql(db, QStringLiteral("SELECT u.id, u.name, u.full_name, ifnull((SELECT role_id FROM "
                                                "user_roles r WHERE r.user_id = u.id ORDER BY rowid LIMIT 1), ''), "
                                                "u.active FROM users u ORDER BY u.name"));
    while (users.next()) {
        auto u = std::make_unique<TRole_User>();
        u->ID = users.value(0).toString();
        u->Title_Name = users.value(1).toString();
        u->Description_FullName = users.value(2).toString();
        u->Parent = users.value(3).toString();
        u->Readonly_Active = users.value(4).toInt() != 0;
        list.push_back(std::move(u));
    }
    call.setText(0, marshalled(list));
    call.setText(1, QString());
    call.result = true;
}

void getAccessLevelStruct(MethodCall &call)
{
    // jsonActions io, jsonItems io, strParentList io, strCodeTypeID io, strCodeTypeLen io,
    // strCodeTypeTitle io, ErrorMessage io -> B
    QSqlDatabase db = call.context.database.connection();
    call.setText(0, marshalled(AccessRights::actions()));
    call.setText(1, marshalled(AccessRights(db).items()));
    QStringList parents;
    QSqlQuery roles = RunSql(db, QStringLiteral("SELECT id, title FROM roles ORDER BY rowid"));
    while (roles.next())
        parents << QStringLiteral("%1=%2").arg(roles.value(0).toString(), roles.value(1).toString());
    call.setText(2, parents.join(QStringLiteral("\r\n")));
    QStringList ids, lens, titles;
    for (const CodeType &type : CodeStore(db).codeTypes()) {
        ids << QString::number(type.id);
        // Each type's code length comes from its partitions; ids, lengths and titles line up by
        // position across the three lists.
        lens << QString::number(type.partitions.codeLength());
        titles << type.title;
    }
    call.setText(3, ids.join(QStringLiteral("\r\n")));
    call.setText(4, lens.join(QStringLiteral("\r\n")));
    call.setText(5, titles.join(QStringLiteral("\r\n")));
    call.setText(6, QString());
    call.result = true;
}

void getAccessLevelInfo(MethodCall &call)
{
    // IsRole, ID, Name io, Description_FullName io, Version io, Parent io, Active io,
    // jsonPermissions io, jsonAuthorizedCodeAry io, ErrorMessage io -> B
    call.result = false;
    QSqlDatabase db = call.context.database.connection();
    const std::optional<QString> id = guidText(call.text(1));
    // A text that is no GUID and the empty GUID are both refused, because a role or user must be
    // named.
    if (!id || id->isEmpty()) {
        call.setText(9, kBadIdText.arg(call.text(1)));
        return;
    }
    QString rules;
    if (call.boolean(0)) {
        const std::optional<RoleRow> r = roleRow(db, *id);
        if (!r) {
            call.setText(9, kRoleGone.arg(*id));
            return;
        }
        // A role's Active carries its read-only flag.
        call.setText(2, r->title);
        call.setText(3, r->description);
        call.setText(4, r->version);
        call.setText(5, r->parent);
        call.set(6, r->readonly);
        rules = r->authorizedCodes;
        // The stored permission text is passed through AccessRights::ownEntries with the role's id
        // and title before it is marshalled.
        call.setText(7, marshalled(AccessRights::ownEntries(r->permissions, r->id, r->title)));
    } else {
        const std::optional<UserRow> u = userRow(db, *id);
        if (!u) {
            call.setText(9, kUserGone.arg(*id));
            return;
        }
        call.setText(2, u->name);
        call.setText(3, u->fullName);
        call.setText(4, u->version);
        call.setText(5, u->role);
        call.set(6, u->active);
        rules = u->authorizedCodes;
        call.setText(7, marshalled(AccessRights::ownEntries(u->permissions, u->id, u->name)));
    }
    // The rules are parsed and marshalled again, so stored text that cannot be read is sent as an
    // empty array instead of failing the call.
    call.setText(8, marshalled(storedRules(rules)));
    call.setText(9, QString());
    call.result = true;
}

// The permission entries to store for a role or user, checked; a refusal text otherwise.
std::optional<QString> checkPermissions(TPermissionAry &entries, const QString &ownerId, const QString &ownerTitle,
                                        const QString &version)
{
    // Kind names match trimmed and without regard to case, and are then stored in the constants'
    // own spelling.
    const QString kinds[] = {AccessRights::docKind(), AccessRights::repKind(), AccessRights::miscKind()};
    QSet<QString> cells;
    for (TPermission &p : entries) {
        const QString *kind = std::find_if(std::begin(kinds), std::end(kinds), [&](const QString &k) {
            return k.compare(p.Kind.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (kind == std::end(kinds))
            return kBadKind.arg(p.Kind);
        p.Kind = *kind;
        p.ItemName = p.ItemName.trimmed();
        p.ActionName = p.ActionName.trimmed();
        if (p.ItemName.isEmpty() || p.ActionName.isEmpty())
            return kEmptyCell;
        // The key joins kind, item and action with the 0x1f separator and lower-cases it. Items or
        // actions differing only in case or surrounding spaces therefore count as one cell, and
        // the second is refused.
        const QString cell = (p.Kind + QChar(0x1f) + p.ItemName + QChar(0x1f) + p.ActionName).toLower();
        if (cells.contains(cell))
            return kCellTwice.arg(p.Kind, p.ItemName, p.ActionName);
        cells.insert(cell);
        // Each entry is stamped with the owner's id, the new name and the version the save is
        // about to store, so entries and row carry the same stamp.
        p.EffectiveOwner = ownerId;
        p.EffectiveOwnerTitle = ownerTitle;
        p.Version = version;
    }
    return std::nullopt;
}

// The authorized-code rules to store, checked; blank masks are dropped.
std::optional<QString> checkRules(QSqlDatabase &db, TAuthorizedCodeAry &rules)
{
    CodeStore store(db);
    TAuthorizedCodeAry kept;
    // rule is a copy, and the cleaned masks reach the caller only through kept. On a refusal,
    // rules is left as it came.
    for (TAuthorizedCode rule : rules) {
        rule.Mask = cleanCodeMask(rule.Mask);
        if (rule.Mask.isEmpty())
            continue;
        const std::optional<CodeType> type = store.codeType(rule.CodeTypeID);
        if (!type)
            return kRuleCodeType.arg(rule.CodeTypeID);
        // Authorized must be -1, 0 or 1.
        if (rule.Authorized < -1 || rule.Authorized > 1)
            return kRuleStatus.arg(rule.Authorized);
        if (!isValidCodeMask(rule.Mask))
            return kRuleMask.arg(rule.Mask);
        // The mask must fit the code length of its own type, the same length GetAccessLevelStruct
        // reports for that type.
        if (!maskFitsLength(rule.Mask, type->partitions.codeLength()))
            return kRuleLength.arg(rule.Mask).arg(type->partitions.codeLength()).arg(type->title);
        kept.append(rule);
    }
    rules = kept;
    return std::nullopt;
}

qint64 saveAccessLevel(MethodCall &call, QString &message, QString &deactivated)
{
    // IsRole, ID, Name, Description_FullName, Version, Parent, Active, jsonPermissions, jsonAuthorizedCodeAry
    QSqlDatabase db = call.context.database.connection();
    const bool isRole = call.boolean(0);
    // The id is normalised before any lookup, so differently spelled forms of one GUID find the
    // same record.
    const std::optional<QString> id = guidText(call.text(1));
    if (!id || id->isEmpty()) {
        message = kBadIdText.arg(call.text(1));
        return kBadId;
    }
    // The checks below read inside the write transaction, so the version, name and parent checks
    // see the state the updates change. Each early return leaves the transaction without a commit.
    WriteTransaction tx(db);
    const std::optional<RoleRow> role = isRole ? roleRow(db, *id) : std::nullopt;
    const std::optional<UserRow> user = isRole ? std::nullopt : userRow(db, *id);
    if (!role && !user) {
        // The message quotes the name the client sent, since there is no stored record to name.
        message = (isRole ? kRoleGone : kUserGone).arg(call.text(2));
        return kRecordGone;
    }
    const QString storedId = role ? role->id : user->id;
    const QString storedName = role ? role->title : user->name;
    // The client sends back the version it read. Any save since then stored a new stamp, so a
    // stale client is refused before anything else is checked.
    if ((role ? role->version : user->version) != call.text(4)) {
        message = kChanged.arg(storedName);
        return kVersionMismatch;
    }
    // The version check comes first, so a stale client is told to reload before it hears the role
    // is read-only.
    if (role && role->readonly) {
        message = kRoleReadonly.arg(storedName);
        return kProtected;
    }
    const QString name = call.text(2).trimmed();
    const int maxName = isRole ? kMaxRoleTitle : kMaxUserName;
    if (name.isEmpty() || name.size() > maxName) {
        // Example: a 60-character user name exceeds 50 and is refused with kTooLong naming the
        // limit 50.
        message = name.isEmpty() ? (isRole ? kRoleTitleMissing : kUserNameMissing) : kTooLong.arg(name).arg(maxName);
        return kBadName;
    }
    if (const std::optional<QString> other = sameName(db, isRole, name, storedId)) {
        message = (isRole ? kRoleTaken : kUserTaken).arg(name, *other);
        return kNameTaken;
    }
    const bool active = call.boolean(6);
    // The administrator is recognised by its stored name. It must keep that name and stay active,
    // while its other fields may still change here.
    if (user && user->name == Database::adminUserName() && (name != user->name || !active)) {
        message = kAdminFixed;
        return kProtected;
    }
    const std::optional<QString> parent = guidText(call.text(5));
    // The parent text must be a GUID or empty, and a non-empty one must name an existing role;
    // this holds for users and roles alike.
    if (!parent || (!parent->isEmpty() && !roleRow(db, *parent))) {
        message = kParentMissing.arg(call.text(5));
        return kBadParent;
    }
    // Example: moving role A under its own child B walks up from B, reaches A, and is refused; a
    // role set under itself is refused the same way.
    if (role && !parent->isEmpty() && isAtOrUnder(db, *parent, storedId)) {
        message = kParentCycle.arg(name);
        return kBadParent;
    }
    // The stamp is made before the permissions are checked, so the same value goes into every
    // entry and into the row.
    const QString version = newVersionStamp();
    TPermissionAry permissions;
    QString error;
    if (!TSerialize().UnMarshall(permissions, call.text(7), error)) {
        message = kBadPermissions.arg(error);
        return kBadEntries;
    }
    if (const std::optional<QString> refusal = checkPermissions(permissions, storedId, name, version)) {
        message = *refusal;
        return kBadEntries;
    }
    TAuthorizedCodeAry rules;
    if (!TSerialize().UnMarshall(rules, call.text(8), error)) {
        message = kBadRules.arg(error);
        return kBadEntries;
    }
    if (const std::optional<QString> refusal = checkRules(db, rules)) {
        message = *refusal;
        return kBadEntries;
    }
    // The parent is stored in its row's own id spelling, or as NULL when there is none.
    const QVariant parentValue = parent->isEmpty() ? QVariant() : QVariant(roleRow(db, *parent)->id);
    if (role) {
        // A role's read-only flag is not changed from here: the page sends
        // the state of a box that belongs to users.
        RunSql(db,
               QStringLiteral("UPDATE roles SET title = ?, description = ?, parent = ?, permissions = ?, "
                              "authorized_codes = ?, version = ? WHERE id = ?"),
               {name, call.text(3), parentValue, marshalled(permissions), marshalled(rules), version, storedId});
    } else {
        RunSql(db,
               QStringLiteral("UPDATE users SET name = ?, full_name = ?, active = ?, permissions = ?, "
                              "authorized_codes = ?, version = ? WHERE id = ?"),
               {name, call.text(3), active ? 1 : 0, marshalled(permissions), marshalled(rules), version, storedId});
        // The user's role is replaced by deleting every user_roles row and inserting at most one.
        RunSql(db, QStringLiteral("DELETE FROM user_roles WHERE user_id = ?"), {storedId});
        if (!parentValue.isNull())
            RunSql(db, QStringLiteral("INSERT INTO user_roles (user_id, role_id) VALUES (?, ?)"),
                   {storedId, parentValue});
        // Deactivation is only noted here; the user's passports are expired by saveAccessLevelInfo
        // after the commit.
        if (!active)
            deactivated = storedId;
    }
    // The log names the saved name, the new one when it changed.
    logConfig(db, call.session, (role ? kLogRoleSaved : kLogUserSaved).arg(name));
    tx.commit();
    return kSaved;
}

void saveAccessLevelInfo(MethodCall &call)
{
    // ... ErrorMessage io -> I32
    QString message, deactivated;
    // result is the numeric code, 0 when saved; argument 9 is written either way, as the empty
    // text on success.
    call.result = saveAccessLevel(call, message, deactivated);
    call.setText(9, message);
    // After the commit: the passports' locks are released in a transaction of their own.
    if (!deactivated.isEmpty())
        call.context.passports.expireUser(deactivated);
}

// A refusal text of a change; nothing when the change was done.
using Refusal = std::optional<QString>;

// Runs a change (the caller's right is checked before it): the body in a
// write transaction and, unless the body refused, commits and answers true.
// The refusal text, or the empty text, goes to `messageArg`.
template <typename Body>
void runChange(MethodCall &call, int messageArg, Body body)
{
    call.result = false;
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    // A refusal returns before the commit, so nothing the body wrote is committed, and the result
    // stays false.
    if (const Refusal refusal = body(db))
        return call.setText(messageArg, *refusal);
    tx.commit();
    call.setText(messageArg, QString());
    call.result = true;
}

// Runs a user-management change of the role or user whose id is the first
// argument; a text that is no GUID, or the empty GUID, is refused.
template <typename Body>
void runChangeOfId(MethodCall &call, int messageArg, Body body)
{
    const std::optional<QString> id = guidText(call.text(0));
    // The id is checked inside the body, so a bad id is reported through the same message argument
    // as any other refusal.
    runChange(call, messageArg, [&](QSqlDatabase &db) -> Refusal {
        if (!id || id->isEmpty())
            return kBadIdText.arg(call.text(0));
        return body(db, *id);
    });
}

// Shared by AddRole and AddUser: Title or Name, the parent role, ID io, ErrorMessage io.
void addRoleOrUser(MethodCall &call, bool isRole)
{
    runChange(call, 3, [&](QSqlDatabase &db) -> Refusal {
        const QString name = call.text(0).trimmed();
        const int maxName = isRole ? kMaxRoleTitle : kMaxUserName;
        if (name.isEmpty())
            return isRole ? kRoleTitleMissing : kUserNameMissing;
        if (name.size() > maxName)
            return kTooLong.arg(name).arg(maxName);
        // The empty except text makes every existing record count in the name check.
        if (const std::optional<QString> other = sameName(db, isRole, name, QString()))
            return (isRole ? kRoleTaken : kUserTaken).arg(name, *other);
        const std::optional<QString> parentId = guidText(call.text(1));
        const std::optional<RoleRow> parent =
            parentId && !parentId->isEmpty() ? roleRow(db, *parentId) : std::optional<RoleRow>();
        // A parent text that is no GUID, or that names no role, is refused; the empty text means
        // no parent.
        if (!parentId || (!parentId->isEmpty() && !parent))
            return kParentMissing.arg(call.text(1));
        const QString id = newId();
        // The parent's stored id is written, not the text the client sent.
        const QVariant parentValue = parent ? QVariant(parent->id) : QVariant();
        if (isRole) {
            // A new role starts with an empty description, no permissions ('[]') and a fresh
            // version stamp; authorized_codes is not set here.
            RunSql(db,
                   QStringLiteral("INSERT INTO roles (id, title, description, parent, permissions, version) "
                                  "VALUES (?, ?, '', ?, '[]', ?)"),
                   {id, name, parentValue, newVersionStamp()});
        } else {
            // No password yet: the user cannot log in until one is set.
            RunSql(db,
                   QStringLiteral("INSERT INTO users (id, name, full_name, salt, password_hash, active, permissions, "
                                  "version) VALUES (?, ?, '', '', '', 1, '[]', ?)"),
                   {id, name, newVersionStamp()});
            if (parent)
                RunSql(db, QStringLiteral("INSERT INTO user_roles (user_id, role_id) VALUES (?, ?)"),
                       {id, parentValue});
        }
        logConfig(db, call.session, (isRole ? kLogRoleAdded : kLogUserAdded).arg(name));
        // The new id goes back in argument 2.
        call.setText(2, id);
        return std::nullopt;
    });
}

void addRole(MethodCall &call)
{
    addRoleOrUser(call, true);
}

void addUser(MethodCall &call)
{
    addRoleOrUser(call, false);
}

void deleteRole(MethodCall &call)
{
    // ID, ErrorMessage io -> B
    runChangeOfId(call, 1, [&](QSqlDatabase &db, const QString &id) -> Refusal {
        // A role no longer there is answered with true, since nothing is left to delete.
        const std::optional<RoleRow> role = roleRow(db, id);
        if (!role)
            return std::nullopt; // gone already
        if (role->readonly)
            return kRoleReadonly.arg(role->title);
        // Sub-roles and users assigned to the role are counted together, and any count above zero
        // refuses the delete.
        QSqlQuery children = RunSql(db,
                                    QStringLiteral("SELECT (SELECT count(*) FROM roles WHERE parent = ?) + "
                                                   "(SELECT count(*) FROM user_roles WHERE role_id = ?)"),
                                    {role->id, role->id});
        if (children.next() && children.value(0).toLongLong() > 0)
            return kRoleHasChildren.arg(role->title);
        RunSql(db, QStringLiteral("DELETE FROM roles WHERE id = ?"), {role->id});
        logConfig(db, call.session, kLogRoleDeleted.arg(role->title));
        return std::nullopt;
    });
}

void deleteUser(MethodCall &call)
{
    // ID, ErrorMessage io -> B
    QString deleted;
    runChangeOfId(call, 1, [&](QSqlDatabase &db, const QString &id) -> Refusal {
        const std::optional<UserRow> user = userRow(db, id);
        if (!user)
            return std::nullopt; // gone already
        // The caller is compared by id without regard to case, so no session can remove its own
        // user; the administrator is then protected by name.
        if (user->id.compare(call.session.userId, Qt::CaseInsensitive) == 0)
            return kDeleteSelf;
        if (user->name == Database::adminUserName())
            return kDeleteAdmin;
        RunSql(db, QStringLiteral("DELETE FROM users WHERE id = ?"), {user->id});
        logConfig(db, call.session, kLogUserDeleted.arg(user->name));
        // deleted is set inside the body but acted on only after runChange returns; on a refusal
        // it stays empty and nothing is expired.
        deleted = user->id;
        return std::nullopt;
    });
    // After the commit: the passports' locks are released in a transaction of their own.
    if (!deleted.isEmpty())
        call.context.passports.expireUser(deleted);
}

void getRolePermissions(MethodCall &call)
{
    // ID, JsonPermissions io, ErrorMessage io -> B
    call.result = false;
    QSqlDatabase db = call.context.database.connection();
    const std::optional<QString> id = guidText(call.text(0));
    if (!id) {
        call.setText(2, kBadIdText.arg(call.text(0)));
        return;
    }
    // The empty id stands for no parent: the base values alone.
    if (!id->isEmpty() && !roleRow(db, *id)) {
        call.setText(2, kRoleGone.arg(*id));
        return;
    }
    call.setText(1, marshalled(AccessRights(db).ofRole(*id)));
    call.setText(2, QString());
    call.result = true;
}

// Stores a new password of a user; false with the text when it is refused.
bool storePassword(QSqlDatabase &db, const QString &userId, const QString &password, QString &message)
{
    // The password is checked untrimmed, so leading and trailing spaces count toward the limit and
    // are stored.
    if (password.isEmpty()) {
        message = kEmptyPassword;
        return false;
    }
    if (password.size() > kMaxPassword) {
        message = kLongPassword.arg(kMaxPassword);
        return false;
    }
    const QString hash = Database::hashPassword(password);
    // The salt column takes field 2, counting from 0, of the '$'-separated hash text; the full
    // hash goes to password_hash.
    RunSql(db, QStringLiteral("UPDATE users SET salt = ?, password_hash = ? WHERE id = ?"),
           {hash.section(QLatin1Char('$'), 2, 2), hash, userId});
    return true;
}

void setSelfPassword(MethodCall &call)
{
    // Password, OldPassword, ErrorMessage io -> B
    runChange(call, 2, [&](QSqlDatabase &db) -> Refusal {
        QSqlQuery q =
            RunSql(db, QStringLiteral("SELECT id, password_hash FROM users WHERE id = ?"), {call.session.userId});
        // The old password is checked against the caller's own stored hash; a missing user and a
        // wrong password give the same text.
        if (!q.next() || !Database::verifyPassword(q.value(1).toString(), call.text(1)))
            return kWrongPassword;
        QString message;
        // The stored id from the query is used, not the session's spelling of it.
        if (!storePassword(db, q.value(0).toString(), call.text(0), message))
            return message;
        logConfig(db, call.session, kLogOwnPassword);
        return std::nullopt;
    });
}

void setPassword(MethodCall &call)
{
    // ID, Password, ErrorMessage io -> B
    runChangeOfId(call, 2, [&](QSqlDatabase &db, const QString &id) -> Refusal {
        const std::optional<UserRow> user = userRow(db, id);
        if (!user)
            return kUserGone.arg(id);
        // Whoever may manage users must not take over the administrator's login.
        if (user->name == Database::adminUserName() && user->id.compare(call.session.userId, Qt::CaseInsensitive) != 0)
            return kAdminPassword;
        QString message;
        if (!storePassword(db, user->id, call.text(1), message))
            return message;
        logConfig(db, call.session, kLogPassword.arg(user->name));
        return std::nullopt;
    });
}

} // namespace

void registerAccessMethods(Dispatcher &dispatcher)
{
    // Each handler is registered under the method name the client calls.
    dispatcher.setHandler(QStringLiteral("GetUserList"), getUserList);
    dispatcher.setHandler(QStringLiteral("GetRole_UserList"), getRole_UserList);
    dispatcher.setHandler(QStringLiteral("GetAccessLevelStruct"), getAccessLevelStruct);
    dispatcher.setHandler(QStringLiteral("GetAccessLevelInfo"), getAccessLevelInfo);
    dispatcher.setHandler(QStringLiteral("SaveAccessLevelInfo"), saveAccessLevelInfo);
    dispatcher.setHandler(QStringLiteral("AddRole"), addRole);
    dispatcher.setHandler(QStringLiteral("AddUser"), addUser);
    dispatcher.setHandler(QStringLiteral("DeleteRole"), deleteRole);
    dispatcher.setHandler(QStringLiteral("DeleteUser"), deleteUser);
    dispatcher.setHandler(QStringLiteral("GetRolePermissions"), getRolePermissions);
    dispatcher.setHandler(QStringLiteral("SetSelfPassword"), setSelfPassword);
    dispatcher.setHandler(QStringLiteral("SetPassword"), setPassword);
}

} // namespace harkel::server
