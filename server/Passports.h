#pragma once

// Passports: the login tokens that bind a connection to a user. The admission
// check issues an anonymous one; a successful login issues one bound to the
// user. A passport expires after an idle time without use; whatever it holds
// (document locks) is released through the expiry handler when it expires or
// is dropped. Shared by all connection threads.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace harkel::server {

struct PassportInfo {
    QString userId; // empty for the admission check's passport
    QString userName;
    QDateTime expires;
};

class PassportStore {
public:
    explicit PassportStore(qint64 idleMs = 12LL * 60 * 60 * 1000) : m_idleMs(idleMs) {}

    // Called, outside the store's lock, with passports that have expired or
    // been dropped.
    void setOnExpired(std::function<void(const QStringList &)> handler);

    QString issue(const QString &userId = {}, const QString &userName = {});
    // The user bound to the passport while it is valid, which also restarts
    // its idle time; nothing for an unknown, anonymous or expired passport.
    std::optional<PassportInfo> validUser(const QString &passport);
    void expire(const QString &passport);
    // Drops every passport of the user (a deleted or deactivated one).
    void expireUser(const QString &userId);
    // Drops every passport whose idle time is over.
    void sweepExpired();

private:
    QStringList takeExpired(const QDateTime &now); // with m_mutex held
    void notify(const QStringList &passports);

    std::mutex m_mutex;
    QHash<QString, PassportInfo> m_passports;
    qint64 m_idleMs;
    std::function<void(const QStringList &)> m_onExpired;
};

} // namespace harkel::server
