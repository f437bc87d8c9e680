#include "Passports.h"

#include <QRandomGenerator>

namespace harkel::server {

QString PassportStore::issue(const QString &userId, const QString &userName)
{
    quint64 words[2];
    QRandomGenerator::system()->generate(std::begin(words), std::end(words));
    const QString passport =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(m_mutex);
    // Drop the expired ones now and then, so the table does not grow.
    if (m_passports.size() > 1024) {
        for (auto it = m_passports.begin(); it != m_passports.end();)
            it = it->expires < now ? m_passports.erase(it) : std::next(it);
    }
    m_passports.insert(passport, {userId, userName, now.addSecs(m_lifetime)});
    return passport;
}

std::optional<PassportInfo> PassportStore::validUser(const QString &passport)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_passports.constFind(passport);
    if (it == m_passports.constEnd() || it->userId.isEmpty() || it->expires < QDateTime::currentDateTimeUtc())
        return std::nullopt;
    return *it;
}

void PassportStore::expire(const QString &passport)
{
    std::lock_guard lock(m_mutex);
    m_passports.remove(passport);
}

} // namespace harkel::server
