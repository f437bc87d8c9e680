/*
 * Compares, copies, clears and names the parts of a document record. A journal is compared row by
 * row, and the first differing pair is reported as text. The document's fields are merged into a
 * name=value list, compared key by key and converted to a reference's types. Enumerations map to
 * and from their names through tables kept in ordinal order. TDocData copies and resets each of
 * its parts, passing the journal and fields to their own Assign and Clear.
 */
#include "records/DocContent.h"

#include "records/JalaliDate.h"
#include "text/FarsiText.h"

#include <cmath>
#include <iterator>
#include <stdexcept>

namespace harkel {
namespace {

// RefDate counts in days, so this is one millisecond as a fraction of a day (1/86,400,000). Two
// dates closer than that count as equal, which absorbs floating-point rounding.
constexpr double kOneMillisecond = 1.0 / 86400000.0;

// Gives one row as text with every field, ID included, and RefDate as Jalali text; IsSameAs shows
// two of these side by side.
QString RowText(const TJournalRow &r)
{
    return QStringLiteral("ID: %1, CreditAmount: %2, DebtAmount: %3, Description: %4, MoneyKindNo: %5, "
                          "RefID: %6, SubjectNo: %7, UnitNo: %8, RefDate: %9, AccountNo: %10")
        .arg(r.ID)
        .arg(r.CreditAmount)
        .arg(r.DebtAmount)
        .arg(r.Description, r.MoneyKindNo, r.RefID, r.SubjectNo, r.UnitNo, DateTimeToJalaliText(r.RefDate, true),
             r.AccountNo);
}

// Compares every field but ID: texts with SameText, amounts exactly and dates within a
// millisecond.
bool SameRow(const TJournalRow &a, const TJournalRow &b)
{
    return SameText(a.AccountNo, b.AccountNo) && SameText(a.Description, b.Description) &&
           SameText(a.MoneyKindNo, b.MoneyKindNo) && SameText(a.RefID, b.RefID) && SameText(a.SubjectNo, b.SubjectNo) &&
           SameText(a.UnitNo, b.UnitNo) && a.CreditAmount == b.CreditAmount && a.DebtAmount == b.DebtAmount &&
           std::fabs(a.RefDate - b.RefDate) < kOneMillisecond;
}

// The names of an enumeration's values, in ordinal order.
template <typename E, std::size_t N>
QString NameOf(E value, const char16_t *const (&names)[N])
{
    // An ordinal past the table's end gives an empty string rather than reading past the array.
    const auto i = std::size_t(value);
    return i < N ? QString::fromUtf16(names[i]) : QString();
}

// Searches linearly, and the index of the first name that SameText matches becomes the enum value;
// no match gives nullopt.
template <typename E, std::size_t N>
std::optional<E> ValueOf(const QString &name, const char16_t *const (&names)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (SameText(name, QString::fromUtf16(names[i])))
            return E(i);
    }
    return std::nullopt;
}

// Each table must follow its enum's ordinal order: "dcArchive" at index 2 is read and written as
// TDocCategory(2).
constexpr const char16_t *kDocCategoryNames[] = {u"dcNew", u"dcTemp", u"dcArchive"};
constexpr const char16_t *kNavActionNames[] = {u"naNext", u"naLast", u"naPrior", u"naFirst", u"naGoto"};
constexpr const char16_t *kCodingItemFieldNames[] = {u"cifNum", u"cifTitle", u"cifDescription", u"cifActive"};
constexpr const char16_t *kErrorLevelNames[] = {u"elNone", u"elInformation", u"elWarning", u"elError",
                                                u"elExplicitError"};

} // namespace

void TJournal::Assign(const TJournal &Journal)
{
    if (&Journal != this)
        FRow = Journal.FRow;
}

TJournalRow TJournal::GetRow(qint32 Index) const
{
    // Checked before at(), so a bad index throws std::out_of_range with this message.
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("TJournal::GetRow: index out of range");
    return FRow.at(Index);
}

bool TJournal::IsSameAs(const TJournal &AJournal, QString &Diffrence) const
{
    // Cleared first, so it is empty whenever the journals match.
    Diffrence.clear();
    if (Count() != AJournal.Count()) {
        // For example, 3 rows against 4 gives "Count mismatch 3 <> 4".
        Diffrence = QStringLiteral("Count mismatch %1 <> %2").arg(Count()).arg(AJournal.Count());
        return false;
    }
    // Stops at the first differing row and reports that row from both journals, joined by "\n\r".
    for (qint32 i = 0; i < Count(); ++i) {
        const TJournalRow &a = FRow.at(i);
        const TJournalRow &b = AJournal.FRow.at(i);
        if (!SameRow(a, b)) {
            Diffrence = RowText(a) + QStringLiteral("\n\r") + RowText(b);
            return false;
        }
    }
    return true;
}

void TDocFields::Assign(const TDocFields &ADocFields)
{
    if (&ADocFields != this)
        TVariantDictionary::operator=(ADocFields);
}

