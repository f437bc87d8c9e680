/*
 * Turns a registered document or report item into a base64 text pack, and reads one back with
 * checks. encode() builds the members in a fixed set by kind and adds a SHA-256 hex digest of that
 * body. It then base64-encodes the JSON. decode() checks size, ASCII, base64, JSON, the tag and
 * format, and the kind. It then checks for unknown, missing and mistyped members and reads the
 * fields. It recomputes the digest with Body() from the values it read, and finally checks the
 * name, version and rule texts. Each failure returns nothing with a Persian reason.
 */
#include "ItemPack.h"

#include "ServerSql.h"
#include "rpc/RpcJson.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace harkel::server {

namespace {

using rpc::RpcJson;

const char kTag[] = "ZTItemPack";
constexpr int kFormat = 1;
// The limit is in characters of the trimmed text, checked before any decoding.
constexpr qsizetype kMaxPackChars = 48 * 1024 * 1024;

// The members of a pack of each kind, in the order they are written.
const std::vector<const char *> &MembersOf(ItemPack::Kind kind)
{
    static const std::vector<const char *> doc = {"Pack",      "Format",  "Kind",        "ItemName", "ItemCaption",
                                                  "ViewOrder", "Version", "Consistency", "Journal"};
    static const std::vector<const char *> rep = {"Pack",        "Format",    "Kind",    "ItemName",
                                                  "ItemCaption", "ViewOrder", "Version", "Report"};
    // Digest is left out of both lists: it is written after the body is hashed and is checked
    // separately.
    return kind == ItemPack::Kind::Doc ? doc : rep;
}

RpcJson Body(const ItemPack &p)
{
    RpcJson body = RpcJson::object();
    body["Pack"] = kTag;
    body["Format"] = kFormat;
    body["Kind"] = rpc::toStd(p.kindName());
    body["ItemName"] = rpc::toStd(p.itemName);
    body["ItemCaption"] = rpc::toStd(p.caption);
    body["ViewOrder"] = p.viewOrder;
    body["Version"] = rpc::toStd(p.version);
    if (p.kind == ItemPack::Kind::Doc) {
        body["Consistency"] = rpc::toStd(p.consistency);
        body["Journal"] = rpc::toStd(p.journal);
    } else {
        body["Report"] = rpc::toStd(p.report);
    }
    return body;
}

QByteArray Digest(const RpcJson &body)
{
    // toHex gives lowercase hex text, and decode compares it as bytes, so a digest written in
    // uppercase would not match.
    return QCryptographicHash::hash(rpc::dumpJson(body), QCryptographicHash::Sha256).toHex();
}

QString Text(const RpcJson &object, const char *name)
{
    // at() throws when the member is absent, so decode checks presence and string type before
    // calling it.
    return rpc::fromStd(object.at(name).get<std::string>());
}

} // namespace

bool IsValidItemName(const QString &name)
{
    // 1 to 64 letters or digits of any script, or underscores; the static regex is compiled once.
    static const QRegularExpression valid(QStringLiteral("^[\\p{L}\\p{N}_]{1,64}$"));
    return valid.match(name).hasMatch();
}

QString ItemPack::encode() const
{
    RpcJson pack = Body(*this);
    // The digest is taken over the body before Digest is added, which is the same body decode
    // rebuilds.
    pack["Digest"] = Digest(pack).toStdString();
    return QString::fromLatin1(rpc::dumpJson(pack).toBase64());
}

