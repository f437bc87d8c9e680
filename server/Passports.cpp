#include "Passports.h"

#include "RandomToken.h"

namespace harkel::server {

void PassportStore::setOnExpired(std::function<void(const QStringList &)> handler)
{
    std::lock_guard lock(m_mutex);
    m_onExpired = std::move(handler);
}

QStringList PassportStore::takeExpired(const QDateTime &now)
{
    QStringList gone;
    for (auto it = m_passports.begin(); it != m_passports.end();) {
        if (it->expires < now) {
            gone << it.key();
            it = m_passports.erase(it);
        } else {
            ++it;
        }
    }
    return gone;
}

void PassportStore::notify(const QStringList &passports)
{
    if (passports.isEmpty())
        return;
    std::function<void(const QStringList &)> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_onExpired;
    }
    if (handler)
        handler(passports);
}

QString PassportStore::issue(const QString &userId, const QString &userName)
{
    const QString passport = randomToken128();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList gone;
    {
        std::lock_guard lock(m_mutex);
        gone = takeExpired(now);
        m_passports.insert(passport, {userId, userName, now.addMSecs(m_idleMs)});
    }
    notify(gone);
    return passport;
}

std::optional<PassportInfo> PassportStore::validUser(const QString &passport)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::optional<PassportInfo> out;
    QStringList gone;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_passports.find(passport);
        if (it != m_passports.end()) {
            if (it->expires < now) {
                gone << it.key();
                m_passports.erase(it);
            } else if (!it->userId.isEmpty()) {
                it->expires = now.addMSecs(m_idleMs);
                out = *it;
            }
        }
    }
    notify(gone);
    return out;
}

void PassportStore::expire(const QString &passport)
{
    bool removed = false;
    {
        std::lock_guard lock(m_mutex);
        removed = m_passports.remove(passport) > 0;
    }
    if (removed)
        notify({passport});
}

void PassportStore::expireUser(const QString &userId)
{
    QStringList gone;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_passports.begin(); it != m_passports.end();) {
            if (!userId.isEmpty() && it->userId.compare(userId, Qt::CaseInsensitive) == 0) {
                gone << it.key();
                it = m_passports.erase(it);
            } else {
                ++it;
            }
        }
    }
    notify(gone);
}

void PassportStore::sweepExpired()
{
    QStringList gone;
    {
        std::lock_guard lock(m_mutex);
        gone = takeExpired(QDateTime::currentDateTimeUtc());
    }
    notify(gone);
}

} // namespace harkel::server
