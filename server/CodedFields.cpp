/*
 * Checks the codes that a document's coded fields hold. The constructor reads the form type's
 * field definitions once, and errors checks a set of fields against them. For each field holding a
 * code, existence is looked up through CodeStore unless the code equals the stored document's.
 * Authorization is checked through AccessRights when the field asks for it. Code types and rule
 * lists are fetched at most once per code type in each errors call.
 */
#include "CodedFields.h"

#include "AccessRights.h"
#include "CodeStore.h"
#include "FieldSpelling.h"
#include "ServerSql.h"
#include "variant/Error.h"

#include <QHash>
#include <QSqlQuery>

#include <optional>

namespace harkel::server {

namespace {

// %1 is the code and %2 the field's caption, or its name when it has none.
const QString kNoSuchCode = QStringLiteral("کد «%1» در فیلد «%2» وجود ندارد.");
const QString kCodeNotAllowed = QStringLiteral("استفاده از کد «%1» در فیلد «%2» برای شما مجاز نیست.");

// The code a field holds as text; nothing for an empty field. A value that
// has no text form is its type's name, which no code is.
std::optional<QString> CodeOf(const Variant *value)
{
    // A missing field and an empty or null value both choose no code.
    if (!value || value->isEmptyOrNull())
        return std::nullopt;
    try {
        const QString text = value->toString();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    } catch (const Error &) {
        // A value whose text conversion throws yields "?", which then goes through the same checks
        // as any other code.
        return QStringLiteral("?");
    }
}

} // namespace

CodedFieldCheck::CodedFieldCheck(QSqlDatabase db, const QString &formType, const QString &userId)
    : m_db(std::move(db)), m_userId(userId)
{
    // The form type is matched without regard to case, and rows come in position order, which is
    // the order errors reports in.
    QSqlQuery q = RunSql(m_db,
                         QStringLiteral("SELECT field_name, caption, field_code_type, authorized FROM code_fields_def "
                                        "WHERE doc_type = ? COLLATE NOCASE ORDER BY position"),
                         {formType});
    while (q.next())
        m_fields.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt() != 0});
}

QStringList CodedFieldCheck::errors(const TDocFields &fields, const TDocFields *stored)
{
    QStringList out;
    CodeStore codes(m_db);
    AccessRights rights(m_db);
    QHash<qint32, std::optional<CodeType>> types;
    QHash<qint32, TAuthorizedCodeAry> rules;
    for (const CodedField &f : m_fields) {
        const std::optional<QString> code = CodeOf(FindField(fields, f.name));
        if (!code)
            continue;
        const QString caption = f.caption.isEmpty() ? f.name : f.caption;
        // unchanged needs a stored document whose same field gives the same text; a stored field
        // that is empty never equals a code.
        const bool unchanged = stored && CodeOf(FindField(*stored, f.name)) == code;
        if (!unchanged) {
            // A missing type is cached as nullopt, so every code of that type is reported as
            // missing without further lookups.
            if (!types.contains(f.codeTypeId))
                types.insert(f.codeTypeId, codes.codeType(f.codeTypeId));
            const std::optional<CodeType> &type = types[f.codeTypeId];
            if (!type || !codes.code(*type, *code)) {
                out << kNoSuchCode.arg(*code, caption);
                // A code that does not exist is not also checked against the rules, so each field
                // yields at most one line.
                continue;
            }
        }
        if (!f.authorized)
            continue;
        if (!rules.contains(f.codeTypeId))
            rules.insert(f.codeTypeId, rights.authorizedCodesOf(m_userId, f.codeTypeId));
        if (!AccessRights::isAuthorized(rules[f.codeTypeId], *code))
            out << kCodeNotAllowed.arg(*code, caption);
    }
    return out;
}

} // namespace harkel::server
