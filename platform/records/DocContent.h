#pragma once

// The in-memory form of one accounting document and the small types that
// travel with it between the document page, the import and export engines
// and the server gateway.

#include "variant/DateTime.h"
#include "variant/Variant.h"
#include "variant/VariantDictionary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QObject;

namespace harkel {

// One recorded action on a document. An empty log has Date 0.
struct TDocActionLog {
    TDateTime Date = 0;
    QString IP;
    QString Name;
    friend bool operator==(const TDocActionLog &, const TDocActionLog &) = default;
};

// One journal (ledger) line of a document.
struct TJournalRow {
    QString AccountNo;
    qint64 CreditAmount = 0;
    qint64 DebtAmount = 0;
    QString Description;
    qint64 ID = 0;
    QString MoneyKindNo;
    QString RefID;
    QString SubjectNo;
    QString UnitNo;
    TDateTime RefDate = 0;
    friend bool operator==(const TJournalRow &, const TJournalRow &) = default;
};

// The journal lines of one document, in the order they were added.
class TJournal {
public:
    void Add(const TJournalRow &ARow) { FRow.append(ARow); }
    void Assign(const TJournal &Journal);
    void Clear() { FRow.clear(); }
    qint32 Count() const { return qint32(FRow.size()); }
    // A copy of the row at Index; throws std::out_of_range outside 0..Count-1.
    TJournalRow GetRow(qint32 Index) const;
    TJournalRow Row(qint32 Index) const { return GetRow(Index); }
    // True when both journals hold the same lines in the same order (ID is
    // not compared; texts compare without regard to Latin case; RefDate to the
    // millisecond). Otherwise Diffrence describes the first difference.
    bool IsSameAs(const TJournal &AJournal, QString &Diffrence) const;

private:
    QList<TJournalRow> FRow;
};

// The values of a document form: one variant per field name. Keys are exact
// (case matters), adding a present key fails, and entries enumerate in the
// order they were added.
class TDocFields : public TVariantDictionary {
public:
    // Empties this dictionary and copies every pair of ADocFields.
    void Assign(const TDocFields &ADocFields);
    // Appends "name=value" lines to AList (not cleared). A name already in the
    // list (matched without regard to case) gets ", " and the value appended.
    // Values are written as Variant::toString, in the C locale.
    void GetList(QStringList &AList) const;
    // Fills KeyOfDiffs with the keys of this dictionary that ADocFields lacks
    // or holds with another value, then the keys only ADocFields has.
    // Throws VariantError when a value does not convert.
    void GetNotEqualKeys(const TDocFields &ADocFields, QStringList &KeyOfDiffs) const;
    // Same keys and the same values, each of ADocFields' values converted to
    // the type of this dictionary's value. Throws VariantError when a value
    // does not convert.
    bool IsSameAs(const TDocFields &ADocFields) const;
    // Converts the values of the keys that RefDocFields also holds to the
    // types of RefDocFields' values. Throws VariantError.
    void ValueAsType(const TDocFields &RefDocFields);
};

enum class TDocState { dsNormal, dsReadOnly, dsRevoked };
enum class TDocCategory { dcNew, dcTemp, dcArchive };
enum class TNavAction { naNext, naLast, naPrior, naFirst, naGoto };
enum class TErrorLevel { elNone, elInformation, elWarning, elError, elExplicitError };

// Names as they cross the wire ("dcTemp", "naGoto", "elWarning"). TDocState
// crosses as its ordinal instead.
QString EnumName(TDocCategory value);
QString EnumName(TNavAction value);
QString EnumName(TErrorLevel value);
// The value of a wire name, matched without regard to Latin case.
std::optional<TDocCategory> DocCategoryFromName(const QString &name);
std::optional<TNavAction> NavActionFromName(const QString &name);
std::optional<TErrorLevel> ErrorLevelFromName(const QString &name);
// The state of a wire ordinal 0..2.
std::optional<TDocState> DocStateFromOrdinal(qint64 ordinal);

// One row of a document list.
struct TDocListItem {
    qint64 SerialID = 0;
    TDateTime SaveDate = 0;
    QString Description;
    QString DocNo;
    TDateTime DocDate = 0;
    TDocState State = TDocState::dsNormal;
    friend bool operator==(const TDocListItem &, const TDocListItem &) = default;
};
using TDocList = QList<TDocListItem>;

// Progress of document export, import and the data source. Empty when unset.
using TOnStartProgress = std::function<void(QObject *Sender, qint32 Max)>;
using TOnProgress = std::function<void(QObject *Sender, qint32 Position)>;
using TOnFinishProgress = std::function<void(QObject *Sender)>;

// One code of a code type (accounts, subjects, units, money kinds).
struct TCodingItem {
    QString Num;
    QString Title;
    QString Description;
    bool Active = false;
    bool SelfActive = false;
    qint32 SelfReadonly = 0;
    QString Version;
    friend bool operator==(const TCodingItem &, const TCodingItem &) = default;
};

// The fields by which a code list can be ordered; the names cross the wire.
enum class TCodingItemField { cifNum, cifTitle, cifDescription, cifActive };
QString EnumName(TCodingItemField value);

// A position in the order, 1 (first) to 4.
using TOrderIndex = qint32;

// The Persian sort key of a text: one key unit per UTF-16 code unit, so that
// an ordinal comparison of keys gives Persian alphabetical order (peh, tcheh,
// jeh and gaf after beh, jeem, zain and kaf; waw before heh; keheh with kaf
// and the Persian yeh with the Arabic yeh).
QString FarsiSortKey(const QString &S);
// Ordinal comparison of the two texts' sort keys: <0, 0 or >0.
int CompareFarsiText(const QString &a, const QString &b);

// The codes of one code type, with the ordering by which they are fetched
// from the server and sorted here: all four fields in priority order, each
// ascending or descending. New lists order by Title, Num, Active (descending),
// Description.
class TCodingList : public QList<TCodingItem> {
public:
    bool DESC(TCodingItemField Field) const { return GetDESC(Field); }
    bool GetDESC(TCodingItemField Field) const { return FDESC.contains(Field); }
    void SetDESC(TCodingItemField Field, bool Value);
    TOrderIndex OrderBy(TCodingItemField Field) const { return GetOrderBy(Field); }
    TOrderIndex GetOrderBy(TCodingItemField Field) const;
    // Moves Field to position Value (1..4); the others keep their relative
    // order. A position outside 1..4 changes nothing.
    void SetOrderBy(TCodingItemField Field, TOrderIndex Value);
    // "cifTitle,cifNum,cifActive DESC,cifDescription" for a new list.
    QString GetOrderByString() const;
    // <0, 0 or >0 by the fields in priority order: Num ordinally, Title and
    // Description by their Persian sort keys, Active false before true; a
    // descending field reverses its sign.
    int CompareItems(const TCodingItem &Left, const TCodingItem &Right) const;
    // Sorts the items by CompareItems. The sort is stable, so equal items
    // keep their order.
    void Order();
    // Replaces the items; the ordering (OrderBy and DESC) stays as it is.
    void SetItems(QList<TCodingItem> Items) { QList<TCodingItem>::operator=(std::move(Items)); }

private:
    QList<TCodingItemField> FOrderBy = {TCodingItemField::cifTitle, TCodingItemField::cifNum,
                                        TCodingItemField::cifActive, TCodingItemField::cifDescription};
    QList<TCodingItemField> FDESC = {TCodingItemField::cifActive};
};

// One document. SerialID 0 is a new document not stored yet, above 0 the
// server's id; callers use -1 for "no document". The fields and the journal
// belong to the document for its whole life: Assign and Clear work on them
// in place, so references to them stay valid.
class TDocData {
public:
    TDocData() = default;
    TDocData(const TDocData &Doc) { Assign(Doc); }
    TDocData &operator=(const TDocData &Doc)
    {
        Assign(Doc);
        return *this;
    }

