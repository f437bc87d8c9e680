/*
 * Turns the journal lines of a stored document into a JSON array with one object per line, and
 * reads such a text back into a journal. Writing copies each row's members into an object. Reading
 * parses the text, skips any element that is not an object, and reads each member through Text,
 * Integer or Date. These give empty text, 0 or a zero date when a member is missing or has another
 * type, so a damaged or partly written text still yields rows instead of an error.
 */
#include "StoredJournal.h"

#include "rpc/RpcJson.h"
#include "variant/DateTime.h"

#include <limits>

namespace harkel::server {

namespace {

using rpc::RpcJson;

QString Text(const RpcJson &line, const char *name)
{
    const auto it = line.find(name);
    return it != line.end() && it->is_string() ? rpc::fromStd(it->get<std::string>()) : QString();
}

// Only JSON integers are read; a float or a text reads as 0. An unsigned value above the qint64
// maximum, such as 2^63, also reads as 0 instead of wrapping to a negative number in get<qint64>.
qint64 Integer(const RpcJson &line, const char *name)
{
    const auto it = line.find(name);
    if (it == line.end() || !it->is_number_integer())
        return 0;
    if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return 0;
    return it->get<qint64>();
}

// A date of a line; 0 for none or one out of the date range.
TDateTime Date(const RpcJson &line, const char *name)
{
    const auto it = line.find(name);
    const double d = it != line.end() && it->is_number() ? it->get<double>() : 0;
    return IsDateTimeInRange(d) ? d : 0;
}

} // namespace

QString JournalToJson(const QList<TJournalRow> &rows)
{
    RpcJson lines = RpcJson::array();
    for (const TJournalRow &r : rows)
        lines.push_back(RpcJson{{"ID", r.ID},
                                {"AccountNo", rpc::toStd(r.AccountNo)},
                                {"DebtAmount", r.DebtAmount},
                                {"CreditAmount", r.CreditAmount},
                                {"Description", rpc::toStd(r.Description)},
                                {"SubjectNo", rpc::toStd(r.SubjectNo)},
                                {"UnitNo", rpc::toStd(r.UnitNo)},
                                {"MoneyKindNo", rpc::toStd(r.MoneyKindNo)},
                                {"RefID", rpc::toStd(r.RefID)},
                                {"RefDate", r.RefDate}});
    return QString::fromUtf8(rpc::dumpJson(lines));
}

void JournalFromJson(const QString &json, TJournal &journal)
{
    RpcJson lines;
    // A text that fails to parse, or parses to something other than an array, leaves the journal
    // as it was; rows already in it stay.
    if (!rpc::parseJson(json.toUtf8(), lines) || !lines.is_array())
        return;
    for (const RpcJson &l : lines) {
        if (!l.is_object())
            continue;
        TJournalRow r;
        r.ID = Integer(l, "ID");
        r.AccountNo = Text(l, "AccountNo");
        // Amounts go through Integer, so a fractional amount such as 12.5 reads as 0, not 12.
        r.DebtAmount = Integer(l, "DebtAmount");
        r.CreditAmount = Integer(l, "CreditAmount");
        r.Description = Text(l, "Description");
        r.SubjectNo = Text(l, "SubjectNo");
        r.UnitNo = Text(l, "UnitNo");
        r.MoneyKindNo = Text(l, "MoneyKindNo");
        r.RefID = Text(l, "RefID");
        r.RefDate = Date(l, "RefDate");
        journal.Add(r);
    }
}

} // namespace harkel::server
