#include "LoginThrottle.h"

#include <QList>

#include <algorithm>
#include <chrono>

namespace harkel::server {

namespace {

// User names are found without regard to letter case.
QString userKey(const QString &userName)
{
    return userName.toCaseFolded();
}

} // namespace

LoginThrottle::LoginThrottle(Clock clock) : m_clock(std::move(clock))
{
}

qint64 LoginThrottle::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 LoginThrottle::delayAfter(int failures)
{
    if (failures < kFreeFailures)
        return 0;
    const int doublings = std::min(failures - kFreeFailures, 16);
    return std::min(kFirstDelayMs << doublings, kMaxDelayMs);
}

LoginThrottle::Record &LoginThrottle::recordLocked(Records &records, const QString &key, qint64 nowMs)
{
    auto it = records.find(key);
    if (it == records.end()) {
        pruneLocked(records, nowMs);
        it = records.insert(key, Record{0, nowMs, nowMs});
    } else if (nowMs - it->lastMs > kForgetMs && it->nextTurnMs <= nowMs) {
        *it = Record{0, nowMs, nowMs};
    }
    return *it;
}

void LoginThrottle::pruneLocked(Records &records, qint64 nowMs)
{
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
    const auto cut = last.begin() + last.size() / 4;
    std::nth_element(last.begin(), cut, last.end());
    const qint64 before = *cut;
    records.removeIf([before](const Records::iterator &it) { return it->lastMs <= before; });
}

std::optional<qint64> LoginThrottle::admit(const QString &userName, const QString &address)
{
    const qint64 nowMs = now();
    std::lock_guard lock(m_mutex);
    Record &user = recordLocked(m_users, userKey(userName), nowMs);
    Record &from = recordLocked(m_addresses, address, nowMs);
    // Each key queues its own attempts: a throttled name does not hold up
    // its address's other names, nor a throttled address the name elsewhere.
    const qint64 userTurn = std::max(nowMs, user.nextTurnMs);
    const qint64 fromTurn = std::max(nowMs, from.nextTurnMs);
    const qint64 turn = std::max(userTurn, fromTurn);
    if (turn - nowMs > kMaxWaitMs)
        return std::nullopt;
    user.nextTurnMs = userTurn + delayAfter(user.failures);
    from.nextTurnMs = fromTurn + delayAfter(from.failures);
    return turn - nowMs;
}

void LoginThrottle::failed(const QString &userName, const QString &address)
{
    const qint64 nowMs = now();
    std::lock_guard lock(m_mutex);
    for (Record *r : {&recordLocked(m_users, userKey(userName), nowMs), &recordLocked(m_addresses, address, nowMs)}) {
        ++r->failures;
        r->lastMs = nowMs;
    }
}

void LoginThrottle::succeeded(const QString &userName)
{
    std::lock_guard lock(m_mutex);
    m_users.remove(userKey(userName));
}

} // namespace harkel::server
