// The code methods: the code types and their partitions, the filtered and
// ordered code lists, saving, adding and deleting codes, and the coded
// fields of document types.

#include "AccessRights.h"
#include "CodeStore.h"
#include "EventLog.h"
#include "ServerContext.h"
#include "ServerSql.h"
#include "TextMatch.h"
#include "VersionStamp.h"

#include "records/Serialize.h"
#include "records/Types.h"
#include "text/FarsiText.h"

#include <QSet>

namespace harkel::server {

namespace {

// Results of SetCodingItem.
constexpr qint64 kSaved = 0;
constexpr qint64 kChangedByOther = 1;
constexpr qint64 kDeletedByOther = 2;
// This is also the answer set before any check, so an unknown type, an unreadable item and a bad
// title all return it.
constexpr qint64 kRefused = 3;

// Compared with the trimmed title, in UTF-16 units as QString::size counts them.
constexpr int kMaxTitle = 100;

const QString kUnknownCodeType = QStringLiteral("نوع کد %1 تعریف نشده است.");
const QString kBadCodeItem = QStringLiteral("اطلاعات کد قابل خواندن نیست: %1");
const QString kCodeGone = QStringLiteral("کد «%1» وجود ندارد.");
const QString kCodeChanged = QStringLiteral("کد «%1» پس از خواندن شما توسط کاربر دیگری تغییر کرده است.");
const QString kEmptyTitle = QStringLiteral("عنوان کد تعیین نشده است.");
const QString kLongTitle = QStringLiteral("عنوان کد بیش از %1 نویسه است.");
const QString kBadNum = QStringLiteral("کد «%1» معتبر نیست؛ کدهای این نوع %2 رقمی هستند.");
const QString kParentMissing = QStringLiteral("کد والد «%1» وجود ندارد.");
const QString kParentLastLevel =
    QStringLiteral("کد «%1» در آخرین سطح است و زیرکد نمی‌پذیرد.");
const QString kNotTopLevel = QStringLiteral("کد «%1» یک کد سطح اول نیست.");
const QString kNotUnderParent = QStringLiteral("کد «%1» زیرکد مستقیم «%2» نیست.");
const QString kDuplicate = QStringLiteral("کد «%1» قبلا تعریف شده است.");
const QString kNoFreeCode = QStringLiteral("زیر «%1» کد خالی دیگری نمانده است.");
const QString kRoot = QStringLiteral("ریشه");
// Filled by delCodingItem, in order, with the deleted code, the document's name, its serial id,
// its document number, the code it holds and the field's caption or the code type's title.
const QString kCodeInField =
    QStringLiteral("کد «%1» حذف نشد: %2 با شماره ثبت ماشینی %3 (شماره سند «%4») کد «%5» را در «%6» به کار برده است.");
const QString kCodeInJournal = QStringLiteral("کد «%1» حذف نشد: %2 با شماره ثبت ماشینی %3 (شماره سند «%4») کد «%5» را "
                                              "در «%6» آرتیکل‌های خود به کار برده است.");
const QString kNamedDocument = QStringLiteral("«%1»");
const QString kUnnamedDocument = QStringLiteral("سندی");
const QString kCodeInRelation = QStringLiteral("کد «%1» حذف نشد: قاعده ارتباطی رابطه «%2» کد «%3» را نام برده است.");
const QString kCodeInRule = QStringLiteral("کد «%1» حذف نشد: قواعد کدهای مجاز «%2» کد «%3» را نام برده است.");
const QString kLogEdited = QStringLiteral("ویرایش کد «%1» از نوع %2: %3");
const QString kLogAdded = QStringLiteral("تعریف کد «%1» از نوع %2: %3");
const QString kLogDeleted = QStringLiteral("حذف کد «%1» از نوع %2 و زیرکدهای آن؛ %3 کد حذف شد");
const QString kBadOrder = QStringLiteral("ترتیب «%1» قابل قبول نیست.");
const QString kBadMask =
    QStringLiteral("الگوی کد «%1» فقط می‌تواند رقم، _ و % داشته باشد.");
const QString kBadLevels = QStringLiteral("سطوح «%1» قابل قبول نیست؛ شماره سطحها را با ویرگول جدا کنید.");
const QString kUnknownRelation = QStringLiteral("رابطه «%1» تعریف نشده است.");
const QString kUnknownDocType = QStringLiteral("نوع سند «%1» ثبت نشده است.");
const QString kBadFieldsDef = QStringLiteral("تعریف فیلدهای کددار قابل خواندن نیست: %1");
const QString kFieldDocType = QStringLiteral("فیلد «%1» به نوع سند «%2» تعلق دارد، نه «%3».");
const QString kFieldNameMissing = QStringLiteral("نام یکی از فیلدهای کددار تعیین نشده است.");
const QString kFieldTwice = QStringLiteral("فیلد «%1» دو بار تعریف شده است.");
const QString kFieldDefChanged = QStringLiteral("تعریف فیلد «%1» پس از خواندن شما تغییر کرده است.");
const QString kFieldCodeType = QStringLiteral("فیلد «%1»: %2");

// The field names applyOrder accepts, matched without regard to case.
const std::pair<const char *, TCodingItemField> kOrderFields[] = {
    {"cifNum", TCodingItemField::cifNum},
    {"cifTitle", TCodingItemField::cifTitle},
    {"cifDescription", TCodingItemField::cifDescription},
    {"cifActive", TCodingItemField::cifActive},
};

// The ordering of an order text ("cifTitle,cifNum,cifActive DESC,..."): each
// field at most once, optionally followed by DESC or ASC. Fields it leaves
// out follow in their usual order, ascending. Anything else is refused.
bool applyOrder(const QString &text, TCodingList &list)
{
    // An empty or blank text leaves the list's own ordering and DESC flags untouched.
    if (text.trimmed().isEmpty())
        return true;
    // Every DESC flag is cleared first, so only fields the text marks DESC sort descending.
    for (const auto &[name, field] : kOrderFields)
        list.SetDESC(field, false);
    QSet<int> seen;
    TOrderIndex position = 1;
    for (const QString &token : text.split(QLatin1Char(','))) {
        // simplified collapses runs of spaces, so "cifTitle   desc" gives two words. A token of
        // three words, or an empty token from "cifNum,,", refuses the whole text.
        const QStringList words = token.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || words.size() > 2)
            return false;
        bool desc = false;
        if (words.size() == 2) {
            if (words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
                desc = true;
            else if (words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
                return false;
        }
        const auto found = std::find_if(std::begin(kOrderFields), std::end(kOrderFields), [&](const auto &f) {
            return words[0].compare(QLatin1String(f.first), Qt::CaseInsensitive) == 0;
        });
        // A second mention of a field, in any letter case as in "cifNum,CIFNUM", is refused like
        // an unknown name.
        if (found == std::end(kOrderFields) || seen.contains(static_cast<int>(found->second)))
            return false;
        seen.insert(static_cast<int>(found->second));
        // Positions count from 1 in the order written: "cifTitle DESC,cifNum" puts Title at 1
        // descending and Num at 2 ascending.
        list.SetOrderBy(found->second, position++);
        list.SetDESC(found->second, desc);
    }
    return true;
}

// Level numbers as a comma list ("1,3"); empty for no restriction.
std::optional<QSet<int>> parseLevels(const QString &text)
{
    QSet<int> levels;
    // Digits are brought to Latin form first, and blank parts are skipped: "1, ,3" gives {1,3},
    // and an empty text gives the empty set. Zero, a negative number or a non-number fails the
    // whole text.
    for (const QString &part : LatinDigits(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        bool ok = false;
        const int level = part.trimmed().toInt(&ok);
        if (!ok || level < 1)
            return std::nullopt;
        // Levels beyond the type's level count are accepted here; they simply match no code.
        levels.insert(level);
    }
    return levels;
}

QString marshalled(const TCodingItem &item)
{
    QString error;
    const QString json = TSerialize().Marshall(item, error);
    // A serialization failure is thrown as an Error rather than written into the answer.
    if (!error.isEmpty())
        throw Error(error);
    return json;
}

// The relation a title names (compared folded); nothing when there is none.
std::optional<QString> relationNamed(QSqlDatabase &db, const QString &title)
{
    // The folded column is matched against foldedText of the title. The result is the relation's
    // id, which is the value code_relations is queried with and the value code_fields_def stores.
    QSqlQuery q = RunSql(db, QStringLiteral("SELECT relation_id FROM relations WHERE folded = ?"), {foldedText(title)});
    return q.next() ? std::optional<QString>(q.value(0).toString()) : std::nullopt;
}

void getCodeTypes(MethodCall &call)
{
    // CodeTypes io -> None
    QSqlDatabase db = call.context.database.connection();
    QStringList lines;
    for (const CodeType &type : CodeStore(db).codeTypes())
        lines << QStringLiteral("%1=%2").arg(type.id).arg(type.title);
    call.setText(0, lines.join(QStringLiteral("\r\n")));
    call.result = nullptr;
}

void getCodePartitions(MethodCall &call)
{
    // CodeTypeID, CodeTypeTitle io, FirstIndexes io, Lens io, ErrorMessage io -> B
    QSqlDatabase db = call.context.database.connection();
    const std::optional<CodeType> type = CodeStore(db).codeType(call.integer(0));
    // Every output is set on both paths, so an unknown type leaves the title, the indexes and the
    // lengths empty beside the message.
    call.setText(4, type ? QString() : kUnknownCodeType.arg(call.integer(0)));
    call.setText(1, type ? type->title : QString());
    call.setText(2, type ? type->partitions.firstIndexesText() : QString());
    call.setText(3, type ? type->partitions.lensText() : QString());
    call.result = type.has_value();
}

void getCoding(MethodCall &call)
{
    // CodeTypeID, jsonCodingList io, OrderBy, Authorized, Mask, ErrorMessage io, TitleMask,
    // RelKeyCodeTypeID, RelKeyNum, RelationID, OnlyLevels, OnlyActive -> B
    call.setText(1, QString());
    call.result = false;
    const auto fail = [&call](const QString &message) { call.setText(5, message); };
    QSqlDatabase db = call.context.database.connection();
    CodeStore store(db);
    const std::optional<CodeType> type = store.codeType(call.integer(0));
    // Checks run in this order: type, order text, mask, levels, relation; the first failure
    // becomes the message.
    if (!type)
        return fail(kUnknownCodeType.arg(call.integer(0)));
    TCodingList list;
    if (!applyOrder(call.text(2), list))
        return fail(kBadOrder.arg(call.text(2)));
    // A mask that cleans to empty means no mask filter at all.
    const QString mask = cleanCodeMask(call.text(4));
    if (!mask.isEmpty() && !isValidCodeMask(mask))
        return fail(kBadMask.arg(call.text(4)));
    const std::optional<QSet<int>> levels = parseLevels(call.text(10));
    if (!levels)
        return fail(kBadLevels.arg(call.text(10)));

    // Under a relation, a code must match the follower mask of a rule whose
    // key mask the key code matches.
    const QString relationTitle = call.text(9).trimmed();
    std::optional<QStringList> relatedMasks;
    if (!relationTitle.isEmpty()) {
        const std::optional<QString> relation = relationNamed(db, relationTitle);
        if (!relation)
            return fail(kUnknownRelation.arg(relationTitle));
        // The key code is matched only against each rule's key mask, not against stored codes, so
        // it need not exist.
        const QString keyNum = LatinDigits(call.text(8)).trimmed();
        // relatedMasks is engaged even when no rule matches. In that case none_of over the empty
        // list is true for every code, so a named relation with no applicable rule shows no codes.
        relatedMasks = QStringList();
        QSqlQuery rules = RunSql(db,
                                 QStringLiteral("SELECT rel_code_mask, key_code_mask FROM code_relations "
                                                "WHERE rel_id = ? AND rel_code_type = ? AND key_code_type = ?"),
                                 {*relation, type->id, call.integer(7)});
        while (rules.next()) {
            if (codeMatchesMask(keyNum, rules.value(1).toString()))
                relatedMasks->append(rules.value(0).toString());
        }
    }
    // The user's rules are read only when Authorized is set; otherwise an empty rule list is
    // passed to isAuthorized.
    const TAuthorizedCodeAry rules =
        call.boolean(3) ? AccessRights(db).authorizedCodesOf(call.session.userId, type->id) : TAuthorizedCodeAry();
    const QString titleMask = call.text(6);
    const bool onlyActive = call.boolean(11);

    // Codes arrive in number order with Active already derived from ancestors. The all-zero code
    // is at level 0, so it never passes a level filter, because parseLevels accepts only levels
    // from 1.
    for (const TCodingItem &item : store.codes(*type)) {
        if (!mask.isEmpty() && !codeMatchesMask(item.Num, mask))
            continue;
        if (!titleMask.isEmpty() && !titleMatchesPattern(item.Title, titleMask))
            continue;
        if (!levels->isEmpty() && !levels->contains(type->partitions.levelOf(item.Num)))
            continue;
        if (onlyActive && !item.Active)
            continue;
        if (relatedMasks && std::none_of(relatedMasks->begin(), relatedMasks->end(),
                                         [&](const QString &m) { return codeMatchesMask(item.Num, m); }))
            continue;
        if (!AccessRights::isAuthorized(rules, item.Num))
            continue;
        list.append(item);
    }
    // Sorting happens once, after filtering, using the ordering applyOrder set.
    list.Order();
    QString error;
    const QString json = TSerialize().Marshall(list, error);
    if (!error.isEmpty())
        return fail(error);
    call.setText(1, json);
    call.setText(5, QString());
    call.result = true;
}

void setCodingItem(MethodCall &call)
{
    // CodeTypeID, jsonCodingItem, jsonNewCodingItem io, ErrorMessage io -> I32
    call.setText(2, marshalled(TCodingItem()));
    call.setText(3, QString());
    call.result = kRefused;
    QSqlDatabase db = call.context.database.connection();
    CodeStore store(db);
    const std::optional<CodeType> type = store.codeType(call.integer(0));
    if (!type) {
        call.setText(3, kUnknownCodeType.arg(call.integer(0)));
        return;
    }
    TCodingItem sent;
    QString error;
    if (!TSerialize().UnMarshall(sent, call.text(1), error)) {
        call.setText(3, kBadCodeItem.arg(error));
        return;
    }
    // The number is brought to Latin digits and trimmed, then checked for full length before the
    // lookup. A malformed number is answered like a deleted code, echoing the item that was sent.
    const QString num = LatinDigits(sent.Num).trimmed();
    // The read, the version comparison and the update all run after the write transaction starts,
    // and commit comes only after the log entry.
    WriteTransaction tx(db);
    const std::optional<TCodingItem> current =
        type->partitions.isWellFormed(num) ? store.code(*type, num) : std::nullopt;
    if (!current) {
        call.setText(2, marshalled(sent));
        call.setText(3, kCodeGone.arg(sent.Num));
        call.result = kDeletedByOther;
        return;
    }
    // From here on the stored item is returned, so a client refused for a changed version or a bad
    // title sees the current state.
    call.setText(2, marshalled(*current));
    // The version acts as an optimistic lock: the client must send the stamp it read, and each
    // save writes a new stamp.
    if (current->Version != sent.Version) {
        call.setText(3, kCodeChanged.arg(num));
        call.result = kChangedByOther;
        return;
    }
    const QString title = sent.Title.trimmed();
    if (title.isEmpty() || title.size() > kMaxTitle) {
        call.setText(3, title.isEmpty() ? kEmptyTitle : kLongTitle.arg(kMaxTitle));
        return;
    }
    // Active is worked out from the ancestors, and the read-only flag is not
    // the client's to change.
    RunSql(db,
           QStringLiteral("UPDATE codes SET title = ?, description = ?, self_active = ?, version = ? "
                          "WHERE code_type = ? AND num = ?"),
           {title, sent.Description, sent.SelfActive ? 1 : 0, newVersionStamp(), type->id, num});
    // The code is read back, so the answer carries the new version and Active as derived from the
    // ancestors.
    const std::optional<TCodingItem> saved = store.code(*type, num);
    WriteLog(db, call.session, {LogAction::Coding, {}, 0, type->id, num, kLogEdited.arg(num, type->title, title)});
    tx.commit();
    call.setText(2, marshalled(*saved));
    call.result = kSaved;
}

// The smallest unused child number under a prefix: one above the highest,
// or the first gap when the highest is taken.
std::optional<qint64> freeChildNumber(const QSet<qint64> &used, qint64 largest)
{
    // Zero is never handed out, because a child whose level digits are all zero would be the
    // parent itself. With largest 9: {} gives 1, {1,2,5} gives 6, {1,2,9} gives the gap 3, and
    // {1..9} gives nothing.
    const qint64 highest = used.isEmpty() ? 0 : *std::max_element(used.begin(), used.end());
    if (highest < largest)
        return highest + 1;
    for (qint64 n = 1; n <= largest; ++n) {
        if (!used.contains(n))
            return n;
    }
    return std::nullopt;
}

void addCodingItem(MethodCall &call)
{
    // CodeTypeID, Num, Title, Version io, ErrorMessage io, ParentNum -> S
    call.result = "";
    call.setText(3, QString());
    const auto fail = [&call](const QString &message) { call.setText(4, message); };
    QSqlDatabase db = call.context.database.connection();
    CodeStore store(db);
    const std::optional<CodeType> type = store.codeType(call.integer(0));
    if (!type)
        return fail(kUnknownCodeType.arg(call.integer(0)));
    const QString title = call.text(2).trimmed();
    if (title.isEmpty() || title.size() > kMaxTitle)
        return fail(title.isEmpty() ? kEmptyTitle : kLongTitle.arg(kMaxTitle));

    const CodePartitions &p = type->partitions;
    const QString parent = LatinDigits(call.text(5)).trimmed();
    QString num = LatinDigits(call.text(1)).trimmed();
    WriteTransaction tx(db);
    // parentLevel 0 stands for the root. A malformed parent becomes -1, and an all-zero parent
    // stays at 0; both are then reported as missing.
    int parentLevel = 0;
    if (!parent.isEmpty()) {
        parentLevel = p.isWellFormed(parent) ? p.levelOf(parent) : -1;
        if (parentLevel < 1 || !store.code(*type, parent))
            return fail(kParentMissing.arg(parent));
    }
    // Reachable only with a parent, since the root's level 0 is below any level count; a code at
    // the last level takes no children.
    if (parentLevel >= p.levelCount())
        return fail(kParentLastLevel.arg(parent));
    const int level = parentLevel + 1;
    // start is how many digits the parent fixes and length how many the new level adds. With
    // lengths 1,1,2 and parent "1000": start 1, length 1, prefix "1".
    const int start = p.levelEnd(parentLevel);
    const int length = p.levelLength(level);
    const QString prefix = parent.left(start);
    if (num.isEmpty()) {
        QSet<qint64> used;
        QSqlQuery children =
            RunSql(db, QStringLiteral("SELECT num FROM codes WHERE code_type = ? AND substr(num, 1, ?) = ?"),
                   {type->id, start, prefix});
        while (children.next()) {
            const QString child = children.value(0).toString();
            // Deeper codes count too: "1230" marks child digit 2 as used, so a child number whose
            // descendants still exist is not handed out again.
            if (p.isWellFormed(child) && p.levelOf(child) >= level)
                used.insert(child.mid(start, length).toLongLong());
        }
        // largest becomes 10^length, which fits a qint64 for up to 18 digits; largest - 1 is the
        // highest child number, 9 for one digit and 99 for two.
        qint64 largest = 1;
        for (int i = 0; i < length; ++i)
            largest *= 10;
        const std::optional<qint64> n = freeChildNumber(used, largest - 1);
        if (!n)
            return fail(kNoFreeCode.arg(parent.isEmpty() ? kRoot : parent));
        // Continuing the example, used {1,2} gives 3, then "13", padded to "1300".
        num = prefix + QStringLiteral("%1").arg(*n, length, 10, QLatin1Char('0'));
        num += QString(p.codeLength() - num.size(), QLatin1Char('0'));
    } else {
        // The number up to the new level's end may be typed without the zeros after it.
        if (num.size() == p.levelEnd(level))
            num += QString(p.codeLength() - num.size(), QLatin1Char('0'));
        if (!p.isWellFormed(num))
            return fail(kBadNum.arg(call.text(1)).arg(p.codeLength()));
        // The typed number must sit exactly at the new level and under the parent. Under "1000",
        // "1300" passes, while "2300" (another parent) and "1320" (level 3) are refused.
        if (p.levelOf(num) != level || (parentLevel > 0 && p.ancestorAt(num, parentLevel) != parent))
            return fail(parent.isEmpty() ? kNotTopLevel.arg(num) : kNotUnderParent.arg(num, parent));
        // The duplicate check runs inside the transaction, just before the insert.
        if (store.code(*type, num))
            return fail(kDuplicate.arg(num));
    }
    const QString version = newVersionStamp();
    // New codes start active; description and self_readonly are not set here.
    RunSql(db, QStringLiteral("INSERT INTO codes (code_type, num, title, self_active, version) VALUES (?, ?, ?, 1, ?)"),
           {type->id, num, title, version});
    WriteLog(db, call.session, {LogAction::Coding, {}, 0, type->id, num, kLogAdded.arg(num, type->title, title)});
    tx.commit();
    // The version stamp is returned so the client can later save this code with SetCodingItem
    // without rereading it.
    call.setText(3, version);
    call.result = rpc::toStd(num);
}

void delCodingItem(MethodCall &call)
{
    // CodeTypeID, Num, ErrorMessage io -> B
    call.result = false;
    QSqlDatabase db = call.context.database.connection();
    CodeStore store(db);
    const std::optional<CodeType> type = store.codeType(call.integer(0));
    if (!type) {
        call.setText(2, kUnknownCodeType.arg(call.integer(0)));
        return;
    }
    const CodePartitions &p = type->partitions;
    const QString num = LatinDigits(call.text(1)).trimmed();
    // A malformed number gives -1 and the all-zero code gives 0; both are refused as bad numbers.
    const int level = p.isWellFormed(num) ? p.levelOf(num) : -1;
    if (level < 1) {
        call.setText(2, kBadNum.arg(call.text(1)).arg(p.codeLength()));
        return;
    }
    // The code and every code under it share its digits up to its level's
    // end. A code that is gone already counts as deleted. Documents, code
    // relations and authorized-code rules must not be left holding codes that
    // no longer exist.
    const QString prefix = num.left(p.levelEnd(level));
    WriteTransaction tx(db);
    // Documents are searched before relations and rules, and only the first use found is reported;
    // nothing is deleted while any use exists.
    if (const std::optional<CodeUse> use = store.documentUsing(*type, prefix)) {
        // Named as the user knows them: the document type by its caption,
        // the field by its caption, a field without one and a journal line
        // by what the code type is called.
        const QString document = use->formCaption.isEmpty() ? kUnnamedDocument : kNamedDocument.arg(use->formCaption);
        const QString place = use->inJournal || use->fieldCaption.isEmpty() ? type->title : use->fieldCaption;
        call.setText(2, (use->inJournal ? kCodeInJournal : kCodeInField)
                            .arg(num, document, QString::number(use->serialID), use->docNo, use->num, place));
        return;
    }
    if (const std::optional<CodeNaming> named = store.ruleNaming(*type, prefix)) {
        const QString &text = named->kind == CodeNaming::Kind::CodeRelation ? kCodeInRelation : kCodeInRule;
        call.setText(2, text.arg(num, named->holder, named->num));
        return;
    }
    // One DELETE removes the code and all its descendants inside the transaction; the count is
    // zero when none were stored.
    QSqlQuery deleted = RunSql(db, QStringLiteral("DELETE FROM codes WHERE code_type = ? AND substr(num, 1, ?) = ?"),
                               {type->id, p.levelEnd(level), prefix});
    if (const int count = deleted.numRowsAffected(); count > 0)
        WriteLog(db, call.session,
                 {LogAction::Coding, {}, 0, type->id, num, kLogDeleted.arg(num, type->title, QString::number(count))});
    tx.commit();
    call.setText(2, QString());
    call.result = true;
}

void getCodeFieldsDef(MethodCall &call)
{
    // DocType, jsonCodeFieldsDef io, ErrorMessage io -> B
    QSqlDatabase db = call.context.database.connection();
    // Rows come in position order, which setCodeFieldsDef numbers 1, 2, … in the order the client
    // sent them.
    QSqlQuery q = RunSql(db,
                         QStringLiteral("SELECT doc_type, field_name, field_code_type, mask, authorized, only_level, "
                                        "title_mask, only_active, key_field_name, key_code_type, relation_id, caption, "
                                        "version, loop_from, loop_to, amount_condition FROM code_fields_def "
                                        "WHERE doc_type = ? ORDER BY position"),
                         {call.text(0)});
    TCodeFieldsDefAry defs;
    while (q.next()) {
        TCodeFieldsDef d;
        d.DocType = q.value(0).toString();
        d.FieldName = q.value(1).toString();
        d.FieldCodeTypeID = q.value(2).toInt();
        d.Mask = q.value(3).toString();
        d.Authorized = q.value(4).toInt() != 0;
        d.OnlyLevel = q.value(5).toString();
        d.TitleMask = q.value(6).toString();
        d.OnlyActive = q.value(7).toInt() != 0;
        d.KeyFieldName = q.value(8).toString();
        d.KeyCodeTypeID = q.value(9).toInt();
        d.RelationID = q.value(10).toString();
        d.Caption = q.value(11).toString();
        d.Version = q.value(12).toInt();
        d.LoopFrom = q.value(13).toInt();
        d.LoopTo = q.value(14).toInt();
        d.AmountCondition = q.value(15).toString();
        defs.append(d);
    }
    QString error;
    const QString json = TSerialize().Marshall(defs, error);
    // On a serialization failure the list output is "[]" and the message is the serializer's text.
    call.setText(1, error.isEmpty() ? json : QStringLiteral("[]"));
    call.setText(2, error);
    call.result = error.isEmpty();
}

// Checks one definition and brings its names to their stored forms; the
// refusal's text, or nothing.
std::optional<QString> checkFieldDef(QSqlDatabase &db, CodeStore &store, TCodeFieldsDef &d)
{
    // Both the field's code type and the key field's code type must exist; the message names the
    // field.
    const auto codeTypeError = [&](qint64 id) -> std::optional<QString> {
        if (store.codeType(id))
            return std::nullopt;
        return kFieldCodeType.arg(d.FieldName, kUnknownCodeType.arg(id));
    };
    // Checks stop at the first failure. d may be partly normalized by then, but setCodeFieldsDef
    // stores nothing after a refusal.
    if (auto e = codeTypeError(d.FieldCodeTypeID))
        return e;
    d.Mask = cleanCodeMask(d.Mask);
    if (!d.Mask.isEmpty() && !isValidCodeMask(d.Mask))
        return kFieldCodeType.arg(d.FieldName, kBadMask.arg(d.Mask));
    if (!parseLevels(d.OnlyLevel))
        return kFieldCodeType.arg(d.FieldName, kBadLevels.arg(d.OnlyLevel));
    // The key code type is checked only when a key field is named.
    d.KeyFieldName = d.KeyFieldName.trimmed();
    if (!d.KeyFieldName.isEmpty()) {
        if (auto e = codeTypeError(d.KeyCodeTypeID))
            return e;
    }
    d.RelationID = d.RelationID.trimmed();
    if (!d.RelationID.isEmpty()) {
        const std::optional<QString> relation = relationNamed(db, d.RelationID);
        if (!relation)
            return kFieldCodeType.arg(d.FieldName, kUnknownRelation.arg(d.RelationID));
        // The relation arrives as a title and is stored as the relation's id.
        d.RelationID = *relation;
    }
    return std::nullopt;
}

void setCodeFieldsDef(MethodCall &call)
{
    // DocType, jsonCodeFieldsDef, ErrorMessage io -> B
    call.result = false;
    const auto fail = [&call](const QString &message) { call.setText(2, message); };
    QSqlDatabase db = call.context.database.connection();
    const QString docType = call.text(0).trimmed();
    // The document type must be registered, and the name registered_items returns is used for
    // every stored row.
    QSqlQuery registered = RunSql(
        db, QStringLiteral("SELECT item_name FROM registered_items WHERE kind = 'doc' AND item_name = ?"), {docType});
    if (!registered.next())
        return fail(kUnknownDocType.arg(docType));
    const QString storedDocType = registered.value(0).toString();
    TCodeFieldsDefAry defs;
    QString error;
    if (!TSerialize().UnMarshall(defs, call.text(1), error))
        return fail(kBadFieldsDef.arg(error));

    CodeStore store(db);
    WriteTransaction tx(db);
    QHash<QString, qint32> versions; // stored versions by lower-cased field name
    QSqlQuery stored = RunSql(db, QStringLiteral("SELECT field_name, version FROM code_fields_def WHERE doc_type = ?"),
                              {storedDocType});
    // Keys are lower-cased, so names match without regard to letter case in the version and
    // duplicate checks.
    while (stored.next())
        versions.insert(stored.value(0).toString().toLower(), stored.value(1).toInt());
    QSet<QString> names;
    // Every definition is checked before anything is written, so one refusal leaves the stored
    // definitions untouched.
    for (TCodeFieldsDef &d : defs) {
        d.FieldName = d.FieldName.trimmed();
        if (d.FieldName.isEmpty())
            return fail(kFieldNameMissing);
        // A definition may leave DocType empty; when it is given, it must name this document type,
        // compared without case.
        if (!d.DocType.trimmed().isEmpty() && d.DocType.trimmed().compare(storedDocType, Qt::CaseInsensitive) != 0)
            return fail(kFieldDocType.arg(d.FieldName, d.DocType, storedDocType));
        const QString key = d.FieldName.toLower();
        if (names.contains(key))
            return fail(kFieldTwice.arg(d.FieldName));
        names.insert(key);
        // A field already stored must come with the version it had when read. New fields pass with
        // any version, and stored fields left out of the list are dropped without a check.
        if (versions.contains(key) && versions.value(key) != d.Version)
            return fail(kFieldDefChanged.arg(d.FieldName));
        if (const std::optional<QString> refusal = checkFieldDef(db, store, d))
            return fail(*refusal);
    }
    // The document type's definitions are replaced whole: all rows are deleted, then the list is
    // inserted with positions 1, 2, … in list order.
    RunSql(db, QStringLiteral("DELETE FROM code_fields_def WHERE doc_type = ?"), {storedDocType});
    int position = 0;
    for (const TCodeFieldsDef &d : defs) {
        // Each version is the stored one plus one, or 1 for a new field; names match without case,
        // so changing only a name's case keeps its version count.
        RunSql(db,
               QStringLiteral("INSERT INTO code_fields_def (doc_type, field_name, position, field_code_type, mask, "
                              "authorized, only_level, title_mask, only_active, key_field_name, key_code_type, "
                              "relation_id, caption, version, loop_from, loop_to, amount_condition) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {storedDocType, d.FieldName, ++position, d.FieldCodeTypeID, d.Mask, d.Authorized ? 1 : 0,
                d.OnlyLevel.trimmed(), d.TitleMask, d.OnlyActive ? 1 : 0, d.KeyFieldName, d.KeyCodeTypeID, d.RelationID,
                d.Caption, versions.value(d.FieldName.toLower(), 0) + 1, d.LoopFrom, d.LoopTo, d.AmountCondition});
    }
    tx.commit();
    call.setText(2, QString());
    call.result = true;
}

} // namespace

// Binds the eight RPC method names to their handlers in this file.
void registerCodingMethods(Dispatcher &dispatcher)
{
    dispatcher.setHandler(QStringLiteral("GetCodeTypes"), getCodeTypes);
    dispatcher.setHandler(QStringLiteral("GetCodePartitions"), getCodePartitions);
    dispatcher.setHandler(QStringLiteral("GetCoding"), getCoding);
    dispatcher.setHandler(QStringLiteral("SetCodingItem"), setCodingItem);
    dispatcher.setHandler(QStringLiteral("AddCodingItem"), addCodingItem);
    dispatcher.setHandler(QStringLiteral("DelCodingItem"), delCodingItem);
    dispatcher.setHandler(QStringLiteral("GetCodeFieldsDef"), getCodeFieldsDef);
    dispatcher.setHandler(QStringLiteral("SetCodeFieldsDef"), setCodeFieldsDef);
}

} // namespace harkel::server
