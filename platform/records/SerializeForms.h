#pragma once

// The JSON form of every record: writers build it, readers read a value that
// has already passed the record's rule. Readers throw harkel::Error for what
// the rule cannot catch (a duplicate field name, a value that does not
// convert, an integer wider than its field) and add date error lines to
// `errors` ("\n\r" between lines) for dates that are neither empty nor valid.

#include "records/ClientSettings.h"
#include "records/DocContent.h"
#include "records/Permission.h"
#include "records/SerializeSchema.h"
#include "records/Types.h"

#include <QString>
#include <QStringList>

namespace harkel::forms {

TJson ToJson(const TDocData &doc);
TJson ToJson(const TDocFields &fields);
TJson ToJson(const TDocList &list);
TJson ToJson(const TCodingItem &item);
TJson ToJson(const TCodingList &list);
TJson ToJson(const TClientSetting &settings);
TJson ToJson(const TAccessLevelElementAry &elements);
TJson ToJson(const TPermissionAry &permissions);
TJson ToJson(const TAuthorizedCodeAry &codes);
TJson ToJson(const TRole_UserList &list);
// Each line must itself be a JSON text; throws harkel::Error otherwise.
TJson ToJson(const TStringsArray &array);
TJson ToJson(const TDashboardParams &params);
TJson ToJson(const TNTTRow &row);
TJson ToJson(const TNTTParams &params);
TJson ToJson(const TCodeFieldsDefAry &defs);

void FromJson(const TJson &json, TDocData &doc, QString &errors);
void FromJson(const TJson &json, TDocFields &fields, QString &errors);
void FromJson(const TJson &json, TDocList &list, QString &errors);
void FromJson(const TJson &json, TCodingItem &item, QString &errors);
void FromJson(const TJson &json, TCodingList &list, QString &errors);
void FromJson(const TJson &json, TClientSetting &settings, QString &errors);
void FromJson(const TJson &json, TAccessLevelElementAry &elements, QString &errors);
void FromJson(const TJson &json, TPermissionAry &permissions, QString &errors);
void FromJson(const TJson &json, TAuthorizedCodeAry &codes, QString &errors);
void FromJson(const TJson &json, TRole_UserList &list, QString &errors);
void FromJson(const TJson &json, TStringsArray &array, QString &errors);
void FromJson(const TJson &json, TDashboardParams &params, QString &errors);
void FromJson(const TJson &json, TNTTRow &row, QString &errors);
void FromJson(const TJson &json, TNTTParams &params, QString &errors);
void FromJson(const TJson &json, TCodeFieldsDefAry &defs, QString &errors);

// The e-mail signature as one comma-delimited text: a line holding a comma
// or a double quote, or starting or ending with a blank, is enclosed in
// double quotes with inner quotes doubled; a single empty line is written as
// two double quotes. Reading splits only on commas outside quotes.
QString SignatureToText(const QStringList &lines);
QStringList SignatureFromText(const QString &text);

} // namespace harkel::forms
