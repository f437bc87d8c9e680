#pragma once

// The balance report's template and data. Every page starts with the
// organisation's logo and title, the report's caption and its filter, so
// that each part written to a file of its own starts with them too; then
// the column captions. The lines are grouped by first-level account (each
// group starts a new page and is one part of a split export) and, below, by
// account: a drill-down group whose header carries the account's debit,
// credit and balance. The summary holds the grand totals; the footer the
// page number and today's Jalali date.

#include "records/DocContent.h"

#include <QString>

namespace harkel {
class Report;
namespace dataset {
class ClientDataSet;
}
} // namespace harkel

namespace harkel::balance {

// The report's in-memory dataset.
inline const QString LinesDataset = QStringLiteral("Lines");
// The names the template asks of the plug-in (through the report's value hook).
inline const QString OrganizationTitleName = QStringLiteral("OrganizationTitle");
inline const QString FilterTextName = QStringLiteral("FilterText");

// Builds the template into an empty report.
void BuildBalanceTemplate(Report &Report);

// Copies the rows of the report query (DocNo, DocDate, AccountNo,
// Description, Debit, Credit) into the report's dataset "Lines", ordered by
// first-level account, then by account, each account's lines in the
// query's order, with the titles of the accounts and of their first-level
// accounts, and each line's running balance of its account ("Running").
// Amounts stay exact (a whole one as an integer); a running balance past
// the 64-bit range throws ReportError. Accounts holds every account;
// FirstLevel the first-level ones.
void FillBalanceLines(Report &Report, dataset::ClientDataSet &Rows, const TCodingList &Accounts,
                      const TCodingList &FirstLevel);

// One line of the filter values the server echoes (FieldName, Caption,
// Value): "Caption: value" for each given value, dates in Jalali and the
// account with its title; a text saying there is no filter when none is.
QString FilterText(dataset::ClientDataSet &FilterRows, const TCodingList &Accounts);

} // namespace harkel::balance
