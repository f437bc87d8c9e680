#include "records/JsonWriter.h"

#include <charconv>
#include <cmath>

namespace harkel {
namespace {

void WriteString(const std::string &utf8, QString &out)
{
    static const char16_t kHex[] = u"0123456789abcdef";
    const QString text = QString::fromStdString(utf8);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'/':
            out += QStringLiteral("\\/");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            if (c < 32 || c > 127) {
                const char16_t escape[] = {
                    u'\\', u'u', kHex[(c >> 12) & 15], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
                out.append(reinterpret_cast<const QChar *>(escape), 6);
            } else {
                out += ch;
            }
        }
    }
    out += QLatin1Char('"');
}

void Write(const TJson &value, QString &out)
{
    switch (value.type()) {
    case TJson::value_t::object: {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            WriteString(key, out);
            out += QLatin1Char(':');
            Write(member, out);
        }
        out += QLatin1Char('}');
        break;
    }
    case TJson::value_t::array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const TJson &element : value) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            Write(element, out);
        }
        out += QLatin1Char(']');
        break;
    }
    case TJson::value_t::string:
        WriteString(value.get_ref<const std::string &>(), out);
        break;
    case TJson::value_t::boolean:
        out += value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case TJson::value_t::number_integer:
        out += QString::number(value.get<qint64>());
        break;
    case TJson::value_t::number_unsigned:
        out += QString::number(value.get<quint64>());
        break;
    case TJson::value_t::number_float: {
        if (!std::isfinite(value.get<double>())) { // JSON has no such numbers
            out += QStringLiteral("null");
            break;
        }
        char buf[32];
        // Without a format argument, to_chars writes the shortest text that reads back as the same
        // double, e.g. 1.0 as "1" and 0.1 as "0.1"; 32 bytes hold any such text.
        const auto r = std::to_chars(buf, buf + sizeof buf, value.get<double>());
        out += QString::fromLatin1(buf, r.ptr - buf);
        break;
    }
    default: // null, and a discarded value
        out += QStringLiteral("null");
        break;
    }
}

} // namespace

QString WriteJson(const TJson &value)
{
    QString out;
    Write(value, out);
    return out;
}

} // namespace harkel