// Merges into AList rather than replacing it. A line whose text before its first '=' equals the
// key, ignoring case, gets the value appended. For example, "Amount=5" plus a field amount of 7
// gives "Amount=5, 7"; an unmatched key adds "key=value".
void TDocFields::GetList(QStringList &AList) const
{
    for (const auto &[key, value] : *this) {
        const QString text = value.toString();
        qsizetype line = -1;
        for (qsizetype i = 0; i < AList.size(); ++i) {
            const QString &l = AList.at(i);
            const qsizetype eq = l.indexOf(QLatin1Char('='));
            if (eq >= 0 && QStringView(l).left(eq).compare(key, Qt::CaseInsensitive) == 0) {
                line = i;
                break;
            }
        }
        if (line >= 0)
            AList[line] += QStringLiteral(", ") + text;
        else
            AList.append(key + QLatin1Char('=') + text);
    }
}

// The first pass finds keys missing from ADocFields or differing in value. The second adds keys
// found only in ADocFields, skipping any already listed.
void TDocFields::GetNotEqualKeys(const TDocFields &ADocFields, QStringList &KeyOfDiffs) const
{
    KeyOfDiffs.clear();
    for (const auto &[key, value] : *this) {
        const Variant *other = ADocFields.Find(key);
        if (!other || !VarSameValue(value, *other))
            KeyOfDiffs.append(key);
    }
    for (const auto &[key, value] : ADocFields) {
        // Keys are exact, so the list is searched exactly as well.
        if (!ContainsKey(key) && !KeyOfDiffs.contains(key, Qt::CaseSensitive))
            KeyOfDiffs.append(key);
    }
}

bool TDocFields::IsSameAs(const TDocFields &ADocFields) const
{
    // With equal counts and distinct keys, finding every key of this one in ADocFields with the
    // same value leaves no room for an extra key there.
    if (Count() != ADocFields.Count())
        return false;
    for (const auto &[key, value] : *this) {
        const Variant *other = ADocFields.Find(key);
        if (!other || !VarSameValue(value, *other))
            return false;
    }
    return true;
}

void TDocFields::ValueAsType(const TDocFields &RefDocFields)
{
    // Converts each value here to the type of the same key in RefDocFields; keys that only one
    // side has are left alone.
    for (const auto &[key, ref] : RefDocFields) {
        // An empty or null reference carries no type: converting to it would
        // only wipe the value.
        if (ref.isEmptyOrNull())
            continue;
        if (Variant *value = Find(key))
            *value = value->asType(ref.type());
    }
}

QString EnumName(TDocCategory value)
{
    return NameOf(value, kDocCategoryNames);
}

QString EnumName(TNavAction value)
{
    return NameOf(value, kNavActionNames);
}

QString EnumName(TCodingItemField value)
{
    return NameOf(value, kCodingItemFieldNames);
}

QString EnumName(TErrorLevel value)
{
    return NameOf(value, kErrorLevelNames);
}

std::optional<TDocCategory> DocCategoryFromName(const QString &name)
{
    return ValueOf<TDocCategory>(name, kDocCategoryNames);
}

std::optional<TNavAction> NavActionFromName(const QString &name)
{
    return ValueOf<TNavAction>(name, kNavActionNames);
}

std::optional<TErrorLevel> ErrorLevelFromName(const QString &name)
{
    return ValueOf<TErrorLevel>(name, kErrorLevelNames);
}

std::optional<TDocState> DocStateFromOrdinal(qint64 ordinal)
{
    // Ordinals outside 0 to dsRevoked give nullopt instead of a value with no declared name.
    if (ordinal < 0 || ordinal > qint64(TDocState::dsRevoked))
        return std::nullopt;
    return TDocState(ordinal);
}

void TDocData::Assign(const TDocData &Doc)
{
    // Guards against self-assignment; the fields and journal copy through their own Assign.
    if (&Doc == this)
        return;
    FAcceptLog = Doc.FAcceptLog;
    FDescription = Doc.FDescription;
    FDocDate = Doc.FDocDate;
    FDocFields.Assign(Doc.FDocFields);
    FDocNo = Doc.FDocNo;
    FEditLog = Doc.FEditLog;
    FJournal.Assign(Doc.FJournal);
    FRequestLog = Doc.FRequestLog;
    FRevokeLog = Doc.FRevokeLog;
    FSerialID = Doc.FSerialID;
    FState = Doc.FState;
}

// Resets every part to an empty document, with state dsNormal, date 0 and serial 0.
void TDocData::Clear()
{
    FAcceptLog = {};
    FDescription.clear();
    FDocDate = 0;
    FDocFields.Clear();
    FDocNo.clear();
    FEditLog = {};
    FJournal.Clear();
    FRequestLog = {};
    FRevokeLog = {};
    FSerialID = 0;
    FState = TDocState::dsNormal;
}

} // namespace harkel
