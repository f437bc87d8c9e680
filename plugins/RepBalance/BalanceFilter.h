#pragma once

// The filter of the balance report: a date range in Jalali text, an
// account and a part of the lines' description, each optional. It is read
// from the text of the parameter bag's entry "Filter" (one "Name=Value" a
// line) or filled by the filter dialog, and goes to the report datasets as
// the parameters the server's query names.

#include <QString>

namespace harkel::dataset {
class ClientDataSet;
}

namespace harkel::balance {

struct TBalanceFilter {
    QString FromDate; // Jalali "y/m/d"; empty: no lower bound
    QString ToDate;   // Jalali "y/m/d"; empty: no upper bound
    QString AccountNo;
    QString Description;

    // Reads the lines "FromDate=", "ToDate=", "AccountNo=" and
    // "Description=" (names without regard to case, values trimmed, blank
    // lines skipped); a missing line or an empty value is no bound. Throws
    // harkel::Error naming the line for a line without "=", an unknown name
    // or a bad date.
    static TBalanceFilter FromText(const QString &Text);

    // The Persian reason why the filter cannot run (a date that is no Jalali
    // date, a range that ends before it starts); empty when it can.
    QString Problem() const;

    // Sets the dataset's parameters "RepCode", "FromDate", "ToDate",
    // "AccountNo" and "Description", making those it lacks. Throws
    // harkel::Error when the filter has a problem.
    void SetParams(dataset::ClientDataSet &DataSet, const QString &RepCode) const;
};

} // namespace harkel::balance