std::optional<ItemPack> ItemPack::decode(const QString &text, QString &error)
{
    error.clear();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxPackChars) {
        error = QStringLiteral("متن بسته خالی یا بیش از اندازه بزرگ است.");
        return std::nullopt;
    }
    for (const QChar c : trimmed) {
        // Non-ASCII characters are refused here because toLatin1 below cannot carry them.
        if (c.unicode() > 127) {
            error = QStringLiteral("متن بسته با قالب base64 خوانا نیست.");
            return std::nullopt;
        }
    }
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) {
        error = QStringLiteral("متن بسته با قالب base64 خوانا نیست.");
        return std::nullopt;
    }
    RpcJson pack;
    if (!rpc::parseJson(*bytes, pack) || !pack.is_object()) {
        error = QStringLiteral("محتوای بسته JSON معتبر نیست.");
        return std::nullopt;
    }
    // A missing Pack or Format yields a null default, which never equals the tag or 1.
    if (pack.value("Pack", RpcJson()) != kTag || pack.value("Format", RpcJson()) != kFormat) {
        error = QStringLiteral("قالب بسته شناخته نشد.");
        return std::nullopt;
    }
    const RpcJson kind = pack.value("Kind", RpcJson());
    ItemPack out;
    if (kind == "doc") {
        out.kind = Kind::Doc;
    } else if (kind == "rep") {
        out.kind = Kind::Rep;
    } else {
        error = QStringLiteral("نوع بسته (سند یا گزارش) معلوم نیست.");
        return std::nullopt;
    }
    const std::vector<const char *> &members = MembersOf(out.kind);
    // Only the kind's members and Digest may appear, so a doc pack carrying Report is refused.
    for (auto it = pack.begin(); it != pack.end(); ++it) {
        const std::string &key = it.key();
        const bool known =
            key == "Digest" || std::any_of(members.begin(), members.end(), [&key](const char *m) { return key == m; });
        if (!known) {
            error = QStringLiteral("عضو ناشناخته «%1» در بسته هست.").arg(rpc::fromStd(key));
            return std::nullopt;
        }
    }
    for (const char *m : members) {
        if (!pack.contains(m)) {
            error = QStringLiteral("عضو «%1» در بسته نیست.").arg(QLatin1String(m));
            return std::nullopt;
        }
    }
    const RpcJson &order = pack.at("ViewOrder");
    // ViewOrder must be an integer that fits qint32, so 3000000000 is refused, and the later cast
    // cannot overflow.
    const bool orderFits = order.is_number_integer() && order.get<qint64>() >= std::numeric_limits<qint32>::min() &&
                           order.get<qint64>() <= std::numeric_limits<qint32>::max();
    for (const char *m : members) {
        // Format already equals kFormat, so it needs no type check; every other member must be a
        // string.
        const bool ok = qstrcmp(m, "ViewOrder") == 0 ? orderFits
                        : qstrcmp(m, "Format") == 0  ? true
                                                     : pack.at(m).is_string();
        if (!ok) {
            error = QStringLiteral("نوع عضو «%1» در بسته نادرست است.").arg(QLatin1String(m));
            return std::nullopt;
        }
    }
    if (!pack.contains("Digest") || !pack.at("Digest").is_string()) {
        error = QStringLiteral("کد کنترلی بسته در آن نیست.");
        return std::nullopt;
    }
    out.itemName = Text(pack, "ItemName");
    out.caption = Text(pack, "ItemCaption");
    out.viewOrder = static_cast<qint32>(order.get<qint64>());
    out.version = Text(pack, "Version");
    if (out.kind == Kind::Doc) {
        out.consistency = Text(pack, "Consistency");
        out.journal = Text(pack, "Journal");
    } else {
        out.report = Text(pack, "Report");
    }
    // The digest covers the members as this program writes them, so a pack
    // with members reordered or re-spelt is refused as well as a damaged one.
    if (Digest(Body(out)) != QByteArray::fromStdString(pack.at("Digest").get<std::string>())) {
        error = QStringLiteral("کد کنترلی بسته درست نیست؛ بسته آسیب دیده یا تغییر کرده است.");
        return std::nullopt;
    }
    if (!IsValidItemName(out.itemName)) {
        error = QStringLiteral("نام «%1» در بسته معتبر نیست.").arg(out.itemName);
        return std::nullopt;
    }
    // The version must not be blank and may be at most 64 characters long.
    if (out.version.trimmed().isEmpty() || out.version.size() > 64) {
        error = QStringLiteral("نسخه بسته معتبر نیست.");
        return std::nullopt;
    }
    // Each rule and report text must pass IsJsonOrEmpty, and the reason names the member that
    // failed.
    for (const auto &[name, value] : {std::pair{"Consistency", &out.consistency}, std::pair{"Journal", &out.journal},
                                      std::pair{"Report", &out.report}}) {
        if (!IsJsonOrEmpty(*value)) {
            error = QStringLiteral("متن «%1» در بسته JSON معتبر نیست.").arg(QLatin1String(name));
            return std::nullopt;
        }
    }
    return out;
}

} // namespace harkel::server
