#pragma once

// The journal lines of a stored document: a JSON array of objects with the
// members of a journal line (AccountNo, DebtAmount, CreditAmount,
// Description, ID, SubjectNo, UnitNo, MoneyKindNo, RefID, RefDate), which the
// server's report and code queries read with json_extract.

#include "records/DocContent.h"

#include <QList>
#include <QString>

namespace harkel::server {

QString JournalToJson(const QList<TJournalRow> &rows);

// The lines of a stored text added to the journal; a text that is not a
// JSON array adds none, and a member of the wrong type reads as empty.
void JournalFromJson(const QString &json, TJournal &journal);

} // namespace harkel::server
