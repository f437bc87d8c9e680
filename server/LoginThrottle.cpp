/*
 * Keeps one record per key in a hash guarded by one mutex. Both admit and failed go through
 * recordsLocked, which first creates missing records and resets stale ones. Admit takes as the
 * attempt's turn the latest next turn among its keys, then moves each key's own next turn on by
 * the delay its failures call for. Failed counts a failure and its time on each key.
 */
#include "LoginThrottle.h"

#include "ClientSource.h"

#include <QList>

#include <algorithm>
#include <chrono>

namespace harkel::server {

LoginThrottle::LoginThrottle(Clock clock) : m_clock(std::move(clock))
{
}

qint64 LoginThrottle::now() const
{
    // A given clock wins; otherwise steady-clock milliseconds, which never go back.
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 LoginThrottle::delayAfter(int failures)
{
    if (failures < kFreeFailures)
        return 0;
    // Doublings stop at 16 so the shift stays small. For example, 3 failures give 500 ms, 5 give
    // 2000 ms, 6 give 4000 ms, and 7 or more reach the 8000 ms cap.
    const int doublings = std::min(failures - kFreeFailures, 16);
    return std::min(kFirstDelayMs << doublings, kMaxDelayMs);
}

QString LoginThrottle::sourceKey(const QString &address)
{
    return QStringLiteral("from ") + ClientSource(address);
}

QString LoginThrottle::nameKey(const QString &address, const QString &userName)
{
    return QStringLiteral("name ") + ClientSourceAndName(address, userName);
}

QList<LoginThrottle::Record *> LoginThrottle::recordsLocked(const QStringList &keys, qint64 nowMs)
{
    for (const QString &key : keys) {
        const auto it = m_records.find(key);
        // A missing key gets a fresh record after a prune when the hash is full. An existing key
        // quiet for longer than kForgetMs, with no turn still pending, starts over.
        if (it == m_records.end()) {
            pruneLocked(nowMs);
            m_records.insert(key, Record{0, nowMs, nowMs});
        } else if (nowMs - it->lastMs > kForgetMs && it->nextTurnMs <= nowMs) {
            *it = Record{0, nowMs, nowMs};
        }
    }
    // Taken once nothing is inserted any more, which could move them.
    QList<Record *> records;
    for (const QString &key : keys)
        records << &m_records[key];
    return records;
}

void LoginThrottle::pruneLocked(qint64 nowMs)
{
    Records &records = m_records;
    if (records.size() < kMaxEntries)
        return;
    records.removeIf(
        [nowMs](const Records::iterator &it) { return nowMs - it->lastMs > kForgetMs && it->nextTurnMs <= nowMs; });
    if (records.size() < kMaxEntries)
        return;
    // Still full: the quarter with the oldest failures goes.
    QList<qint64> last;
    last.reserve(records.size());
    for (const Record &r : std::as_const(records))
        last << r.lastMs;
    // The value at a quarter of the list bounds the removal, and ties with it go too. With 20000
    // entries at least 5001 go.
    const auto cut = last.begin() + last.size() / 4;
    std::nth_element(last.begin(), cut, last.end());
    const qint64 before = *cut;
    records.removeIf([before](const Records::iterator &it) { return it->lastMs <= before; });
}

std::optional<qint64> LoginThrottle::admit(const QStringList &keys)
{
    const qint64 nowMs = now();
    std::lock_guard lock(m_mutex);
    // Each key queues its own attempts: a throttled name does not hold up
    // its source's other names.
    const QList<Record *> records = recordsLocked(keys, nowMs);
    qint64 turn = nowMs;
    for (const Record *r : records)
        turn = std::max(turn, r->nextTurnMs);
    // A refused attempt moves no turn on, but the records it created stay.
    if (turn - nowMs > kMaxWaitMs)
        return std::nullopt;
    for (Record *r : records)
        r->nextTurnMs = std::max(nowMs, r->nextTurnMs) + delayAfter(r->failures);
    return turn - nowMs;
}

void LoginThrottle::failed(const QStringList &keys)
{
    const qint64 nowMs = now();
    std::lock_guard lock(m_mutex);
    for (Record *r : recordsLocked(keys, nowMs)) {
        ++r->failures;
        r->lastMs = nowMs;
    }
}

void LoginThrottle::forget(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_records.remove(key);
}

} // namespace harkel::server
