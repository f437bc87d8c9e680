// The relations (named kinds of link between codes) and the code relations
// (rules that link the codes of one type to those of another by masks under
// a relation). Records cross as name=value lines; every change checks the
// record's version stamp and answers with an error code the pages act on,
// and a change made goes to the event log with it.

#include "CodeStore.h"
#include "EventLog.h"
#include "ServerContext.h"
#include "ServerSql.h"
#include "TextMatch.h"
#include "VersionStamp.h"

#include "records/Serialize.h"
#include "records/Types.h"

#include "text/FarsiText.h"

#include <QRegularExpression>

#include <variant>

namespace harkel::server {

namespace {

// Error codes of the six change methods.
constexpr qint64 kOk = 0;
constexpr qint64 kInvalid = 1;
constexpr qint64 kDuplicate = 2;
constexpr qint64 kStale = 3;             // a relation update or any delete met a newer record
constexpr qint64 kGone = 4;              // the record is no longer stored
constexpr qint64 kStaleCodeRelation = 5; // a code-relation update met a newer record
constexpr qint64 kInUse = 6;

// Checked against QString::size on the trimmed title, so the limit counts UTF-16 units, not bytes.
constexpr int kMaxTitle = 100;

const QString kTitleMissing = QStringLiteral("عنوان رابطه تعیین نشده است.");
const QString kTitleLong = QStringLiteral("عنوان رابطه بیش از %1 نویسه است.");
// %1 is the title as given and %2 the stored title whose folded form it matches.
const QString kTitleTaken =
    QStringLiteral("عنوان «%1» با رابطه موجود «%2» یکسان شمرده می‌شود.");
const QString kRelationGone = QStringLiteral("رابطه «%1» توسط کاربر دیگری حذف شده است.");
const QString kRelationChanged = QStringLiteral("رابطه «%1» پس از خواندن شما توسط کاربر دیگری تغییر کرده است.");
const QString kRelationInUse =
    QStringLiteral("رابطه «%1» در ارتباط کدها یا تعریف فیلدهای کددار به کار رفته است؛ نخست آنها را حذف کنید.");
// Used only when an update changes the title of a relation that relationInUse finds referenced.
const QString kRelationRenameInUse = QStringLiteral("عنوان رابطه «%1» تا وقتی در ارتباط کدها به کار رفته است تغییر "
                                                    "نمی‌کند.");
const QString kUnknownRelation = QStringLiteral("رابطه «%1» تعریف نشده است.");
const QString kUnknownCodeType = QStringLiteral("نوع کد «%1» تعریف نشده است.");
const QString kBadMask =
    QStringLiteral("الگوی «%1» فقط می‌تواند رقم، _ و % داشته باشد.");
// Filled by three chained arg calls: the mask, the code length from the type's partitions, then
// the type's title.
const QString kMaskLength = QStringLiteral("الگوی «%1» با کدهای %2 رقمی «%3» جور نیست.");
const QString kMaskMissing = QStringLiteral("%1 تعیین نشده است.");
// The two patterns of a code relation, by their captions on the relations
// page.
const QString kRelCodeMask = QStringLiteral("الگوی کد پیرو");
// Passed as maskCaption to readCodeRelation's side check, so a missing mask is named by its side
// through kMaskMissing.
const QString kKeyCodeMask = QStringLiteral("الگوی کد کلید");
const QString kRuleTaken = QStringLiteral("این قاعده ارتباطی قبلا تعریف شده است.");
const QString kRuleGone = QStringLiteral("این قاعده ارتباطی توسط کاربر دیگری حذف شده است.");
const QString kRuleChanged = QStringLiteral("این قاعده ارتباطی پس از خواندن شما توسط کاربر دیگری تغییر کرده است.");

// The event log's comments on relation and code-relation changes.
const QString kLogRelationAdded = QStringLiteral("تعریف رابطه «%1»");
const QString kLogRelationEdited = QStringLiteral("ویرایش رابطه «%1»");
const QString kLogRelationRenamed = QStringLiteral("ویرایش رابطه «%1» (عنوان پیشین «%2»)");
const QString kLogRelationDeleted = QStringLiteral("حذف رابطه «%1»");
const QString kLogCodeRelationAdded = QStringLiteral("تعریف قاعده ارتباطی %1: %2");
const QString kLogCodeRelationEdited = QStringLiteral("ویرایش قاعده ارتباطی %1: %2");
const QString kLogCodeRelationDeleted = QStringLiteral("حذف قاعده ارتباطی %1: %2");
// Filled by describe with the relation id, key mask, key type title, related mask and related type
// title, in that order.
const QString kCodeRelationText = QStringLiteral("رابطه «%1»، کد کلید «%2» از %3، کد مرتبط «%4» از %5");

// A record as name=value lines; names are matched without regard to case.
class NameValues {
public:
    // Splits on CRLF, LF or CR and drops empty lines. A line with no '=' or one starting with '='
    // is skipped. The name is trimmed but the value is kept as sent, so callers trim it. For
    // example, "RelationID = Foo" gives the name "RelationID" and the value " Foo".
    static NameValues parse(const QString &text)
    {
        NameValues out;
        for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0)
                out.m_pairs.append({line.left(eq).trimmed(), line.mid(eq + 1)});
        }
        return out;
    }

