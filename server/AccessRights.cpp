/*
 * Builds a permission grid of items and actions, and resolves a user's or role's level in every
 * cell. Items come from the registered_items table plus fixed tool entries, and actions are fixed
 * per kind; resolve crosses them into cells. A user's holder chain is the user, then one role and
 * its parents; the nearest holder that names a cell decides it, and cells nobody names get level 0
 * under the base owner. Administrators get level 2 in every cell and an empty authorized-code
 * list. Authorized codes walk the same chain, but the first holder with rules for a code type
 * supplies all of them.
 */
#include "AccessRights.h"

#include "Database.h"
#include "Registry.h"
#include "ServerSql.h"
#include "TextMatch.h"

#include "records/Serialize.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace harkel::server {

namespace {

struct Element {
    const char *name;
    const char *title;
};

// The document page's items, the report preview's items and the tools' one column.
const Element kDocActions[] = {
    {"Main", "دسترسی"},
    {"NewDoc", "سند جدید"},
    {"TempSave", "ذخیره موقت"},
    {"Save", "ذخیره دائم"},
    {"Print", "چاپ"},
    {"Search", "جستجو"},
    {"Import", "ورود از اکسل"},
    {"Export", "خروجی اکسل"},
    {"Delete", "حذف"},
    {"Clone", "ایجاد نسخه مشابه"},
    {"Revoke", "ابطال"},
    {"Attach", "پیوست"},
    {"AttachChange", "تغییر پیوست"},
    {"AttachSave", "ذخیره پیوست"},
    {"AttachPrint", "چاپ پیوست"},
};
const Element kRepActions[] = {
    {"Main", "دسترسی"},
    {"Print", "چاپ گزارش"},
    {"Search", "جستجو"},
    {"PDF", "ذخیره به صورت PDF"},
    {"XLSX", "ذخیره به صورت XLSX"},
    {"DOCX", "ذخیره به صورت DOCX"},
    {"PlainXLS", "ذخیره اطلاعات خام"},
    {"Mail", "ارسال به پست الکترونیکی"},
};
const Element kMiscActions[] = {{"Main", "دسترسی"}};

// The tools of the main window, each with its right item.
const Element kTools[] = {
    {"AccountManagement", "مدیریت کدهای حساب"}, {"SubjectManagement", "مدیریت کدهای موضوع"},
    {"UnitManagement", "مدیریت کدهای واحد"},    {"MoneyKindManagement", "مدیریت کدهای منشاء"},
    {"CodeRelations", "کدهای مرتبط"},           {"LogView", "رویدادها"},
    {"ChangePassword", "تغییر رمز عبور"},       {"UserManagement", "مدیریت کاربران"},
    {"ExportDbTables", "استخراج جداول"},        {"Dashboard", "داشبورد"},
};

// Joins the three parts lowercased with the 0x1f unit separator, so lookups ignore case and one
// part can't run into the next unless it holds that character itself.
QString cellKey(const QString &kind, const QString &item, const QString &action)
{
    return kind.toLower() + QChar(0x1f) + item.toLower() + QChar(0x1f) + action.toLower();
}

} // namespace

QString AccessRights::docItem(const QString &formType)
{
    return PlugInNameOf(kDocKind, formType);
}

QString AccessRights::repItem(const QString &repCode)
{
    return PlugInNameOf(kRepKind, repCode);
}

// Columns per kind in declared order: 15 document actions, then 8 report actions, then the single
// misc column. resolve pairs items only with columns of the same kind.
TAccessLevelElementAry AccessRights::actions()
{
    TAccessLevelElementAry out;
    const auto add = [&out](const QString &kind, const auto &list) {
        for (const Element &e : list)
            out.append({kind, QString::fromUtf8(e.name), QString::fromUtf8(e.title)});
    };
    add(docKind(), kDocActions);
    add(repKind(), kRepActions);
    add(miscKind(), kMiscActions);
    return out;
}

TAccessLevelElementAry AccessRights::items()
{
    TAccessLevelElementAry out;
    // ORDER BY on the boolean kind = 'rep' puts non-report rows first and report rows last, each
    // group sorted by view_order, then name.
    QSqlQuery q = RunSql(m_db, QStringLiteral("SELECT kind, item_name, caption FROM registered_items "
                                              "ORDER BY kind = 'rep', view_order, item_name"));
    while (q.next()) {
        const QString kind = q.value(0).toString();
        const QString name = q.value(1).toString();
        const QString caption = q.value(2).toString();
        // Any kind other than kDocKind is filed as a report; an empty caption falls back to the
        // raw name.
        out.append(
            {kind == kDocKind ? docKind() : repKind(), PlugInNameOf(kind, name), caption.isEmpty() ? name : caption});
    }
    // Tools follow the database rows under the misc kind, so they only meet kMiscActions' one Main
    // column.
    for (const Element &e : kTools)
        out.append({miscKind(), QString::fromUtf8(e.name), QString::fromUtf8(e.title)});
    return out;
}

