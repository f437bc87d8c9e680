// The document methods: the store of documents per form type in one id
// space, in the temporary or the archive category, navigation, locks held by
// passports, the consistency and journal rules of each form type applied on
// every check and save, attachments and the batch journal save.

#include "CodedFields.h"
#include "EventLog.h"
#include "FormRules.h"
#include "RequestLimits.h"
#include "ServerContext.h"
#include "ServerSql.h"
#include "StoreTokens.h"
#include "StoredJournal.h"
#include "variant/DateTime.h"
#include "variant/Error.h"
#include "variant/Money.h"

#include "records/DocContent.h"
#include "records/JalaliDate.h"
#include "records/Serialize.h"
#include "rpc/RpcChannel.h"
#include "rpc/RpcErrors.h"
#include "rpc/RpcJson.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <optional>

namespace harkel::server {

namespace {

using rpc::RpcJson;

const QString kTemp = QStringLiteral("dcTemp");
const QString kArchive = QStringLiteral("dcArchive");

// The texts the document methods answer with.
const QString kUnknownCategory = QStringLiteral("دسته سند نامعتبر است: «%1»");
const QString kUnknownNav = QStringLiteral("عمل پیمایش نامعتبر است: «%1»");
const QString kBadFields = QStringLiteral("اطلاعات سند قابل خواندن نیست: %1");
const QString kNoDocument = QStringLiteral("سند شماره %1 از نوع «%2» وجود ندارد.");
const QString kArchived = QStringLiteral("سند شماره %1 دائمی است و قابل تغییر نیست.");
const QString kNotTemp = QStringLiteral("سند شماره %1 موقت نیست.");
const QString kNotArchive = QStringLiteral("سند شماره %1 دائمی نیست.");
const QString kLockedByOther = QStringLiteral("سند شماره %1 در اختیار کاربر دیگری است.");
const QString kRevoked = QStringLiteral("سند شماره %1 قبلا ابطال شده است.");
const QString kAttachTooLarge = QStringLiteral("حجم پیوست (%1 کیلوبایت) از حد مجاز (%2 کیلوبایت) بیشتر است.");
const QString kDocTooLarge = QStringLiteral("حجم سند (%1 کیلوبایت) از حد مجاز (%2 کیلوبایت) بیشتر است.");
const QString kTooManyFields = QStringLiteral("تعداد فیلدهای سند (%1) از حد مجاز (%2) بیشتر است.");
// clang-format counts bytes, not letters, and would split these lines again
// on every run.
// clang-format off
const QString kTokenTaken = QStringLiteral("نشانه این ذخیره پیش‌تر برای ذخیره دیگری به کار رفته است.");
const QString kTokenAltered = QStringLiteral("نشانه این ذخیره پیش‌تر برای ذخیره سند شماره %1 با محتوای دیگری "
                                             "به کار رفته است؛ چیزی ذخیره نشد.");
const QString kTokenDocGone = QStringLiteral("سند شماره %1 که این ذخیره پیش‌تر ساخته بود، پس از آن حذف شده "
                                             "است؛ چیزی ذخیره نشد.");
// clang-format on
const QString kAttachBadType =
    QStringLiteral("نوع پیوست مجاز نیست؛ فقط PDF، JPG، TIF و PNG پذیرفته می‌شود.");

// The lock key of a document.
QString LockKey(const QString &formType, qint64 serialID)
{
    return formType.toLower() + QLatin1Char(':') + QString::number(serialID);
}

// Reads a document's fields from their JSON text. An amount of the form
// type's journal rule that is a whole number beyond what the client holds,
// sent as a number type, is read as its text instead: the journal rule then
// refuses it as too large, naming it as it was sent, as it does that figure
// sent as text, and not as the figure the type would make of it ("1e23" as
// a double is 99999999999999991611392, "9223372036854775807" 2^63). So is
// one that the type cannot hold at all (the client's 64-bit integer type
// with "1e16" or "9223372036854775808"). Any other value that does not read
// refuses the fields as before.
bool ReadDocFields(const QString &json, const FormData *form, TDocFields &fields, QString &error)
{
    fields.Clear();
    TSerialize serialize;
    const bool read = serialize.UnMarshall(fields, json, error);
    TJson sent = serialize.Json();
    if (!form || !form->rules || !sent.is_array())
        return read;
    bool asText = false;
    for (TJson &field : sent) {
        const auto member = [&](const char *name) {
            const auto it = field.is_object() ? field.find(name) : field.end();
            return it != field.end() && it->is_string() ? rpc::fromStd(it->get<std::string>()) : QString();
        };
        bool ok = false;
        const TVarType type = TVarType(member("FieldType").toUInt(&ok)) & varTypeMask;
        if (!ok || !(IsIntegerVarType(type) || type == varSingle || type == varDouble || type == varCurrency) ||
            !form->rules->journal.takesAmountFrom(member("FieldName")))
            continue;
        const std::optional<WholeNumber> whole = ReadWholeNumber(Variant(member("FieldValue")));
        if (!whole || whole->fitsMoney())
            continue;
        field["FieldType"] = std::to_string(varUString);
        asText = true;
    }
    if (!asText)
        return read;
    fields.Clear();
    error.clear();
    return serialize.UnMarshall(fields, rpc::fromStd(sent.dump()), error);
}

// Reads the fields a call sends as JSON text in the parameter, within the
// server's limits on a document's size and number of fields; false with
// the Persian reason otherwise. The text's size is judged before it is read.
// The fields of a document to be checked or stored are read for its form
// type's rules (ReadDocFields).
bool ReadFields(const MethodCall &call, int ordinal, TDocFields &fields, QString &error, const FormData *form = nullptr)
{
    const ServerOptions &options = call.context.options;
    const qint64 size = qint64(call.args.at(size_t(ordinal)).get_ref<const std::string &>().size());
    if (size > options.maxDocumentBytes) {
        error = kDocTooLarge.arg((size + 1023) / 1024).arg(options.maxDocumentBytes / 1024);
        return false;
    }
    if (!ReadDocFields(call.text(ordinal), form, fields, error)) {
        error = kBadFields.arg(error);
        return false;
    }
    if (fields.Count() > options.maxDocumentFields) {
        error = kTooManyFields.arg(fields.Count()).arg(options.maxDocumentFields);
        return false;
    }
    return true;
}

// The category of a wire name; nothing for dcNew and unknown names.
std::optional<QString> Category(const QString &name)
{
    const std::optional<TDocCategory> c = DocCategoryFromName(name);
    if (c == TDocCategory::dcTemp)
        return kTemp;
    if (c == TDocCategory::dcArchive)
        return kArchive;
    return std::nullopt;
}

// The passport that holds a document's lock, or the empty text.
QString LockHolder(QSqlDatabase &db, const QString &formType, qint64 serialID)
{
    QSqlQuery q =
        RunSql(db, QStringLiteral("SELECT passport FROM doc_locks WHERE doc_id = ?"), {LockKey(formType, serialID)});
    return q.next() ? q.value(0).toString() : QString();
}

// True when a passport other than this call's holds the document's lock.
bool LockedByOther(QSqlDatabase &db, const MethodCall &call, const QString &formType, qint64 serialID)
{
    const QString holder = LockHolder(db, formType, serialID);
    return !holder.isEmpty() && holder != call.session.passport;
}

// A value of the fields whose name matches without regard to case.
std::optional<Variant> Field(const TDocFields &fields, const QString &name)
{
    for (const auto &[key, value] : fields)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

QString FieldText(const TDocFields &fields, const QString &name)
{
    const std::optional<Variant> v = Field(fields, name);
    if (!v || v->isEmptyOrNull())
        return QString();
    try {
        return v->toString();
    } catch (const Error &) {
        return QString();
    }
}

TDateTime FieldDate(const TDocFields &fields, const QString &name)
{
    const std::optional<Variant> v = Field(fields, name);
    if (!v || v->isEmptyOrNull())
        return 0;
    try {
        return v->toDateTime();
    } catch (const Error &) {
        return 0;
    }
}

void Log(QSqlDatabase &db, MethodCall &call, const QString &action, const QString &formType, qint64 serialID,
         const QString &message = {})
{
    WriteLog(db, call.session, {action, formType, serialID, 0, {}, message});
}

// ---- reading

void getDoc(MethodCall &call)
{
    // SerialID, FormType, DocCategory, NavAction, jsonDocData io, ZTDocID io, ErrorMessage io, LockDoc -> I64
    const qint64 serialID = call.integer(0);
    const QString formType = call.text(1);
    const bool lockDoc = call.boolean(7);
    call.result = -1;
    call.setText(4, QString());
    call.set(5, -1);
    call.setText(6, QString());
    const std::optional<QString> category = Category(call.text(2));
    if (!category) {
        call.setText(6, kUnknownCategory.arg(call.text(2)));
        return;
    }
    const std::optional<TNavAction> nav = NavActionFromName(call.text(3));
    if (!nav) {
        call.setText(6, kUnknownNav.arg(call.text(3)));
        return;
    }
    QString pick;
    QVariantList values{formType, *category};
    switch (*nav) {
    case TNavAction::naGoto:
        pick = QStringLiteral("SELECT serial_id FROM documents WHERE form_type = ? AND category = ? AND serial_id = ?");
        values << serialID;
        break;
    case TNavAction::naFirst:
        pick = QStringLiteral("SELECT min(serial_id) FROM documents WHERE form_type = ? AND category = ?");
        break;
    case TNavAction::naLast:
        pick = QStringLiteral("SELECT max(serial_id) FROM documents WHERE form_type = ? AND category = ?");
        break;
    case TNavAction::naNext:
        pick = QStringLiteral(
            "SELECT min(serial_id) FROM documents WHERE form_type = ? AND category = ? AND serial_id > ?");
        values << serialID;
        break;
    case TNavAction::naPrior:
        pick = QStringLiteral(
            "SELECT max(serial_id) FROM documents WHERE form_type = ? AND category = ? AND serial_id < ?");
        values << serialID;
        break;
    }
    QSqlDatabase db = call.context.database.connection();
    const std::shared_ptr<const FormData> form = call.context.forms.get(db, formType);
    qint64 id = -1;
    qint64 lockID = -1;
    bool readOnly = false;
    TDocData doc;
    {
        // With a lock, one transaction: the document read and its lock agree.
        std::optional<WriteTransaction> tx;
        if (lockDoc)
            tx.emplace(db);
        QSqlQuery q = RunSql(db, pick, values);
        if (!q.next() || q.value(0).isNull())
            return;
        id = q.value(0).toLongLong();
        QSqlQuery d = RunSql(db,
                             QStringLiteral("SELECT state, doc_no, doc_date, description, fields, journal, "
                                            "request_date, request_ip, request_user, edit_date, edit_ip, edit_user, "
                                            "accept_date, accept_ip, accept_user, revoke_date, revoke_ip, revoke_user "
                                            "FROM documents WHERE serial_id = ?"),
                             {id});
        if (!d.next())
            throw Error(QStringLiteral("document %1 vanished").arg(id));
        TSerialize serialize;
        QString error;
        TDocFields stored;
        if (!serialize.UnMarshall(stored, d.value(4).toString(), error))
            throw Error(QStringLiteral("stored fields of %1: %2").arg(id).arg(error));
        doc.DocFields().Assign(form->spelling.applyStored(stored));
        doc.SetSerialID(id);
        doc.SetState(DocStateFromOrdinal(d.value(0).toLongLong()).value_or(TDocState::dsNormal));
        doc.SetDocNo(d.value(1).toString());
        doc.SetDocDate(d.value(2).toDouble());
        doc.SetDescription(d.value(3).toString());
        auto log = [&](int at) {
            return TDocActionLog{d.value(at).toDouble(), d.value(at + 1).toString(), d.value(at + 2).toString()};
        };
        doc.SetRequestLog(log(6));
        doc.SetEditLog(log(9));
        doc.SetAcceptLog(log(12));
        doc.SetRevokeLog(log(15));
        JournalFromJson(d.value(5).toString(), doc.Journal());
        if (lockDoc) {
            const QString key = LockKey(formType, id);
            QSqlQuery l = RunSql(db, QStringLiteral("SELECT lock_id, passport FROM doc_locks WHERE doc_id = ?"), {key});
            if (!l.next()) {
                QSqlQuery ins = RunSql(db, QStringLiteral("INSERT INTO doc_locks (doc_id, passport) VALUES (?, ?)"),
                                       {key, call.session.passport});
                lockID = ins.lastInsertId().toLongLong();
            } else if (l.value(1).toString() == call.session.passport) {
                lockID = l.value(0).toLongLong();
            } else {
                readOnly = true;
            }
        } else {
            // Without a lock the caller still learns the one it holds already.
            QSqlQuery l = RunSql(db, QStringLiteral("SELECT lock_id FROM doc_locks WHERE doc_id = ? AND passport = ?"),
                                 {LockKey(formType, id), call.session.passport});
            if (l.next())
                lockID = l.value(0).toLongLong();
        }
        if (tx)
            tx->commit();
    }
    if (readOnly && doc.State() == TDocState::dsNormal)
        doc.SetState(TDocState::dsReadOnly);
    QString error;
    const QString json = TSerialize().Marshall(doc, error);
    if (!error.isEmpty())
        throw Error(error);
    call.setText(4, json);
    call.set(5, lockID);
    call.result = id;
}

void getEdgyDocID(MethodCall &call)
{
    // FormType, DocCategory, NavAction, ErrorMessage io -> I64
    call.result = -1;
    call.setText(3, QString());
    const std::optional<QString> category = Category(call.text(1));
    if (!category) {
        call.setText(3, kUnknownCategory.arg(call.text(1)));
        return;
    }
    const bool first = NavActionFromName(call.text(2)) == TNavAction::naFirst;
    QSqlDatabase db = call.context.database.connection();
    QSqlQuery q = RunSql(db,
                         QStringLiteral("SELECT %1(serial_id) FROM documents WHERE form_type = ? AND category = ?")
                             .arg(first ? QStringLiteral("min") : QStringLiteral("max")),
                         {call.text(0), *category});
    if (q.next() && !q.value(0).isNull())
        call.result = q.value(0).toLongLong();
}

// A filter text with % and _ wildcards as an anchored expression.
QRegularExpression Wildcard(const QString &pattern)
{
    // A list compares one filter with every document: compile each pattern once.
    thread_local QHash<QString, QRegularExpression> compiled;
    if (const auto it = compiled.constFind(pattern); it != compiled.constEnd())
        return *it;
    if (compiled.size() > 64)
        compiled.clear();
    QString re;
    for (const QChar c : pattern) {
        if (c == u'%')
            re += QStringLiteral(".*");
        else if (c == u'_')
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

// Whether one value matches one filter entry: texts by wildcard, dates by
// day, other values by equality.
bool Matches(const Variant &filter, const std::optional<Variant> &value)
{
    if (filter.isEmptyOrNull())
        return true;
    if (!value || value->isEmptyOrNull())
        return false;
    try {
        const TVarType type = filter.type() & varTypeMask;
        if (type == varUString || type == varString)
            return Wildcard(filter.toString()).match(value->toString()).hasMatch();
        if (type == varDate)
            return qint64(std::floor(filter.toDateTime())) == qint64(std::floor(value->toDateTime()));
        return value->asType(filter.type()).toString() == filter.toString();
    } catch (const Error &) {
        return false;
    }
}

void getDocList(MethodCall &call)
{
    // FormType, DocCategory, jsonFilter, jsonDocList io, ErrorMessage io -> None
    call.result = nullptr;
    call.setText(3, QStringLiteral("[]"));
    call.setText(4, QString());
    const std::optional<QString> category = Category(call.text(1));
    if (!category) {
        call.setText(4, kUnknownCategory.arg(call.text(1)));
        return;
    }
    TDocFields filter;
    QString error;
    if (!ReadFields(call, 2, filter, error)) {
        call.setText(4, error);
        return;
    }
    // The columns every document has; other names are looked up in its fields.
    static const QStringList columns = {QStringLiteral("SerialID"), QStringLiteral("DocNo"), QStringLiteral("DocDate"),
                                        QStringLiteral("Description"), QStringLiteral("State")};
    bool needFields = false;
    for (const auto &[key, value] : filter)
        if (!columns.contains(key, Qt::CaseInsensitive))
            needFields = true;
    QSqlDatabase db = call.context.database.connection();
    QSqlQuery q = RunSql(db,
                         QStringLiteral("SELECT serial_id, request_date, description, doc_no, doc_date, state%1 "
                                        "FROM documents WHERE form_type = ? AND category = ? ORDER BY serial_id")
                             .arg(needFields ? QStringLiteral(", fields") : QString()),
                         {call.text(0), *category});
    TDocList list;
    TSerialize serialize;
    while (q.next()) {
        TDocListItem item{
            q.value(0).toLongLong(), q.value(1).toDouble(),
            q.value(2).toString(),   q.value(3).toString(),
            q.value(4).toDouble(),   DocStateFromOrdinal(q.value(5).toLongLong()).value_or(TDocState::dsNormal)};
        TDocFields fields;
        if (needFields) {
            QString ignored;
            serialize.UnMarshall(fields, q.value(6).toString(), ignored);
        }
        bool keep = true;
        for (const auto &[key, value] : filter) {
            std::optional<Variant> own;
            if (key.compare(u"SerialID", Qt::CaseInsensitive) == 0)
                own = Variant(item.SerialID);
            else if (key.compare(u"DocNo", Qt::CaseInsensitive) == 0)
                own = Variant(item.DocNo);
            else if (key.compare(u"Description", Qt::CaseInsensitive) == 0)
                own = Variant(item.Description);
            else if (key.compare(u"DocDate", Qt::CaseInsensitive) == 0)
                own = Variant::fromDateTime(item.DocDate);
            else if (key.compare(u"State", Qt::CaseInsensitive) == 0)
                own = Variant(qint32(item.State));
            else
                own = Field(fields, key);
            if (!Matches(value, own)) {
                keep = false;
                break;
            }
        }
        if (keep)
            list.append(item);
    }
    const QString json = serialize.Marshall(list, error);
    if (!error.isEmpty())
        throw Error(error);
    call.setText(3, json);
}

// ---- the consistency rules

// The stored state of one document of a form type; none when there is no
// such document.
struct StoredDocument {
    QString category;
    int state = 0;
    QString fields;
};

std::optional<StoredDocument> FindDocument(QSqlDatabase &db, qint64 serialID, const QString &formType)
{
    QSqlQuery q = RunSql(
        db, QStringLiteral("SELECT category, state, fields FROM documents WHERE serial_id = ? AND form_type = ?"),
        {serialID, formType});
    if (!q.next())
        return std::nullopt;
    return StoredDocument{q.value(0).toString(), q.value(1).toInt(), q.value(2).toString()};
}

bool DocumentExists(QSqlDatabase &db, qint64 serialID, const QString &formType)
{
    return FindDocument(db, serialID, formType).has_value();
}

// Adds the errors of the coded fields of prepared fields to their check:
// codes that do not exist or that the caller may not use. Every store path
// checks alike: each code against the caller's rules, and against the
// stored document's fields when there is one, so that only its unchanged
// codes are spared the check that they exist.
void CheckCodes(QSqlDatabase &db, const MethodCall &call, const QString &formType, PreparedDocument &doc,
                const TDocFields *stored)
{
    for (const QString &error : CodedFieldCheck(db, formType, call.session.userId).errors(doc.fields, stored))
        doc.check.add(TErrorLevel::elError, error);
}

// The same, with the stored document's fields read from its JSON text.
void CheckCodes(QSqlDatabase &db, const MethodCall &call, const QString &formType, const FieldSpelling &spelling,
                PreparedDocument &doc, const std::optional<QString> &storedJson)
{
    std::optional<TDocFields> stored;
    if (storedJson) {
        TDocFields raw;
        QString ignored;
        if (TSerialize().UnMarshall(raw, *storedJson, ignored))
            stored = spelling.applyStored(raw);
    }
    CheckCodes(db, call, formType, doc, stored ? &*stored : nullptr);
}

void checkDocConsistency(MethodCall &call)
{
    // FormType, SerialID, jsonDocFields, TempSave, ErrorMessage io, WarningMessage io, InfoMessage io -> S
    TDocFields fields;
    QString error;
    call.setText(5, QString());
    call.setText(6, QString());
    QSqlDatabase db = call.context.database.connection();
    const QString formType = call.text(0);
    const std::shared_ptr<const FormData> form = call.context.forms.get(db, formType);
    if (!ReadFields(call, 2, fields, error, form.get())) {
        call.setText(4, error);
        call.result = rpc::toStd(EnumName(TErrorLevel::elError));
        return;
    }
    PreparedDocument doc = form->prepare(fields, call.boolean(3));
    std::optional<QString> stored;
    if (call.integer(1) != 0) {
        if (const std::optional<StoredDocument> found = FindDocument(db, call.integer(1), formType))
            stored = found->fields;
    }
    CheckCodes(db, call, formType, form->spelling, doc, stored);
    const CheckResult &r = doc.check;
    call.setText(4, Lines(r.errors));
    call.setText(5, Lines(r.warnings));
    call.setText(6, Lines(r.infos));
    call.result = rpc::toStd(EnumName(r.level));
}

// ---- storing

// Why a stored document may not be updated by this call: it is missing, no
// longer temporary, or another passport holds its lock; the empty text when
// it may. The document as stored goes into stored.
struct UpdateRefusal {
    QString text; // empty: the update may go ahead
    bool lockedByOther = false;
};

UpdateRefusal CheckUpdate(QSqlDatabase &db, const MethodCall &call, const QString &formType, qint64 serialID,
                          std::optional<StoredDocument> &stored)
{
    stored = FindDocument(db, serialID, formType);
    if (!stored)
        return {kNoDocument.arg(serialID).arg(formType)};
    if (stored->category != kTemp)
        return {kArchived.arg(serialID)};
    if (LockedByOther(db, call, formType, serialID))
        return {kLockedByOther.arg(serialID), true};
    return {};
}

// A document made ready to store, with the texts its row holds unless its
// check refuses it.
struct StoredForm {
    PreparedDocument doc;
    QString json;
    QString journal;
};

StoredForm Prepare(QSqlDatabase &db, const MethodCall &call, const QString &formType, const FormData &form,
                   const TDocFields &sent, bool tempSave, const std::optional<StoredDocument> &stored)
{
    StoredForm out{form.prepare(sent, tempSave), {}, {}};
    CheckCodes(db, call, formType, form.spelling, out.doc, stored ? std::optional(stored->fields) : std::nullopt);
    if (out.doc.check.refuses())
        return out;
    QString error;
    out.json = TSerialize().Marshall(out.doc.fields, error);
    if (!error.isEmpty())
        throw Error(error);
    out.journal = JournalToJson(out.doc.journal);
    return out;
}

// Stores a document: a new one (SerialID 0) in the target category, or an
// update of a temporary one (moved to the archive for a permanent save),
// with its fields under their known spellings and the journal lines its
// form type's rule builds, when the form type's rules let it through. The
// new or kept id, or -1 with ErrorMessage set; never 0. Reading, checking
// and building happen before the write turn is taken, which is held for the
// writes alone.
void store(MethodCall &call, bool archive)
{
    // SerialID, FormType, jsonDocFields, ErrorMessage io -> I64
    const qint64 serialID = call.integer(0);
    const QString formType = call.text(1);
    call.result = -1;
    call.setText(3, QString());
    TDocFields sent;
    QString error;
    QSqlDatabase db = call.context.database.connection();
    // The rules the fields are read for are those they are checked by.
    std::shared_ptr<const FormData> form = call.context.forms.get(db, formType);
    if (!ReadFields(call, 2, sent, error, form.get())) {
        call.setText(3, error);
        return;
    }
    const TDateTime now = NowDateTime();
    const QString user = call.session.userName;
    const QString ip = call.session.peer;
    // The same store sent again after its reply was lost is answered with
    // the document the first one stored, while that document exists. A
    // token sent with other content, or for another call, stores nothing.
    const QString token = call.session.callToken;
    const QString digest = token.isEmpty() ? QString() : StoreCallDigest(serialID, formType, call.text(2));
    const auto tokenAnswered = [&] {
        if (token.isEmpty())
            return false;
        const StoreTokenUse use = lookUpStoreToken(db, token, call.session.userId, call.method.name, formType, digest);
        switch (use.kind) {
        case StoreTokenUse::Kind::New:
            return false;
        case StoreTokenUse::Kind::Stored:
            if (DocumentExists(db, use.serialID, formType))
                call.result = use.serialID;
            else
                call.setText(3, kTokenDocGone.arg(use.serialID));
            break;
        case StoreTokenUse::Kind::Foreign:
            call.setText(3, kTokenTaken);
            break;
        case StoreTokenUse::Kind::Altered:
            call.setText(3, kTokenAltered.arg(use.serialID));
            break;
        }
        return true;
    };
    if (tokenAnswered())
        return;
    std::optional<StoredDocument> stored;
    // An update of a document missing, stored for good or held by another
    // passport is refused; the last is noted in the event log, in the
    // caller's write turn or one of its own.
    const auto updateRefused = [&](WriteTransaction *turn) {
        if (serialID == 0)
            return false;
        const UpdateRefusal refusal = CheckUpdate(db, call, formType, serialID, stored);
        if (refusal.text.isEmpty())
            return false;
        call.setText(3, refusal.text);
        if (refusal.lockedByOther) {
            std::optional<WriteTransaction> own;
            if (!turn)
                turn = &own.emplace(db);
            Log(db, call, QStringLiteral("error"), formType, serialID, refusal.text);
            turn->commit();
        }
        return true;
    };
    if (updateRefused(nullptr))
        return;
    StoredForm prepared = Prepare(db, call, formType, *form, sent, !archive, stored);
    if (prepared.doc.check.refuses()) {
        call.setText(3, Lines(prepared.doc.check.errors));
        return;
    }

    WriteTransaction tx(db);
    if (tokenAnswered())
        return;
    const std::optional<StoredDocument> before = stored;
    if (updateRefused(&tx))
        return;
    if (std::shared_ptr<const FormData> now = call.context.forms.get(db, formType);
        now->stamp != form->stamp || (stored && stored->fields != before->fields)) {
        // The rules, spellings or stored document changed meanwhile: the
        // document is read and made ready again under the turn, so it is
        // stored as they stand.
        form = std::move(now);
        if (!ReadFields(call, 2, sent, error, form.get())) {
            call.setText(3, error);
            return;
        }
        prepared = Prepare(db, call, formType, *form, sent, !archive, stored);
        if (prepared.doc.check.refuses()) {
            call.setText(3, Lines(prepared.doc.check.errors));
            return;
        }
    }
    const TDocFields &fields = prepared.doc.fields;
    const QString docNo = FieldText(fields, QStringLiteral("DocNo"));
    const TDateTime docDate = FieldDate(fields, QStringLiteral("DocDate"));
    const QString description = FieldText(fields, QStringLiteral("Description"));
    qint64 id = -1;
    if (serialID == 0) {
        QSqlQuery ins =
            RunSql(db,
                   QStringLiteral("INSERT INTO documents (form_type, category, state, doc_no, doc_date, "
                                  "description, fields, journal, request_date, request_ip, request_user, "
                                  "accept_date, accept_ip, accept_user) "
                                  "VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {formType, archive ? kArchive : kTemp, docNo, docDate, description, prepared.json, prepared.journal,
                    now, ip, user, archive ? now : 0.0, archive ? ip : QString(), archive ? user : QString()});
        id = ins.lastInsertId().toLongLong();
    } else {
        if (archive)
            RunSql(db,
                   QStringLiteral("UPDATE documents SET category = ?, doc_no = ?, doc_date = ?, description = ?, "
                                  "fields = ?, journal = ?, accept_date = ?, accept_ip = ?, accept_user = ? "
                                  "WHERE serial_id = ?"),
                   {kArchive, docNo, docDate, description, prepared.json, prepared.journal, now, ip, user, serialID});
        else
            RunSql(db,
                   QStringLiteral("UPDATE documents SET doc_no = ?, doc_date = ?, description = ?, fields = ?, "
                                  "journal = ?, edit_date = ?, edit_ip = ?, edit_user = ? WHERE serial_id = ?"),
                   {docNo, docDate, description, prepared.json, prepared.journal, now, ip, user, serialID});
        id = serialID;
    }
    FieldSpelling::remember(db, formType, form->spelling.unknown(fields.Keys()));
    Log(db, call, archive ? QStringLiteral("save") : QStringLiteral("tempsave"), formType, id);
    if (!token.isEmpty())
        keepStoreToken(db, token, call.session.userId, call.method.name, formType, digest, id);
    tx.commit();
    call.result = id;
}

void saveDoc(MethodCall &call)
{
    store(call, true);
}

void tempSaveDoc(MethodCall &call)
{
    store(call, false);
}

void deleteDoc(MethodCall &call)
{
    // SerialID, FormType, ErrorMessage io -> B
    const qint64 serialID = call.integer(0);
    const QString formType = call.text(1);
    call.result = false;
    call.setText(2, QString());
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    const std::optional<StoredDocument> stored = FindDocument(db, serialID, formType);
    if (!stored) {
        call.setText(2, kNoDocument.arg(serialID).arg(formType));
        return;
    }
    if (stored->category != kTemp) {
        call.setText(2, kNotTemp.arg(serialID));
        return;
    }
    if (LockedByOther(db, call, formType, serialID)) {
        call.setText(2, kLockedByOther.arg(serialID));
        return;
    }
    RunSql(db, QStringLiteral("DELETE FROM doc_attachments WHERE serial_id = ?"), {serialID});
    RunSql(db, QStringLiteral("DELETE FROM documents WHERE serial_id = ?"), {serialID});
    RunSql(db, QStringLiteral("DELETE FROM doc_locks WHERE doc_id = ?"), {LockKey(formType, serialID)});
    Log(db, call, QStringLiteral("delete"), formType, serialID);
    tx.commit();
    call.result = true;
}

void revokeDoc(MethodCall &call)
{
    // SerialID, FormType, ErrorMessage io -> B
    const qint64 serialID = call.integer(0);
    const QString formType = call.text(1);
    call.result = false;
    call.setText(2, QString());
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    const std::optional<StoredDocument> stored = FindDocument(db, serialID, formType);
    if (!stored) {
        call.setText(2, kNoDocument.arg(serialID).arg(formType));
        return;
    }
    if (stored->category != kArchive) {
        call.setText(2, kNotArchive.arg(serialID));
        return;
    }
    if (stored->state == int(TDocState::dsRevoked)) {
        call.setText(2, kRevoked.arg(serialID));
        return;
    }
    if (LockedByOther(db, call, formType, serialID)) {
        call.setText(2, kLockedByOther.arg(serialID));
        return;
    }
    RunSql(db,
           QStringLiteral("UPDATE documents SET state = 2, revoke_date = ?, revoke_ip = ?, revoke_user = ? "
                          "WHERE serial_id = ?"),
           {NowDateTime(), call.session.peer, call.session.userName, serialID});
    Log(db, call, QStringLiteral("revoke"), formType, serialID);
    tx.commit();
    call.result = true;
}

// ---- locks

void lockDoc(MethodCall &call)
{
    // DocType, SerialID -> B
    // Only a stored document of the form type can be locked.
    QSqlDatabase db = call.context.database.connection();
    call.result = false;
    WriteTransaction tx(db);
    if (!DocumentExists(db, call.integer(1), call.text(0)))
        return;
    const QString key = LockKey(call.text(0), call.integer(1));
    const QString holder = LockHolder(db, call.text(0), call.integer(1));
    if (holder.isEmpty())
        RunSql(db, QStringLiteral("INSERT INTO doc_locks (doc_id, passport) VALUES (?, ?)"),
               {key, call.session.passport});
    tx.commit();
    call.result = holder.isEmpty() || holder == call.session.passport;
}

void isDocLock(MethodCall &call)
{
    // DocType, SerialID -> B: another passport holds the lock
    QSqlDatabase db = call.context.database.connection();
    call.result = LockedByOther(db, call, call.text(0), call.integer(1));
}

void unLockDoc(MethodCall &call)
{
    // ExceptZTDocID -> B
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    RunSql(db, QStringLiteral("DELETE FROM doc_locks WHERE passport = ? AND lock_id <> ?"),
           {call.session.passport, call.integer(0)});
    tx.commit();
    call.result = true;
}

// ---- attachments

QByteArray StreamArg(const MethodCall &call, int ordinal)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(call.args.at(size_t(ordinal)).get<std::string>()));
}

// Whether the bytes are of the type their extension names.
bool AllowedAttachment(const QString &extension, const QByteArray &bytes)
{
    // The extension as delivered: with or without its dot, in either case.
    QString ext = extension.toLower();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (ext == u"pdf")
        return bytes.startsWith("%PDF-");
    if (ext == u"jpg" || ext == u"jpeg")
        return bytes.startsWith("\xFF\xD8\xFF");
    if (ext == u"png")
        return bytes.startsWith("\x89PNG\r\n\x1A\n");
    if (ext == u"tif" || ext == u"tiff")
        return bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4));
    return false;
}

void getDocAttach(MethodCall &call)
{
    // SerialID, FormType, Extension io, ErrorMessage io -> Stream
    QSqlDatabase db = call.context.database.connection();
    call.setText(3, QString());
    if (!DocumentExists(db, call.integer(0), call.text(1))) {
        call.setText(2, QString());
        call.setText(3, kNoDocument.arg(call.integer(0)).arg(call.text(1)));
        call.result = std::string();
        return;
    }
    QSqlQuery q = RunSql(db, QStringLiteral("SELECT extension, data FROM doc_attachments WHERE serial_id = ?"),
                         {call.integer(0)});
    if (!q.next()) {
        call.setText(2, QString());
        call.result = std::string();
        return;
    }
    call.setText(2, q.value(0).toString());
    call.result = q.value(1).toByteArray().toBase64().toStdString();
}

// The length of the bytes a base64 text decodes to.
qint64 DecodedLength(const std::string &base64)
{
    qint64 length = qint64(base64.size());
    while (length > 0 && base64[size_t(length - 1)] == '=')
        --length;
    return length / 4 * 3 + std::max<qint64>(0, length % 4 - 1);
}

void saveDocAttach(MethodCall &call)
{
    // SerialID, FormType, DocAttach, Extension, ErrorMessage io -> B
    const qint64 serialID = call.integer(0);
    const QString formType = call.text(1);
    const QString extension = call.text(3);
    call.result = false;
    call.setText(4, QString());
    QSqlDatabase db = call.context.database.connection();
    // The size is known from the text: one over the limit is not decoded.
    const qint64 size = DecodedLength(call.args.at(2).get_ref<const std::string &>());
    const qint64 maxKB = attachmentLimitKB(db);
    if (maxKB > 0 && size > maxKB * 1024) {
        call.setText(4, kAttachTooLarge.arg((size + 1023) / 1024).arg(maxKB));
        return;
    }
    QByteArray bytes = StreamArg(call, 2);
    call.set(2, std::string());
    if (!bytes.isEmpty() && !AllowedAttachment(extension, bytes)) {
        call.setText(4, kAttachBadType);
        return;
    }
    WriteTransaction tx(db);
    if (!DocumentExists(db, serialID, formType)) {
        call.setText(4, kNoDocument.arg(serialID).arg(formType));
        return;
    }
    if (LockedByOther(db, call, formType, serialID)) {
        call.setText(4, kLockedByOther.arg(serialID));
        return;
    }
    if (bytes.isEmpty())
        RunSql(db, QStringLiteral("DELETE FROM doc_attachments WHERE serial_id = ?"), {serialID});
    else
        RunSql(db,
               QStringLiteral("INSERT OR REPLACE INTO doc_attachments (serial_id, extension, data) VALUES (?, ?, ?)"),
               {serialID, extension, bytes});
    tx.commit();
    call.result = true;
}

void deleteDocAttach(MethodCall &call)
{
    // SerialID, FormType, ErrorMessage io -> B
    QSqlDatabase db = call.context.database.connection();
    call.result = false;
    call.setText(2, QString());
    WriteTransaction tx(db);
    if (!DocumentExists(db, call.integer(0), call.text(1))) {
        call.setText(2, kNoDocument.arg(call.integer(0)).arg(call.text(1)));
        return;
    }
    if (LockedByOther(db, call, call.text(1), call.integer(0))) {
        call.setText(2, kLockedByOther.arg(call.integer(0)));
        return;
    }
    RunSql(db, QStringLiteral("DELETE FROM doc_attachments WHERE serial_id = ?"), {call.integer(0)});
    tx.commit();
    call.result = true;
}

// ---- the batch journal save

// Moves one temporary document to the archive when it passes the permanent
// check and no other passport holds it. False with the reason otherwise.
// The check runs before the write turn is taken, and again under it only
// when the document or its form type's rules changed meanwhile.
bool ArchiveOne(MethodCall &call, const QString &formType, qint64 serialID, QString &error)
{
    QSqlDatabase db = call.context.database.connection();
    const auto temporary = [&]() -> std::optional<StoredDocument> {
        std::optional<StoredDocument> stored = FindDocument(db, serialID, formType);
        if (!stored)
            error = kNoDocument.arg(serialID).arg(formType);
        else if (stored->category != kTemp)
            error = kNotTemp.arg(serialID);
        else
            return stored;
        return std::nullopt;
    };
    // The batch stores each document as it stands, under the same code
    // rules as a save of it by the caller.
    const auto check = [&](const StoredDocument &stored, const FormData &form) -> std::optional<PreparedDocument> {
        TDocFields fields;
        if (!ReadDocFields(stored.fields, &form, fields, error))
            return std::nullopt;
        const TDocFields asStored = form.spelling.applyStored(fields);
        PreparedDocument doc = form.prepare(asStored, false);
        CheckCodes(db, call, formType, doc, &asStored);
        return doc;
    };
    const std::optional<StoredDocument> read = temporary();
    if (!read)
        return false;
    std::shared_ptr<const FormData> form = call.context.forms.get(db, formType);
    std::optional<PreparedDocument> doc = check(*read, *form);
    if (!doc)
        return false;

    WriteTransaction tx(db);
    const std::optional<StoredDocument> stored = temporary();
    if (!stored)
        return false;
    if (std::shared_ptr<const FormData> now = call.context.forms.get(db, formType);
        stored->fields != read->fields || now->stamp != form->stamp) {
        form = std::move(now);
        doc = check(*stored, *form);
        if (!doc)
            return false;
    }
    if (doc->check.refuses()) {
        error = Lines(doc->check.errors);
        Log(db, call, QStringLiteral("error"), formType, serialID, error);
        tx.commit();
        return false;
    }
    if (LockedByOther(db, call, formType, serialID)) {
        error = kLockedByOther.arg(serialID);
        return false;
    }
    RunSql(db,
           QStringLiteral("UPDATE documents SET category = ?, journal = ?, accept_date = ?, accept_ip = ?, "
                          "accept_user = ? WHERE serial_id = ?"),
           {kArchive, JournalToJson(doc->journal), NowDateTime(), call.session.peer, call.session.userName, serialID});
    Log(db, call, QStringLiteral("save"), formType, serialID);
    tx.commit();
    return true;
}

void batchSaveJournal(MethodCall &call)
{
    // FormType, jsonDocFieldsSample, ErrorMessage io, callback -> B
    // The sample selects temporary documents as a GetDocList filter would;
    // each is saved permanently, with one progress report per document.
    const QString formType = call.text(0);
    call.result = false;
    call.setText(2, QString());
    TDocFields sample;
    QString error;
    if (!ReadFields(call, 1, sample, error)) {
        call.setText(2, error);
        return;
    }
    QList<qint64> ids;
    {
        QSqlDatabase db = call.context.database.connection();
        QSqlQuery q = RunSql(db,
                             QStringLiteral("SELECT serial_id, fields FROM documents WHERE form_type = ? AND "
                                            "category = ? ORDER BY serial_id"),
                             {formType, kTemp});
        TSerialize serialize;
        while (q.next()) {
            TDocFields fields;
            QString ignored;
            serialize.UnMarshall(fields, q.value(1).toString(), ignored);
            bool keep = true;
            for (const auto &[key, value] : sample)
                keep = keep && Matches(value, Field(fields, key));
            if (keep)
                ids << q.value(0).toLongLong();
        }
    }
    for (const qint64 id : ids) {
        QString docError;
        const bool saved = ArchiveOne(call, formType, id, docError);
        const RpcJson &wanted = call.args.at(3);
        if (!call.callback || !wanted.is_boolean() || !wanted.get<bool>())
            continue;
        const RpcJson answer = call.callback(RpcJson{{"Count", std::to_string(ids.size())},
                                                     {"SerialID", std::to_string(id)},
                                                     {"Result", saved ? "True" : "False"},
                                                     {"ErrorMessage", rpc::toStd(docError)}});
        if (!answer.is_boolean() || !answer.get<bool>())
            break;
    }
    call.result = true;
}

// dspDoc: the documents of a form type ("DocType") in a category
// ("DocCategory", the archive when absent), ordered by id.
RpcJson docProvider(Session &, ServerContext &context, const RpcJson &params)
{
    auto param = [&](const char *name) {
        return params.is_object() && params.contains(name) && params.at(name).is_string()
                   ? rpc::fromStd(params.at(name).get<std::string>())
                   : QString();
    };
    const QString categoryName = param("DocCategory");
    const std::optional<QString> category = categoryName.isEmpty() ? std::optional(kArchive) : Category(categoryName);
    if (!category)
        throw MethodError(rpc::ErrorCode::InvalidParams, kUnknownCategory.arg(categoryName));
    rpc::RpcDataset dataset;
    dataset.fields = {{QStringLiteral("SerialID"), QStringLiteral("integer"), 0},
                      {QStringLiteral("DocNo"), QStringLiteral("string"), 20},
                      {QStringLiteral("DocDate"), QStringLiteral("string"), 10},
                      {QStringLiteral("Description"), QStringLiteral("string"), 255},
                      {QStringLiteral("State"), QStringLiteral("integer"), 0}};
    QSqlDatabase db = context.database.connection();
    QSqlQuery q = RunSql(db,
                         QStringLiteral("SELECT serial_id, doc_no, doc_date, description, state FROM documents "
                                        "WHERE form_type = ? AND category = ? ORDER BY serial_id"),
                         {param("DocType"), *category});
    // Day 0, at any time of day, is no date: listed empty, not as 1278/10/09.
    const auto dateText = [](TDateTime date) {
        return DateTimeToDayCount(date) == 0 ? QString() : DateTimeToJalaliText(date, true);
    };
    while (q.next())
        dataset.rows.push_back({RpcJson(q.value(0).toLongLong()), RpcJson(rpc::toStd(q.value(1).toString())),
                                RpcJson(rpc::toStd(dateText(q.value(2).toDouble()))),
                                RpcJson(rpc::toStd(q.value(3).toString())), RpcJson(q.value(4).toLongLong())});
    return dataset.toJson();
}

} // namespace

