#pragma once

// Slows down guessing passwords: after a few failed logins for a user name or
// from an address, each further attempt for it gets a turn, spaced by a delay
// that doubles with every failure up to a cap. An attempt whose turn lies
// too far ahead is refused outright, so no connection thread waits long and
// parallel connections gain nothing. A successful login clears the name's
// failures; failures are forgotten after a quiet time. Shared by all
// connection threads.

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace harkel::server {

class LoginThrottle {
public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    static constexpr int kFreeFailures = 3;             // failures before any delay
    static constexpr qint64 kFirstDelayMs = 500;        // the delay after them, doubling
    static constexpr qint64 kMaxDelayMs = 8 * 1000;     // the cap of one step
    static constexpr qint64 kMaxWaitMs = 10 * 1000;     // a turn further ahead is refused
    static constexpr qint64 kForgetMs = 15 * 60 * 1000; // quiet time that clears the failures
    static constexpr qsizetype kMaxEntries = 10000;     // names and addresses remembered at most

    explicit LoginThrottle(Clock clock = {});

    // Takes the attempt's turn: how long to wait before checking the
    // password, or nothing when the attempt is to be refused unchecked.
    std::optional<qint64> admit(const QString &userName, const QString &address);
    void failed(const QString &userName, const QString &address);
    // Clears the name's failures; the address's age with time alone, so
    // that logging in with one's own account between guesses at others
    // gains nothing.
    void succeeded(const QString &userName);

private:
    struct Record {
        int failures = 0;
        qint64 nextTurnMs = 0; // the earliest time the next attempt is checked
        qint64 lastMs = 0;     // the last failure
    };
    using Records = QHash<QString, Record>;

    qint64 now() const;
    static qint64 delayAfter(int failures);
    // With m_mutex held: the record of the key, fresh when forgotten.
    Record &recordLocked(Records &records, const QString &key, qint64 nowMs);
    void pruneLocked(Records &records, qint64 nowMs);

    std::mutex m_mutex;
    Records m_users;
    Records m_addresses;
    Clock m_clock;
};

} // namespace harkel::server
