/*
 * Loads one code type's partitions and coding list through the gateway, and answers which level a
 * code is at and what its ancestor is. SetCodeTypeID triggers Load. Load asks the gateway for the
 * title and two comma lists. ReadPartitions turns those lists into the partition records and the
 * end position of each level. The coding list is then fetched in number order. Any failure,
 * whether a false answer, bad lists or an exception, leaves its text in FErrorMessage and sets the
 * id to -1. GetLevel and GetParentCode read only FCodePartLen, so they follow the last successful
 * ReadPartitions.
 */
#include "admin/CodeManagers.h"

#include "admin/AdminGateways.h"
#include "variant/Error.h"

#include <exception>
#include <optional>

namespace harkel {

namespace {

// A comma list of decimal integers, blanks allowed around each; an empty
// text is an empty list. Nothing when an entry is not one (Bad names it).
std::optional<QList<qint32>> ReadCommaList(const QString &Text, QString &Bad)
{
    QList<qint32> out;
    // Checked first because splitting blank text would give one empty entry, which the digit check
    // rejects.
    if (Text.trimmed().isEmpty())
        return out;
    for (const QString &entry : Text.split(QLatin1Char(','))) {
        const QString digits = entry.trimmed();
        bool ok = !digits.isEmpty();
        // Only ASCII digits pass, so "+3" or "-3" is refused even though toInt would take it.
        // toInt can still fail on overflow, as with "99999999999".
        for (const QChar c : digits)
            ok = ok && c >= u'0' && c <= u'9';
        const qint32 value = ok ? digits.toInt(&ok) : 0;
        if (!ok) {
            // Bad gets the entry untrimmed, as it appeared in the text.
            Bad = entry;
            return std::nullopt;
        }
        out.append(value);
    }
    return out;
}

} // namespace

TCodeManager::TCodeManager(ICodePartitionGateway &Gateway) : FGateway(Gateway)
{
}

void TCodeManager::SetCodeTypeID(qint32 Value)
{
    FCodeTypeID = Value;
    Load();
}

void TCodeManager::Load()
{
    FErrorMessage.clear();
    // A call that raises fails like one that answers a failure.
    try {
        QString firstIndexes, lens;
        if (!FGateway.GetCodePartitions(FCodeTypeID, FCodeTypeTitle, firstIndexes, lens, FErrorMessage) ||
            !ReadPartitions(firstIndexes, lens)) {
            FCodeTypeID = -1;
            return;
        }
        FCodingList.SetOrderBy(TCodingItemField::cifNum, 1);
        FGateway.OnGetCoding4Rep(nullptr, FCodeTypeID, FCodingList, FErrorMessage, false, QStringLiteral("%"),
                                 QString(), -1, QString(), QString(), QString(), false);
    } catch (const std::exception &) {
        FErrorMessage = CurrentExceptionText();
    }
    if (!FErrorMessage.isEmpty())
        FCodeTypeID = -1;
}

bool TCodeManager::ReadPartitions(const QString &FirstIndexes, const QString &Lens)
{
    QString bad;
    const std::optional<QList<qint32>> firsts = ReadCommaList(FirstIndexes, bad);
    // The second list is read only when the first one parsed, so Bad names the first failing
    // entry.
    const std::optional<QList<qint32>> lengths = firsts ? ReadCommaList(Lens, bad) : std::nullopt;
    if (!firsts || !lengths) {
        FErrorMessage = CodeManagerText::NotANumber.arg(bad);
        return false;
    }
    // Each level needs both its start and its length.
    if (firsts->size() != lengths->size()) {
        FErrorMessage = CodeManagerText::ListsDiffer.arg(firsts->size()).arg(lengths->size());
        return false;
    }
    // Cleared only after both checks pass, so a rejected answer keeps the previous partitions.
    FCodePartitions.clear();
    FCodePartLen.clear();
    for (qsizetype i = 0; i < firsts->size(); ++i) {
        FCodePartitions.append({firsts->at(i), lengths->at(i), qint32(i + 1)});
        // With a first index of 3 and a length of 2, the level ends at position 4.
        FCodePartLen.append(firsts->at(i) + lengths->at(i) - 1);
    }
    return true;
}

int TCodeManager::GetLevel(const QString &Code) const
{
    qsizetype n = Code.size();
    // For "12300" with ends [2,4,6], n becomes 3, which gives level 2.
    while (n > 0 && Code.at(n - 1) == u'0')
        --n;
    if (n == 0)
        return -1;
    for (int level = 1; level <= FCodePartLen.size(); ++level) {
        if (FCodePartLen.at(level - 1) >= n)
            return level;
    }
    return -1;
}

QString TCodeManager::GetParentCode(const QString &Code, int Level) const
{
    if (Level < 1 || Level > FCodePartLen.size())
        return Code;
    // With ends [2,4], code "1234" at level 1 gives "12" plus "00", which is "1200".
    const qsizetype end = qMax<qsizetype>(0, FCodePartLen.at(Level - 1));
    if (Code.size() <= end)
        return Code;
    return Code.left(end) + QString(Code.size() - end, QLatin1Char('0'));
}

} // namespace harkel
