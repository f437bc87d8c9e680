#pragma once

// The registered document types and reports as stored in registered_items:
// reading one item or all of one kind, and the plug-in names that carry a
// kind prefix ("Doc" for document types, "Rep" for reports) in front of the
// item's name.

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace harkel::server {

struct RegisteredItem {
    QString name;
    QString kind; // "doc" or "rep"
    QString caption;
    qint32 viewOrder = 0;
    QString version; // of the pack it was mounted from; empty when registered directly
    QString consistency;
    QString consistencyVersion;
    QString journal;
    QString journalVersion;
    QString report;
    QString reportVersion;
};

const QString kDocKind = QStringLiteral("doc");
const QString kRepKind = QStringLiteral("rep");

// The item of that name (without regard to case), of the kind when one is
// given.
std::optional<RegisteredItem> FindItem(QSqlDatabase &db, const QString &name, const QString &kind = {});

// The item a client names: its own name, or a plug-in name whose kind
// prefix is followed by the name of an item of that kind.
std::optional<RegisteredItem> FindNamedItem(QSqlDatabase &db, const QString &text);

// The items of one kind in view order.
QList<RegisteredItem> ItemsOf(QSqlDatabase &db, const QString &kind);

// The kind ("doc" or "rep") a plug-in name's prefix gives, and the name
// after it; nothing without a known prefix.
std::optional<std::pair<QString, QString>> SplitPlugInName(const QString &text);
// The plug-in name of an item of the kind: the kind's prefix and the name.
// Rights name document types and reports by it.
QString PlugInNameOf(const QString &kind, const QString &name);

} // namespace harkel::server