    // Copies every field of Doc; the fields and journal are copied into this
    // document's own objects.
    void Assign(const TDocData &Doc);
    // Empty logs and texts, dates 0, SerialID 0, dsNormal, no fields or lines.
    void Clear();

    const TDocActionLog &AcceptLog() const { return FAcceptLog; }
    void SetAcceptLog(const TDocActionLog &v) { FAcceptLog = v; }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &v) { FDescription = v; }
    TDateTime DocDate() const { return FDocDate; }
    void SetDocDate(TDateTime v) { FDocDate = v; }
    TDocFields &DocFields() { return FDocFields; }
    const TDocFields &DocFields() const { return FDocFields; }
    const QString &DocNo() const { return FDocNo; }
    void SetDocNo(const QString &v) { FDocNo = v; }
    const TDocActionLog &EditLog() const { return FEditLog; }
    void SetEditLog(const TDocActionLog &v) { FEditLog = v; }
    TJournal &Journal() { return FJournal; }
    const TJournal &Journal() const { return FJournal; }
    const TDocActionLog &RequestLog() const { return FRequestLog; }
    void SetRequestLog(const TDocActionLog &v) { FRequestLog = v; }
    const TDocActionLog &RevokeLog() const { return FRevokeLog; }
    void SetRevokeLog(const TDocActionLog &v) { FRevokeLog = v; }
    qint64 SerialID() const { return FSerialID; }
    void SetSerialID(qint64 v) { FSerialID = v; }
    TDocState State() const { return FState; }
    void SetState(TDocState v) { FState = v; }
    // The save date is the request log's date.
    TDateTime SaveDate() const { return FRequestLog.Date; }

private:
    TDocActionLog FAcceptLog;
    QString FDescription;
    TDateTime FDocDate = 0;
    TDocFields FDocFields;
    QString FDocNo;
    TDocActionLog FEditLog;
    TJournal FJournal;
    TDocActionLog FRequestLog;
    TDocActionLog FRevokeLog;
    qint64 FSerialID = 0;
    TDocState FState = TDocState::dsNormal;
};

} // namespace harkel