    QString value(const QString &name) const
    {
        // A linear scan: with a repeated name the first pair wins, and an absent name yields an
        // empty QString, which the title and mask checks then refuse as missing.
        for (const auto &[n, v] : m_pairs) {
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        }
        return {};
    }

    void add(const QString &name, const QString &value) { m_pairs.append({name, value}); }
    QStringList lines() const
    {
        QStringList out;
        for (const auto &[n, v] : m_pairs)
            out << n + QLatin1Char('=') + v;
        return out;
    }
    // Joins with CRLF, which parse splits back into the same pairs.
    QString text() const { return lines().join(QStringLiteral("\r\n")); }

private:
    QList<std::pair<QString, QString>> m_pairs;
};

// The in-out values of one change call.
struct Change {
    // Slots follow the handler signatures: 0 the id, 1 the record text, 2 allow, 3 the error
    // message, 4 the error code.
    MethodCall &call;

    QString id() const { return call.text(0); }
    NameValues fields() const { return NameValues::parse(call.text(1)); }

    // Writes slots 0 and 1 only; allow or refuse must still fill slots 2 to 4.
    void answer(const QString &id, const NameValues &record)
    {
        call.setText(0, id);
        call.setText(1, record.text());
    }
    void allow()
    {
        call.set(2, true);
        call.setText(3, QString());
        call.set(4, kOk);
    }
    void refuse(qint64 code, const QString &message)
    {
        call.set(2, false);
        call.setText(3, message);
        call.set(4, code);
    }
};

struct Relation {
    QString id; // its title
    QString description;
    QString version;

    // Field names and order are what the client reads back; returning version lets the caller's
    // next change pass the stale check.
    NameValues record() const
    {
        NameValues r;
        r.add(QStringLiteral("RelationID"), id);
        r.add(QStringLiteral("Description"), description);
        r.add(QStringLiteral("version"), version);
        return r;
    }
};