void registerDocumentMethods(Dispatcher &dispatcher)
{
    dispatcher.setDatasetProvider(QStringLiteral("dspDoc"), docProvider);
    dispatcher.setHandler(QStringLiteral("BatchSaveJournal"), batchSaveJournal);
    dispatcher.setHandler(QStringLiteral("GetDoc"), getDoc);
    dispatcher.setHandler(QStringLiteral("GetDocList"), getDocList);
    dispatcher.setHandler(QStringLiteral("GetEdgyDocID"), getEdgyDocID);
    dispatcher.setHandler(QStringLiteral("CheckDocConsistency"), checkDocConsistency);
    dispatcher.setHandler(QStringLiteral("SaveDoc"), saveDoc);
    dispatcher.setHandler(QStringLiteral("TempSaveDoc"), tempSaveDoc);
    dispatcher.setHandler(QStringLiteral("DeleteDoc"), deleteDoc);
    dispatcher.setHandler(QStringLiteral("RevokeDoc"), revokeDoc);
    dispatcher.setHandler(QStringLiteral("LockDoc"), lockDoc);
    dispatcher.setHandler(QStringLiteral("IsDocLock"), isDocLock);
    dispatcher.setHandler(QStringLiteral("UnLockDoc"), unLockDoc);
    dispatcher.setHandler(QStringLiteral("GetDocAttach"), getDocAttach);
    dispatcher.setHandler(QStringLiteral("SaveDocAttach"), saveDocAttach);
    dispatcher.setHandler(QStringLiteral("DeleteDocAttach"), deleteDocAttach);
}

} // namespace harkel::server