TPermissionAry AccessRights::ownEntries(const QString &stored, const QString &ownerId, const QString &ownerTitle)
{
    TPermissionAry own;
    QString error;
    // An unreadable blob is logged and yields no entries, so this holder decides no cell and
    // lookups fall through to farther holders or level 0.
    if (!TSerialize().UnMarshall(own, stored, error)) {
        qWarning("ztserver: the permissions of %s cannot be read: %s", qUtf8Printable(ownerId), qUtf8Printable(error));
        return {};
    }
    for (TPermission &p : own) {
        p.EffectiveOwner = ownerId;
        p.EffectiveOwnerTitle = ownerTitle;
    }
    return own;
}

QList<AccessRights::Holder> AccessRights::roleChain(const QString &roleId)
{
    QList<Holder> chain;
    QSet<QString> seen;
    QString id = roleId;
    // Stops on an empty parent, a missing row or an id already seen; ids are compared upper-cased
    // to match the NOCASE lookup, and 64 holders caps the walk. For example A with parent B, whose
    // parent is a, gives [A, B].
    while (!id.isEmpty() && !seen.contains(id.toUpper()) && chain.size() < 64) {
        seen.insert(id.toUpper());
        QSqlQuery q = RunSql(m_db,
                             QStringLiteral("SELECT id, title, parent, permissions, authorized_codes FROM roles "
                                            "WHERE id = ? COLLATE NOCASE"),
                             {id});
        if (!q.next())
            break;
        chain.append({q.value(0).toString(), q.value(1).toString(),
                      ownEntries(q.value(3).toString(), q.value(0).toString(), q.value(1).toString()),
                      q.value(4).toString()});
        id = q.value(2).toString();
    }
    return chain;
}

// When everyRight is set the chain must be non-empty, since the owner comes from chain.first();
// ofUser only sets it after the user row was found, which puts that user first.
TPermissionAry AccessRights::resolve(const QList<Holder> &chain, bool everyRight)
{
    // The grid's cells in grid order, then those only a holder names.
    struct Cell {
        QString kind, item, action;
    };
    QList<Cell> cells;
    QSet<QString> known;
    const TAccessLevelElementAry columns = actions();
    for (const TAccessLevelElement &item : items()) {
        for (const TAccessLevelElement &action : columns) {
            if (action.Kind == item.Kind && !known.contains(cellKey(item.Kind, item.Name, action.Name))) {
                known.insert(cellKey(item.Kind, item.Name, action.Name));
                cells.append({item.Kind, item.Name, action.Name});
            }
        }
    }
    // The nearest holder of each cell; within one holder the first entry.
    QHash<QString, TPermission> held;
    // The chain is nearest first and the first key inserted wins, so a user's entry beats its
    // role's and a role's beats its parent's. Example: user holds (doc, X, Save, 1), role holds
    // (doc, X, Save, 2) and (doc, X, Print, 1); Save resolves to 1 owned by the user, Print to 1
    // owned by the role.
    for (const Holder &h : chain) {
        for (const TPermission &p : h.own) {
            const QString key = cellKey(p.Kind, p.ItemName, p.ActionName);
            if (held.contains(key))
                continue;
            held.insert(key, p);
            // Entries for cells outside the grid are appended after it, so stored rights for
            // unregistered items still show up.
            if (!known.contains(key)) {
                known.insert(key);
                cells.append({p.Kind, p.ItemName, p.ActionName});
            }
        }
    }
    TPermissionAry out;
    for (const Cell &c : cells) {
        TPermission p;
        const auto it = held.constFind(cellKey(c.kind, c.item, c.action));
        if (everyRight) {
            p.EffectiveOwner = chain.first().id;
            p.EffectiveOwnerTitle = chain.first().title;
            p.Permission = 2;
        } else if (it != held.constEnd()) {
            p = *it;
        } else {
            p.EffectiveOwner = baseOwner();
            p.EffectiveOwnerTitle = baseOwnerTitle();
            p.Permission = 0;
        }
        // Overwriting the names gives each row the grid's spelling even when the stored entry
        // differed in case.
        p.Kind = c.kind;
        p.ItemName = c.item;
        p.ActionName = c.action;
        out.append(p);
    }
    return out;
}

