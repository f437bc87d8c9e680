#pragma once

// The named parameters of a "$dataset.open" request, looked up without
// regard to case and read in the forms a client dataset sends them: texts,
// numbers, Booleans or null.

#include "rpc/RpcJson.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <cmath>
#include <optional>

namespace harkel::server {

class ProviderParams {
public:
    explicit ProviderParams(const rpc::RpcJson &params)
    {
        if (!params.is_object())
            return;
        for (const auto &[key, value] : params.items())
            m_values.insert(rpc::fromStd(key).toLower(), value);
    }

    bool has(const QString &name) const { return m_values.contains(name.toLower()); }

    // A text, a number's decimal form, "True" or "False"; empty for null.
    QString text(const QString &name) const
    {
        const rpc::RpcJson v = m_values.value(name.toLower());
        if (v.is_string())
            return rpc::fromStd(v.get<std::string>());
        if (v.is_boolean())
            return v.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
        if (v.is_number_integer())
            return QString::number(v.get<qint64>());
        if (v.is_number())
            return QString::number(v.get<double>(), 'g', 17);
        return QString();
    }

    // True for true, a non-zero number or the text "true" or "1".
    bool flag(const QString &name) const
    {
        const rpc::RpcJson v = m_values.value(name.toLower());
        if (v.is_boolean())
            return v.get<bool>();
        if (v.is_number())
            return v.get<double>() != 0;
        if (v.is_string()) {
            const QString t = rpc::fromStd(v.get<std::string>()).trimmed();
            return t.compare(u"true", Qt::CaseInsensitive) == 0 || t == u"1";
        }
        return false;
    }

    // A finite number, or a text that reads as one in the C locale.
    std::optional<double> number(const QString &name) const
    {
        const rpc::RpcJson v = m_values.value(name.toLower());
        double d = 0;
        if (v.is_number()) {
            d = v.get<double>();
        } else if (v.is_string()) {
            bool ok = false;
            d = rpc::fromStd(v.get<std::string>()).trimmed().toDouble(&ok);
            if (!ok)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        return std::isfinite(d) ? std::optional(d) : std::nullopt;
    }

    // The value to bind to an SQL parameter: a text, a number, 1 or 0 for a
    // Boolean, and NULL for null or a missing name.
    QVariant bindValue(const QString &name) const
    {
        const rpc::RpcJson v = m_values.value(name.toLower());
        if (v.is_string())
            return QVariant(rpc::fromStd(v.get<std::string>()));
        if (v.is_boolean())
            return QVariant(v.get<bool>() ? 1 : 0);
        if (v.is_number_integer())
            return QVariant(v.get<qint64>());
        if (v.is_number())
            return QVariant(v.get<double>());
        return QVariant();
    }

private:
    QHash<QString, rpc::RpcJson> m_values;
};

} // namespace harkel::server
