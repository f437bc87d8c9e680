#pragma once

// The model behind the code tree of one code type: its title, its
// partitions (the levels into which a code's digits are divided) and its
// coding list, with the level of a code and its ancestor at a level.

#include "records/DocContent.h"

#include <QList>
#include <QString>

namespace harkel {

class ICodePartitionGateway;

// One level of a code type.
struct TCodePartition {
    qint32 FirstIndex = 0; // 1-based position of the level's first character
    qint32 Len = 0;        // characters of the level
    qint32 Level = 0;      // 1 for the top level
    friend bool operator==(const TCodePartition &, const TCodePartition &) = default;
};

// A code type as the authorized-code editor receives it.
struct TCodeType {
    qint32 ID = 0; // 1 accounts, 2 subjects, 3 units, 4 money kinds
    QString Title;
    qint32 Len = 0; // the longest mask that may be typed for it
};
using TCodeTypeAry = QList<TCodeType>;

namespace CodeManagerText {
inline const QString ListsDiffer = QStringLiteral("اطلاعات سطوح کد از سرور نادرست است: %1 آغاز سطح و %2 طول سطح رسید.");
inline const QString NotANumber = QStringLiteral("اطلاعات سطوح کد از سرور نادرست است: «%1» عدد صحیح نیست.");
} // namespace CodeManagerText

class TCodeManager {
public:
    explicit TCodeManager(ICodePartitionGateway &Gateway);

    int CodePartitionCount() const { return int(FCodePartitions.size()); }
    // The code type held; -1 when none is held or the last load failed.
    qint32 CodeTypeID() const { return FCodeTypeID; }
    // Stores the id and loads the code type at once, even when it is the id
    // already held. Read CodeTypeID again: the id means loaded, -1 failed
    // (with the text in ErrorMessage). The partitions and the list are
    // replaced only by a load that gets that far.
    void SetCodeTypeID(qint32 Value);
    const QString &CodeTypeTitle() const { return FCodeTypeTitle; }
    TCodingList &CodingList() { return FCodingList; }
    const TCodingList &CodingList() const { return FCodingList; }
    const QString &ErrorMessage() const { return FErrorMessage; }

    // A copy of the partition at Index (0-based, below CodePartitionCount).
    TCodePartition GetCodePartitions(int Index) const { return FCodePartitions.at(Index); }
    // The level of the code: the first level whose end reaches its last
    // character once trailing '0's are dropped; -1 beyond the last level and
    // for a code that is empty or all '0's.
    int GetLevel(const QString &Code) const;
    // The ancestor of the code at Level (1..count): its characters up to the
    // level's end, then '0's to the code's own length. A code no longer than
    // that, or a level outside 1..count, gives the code itself.
    QString GetParentCode(const QString &Code, int Level) const;

private:
    void Load();
    bool ReadPartitions(const QString &FirstIndexes, const QString &Lens);

    ICodePartitionGateway &FGateway;
    QList<TCodePartition> FCodePartitions;
    qint32 FCodeTypeID = -1;
    QString FCodeTypeTitle;
    QString FErrorMessage;
    TCodingList FCodingList;
    QList<qint32> FCodePartLen; // the last position of each level
};

} // namespace harkel