TPermissionAry AccessRights::ofRole(const QString &roleId)
{
    return resolve(roleChain(roleId));
}

QList<AccessRights::Holder> AccessRights::userChain(const QString &userId, bool &administrator)
{
    administrator = false;
    QSqlQuery q = RunSql(
        m_db, QStringLiteral("SELECT id, name, permissions, authorized_codes FROM users WHERE id = ? COLLATE NOCASE"),
        {userId});
    // An unknown user yields an empty chain and no administrator flag, so resolve returns every
    // grid cell at level 0.
    if (!q.next())
        return {};
    const QString id = q.value(0).toString();
    const QString name = q.value(1).toString();
    // Administrator status rests only on the name matching Database::adminUserName(), not on
    // stored permissions.
    administrator = name == Database::adminUserName();
    QList<Holder> chain{{id, name, ownEntries(q.value(2).toString(), id, name), q.value(3).toString()}};
    // Only the role with the lowest rowid is followed; any further roles of the user are ignored.
    QSqlQuery role =
        RunSql(m_db, QStringLiteral("SELECT role_id FROM user_roles WHERE user_id = ? ORDER BY rowid LIMIT 1"), {id});
    if (role.next())
        chain += roleChain(role.value(0).toString());
    return chain;
}

TPermissionAry AccessRights::ofUser(const QString &userId)
{
    bool administrator = false;
    const QList<Holder> chain = userChain(userId, administrator);
    return resolve(chain, administrator);
}

TAuthorizedCodeAry AccessRights::authorizedCodesOf(const QString &userId, qint32 codeTypeId)
{
    bool administrator = false;
    const QList<Holder> chain = userChain(userId, administrator);
    // An empty list means unrestricted, since isAuthorized allows when it gets no usable rule.
    if (administrator)
        return {};
    // The nearest holder with any rule for codeTypeId supplies the whole list, with no merging
    // from farther holders; an unreadable blob is skipped so the next holder can supply rules.
    for (const Holder &h : chain) {
        TAuthorizedCodeAry all;
        QString error;
        if (!TSerialize().UnMarshall(all, h.authorizedCodes, error)) {
            qWarning("ztserver: the authorized codes of %s cannot be read: %s", qUtf8Printable(h.id),
                     qUtf8Printable(error));
            continue;
        }
        TAuthorizedCodeAry rules;
        for (const TAuthorizedCode &rule : all) {
            if (rule.CodeTypeID == codeTypeId)
                rules.append(rule);
        }
        if (!rules.isEmpty())
            return rules;
    }
    return {};
}

bool AccessRights::isAuthorized(const TAuthorizedCodeAry &rules, const QString &num)
{
    // The first usable rule sets the default opposite to its own sense, then each matching rule
    // overwrites it, so the last match wins. With [allow M1, deny M2], a number matching neither
    // is refused, one matching only M1 allowed, one matching both refused. Values other than 0 and
    // 1 are skipped; no usable rule allows.
    std::optional<bool> allowed;
    for (const TAuthorizedCode &rule : rules) {
        if (rule.Authorized != 0 && rule.Authorized != 1)
            continue;
        if (!allowed)
            allowed = rule.Authorized != 1;
        if (codeMatchesMask(num, cleanCodeMask(rule.Mask)))
            allowed = rule.Authorized == 1;
    }
    return allowed.value_or(true);
}

bool AccessRights::isAdministrator(const QString &userId)
{
    QSqlQuery q = RunSql(m_db, QStringLiteral("SELECT name FROM users WHERE id = ? COLLATE NOCASE"), {userId});
    return q.next() && q.value(0).toString() == Database::adminUserName();
}

qint32 AccessRights::levelOf(const QString &userId, const QString &item, const QString &action)
{
    // Skips building the whole table and returns the same 2 that resolve would give an
    // administrator in every cell.
    if (isAdministrator(userId))
        return 2;
    return levelIn(ofUser(userId), item, action);
}

qint32 AccessRights::levelIn(const TPermissionAry &table, const QString &item, const QString &action)
{
    // Kind isn't compared, so if a document and a report item share a name the earlier row wins,
    // and grid order puts non-report items first; no matching row gives 0.
    for (const TPermission &p : table) {
        if (p.ItemName.compare(item, Qt::CaseInsensitive) == 0 &&
            p.ActionName.compare(action, Qt::CaseInsensitive) == 0)
            return p.Permission;
    }
    return 0;
}

} // namespace harkel::server
