#pragma once

// The rules of a document type as the registry keeps them, and what a save
// or a check makes of a document with them: its fields under their known
// spellings, the journal lines the journal rule builds and the outcome of
// the consistency rules. A form type without rules passes and gets no
// journal lines.

#include "DocRules.h"
#include "FieldSpelling.h"
#include "Registry.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace harkel::server {

enum class RuleKind { Consistency, Journal };

// Whether a rule document of the kind reads and is no longer than maxLength
// characters; the Persian reason when not.
bool CheckRuleText(RuleKind kind, const QString &text, qint64 maxLength, QString &error);

// Stores a rule document of a registered document type with its version
// moved on, and records the field names it uses as known spellings. False
// with the Persian reason, nothing changed, when the text does not read. The
// caller holds the write transaction. Throws harkel::Error.
bool StoreFormRule(QSqlDatabase &db, const RegisteredItem &item, RuleKind kind, const QString &text, QString &error);

struct FormRules {
    ConsistencyRules consistency;
    JournalRule journal;
};

// The stored rules of a form type; empty ones for a type not registered.
// Nothing, with a Persian reason, when a stored text does not read. Throws
// harkel::Error.
std::optional<FormRules> LoadFormRules(QSqlDatabase &db, const QString &formType, QString &error);

// A document made ready to store.
struct PreparedDocument {
    TDocFields fields;          // under their known spellings
    QList<TJournalRow> journal; // built by the journal rule
    CheckResult check;          // an error when it cannot be stored
};

// What the spellings and the rules make of a document's fields, for a
// temporary or a permanent save.
PreparedDocument PrepareDocument(const FieldSpelling &spelling, const FormRules &rules, const TDocFields &fields,
                                 bool tempSave);
// The same with the form type's spellings and rules read from the database.
// Throws harkel::Error.
PreparedDocument PrepareDocument(QSqlDatabase &db, const QString &formType, const TDocFields &fields, bool tempSave);

// What marks a form type's spellings and rules as stored: the versions of
// its rule documents (new ones on every change) and how many spellings it
// has (they are only ever added).
struct FormStamp {
    bool registered = false;
    QString consistencyVersion;
    QString journalVersion;
    qint64 spellings = 0;
    bool operator==(const FormStamp &) const = default;
};

// The spellings and rules of a form type as read at one stamp.
struct FormData {
    FormStamp stamp;
    FieldSpelling spelling;
    std::optional<FormRules> rules; // nothing when a stored text does not read
    QString rulesError;             // then the Persian reason

    // What the spellings and the rules make of a document's fields.
    PreparedDocument prepare(const TDocFields &fields, bool tempSave) const;
};

// The spellings and rules of each form type, read from the database once
// per change: each look-up reads the form type's stamp only, and the rest
// again when it has moved. Shared by all connection threads.
class FormCache {
public:
    // The form type's spellings and rules as stored now. Throws harkel::Error.
    std::shared_ptr<const FormData> get(QSqlDatabase &db, const QString &formType);

private:
    // The form type's stamp as stored now. Throws harkel::Error.
    static FormStamp stamp(QSqlDatabase &db, const QString &formType);
    static constexpr qsizetype kMaxEntries = 256;
    std::mutex m_mutex;
    QHash<QString, std::shared_ptr<const FormData>> m_entries; // by FieldKey of the form type
};

} // namespace harkel::server
