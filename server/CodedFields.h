#pragma once

// The coded fields of a form type, as its code-field definitions name them,
// checked whenever a document is stored: each code must exist in the field's
// code type and, where the field follows the authorized-code rules, be one
// the user's rules allow. The lookup lists of the client offer only such
// codes; this is where the rules hold for any caller.

#include "records/DocContent.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace harkel::server {

class CodedFieldCheck {
public:
    // Reads the form type's coded fields. Throws harkel::Error on a database
    // failure.
    CodedFieldCheck(QSqlDatabase db, const QString &formType, const QString &userId);

    // One Persian line, naming the field and the code, for each coded field
    // whose code does not exist or is not the user's to use. An empty field
    // chooses no code. Every code is checked against the user's rules,
    // changed or not: a user stores only codes he may use. Only a code
    // equal to the stored document's is spared the check that it exists,
    // so a document whose code was retired since can still be saved;
    // without a stored document every code must exist. Throws harkel::Error
    // on a database failure.
    QStringList errors(const TDocFields &fields, const TDocFields *stored = nullptr);

private:
    struct CodedField {
        QString name;
        QString caption;
        qint32 codeTypeId = 0;
        bool authorized = false; // the field follows the authorized-code rules
    };

    QSqlDatabase m_db;
    QString m_userId;
    QList<CodedField> m_fields;
};

} // namespace harkel::server
