#pragma once

// The code types and their codes as stored: the four code types with their
// titles, partitions and the right that edits them, and the codes of a type
// with their effective activity.

#include "CodePartitions.h"

#include "core/DocContent.h"

#include <QSqlDatabase>

#include <optional>

namespace harkel::server {

struct CodeType {
    qint32 id = 0;
    QString title;
    CodePartitions partitions;
    QString rightItem; // the tool item whose "Main" right edits the codes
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

private:
    QSqlDatabase m_db;
};

} // namespace harkel::server
