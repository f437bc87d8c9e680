#pragma once

// One spelling of a field name per form type. Names that differ only in the
// case of the letters A-Z are one field; the spelling the server met first
// for a form type (in a stored document or a stored rule document) is the
// known one, and documents are stored and read under it.

#include "records/DocContent.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace harkel::server {

// The name with A-Z taken as a-z: the key under which names are one field.
QString FieldKey(const QString &name);

// The value of the field the name means, matched by FieldKey; nullptr when
// the fields have none.
const Variant *FindField(const TDocFields &fields, const QString &name);

class FieldSpelling {
public:
    FieldSpelling() = default;
    // Known spellings by their FieldKey.
    explicit FieldSpelling(QHash<QString, QString> known) : m_known(std::move(known)) {}

    // The known spellings of a form type. Throws harkel::Error.
    static FieldSpelling load(QSqlDatabase &db, const QString &formType);
    // Records the names whose key is not known yet for the form type; the
    // first spelling of a key stays. Throws harkel::Error.
    static void remember(QSqlDatabase &db, const QString &formType, const QStringList &names);

    // The names whose field has no known spelling yet.
    QStringList unknown(const QStringList &names) const;

    // The known spelling of a name, or the name itself.
    QString spell(const QString &name) const { return m_known.value(FieldKey(name), name); }

    // The fields of a document sent to be stored, in their order, each under
    // its known spelling. Nothing, with a Persian reason in error, when the
    // document names one field twice in two spellings.
    std::optional<TDocFields> apply(const TDocFields &fields, QString &error) const;
    // The fields of a stored document under their known spellings. One
    // stored before the spellings were kept may name a field twice: the
    // later keeps its own spelling, so nothing is lost.
    TDocFields applyStored(const TDocFields &fields) const;

private:
    QHash<QString, QString> m_known;
};

} // namespace harkel::server
