#pragma once

// Where a client's connections and attempts come from, as the server's
// defences count them: an IPv4 address (also one written as IPv6), or the
// /64 network of an IPv6 address, which one client usually holds whole.

#include <QHostAddress>
#include <QString>

namespace harkel::server {

inline QString ClientSource(const QString &address)
{
    const QHostAddress host(address);
    if (host.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    bool isV4 = false;
    const quint32 v4 = host.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR network = host.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        network[i] = 0;
    return QHostAddress(network).toString() + QStringLiteral("/64");
}

// The attempts from the address's source with a user name, which is found
// without regard to letter case.
inline QString ClientSourceAndName(const QString &address, const QString &userName)
{
    return ClientSource(address) + QLatin1Char('\n') + userName.toCaseFolded();
}

} // namespace harkel::server
