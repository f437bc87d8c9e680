#pragma once

// Version stamps of stored records: opaque texts, new on every update, so a
// client holding an older stamp finds out that the record changed.

#include <QRandomGenerator>
#include <QString>

namespace harkel::server {

inline QString newVersionStamp()
{
    quint64 bits[2];
    QRandomGenerator::system()->generate(std::begin(bits), std::end(bits));
    return QStringLiteral("%1%2").arg(bits[0], 16, 16, QLatin1Char('0')).arg(bits[1], 16, 16, QLatin1Char('0'));
}

} // namespace harkel::server
