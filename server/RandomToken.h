#pragma once

// Unguessable tokens: 128 bits from the system's cryptographic generator,
// written as 32 lower-case hexadecimal digits.

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

namespace harkel::server {

inline QString randomToken128()
{
    // fillRange fills every bit of each 32-bit word; generate() over wider
    // words would leave their upper halves empty.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

} // namespace harkel::server
