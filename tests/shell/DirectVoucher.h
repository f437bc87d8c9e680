#pragma once

// A voucher written straight into a running server's database, as a path
// other than the program's might have stored it: amounts the server would
// refuse reach the client as they are stored.

#include "SideDb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace harkel::test {

// A copy of the last voucher of the category (dcTemp, dcArchive) with its
// debit and credit (and its journal's amounts) set to Amount; its id, the
// category's last.
inline qint64 StoreVoucherDirectly(const QString &dbPath, qint64 Amount,
                                   const QString &Category = QStringLiteral("dcTemp"))
{
    SideDb side(dbPath);
    const QString last = QStringLiteral("(SELECT max(serial_id) FROM documents WHERE form_type = 'Voucher' AND "
                                        "category = '%1')")
                             .arg(Category);
    const auto set = [](const QString &json, const std::function<void(QJsonObject &)> &change) {
        QJsonArray rows = QJsonDocument::fromJson(json.toUtf8()).array();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject object = rows.at(i).toObject();
            change(object);
            rows.replace(i, object);
        }
        return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    };
    const QString fields =
        set(side.value(QStringLiteral("SELECT fields FROM documents WHERE serial_id = ") + last).toString(),
            [&](QJsonObject &field) {
                const QString name = field.value(QStringLiteral("FieldName")).toString();
                if (name == u"Debit" || name == u"Credit")
                    field.insert(QStringLiteral("FieldValue"), QString::number(Amount));
            });
    const QString journal =
        set(side.value(QStringLiteral("SELECT journal FROM documents WHERE serial_id = ") + last).toString(),
            [&](QJsonObject &line) {
                for (const QString &key : {QStringLiteral("DebtAmount"), QStringLiteral("CreditAmount")})
                    if (line.value(key).toDouble() != 0)
                        line.insert(key, double(Amount));
            });
    side.exec(QStringLiteral("INSERT INTO documents (form_type, category, state, doc_no, doc_date, description, "
                             "fields, journal) SELECT form_type, category, state, doc_no, doc_date, description, "
                             "?, ? FROM documents WHERE serial_id = ") +
                  last,
              {fields, journal});
    return side.count(QStringLiteral("SELECT max(serial_id) FROM documents"));
}

} // namespace harkel::test
