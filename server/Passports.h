#pragma once

// Passports: the login tokens that bind a connection to a user. The admission
// check issues an anonymous one; a successful login issues one bound to the
// user. Shared by all connection threads.

#include <QDateTime>
#include <QHash>
#include <QString>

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
    explicit PassportStore(qint64 lifetimeSeconds = 12 * 60 * 60) : m_lifetime(lifetimeSeconds) {}

    QString issue(const QString &userId = {}, const QString &userName = {});
    // The user bound to the passport while it is valid; nothing for an
    // unknown, anonymous or expired passport.
    std::optional<PassportInfo> validUser(const QString &passport);
    void expire(const QString &passport);

private:
    std::mutex m_mutex;
    QHash<QString, PassportInfo> m_passports;
    qint64 m_lifetime;
};

} // namespace harkel::server
