#pragma once

// Dashboard values, base-table rows and parameters, code-field definitions
// and text-list arrays.

#include "variant/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace harkel {

// One dashboard value; Date is 0 when there is none.
struct TDashboardParam {
    QString RepCode;
    QString Name;
    QString Caption;
    qint64 Value = 0;
    TDateTime Date = 0;
    friend bool operator==(const TDashboardParam &, const TDashboardParam &) = default;
};
using TDashboardParams = QList<TDashboardParam>;

// One row of a base table; the two dates are the server's own texts.
struct TNTTRow {
    qint64 NTTID = 0;
    QString Caption;
    QString RowVersion;
    QString CreateDate;
    QString ModifyDate;
    friend bool operator==(const TNTTRow &, const TNTTRow &) = default;
};

enum class TNTTParamKind { pkInteger, pkString, pkReal, pkDateTime };
// "pkInteger" and so on, as the kind crosses the wire.
QString EnumName(TNTTParamKind value);
// The kind of a wire name, matched without regard to Latin case.
std::optional<TNTTParamKind> NTTParamKindFromName(const QString &name);

// One typed parameter of a base-table row.
struct TNTTParam {
    QString Name;
    QString Value;
    TNTTParamKind Kind = TNTTParamKind::pkInteger;
    friend bool operator==(const TNTTParam &, const TNTTParam &) = default;
};
using TNTTParams = QList<TNTTParam>;

// The definition of one coded field of a document type.
struct TCodeFieldsDef {
    QString DocType;
    QString FieldName;
    qint32 FieldCodeTypeID = 0;
    QString Mask;
    bool Authorized = false;
    QString OnlyLevel;
    QString TitleMask;
    bool OnlyActive = false;
    QString KeyFieldName;
    qint32 KeyCodeTypeID = 0;
    QString RelationID;
    QString Caption;
    qint32 Version = 0;
    qint32 LoopFrom = 0;
    qint32 LoopTo = 0;
    QString AmountCondition;
    friend bool operator==(const TCodeFieldsDef &, const TCodeFieldsDef &) = default;
};
using TCodeFieldsDefAry = QList<TCodeFieldsDef>;

// An array of text lists.
using TStringsArray = QList<QStringList>;

} // namespace harkel
