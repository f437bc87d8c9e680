// The registration of document types and reports: the lists, the check,
// registering and removing an item, the scripts of a document type, and the
// packs that carry an item from one server to another.

#include "EventLog.h"
#include "FormRules.h"
#include "ItemPack.h"
#include "Registry.h"
#include "ServerContext.h"
#include "ServerSql.h"

#include "variant/Error.h"

#include <QDateTime>

#include <functional>

namespace harkel::server {

namespace {

const QString kNotRegistered = QStringLiteral("«%1» به عنوان سند یا گزارش ثبت نشده است.");
const QString kNotDocType = QStringLiteral("«%1» نوع سند ثبت شده‌ای نیست.");
const QString kBadName = QStringLiteral("نام «%1» معتبر نیست؛ فقط حروف، ارقام و _ تا ۶۴ نویسه پذیرفته "
                                        "می‌شود.");
const QString kNeedsPrefix = QStringLiteral("نام «%1» باید با Doc (برای سند) یا Rep (برای گزارش) آغاز شود.");
const QString kOtherKind = QStringLiteral("«%1» پیش از این با نوع دیگری ثبت شده است.");
const QString kHasDocuments =
    QStringLiteral("نوع سند «%1» دارای %2 سند است و ثبت آن حذف نمی‌شود.");
const QString kBadJson = QStringLiteral("متن «%1» یک JSON معتبر نیست.");
const QString kBadPack = QStringLiteral("بسته نصب نشد: %1");

// Registration codes of CheckDocRepReg.
constexpr qint32 kNotRegisteredCode = 0;
constexpr qint32 kDocTypeCode = 1;
constexpr qint32 kReportCode = 2;

void getDocRepList(MethodCall &call)
{
    // DocList io, RepList io -> None
    QSqlDatabase db = call.context.database.connection();
    for (const auto &[ordinal, kind] : {std::pair{0, kDocKind}, std::pair{1, kRepKind}}) {
        QStringList names;
        for (const RegisteredItem &item : ItemsOf(db, kind))
            names << item.name;
        call.setText(ordinal, Lines(names));
    }
    call.result = nullptr;
}

void checkDocRepReg(MethodCall &call)
{
    // ItemName, ItemCaption io, ErrorMessage io -> I32: 0 not registered, 1 a document type, 2 a report
    QSqlDatabase db = call.context.database.connection();
    call.setText(2, QString());
    const std::optional<RegisteredItem> item = FindNamedItem(db, call.text(0));
    call.setText(1, item ? item->caption : QString());
    call.result = !item ? kNotRegisteredCode : item->kind == kDocKind ? kDocTypeCode : kReportCode;
}

void regDocRep(MethodCall &call)
{
    // ItemName, ItemCaption, ErrorMessage io -> B
    call.result = false;
    call.setText(2, QString());
    const QString text = call.text(0).trimmed();
    const auto split = SplitPlugInName(text);
    if (!split) {
        call.setText(2, kNeedsPrefix.arg(text));
        return;
    }
    const auto &[kind, name] = *split;
    if (!IsValidItemName(name)) {
        call.setText(2, kBadName.arg(name));
        return;
    }
    const QString caption = call.text(1).trimmed().isEmpty() ? name : call.text(1).trimmed();
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    if (const std::optional<RegisteredItem> old = FindItem(db, name)) {
        if (old->kind != kind) {
            call.setText(2, kOtherKind.arg(name));
            return;
        }
        RunSql(db, QStringLiteral("UPDATE registered_items SET caption = ? WHERE item_name = ?"), {caption, name});
    } else {
        RunSql(db,
               QStringLiteral("INSERT INTO registered_items (item_name, kind, caption, view_order) VALUES "
                              "(?, ?, ?, (SELECT coalesce(max(view_order), 0) + 1 FROM registered_items "
                              "WHERE kind = ?))"),
               {name, kind, caption, kind});
    }
    WriteLog(db, call.session, {LogAction::Config, {}, 0, 0, {}, QStringLiteral("ثبت «%1»").arg(name)});
    tx.commit();
    call.result = true;
}

void delDocRep(MethodCall &call)
{
    // ItemName, ErrorMessage io -> B
    call.result = false;
    call.setText(1, QString());
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    const std::optional<RegisteredItem> item = FindNamedItem(db, call.text(0));
    if (!item) {
        call.setText(1, kNotRegistered.arg(call.text(0)));
        return;
    }
    if (item->kind == kDocKind) {
        // The documents of a type stay readable only while the type is registered.
        QSqlQuery q = RunSql(db, QStringLiteral("SELECT count(*) FROM documents WHERE form_type = ?"), {item->name});
        const qint64 count = q.next() ? q.value(0).toLongLong() : 0;
        if (count > 0) {
            call.setText(1, kHasDocuments.arg(item->name).arg(count));
            return;
        }
    }
    RunSql(db, QStringLiteral("DELETE FROM registered_items WHERE item_name = ?"), {item->name});
    RunSql(db, QStringLiteral("DELETE FROM dashboard WHERE rep_code = ?"), {item->name});
    WriteLog(db, call.session, {LogAction::Config, {}, 0, 0, {}, QStringLiteral("حذف ثبت «%1»").arg(item->name)});
    tx.commit();
    call.result = true;
}

// GetRegDocs and GetRegReps: name=value lines, one per item of the kind.
void regList(MethodCall &call, const QString &kind)
{
    QSqlDatabase db = call.context.database.connection();
    QStringList captions, first, second;
    for (const RegisteredItem &item : ItemsOf(db, kind)) {
        captions << item.name + QLatin1Char('=') + item.caption;
        if (kind == kDocKind) {
            first << item.name + QLatin1Char('=') + item.journalVersion;
            second << item.name + QLatin1Char('=') + item.consistencyVersion;
        } else {
            first << item.name + QLatin1Char('=') + item.version;
            second << item.name + QLatin1Char('=') + item.reportVersion;
        }
    }
    call.setText(0, Lines(captions));
    call.setText(1, Lines(first));
    call.setText(2, Lines(second));
    call.setText(3, QString());
    call.result = true;
}

void getRegDocs(MethodCall &call)
{
    // Captions io, JVer io (journal script versions), CVer io (consistency script versions), ErrorMessage io -> B
    regList(call, kDocKind);
}

void getRegReps(MethodCall &call)
{
    // Captions io, BTVer io (pack versions), SVer io (stored report versions), ErrorMessage io -> B
    regList(call, kRepKind);
}

void getScripts(MethodCall &call)
{
    // FormType, FormTitle io, jsonConsistency io, jsonJournal io, ErrorMessage io -> B
    QSqlDatabase db = call.context.database.connection();
    const std::optional<RegisteredItem> item = FindItem(db, call.text(0), kDocKind);
    call.setText(1, item ? item->caption : QString());
    call.setText(2, item ? item->consistency : QString());
    call.setText(3, item ? item->journal : QString());
    call.setText(4, item ? QString() : kNotDocType.arg(call.text(0)));
    call.result = item.has_value();
}

// Stores one rule document of a document type and bumps its version; a
// text that does not read as rules of its kind is refused and the stored one
// kept.
void setScript(MethodCall &call, RuleKind kind, const char *what)
{
    // FormType, json..., ErrorMessage io -> B
    call.result = false;
    call.setText(2, QString());
    const QString script = call.text(1);
    QString error;
    if (!CheckRuleText(kind, script, call.context.options.maxRulesBytes, error)) {
        call.setText(2, error);
        return;
    }
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    const std::optional<RegisteredItem> item = FindItem(db, call.text(0), kDocKind);
    if (!item) {
        call.setText(2, kNotDocType.arg(call.text(0)));
        return;
    }
    if (!StoreFormRule(db, *item, kind, script, error)) {
        call.setText(2, error);
        return;
    }
    WriteLog(db, call.session,
             {LogAction::Config, {}, 0, 0, {}, QStringLiteral("%1 «%2»").arg(QLatin1String(what), item->name)});
    tx.commit();
    call.result = true;
}

void setConsistencyScript(MethodCall &call)
{
    setScript(call, RuleKind::Consistency, "jsonConsistency");
}

void setJournalScript(MethodCall &call)
{
    setScript(call, RuleKind::Journal, "jsonJournal");
}

// The rule documents of a document type's pack, checked as the script
// methods check them; the reason of the first that does not read.
QString RuleTextsError(const QString &consistency, const QString &journal, qint64 maxLength)
{
    QString error;
    if (!CheckRuleText(RuleKind::Consistency, consistency, maxLength, error) ||
        !CheckRuleText(RuleKind::Journal, journal, maxLength, error))
        return error;
    return QString();
}

// A new pack version: the time it is made, so a later pack of an item
// carries a larger stamp on whichever server it was made.
QString NewPackVersion()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

// PackDoc and PackRep: checks the parts and writes the pack into ordinal 1.
// textsError gives the reason the pack's texts are refused, or nothing.
void pack(MethodCall &call, ItemPack &p, const std::function<QString()> &textsError)
{
    call.result = false;
    call.setText(1, QString());
    call.setText(2, QString());
    p.itemName = call.text(0).trimmed();
    p.caption = call.text(3).trimmed().isEmpty() ? p.itemName : call.text(3).trimmed();
    p.viewOrder = static_cast<qint32>(call.integer(4));
    p.version = NewPackVersion();
    if (!IsValidItemName(p.itemName)) {
        call.setText(2, kBadName.arg(p.itemName));
        return;
    }
    if (const QString error = textsError(); !error.isEmpty()) {
        call.setText(2, error);
        return;
    }
    call.setText(1, p.encode());
    call.result = true;
}

void packDoc(MethodCall &call)
{
    // ItemName, Pack io, ErrorMessage io, ItemCaption, ViewOrder, jsonConsistency, jsonJournal -> B
    ItemPack p;
    p.kind = ItemPack::Kind::Doc;
    p.consistency = call.text(5);
    p.journal = call.text(6);
    pack(call, p, [&p, &call] { return RuleTextsError(p.consistency, p.journal, call.context.options.maxRulesBytes); });
}

void packRep(MethodCall &call)
{
    // ItemName, Pack io, ErrorMessage io, ItemCaption, ViewOrder, jsonReport -> B
    ItemPack p;
    p.kind = ItemPack::Kind::Rep;
    p.report = call.text(5);
    pack(call, p, [&p] { return IsJsonOrEmpty(p.report) ? QString() : kBadJson.arg(QStringLiteral("jsonReport")); });
}

void mountDocRepPack(MethodCall &call)
{
    // Pack, ErrorMessage io -> B: installs the item, its caption, view
    // order, version and texts; a pack that does not read changes nothing.
    call.result = false;
    call.setText(1, QString());
    QString error;
    const std::optional<ItemPack> p = ItemPack::decode(call.text(0), error);
    if (!p) {
        call.setText(1, kBadPack.arg(error));
        return;
    }
    if (p->kind == ItemPack::Kind::Doc) {
        if (const QString rulesError = RuleTextsError(p->consistency, p->journal, call.context.options.maxRulesBytes);
            !rulesError.isEmpty()) {
            call.setText(1, kBadPack.arg(rulesError));
            return;
        }
    }
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    const std::optional<RegisteredItem> old = FindItem(db, p->itemName);
    if (old && old->kind != p->kindName()) {
        call.setText(1, kBadPack.arg(kOtherKind.arg(p->itemName)));
        return;
    }
    if (!old)
        RunSql(db, QStringLiteral("INSERT INTO registered_items (item_name, kind) VALUES (?, ?)"),
               {p->itemName, p->kindName()});
    const QString name = old ? old->name : p->itemName;
    RunSql(db,
           QStringLiteral("UPDATE registered_items SET caption = ?, view_order = ?, version = ? WHERE item_name = ?"),
           {p->caption, p->viewOrder, p->version, name});
    if (p->kind == ItemPack::Kind::Doc) {
        const std::optional<RegisteredItem> item = FindItem(db, name, kDocKind);
        if (!item)
            throw Error(QStringLiteral("mounted item %1 vanished").arg(name));
        if (!StoreFormRule(db, *item, RuleKind::Consistency, p->consistency, error) ||
            !StoreFormRule(db, *item, RuleKind::Journal, p->journal, error)) {
            call.setText(1, kBadPack.arg(error));
            return;
        }
    } else
        RunSql(db,
               QStringLiteral("UPDATE registered_items SET report_json = ?, report_version = ? WHERE item_name = ?"),
               {p->report, NextVersion(old ? old->reportVersion : QString()), name});
    WriteLog(db, call.session,
             {LogAction::Config, {}, 0, 0, {}, QStringLiteral("نصب بسته «%1» نسخه %2").arg(name, p->version)});
    tx.commit();
    call.result = true;
}

void getPackVersion(MethodCall &call)
{
    // ItemName, Version io, ErrorMessage io -> B; the version is empty for an
    // item registered without a pack.
    QSqlDatabase db = call.context.database.connection();
    const std::optional<RegisteredItem> item = FindNamedItem(db, call.text(0));
    call.setText(1, item ? item->version : QString());
    call.setText(2, item ? QString() : kNotRegistered.arg(call.text(0)));
    call.result = item.has_value();
}

} // namespace

void registerRegistryMethods(Dispatcher &dispatcher)
{
    dispatcher.setHandler(QStringLiteral("GetDocRepList"), getDocRepList);
    dispatcher.setHandler(QStringLiteral("CheckDocRepReg"), checkDocRepReg);
    dispatcher.setHandler(QStringLiteral("RegDocRep"), regDocRep);
    dispatcher.setHandler(QStringLiteral("DelDocRep"), delDocRep);
    dispatcher.setHandler(QStringLiteral("GetRegDocs"), getRegDocs);
    dispatcher.setHandler(QStringLiteral("GetRegReps"), getRegReps);
    dispatcher.setHandler(QStringLiteral("GetScripts"), getScripts);
    dispatcher.setHandler(QStringLiteral("SetConsistencyScript"), setConsistencyScript);
    dispatcher.setHandler(QStringLiteral("SetJournalScript"), setJournalScript);
    dispatcher.setHandler(QStringLiteral("PackDoc"), packDoc);
    dispatcher.setHandler(QStringLiteral("PackRep"), packRep);
    dispatcher.setHandler(QStringLiteral("MountDocRepPack"), mountDocRepPack);
    dispatcher.setHandler(QStringLiteral("GetPackVersion"), getPackVersion);
}

} // namespace harkel::server
