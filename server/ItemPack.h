#pragma once

// The pack of a document type or a report: one text that carries the item's
// registration (name, caption, view order, version) and its stored texts
// (the consistency and journal scripts of a document type, the report text
// of a report), made on one server and mounted on another. To clients it is
// opaque: base64 of a compact JSON object that ends with a SHA-256 digest of
// the rest, so a damaged or edited pack is recognised before anything of it
// is installed.

#include <QString>

#include <optional>

namespace harkel::server {

struct ItemPack {
    enum class Kind { Doc, Rep };
    Kind kind = Kind::Doc;
    QString itemName;
    QString caption;
    qint32 viewOrder = 0;
    QString version;
    QString consistency; // document types only
    QString journal;     // document types only
    QString report;      // reports only

    // The pack text.
    QString encode() const;
    // The pack of a text, or nothing with a Persian reason in error.
    static std::optional<ItemPack> decode(const QString &text, QString &error);

    // The kind as the registry stores it: "doc" or "rep".
    QString kindName() const { return kind == Kind::Doc ? QStringLiteral("doc") : QStringLiteral("rep"); }
};

// Whether a text is a valid item name: 1 to 64 letters, digits or "_".
bool IsValidItemName(const QString &name);

} // namespace harkel::server
