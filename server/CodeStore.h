#pragma once

// The code types and their codes as stored: the four code types with their
// titles, partitions and the right that edits them, and the codes of a type
// with their effective activity.

#include "CodePartitions.h"

#include "records/DocContent.h"

#include <QSqlDatabase>

#include <optional>

namespace harkel::server {

struct CodeType {
    qint32 id = 0;
    QString title;
    CodePartitions partitions;
    QString rightItem; // the tool item whose "Main" right edits the codes
};

// Where a code is used: the document, and the coded field or the journal
// column that holds the code.
struct CodeUse {
    QString formCaption; // the document type's caption as registered; empty when it has none
    qint64 serialID = 0;
    QString docNo;
    QString num;            // the code as the document holds it
    bool inJournal = false; // in a journal line (the code type's column) rather than a coded field
    QString fieldCaption;   // the coded field's caption; empty when it has none or for a journal line
};

// A rule that names a code by a mask without wildcards: a code relation of
// a relation, or the authorized-code rules of a role or user.
struct CodeNaming {
    enum class Kind { CodeRelation, AuthorizedCode };
    Kind kind = Kind::CodeRelation;
    QString holder; // the relation's title, or the role's title or the user's name
    QString num;    // the code as the mask names it
};

class CodeStore {
public:
    explicit CodeStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // In id order; a type whose stored partitions cannot be read is left out.
    QList<CodeType> codeTypes();
    std::optional<CodeType> codeType(qint64 id);

    // Every code of the type in ascending number order. Active is the code's
    // own flag and that of every ancestor that is stored.
    TCodingList codes(const CodeType &type);
    // One code with Active as above; nothing when it is not stored.
    std::optional<TCodingItem> code(const CodeType &type, const QString &num);

    // A document that uses a code starting with the prefix, in a coded field
    // of its document type or, when no field holds one, in a journal line
    // (the column of the code type); nothing when no document does. Stored
    // texts that are not JSON use nothing.
    std::optional<CodeUse> documentUsing(const CodeType &type, const QString &prefix);
    // A code relation (on either side) or an authorized-code rule whose mask,
    // free of "_" and "%", names a code of the type starting with the prefix;
    // nothing when none does. Masks with wildcards name no code. Stored rules
    // that are not JSON name nothing.
    std::optional<CodeNaming> ruleNaming(const CodeType &type, const QString &prefix);

private:
    QSqlDatabase m_db;
};

} // namespace harkel::server