std::optional<Relation> relationById(QSqlDatabase &db, const QString &id)
{
    QSqlQuery q = RunSql(
        db, QStringLiteral("SELECT relation_id, description, version FROM relations WHERE relation_id = ?"), {id});
    if (!q.next())
        return std::nullopt;
    return Relation{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

// The relation whose folded title equals the text's.
std::optional<Relation> relationByTitle(QSqlDatabase &db, const QString &title)
{
    // Looked up through the folded column, so titles that fold alike find the same relation; the
    // second query re-reads the full row by its stored id.
    QSqlQuery q = RunSql(db, QStringLiteral("SELECT relation_id FROM relations WHERE folded = ?"), {foldedText(title)});
    return q.next() ? relationById(db, q.value(0).toString()) : std::nullopt;
}

bool relationInUse(QSqlDatabase &db, const QString &id)
{
    // Both counts come back in one row. A relation counts as in use when either
    // code_relations.rel_id or code_fields_def.relation_id names its title.
    QSqlQuery q = RunSql(db,
                         QStringLiteral("SELECT (SELECT count(*) FROM code_relations WHERE rel_id = ?) + "
                                        "(SELECT count(*) FROM code_fields_def WHERE relation_id = ?)"),
                         {id, id});
    return q.next() && q.value(0).toLongLong() > 0;
}

struct CodeRelation {
    // Stays 0 for a rule not yet stored; codeRelationInsert sets it from the inserted row's id.
    qint64 id = 0;
    QString relId;
    QString relCodeMask;
    qint64 relCodeType = 0;
    QString keyCodeMask;
    qint64 keyCodeType = 0;
    QString version;

    NameValues record() const
    {
        NameValues r;
        r.add(QStringLiteral("ID"), QString::number(id));
        r.add(QStringLiteral("RelID"), relId);
        r.add(QStringLiteral("RelCodeMask"), relCodeMask);
        r.add(QStringLiteral("RelCodeType"), QString::number(relCodeType));
        r.add(QStringLiteral("KeyCodeMask"), keyCodeMask);
        r.add(QStringLiteral("KeyCodeType"), QString::number(keyCodeType));
        r.add(QStringLiteral("version"), version);
        return r;
    }
};

const QString kCodeRelationColumns =
    QStringLiteral("id, rel_id, rel_code_mask, rel_code_type, key_code_mask, key_code_type, version");

// Column order must match kCodeRelationColumns, which codeRelationById and getCodeRelations select
// with.
CodeRelation codeRelationOf(const QSqlQuery &q)
{
    return {q.value(0).toLongLong(), q.value(1).toString(),   q.value(2).toString(), q.value(3).toLongLong(),
            q.value(4).toString(),   q.value(5).toLongLong(), q.value(6).toString()};
}

std::optional<CodeRelation> codeRelationById(QSqlDatabase &db, const QString &id)
{
    bool ok = false;
    // The id is trimmed, so " 12 " finds rule 12. Text that isn't a whole number is reported as no
    // record, which runStoredChange treats as gone.
    const qint64 n = id.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    QSqlQuery q =
        RunSql(db, QStringLiteral("SELECT %1 FROM code_relations WHERE id = ?").arg(kCodeRelationColumns), {n});
    return q.next() ? std::optional<CodeRelation>(codeRelationOf(q)) : std::nullopt;
}

// A change for the event log, written in the change's own transaction.
void logChange(const Change &change, QSqlDatabase &db, const QString &message)
{
    // Every relation and rule change logs under LogAction::Config, with the other entry fields
    // left empty or zero.
    WriteLog(db, change.call.session, {LogAction::Config, {}, 0, 0, {}, message});
}

// A code relation as the event log tells it: its relation and both sides.
QString describe(QSqlDatabase &db, const CodeRelation &r)
{
    CodeStore store(db);
    const auto typeTitle = [&store](qint64 id) {
        const std::optional<CodeType> type = store.codeType(id);
        // A type no longer found is shown by its number instead of its title.
        return type ? type->title : QString::number(id);
    };
    return kCodeRelationText.arg(r.relId, r.keyCodeMask, typeTitle(r.keyCodeType), r.relCodeMask,
                                 typeTitle(r.relCodeType));
}

void logCodeRelation(const Change &change, QSqlDatabase &db, const QString &what, const CodeRelation &r)
{
    logChange(change, db, what.arg(QString::number(r.id), describe(db, r)));
}

// The text list array of the records, each line a JSON text as the writer takes it.
QString recordsJson(const QList<NameValues> &records, QString &error)
{
    // Each record becomes a list of lines, each "name=value" line encoded as a JSON text. A
    // marshalling failure comes back through error, which the getters put in slot 1.
    TStringsArray array;
    for (const NameValues &r : records) {
        QStringList lines;
        for (const QString &line : r.lines())
            lines << QString::fromUtf8(rpc::dumpJson(rpc::RpcJson(rpc::toStd(line))));
        array.append(lines);
    }
    return TSerialize().Marshall(array, error);
}

void getRelations(MethodCall &call)
{
    // jsonRelations io, ErrorMessage io -> None
    QSqlDatabase db = call.context.database.connection();
    QList<NameValues> records;
    QSqlQuery q = RunSql(db, QStringLiteral("SELECT relation_id, description, version FROM relations ORDER BY rowid"));
    while (q.next())
        records.append(Relation{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}.record());
    QString error;
    call.setText(0, recordsJson(records, error));
    call.setText(1, error);
    // Null result: the answer travels only in slots 0 and 1.
    call.result = nullptr;
}

void getCodeRelations(MethodCall &call)
{
    // jsonCodeRelations io, ErrorMessage io -> None
    QSqlDatabase db = call.context.database.connection();
    QList<NameValues> records;
    QSqlQuery q = RunSql(db, QStringLiteral("SELECT %1 FROM code_relations ORDER BY id").arg(kCodeRelationColumns));
    while (q.next())
        records.append(codeRelationOf(q).record());
    QString error;
    call.setText(0, recordsJson(records, error));
    call.setText(1, error);
    call.result = nullptr;
}

// The title of a relation from its fields, checked; a refusal text otherwise.
std::optional<QString> relationTitleError(const QString &title)
{
    // Called after trimming, so a title of only spaces is refused as missing.
    if (title.isEmpty())
        return kTitleMissing;
    if (title.size() > kMaxTitle)
        return kTitleLong.arg(kMaxTitle);
    return std::nullopt;
}

// A refusal of a change: its error code and text.
struct Refusal {
    qint64 code;
    QString message;
};
// How the body of a change ended: nothing when it was done, a refusal otherwise.
using Outcome = std::optional<Refusal>;

// Runs one change method (the caller's right is checked before it): hands
// the change to the body inside a write transaction, and commits and allows
// it unless the body refused it.
template <typename Body>
void runChange(MethodCall &call, Body body)
{
    // Set first so every path, refused or allowed, returns no result value.
    call.result = nullptr;
    Change change{call};
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    // A refusal returns before commit, so nothing the body wrote, its log entry included, is
    // committed.
    if (const Outcome refused = body(change, db))
        return change.refuse(refused->code, refused->message);
    // allow runs only after commit returns, so slot 2 becomes true only once the write is stored.
    tx.commit();
    change.allow();
}

// What a change of a stored record does when the record is no longer stored.
enum class IfGone { Refuse, Done };

// Runs a change of a stored record: finds the record the call names and checks
// the caller's version against it, sending the current record back when the
// stored one is newer, before the body sees it.
template <typename Kind, typename Body>
void runStoredChange(MethodCall &call, IfGone ifGone, qint64 staleCode, Body body)
{
    // These checks run before the body. A missing record yields kGone, or, with IfGone::Done, an
    // allowed change that does nothing. A version mismatch is refused with staleCode.
    runChange(call, [&](Change &change, QSqlDatabase &db) -> Outcome {
        const NameValues fields = change.fields();
        const std::optional<typename Kind::Record> current = Kind::byId(db, change.id());
        if (!current)
            return ifGone == IfGone::Done ? Outcome{} : Refusal{kGone, Kind::goneText(change.id())};
        // An exact text comparison with the version field the caller sent back.
        if (current->version != fields.value(QStringLiteral("version"))) {
            // The stale refusal still carries the current id and record in slots 0 and 1, so the
            // page can show the newer record.
            change.answer(Kind::idText(*current), current->record());
            return Refusal{staleCode, Kind::changedText(*current)};
        }
        return body(change, db, fields, *current);
    });
}

// What the stored-record changes need of a relation.
struct RelationKind {
    using Record = Relation;
    static std::optional<Relation> byId(QSqlDatabase &db, const QString &id) { return relationById(db, id); }
    static QString idText(const Relation &r) { return r.id; }
    // Uses the id text as the caller sent it, since no stored record is left to name.
    static QString goneText(const QString &id) { return kRelationGone.arg(id); }
    static QString changedText(const Relation &r) { return kRelationChanged.arg(r.id); }
};

void relationInsert(MethodCall &call)
{
    // ID io, Fields io, Allow io, ErrorMessage io, ErrorCode io -> None
    runChange(call, [](Change &change, QSqlDatabase &db) -> Outcome {
        const NameValues fields = change.fields();
        // Both values are trimmed before the checks, so the stored title has no surrounding
        // spaces.
        Relation r{fields.value(QStringLiteral("RelationID")).trimmed(),
                   fields.value(QStringLiteral("Description")).trimmed(), newVersionStamp()};
        if (const auto e = relationTitleError(r.id))
            return Refusal{kInvalid, *e};
        // A new title is refused when it folds the same as any stored title, and the message names
        // both.
        if (const std::optional<Relation> same = relationByTitle(db, r.id))
            return Refusal{kDuplicate, kTitleTaken.arg(r.id, same->id)};
        // folded is stored alongside the title so relationByTitle can find the relation later.
        RunSql(db,
               QStringLiteral("INSERT INTO relations (relation_id, folded, description, version) VALUES (?, ?, ?, ?)"),
               {r.id, foldedText(r.id), r.description, r.version});
        logChange(change, db, kLogRelationAdded.arg(r.id));
        // Sends back the stored record with its new version for the caller's next change.
        change.answer(r.id, r.record());
        return std::nullopt;
    });
}

void relationUpdate(MethodCall &call)
{
    runStoredChange<RelationKind>(
        call, IfGone::Refuse, kStale,
        [](Change &change, QSqlDatabase &db, const NameValues &fields, const Relation &current) -> Outcome {
            Relation r{fields.value(QStringLiteral("RelationID")).trimmed(),
                       fields.value(QStringLiteral("Description")).trimmed(), newVersionStamp()};
            if (const auto e = relationTitleError(r.id))
                return Refusal{kInvalid, *e};
            // Title checks run only on a rename; an edit of the description alone skips them.
            if (r.id != current.id) {
                const std::optional<Relation> same = relationByTitle(db, r.id);
                // A new title that folds the same as the current one finds this same relation and
                // is let through.
                if (same && same->id != current.id)
                    return Refusal{kDuplicate, kTitleTaken.arg(r.id, same->id)};
                // A referenced relation may still change its description but not its title,
                // because code_relations and code_fields_def refer to it by title.
                if (relationInUse(db, current.id))
                    return Refusal{kInUse, kRelationRenameInUse.arg(current.id)};
            }
            // The WHERE uses the old title, so a rename updates the row in place; each update gets
            // a fresh version stamp.
            RunSql(db,
                   QStringLiteral("UPDATE relations SET relation_id = ?, folded = ?, description = ?, version = ? "
                                  "WHERE relation_id = ?"),
                   {r.id, foldedText(r.id), r.description, r.version, current.id});
            logChange(change, db,
                      r.id == current.id ? kLogRelationEdited.arg(r.id) : kLogRelationRenamed.arg(r.id, current.id));
            change.answer(r.id, r.record());
            return std::nullopt;
        });
}

void relationDelete(MethodCall &call)
{
    runStoredChange<RelationKind>(
        call, IfGone::Done, kStale,
        [](Change &change, QSqlDatabase &db, const NameValues &, const Relation &current) -> Outcome {
            // The delete is refused while any code relation or code field definition names this
            // relation, before anything is removed.
            if (relationInUse(db, current.id))
                return Refusal{kInUse, kRelationInUse.arg(current.id)};
            RunSql(db, QStringLiteral("DELETE FROM relations WHERE relation_id = ?"), {current.id});
            logChange(change, db, kLogRelationDeleted.arg(current.id));
            return std::nullopt;
        });
}

// A code relation from its fields, checked against the relations and code
// types; a refusal text otherwise.
std::variant<CodeRelation, QString> readCodeRelation(QSqlDatabase &db, const NameValues &fields)
{
    // r.id stays 0 here; codeRelationUpdate sets it from the stored rule.
    CodeRelation r;
    const QString relation = fields.value(QStringLiteral("RelID")).trimmed();
    // The relation is found by folded title and r.relId takes the stored spelling, so a variant
    // spelling is saved as the stored title.
    const std::optional<Relation> named = relationByTitle(db, relation);
    if (!named)
        return kUnknownRelation.arg(relation);
    r.relId = named->id;
    CodeStore store(db);
    const auto side = [&](const char *maskName, const QString &maskCaption, const char *typeName, QString &mask,
                          qint64 &typeId) -> std::optional<QString> {
        // The type id text passes through LatinDigits and is trimmed before parsing. Text that
        // doesn't parse, or names no stored type, is refused with that text.
        const QString typeText = LatinDigits(fields.value(QLatin1String(typeName))).trimmed();
        bool ok = false;
        typeId = typeText.toLongLong(&ok);
        const std::optional<CodeType> type = ok ? store.codeType(typeId) : std::nullopt;
        if (!type)
            return kUnknownCodeType.arg(typeText);
        // Mask checks run only after the type is found, since the length check needs that type's
        // code length. They run in order: missing, bad characters, then length.
        mask = cleanCodeMask(fields.value(QLatin1String(maskName)));
        if (mask.isEmpty())
            return kMaskMissing.arg(maskCaption);
        if (!isValidCodeMask(mask))
            return kBadMask.arg(mask);
        if (!maskFitsLength(mask, type->partitions.codeLength()))
            return kMaskLength.arg(mask).arg(type->partitions.codeLength()).arg(type->title);
        return std::nullopt;
    };
    // The related side is checked first, then the key side; the first refusal found is returned.
    if (const auto e = side("RelCodeMask", kRelCodeMask, "RelCodeType", r.relCodeMask, r.relCodeType))
        return *e;
    if (const auto e = side("KeyCodeMask", kKeyCodeMask, "KeyCodeType", r.keyCodeMask, r.keyCodeType))
        return *e;
    return r;
}

bool codeRelationTaken(QSqlDatabase &db, const CodeRelation &r)
{
    // The id <> ? condition keeps a rule from clashing with itself on update; on insert r.id is
    // still 0.
    QSqlQuery q =
        RunSql(db,
               QStringLiteral("SELECT count(*) FROM code_relations WHERE rel_id = ? AND rel_code_mask = ? "
                              "AND rel_code_type = ? AND key_code_mask = ? AND key_code_type = ? AND id <> ?"),
               {r.relId, r.relCodeMask, r.relCodeType, r.keyCodeMask, r.keyCodeType, r.id});
    return q.next() && q.value(0).toLongLong() > 0;
}

// What the stored-record changes need of a code relation.
struct CodeRelationKind {
    using Record = CodeRelation;
    static std::optional<CodeRelation> byId(QSqlDatabase &db, const QString &id) { return codeRelationById(db, id); }
    static QString idText(const CodeRelation &r) { return QString::number(r.id); }
    // Rules have no title, so the gone and changed texts are fixed messages.
    static QString goneText(const QString &) { return kRuleGone; }
    static QString changedText(const CodeRelation &) { return kRuleChanged; }
};

void codeRelationInsert(MethodCall &call)
{
    runChange(call, [](Change &change, QSqlDatabase &db) -> Outcome {
        auto read = readCodeRelation(db, change.fields());
        if (const QString *e = std::get_if<QString>(&read))
            return Refusal{kInvalid, *e};
        CodeRelation r = std::get<CodeRelation>(read);
        if (codeRelationTaken(db, r))
            return Refusal{kDuplicate, kRuleTaken};
        // The version is stamped only after the checks pass.
        r.version = newVersionStamp();
        QSqlQuery q = RunSql(db,
                             QStringLiteral("INSERT INTO code_relations (rel_id, rel_code_mask, rel_code_type, "
                                            "key_code_mask, key_code_type, version) VALUES (?, ?, ?, ?, ?, ?)"),
                             {r.relId, r.relCodeMask, r.relCodeType, r.keyCodeMask, r.keyCodeType, r.version});
        // lastInsertId supplies the new row's id for the log entry and the answer.
        r.id = q.lastInsertId().toLongLong();
        logCodeRelation(change, db, kLogCodeRelationAdded, r);
        change.answer(QString::number(r.id), r.record());
        return std::nullopt;
    });
}

void codeRelationUpdate(MethodCall &call)
{
    // Rule updates report a stale record with kStaleCodeRelation, while rule deletes use kStale.
    runStoredChange<CodeRelationKind>(
        call, IfGone::Refuse, kStaleCodeRelation,
        [](Change &change, QSqlDatabase &db, const NameValues &fields, const CodeRelation &current) -> Outcome {
            auto read = readCodeRelation(db, fields);
            if (const QString *e = std::get_if<QString>(&read))
                return Refusal{kInvalid, *e};
            CodeRelation r = std::get<CodeRelation>(read);
            // Keeps the stored id so the duplicate check excludes this rule and the UPDATE targets
            // it.
            r.id = current.id;
            if (codeRelationTaken(db, r))
                return Refusal{kDuplicate, kRuleTaken};
            r.version = newVersionStamp();
            RunSql(db,
                   QStringLiteral("UPDATE code_relations SET rel_id = ?, rel_code_mask = ?, rel_code_type = ?, "
                                  "key_code_mask = ?, key_code_type = ?, version = ? WHERE id = ?"),
                   {r.relId, r.relCodeMask, r.relCodeType, r.keyCodeMask, r.keyCodeType, r.version, r.id});
            logCodeRelation(change, db, kLogCodeRelationEdited, r);
            change.answer(QString::number(r.id), r.record());
            return std::nullopt;
        });
}

void codeRelationDelete(MethodCall &call)
{
    // With IfGone::Done, a rule already deleted counts as done; a stale version is refused with
    // kStale.
    runStoredChange<CodeRelationKind>(
        call, IfGone::Done, kStale,
        [](Change &change, QSqlDatabase &db, const NameValues &, const CodeRelation &current) -> Outcome {
            // Unlike relationDelete, this runs no in-use check before deleting.
            RunSql(db, QStringLiteral("DELETE FROM code_relations WHERE id = ?"), {current.id});
            // The log describes current, read before the delete; describe needs only the type
            // titles from CodeStore.
            logCodeRelation(change, db, kLogCodeRelationDeleted, current);
            return std::nullopt;
        });
}

} // namespace

// Binds each client method name to its handler; the names are what clients call.
void registerRelationMethods(Dispatcher &dispatcher)
{
    dispatcher.setHandler(QStringLiteral("GetRelations"), getRelations);
    dispatcher.setHandler(QStringLiteral("GetCodeRelations"), getCodeRelations);
    dispatcher.setHandler(QStringLiteral("RelationInsert"), relationInsert);
    dispatcher.setHandler(QStringLiteral("RelationUpdate"), relationUpdate);
    dispatcher.setHandler(QStringLiteral("RelationDelete"), relationDelete);
    dispatcher.setHandler(QStringLiteral("CodeRelationInsert"), codeRelationInsert);
    dispatcher.setHandler(QStringLiteral("CodeRelationUpdate"), codeRelationUpdate);
    dispatcher.setHandler(QStringLiteral("CodeRelationDelete"), codeRelationDelete);
}

} // namespace harkel::server
