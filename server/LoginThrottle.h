#pragma once

// Slows down guessing passwords. Every attempt names the keys it counts
// against: its source (a client address) and, for a login, the source with
// the name tried. Never a name alone: guesses from anywhere must not keep
// the name's user out of it from another address. After a few failures on
// a key, each further attempt on it gets a turn, spaced by a delay that
// doubles with every failure up to a cap. An attempt whose turn lies too
// far ahead is refused outright, so no connection thread waits long and
// parallel connections gain nothing. Failures are forgotten after a quiet
// time, or when the caller forgets a key. Shared by all connection threads.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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
    static constexpr qsizetype kMaxEntries = 20000;     // keys remembered at most

    explicit LoginThrottle(Clock clock = {});

    // The keys of a login: the source of the attempt, and the source with
    // the name (in any letter case). A success forgets the second only, so
    // that logging in with one's own account between guesses at others
    // gains nothing.
    static QString sourceKey(const QString &address);
    static QString nameKey(const QString &address, const QString &userName);
    static QStringList loginKeys(const QString &address, const QString &userName)
    {
        return {sourceKey(address), nameKey(address, userName)};
    }

    // Takes the attempt's turn on every key: how long to wait before
    // checking the password, or nothing when the attempt is to be refused
    // unchecked.
    std::optional<qint64> admit(const QStringList &keys);
    void failed(const QStringList &keys);
    void forget(const QString &key);

private:
    struct Record {
        int failures = 0;
        qint64 nextTurnMs = 0; // the earliest time the next attempt is checked
        qint64 lastMs = 0;     // the last failure
    };
    using Records = QHash<QString, Record>;

    qint64 now() const;
    static qint64 delayAfter(int failures);
    // With m_mutex held: the records of the keys, fresh where forgotten.
    QList<Record *> recordsLocked(const QStringList &keys, qint64 nowMs);
    void pruneLocked(qint64 nowMs);

    std::mutex m_mutex;
    Records m_records;
    Clock m_clock;
};

} // namespace harkel::server
