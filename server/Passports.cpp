/*
 * Keeps the live passports in memory. Each entry holds an iterator into a multimap ordered by
 * expiry, so expired passports are taken from its front. Anonymous admission passports are also
 * indexed by admission number, overall and per client source, so that the caps drop the oldest
 * first. A passport bound to a user is written to the keeper before it is handed out. Removed user
 * passports are released through the keeper outside the mutex, and a failed release is queued for
 * sweepExpired to retry.
 */
#include "Passports.h"

#include "ClientSource.h"
#include "RandomToken.h"
#include "variant/Error.h"

#include <QDateTime>

#include <algorithm>

namespace harkel::server {

// The slack is a tenth of the idle time, capped at one minute. An idle time of 5 minutes gives 30
// s of slack; 30 minutes gives 60 s.
PassportStore::PassportStore(qint64 idleMs, PassportKeeper *keeper, Clock clock)
    : m_idleMs(idleMs), m_admissionIdleMs(std::min(idleMs, kAdmissionIdleMs)),
      m_slackMs(std::min<qint64>(idleMs / 10, 60 * 1000)), m_keeper(keeper), m_clock(std::move(clock))
{
}

qint64 PassportStore::now() const
{
    // Wall-clock milliseconds, the same scale as the expiries the keeper stores.
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void PassportStore::restore()
{
    if (!m_keeper)
        return;
    const std::vector<KeptPassport> kept = m_keeper->restore(now());
    std::lock_guard lock(m_mutex);
    for (const KeptPassport &p : kept) {
        // A passport already in memory keeps its entry.
        if (m_passports.contains(p.passport))
            continue;
        Entry entry{
            {p.userId, p.userName}, p.expiresMs, p.expiresMs, m_byExpiry.emplace(p.expiresMs, p.passport), {}, 0};
        m_passports.insert(p.passport, std::move(entry));
    }
}

bool PassportStore::removeLocked(QHash<QString, Entry>::iterator it)
{
    // Only entries with a user id were kept, so only those need a release.
    const bool kept = !it->info.userId.isEmpty();
    // A nonzero admission number marks an entry indexed in both admission maps; a source's map is
    // dropped once empty.
    if (it->admission != 0) {
        m_admissions.erase(it->admission);
        const auto source = m_admissionsBySource.find(it->source);
        if (source != m_admissionsBySource.end()) {
            source->erase(it->admission);
            if (source->empty())
                m_admissionsBySource.erase(source);
        }
    }
    m_byExpiry.erase(it->byExpiry);
    m_passports.erase(it);
    return kept;
}

QStringList PassportStore::takeExpiredLocked(qint64 nowMs)
{
    QStringList kept;
    // The multimap's front is the earliest expiry. An entry expiring exactly now stays, matching
    // isLive's >=.
    while (!m_byExpiry.empty() && m_byExpiry.begin()->first < nowMs) {
        const QString passport = m_byExpiry.begin()->second;
        if (removeLocked(m_passports.find(passport)))
            kept << passport;
    }
    return kept;
}

void PassportStore::release(const QStringList &passports)
{
    if (passports.isEmpty() || !m_keeper)
        return;
    try {
        m_keeper->remove(passports);
    } catch (const Error &e) {
        qWarning("ztserver: the locks of %d expired passports stay until the next sweep: %s",
                 static_cast<int>(passports.size()), qUtf8Printable(e.message()));
        std::lock_guard lock(m_mutex);
        m_unreleased += passports;
    }
}

QString PassportStore::issue(const QString &userId, const QString &userName, Cap cap)
{
    const QString passport = randomToken128();
    const qint64 nowMs = now();
    const bool anonymous = userId.isEmpty();
    // An anonymous passport gets the admission idle time, not the full one.
    const qint64 expires = nowMs + (anonymous ? m_admissionIdleMs : m_idleMs);
    // Kept before it is handed out, so a restart never forgets a passport a
    // client holds.
    if (!anonymous && m_keeper)
        m_keeper->add({passport, userId, userName, expires});
    QStringList gone;
    {
        std::lock_guard lock(m_mutex);
        gone = takeExpiredLocked(nowMs);
        Entry entry{{userId, userName}, expires, expires, m_byExpiry.emplace(expires, passport), {}, 0};
        m_passports.insert(passport, std::move(entry));
        if (!anonymous && cap == Cap::Now)
            gone << capUserLocked(userId, passport);
    }
    // Released outside the mutex, since the keeper writes to the database.
    release(gone);
    return passport;
}

QString PassportStore::issueAdmission(const QString &address)
{
    const QString passport = randomToken128();
    const qint64 nowMs = now();
    const qint64 expires = nowMs + m_admissionIdleMs;
    const QString source = ClientSource(address);
    QStringList gone;
    {
        std::lock_guard lock(m_mutex);
        gone = takeExpiredLocked(nowMs);
        // Capped before the insert, so the new passport counts. With a per-source cap of 3 and 3
        // held, the lowest-numbered one goes first.
        capAdmissionsLocked(source);
        Entry entry{{}, expires, expires, m_byExpiry.emplace(expires, passport), source, ++m_lastAdmission};
        m_passports.insert(passport, std::move(entry));
        m_admissions.emplace(m_lastAdmission, passport);
        m_admissionsBySource[source].emplace(m_lastAdmission, passport);
    }
    release(gone);
    return passport;
}

void PassportStore::capAdmissionsLocked(const QString &source)
{
    const auto own = m_admissionsBySource.constFind(source);
    if (m_maxAnonymousPerSource > 0 && own != m_admissionsBySource.constEnd() &&
        own->size() >= static_cast<size_t>(m_maxAnonymousPerSource))
        removeLocked(m_passports.find(own->begin()->second));
    if (m_maxAnonymous > 0 && m_admissions.size() >= static_cast<size_t>(m_maxAnonymous))
        removeLocked(m_passports.find(m_admissions.begin()->second));
}

void PassportStore::capUser(const QString &userId, const QString &keep)
{
    QStringList gone;
    {
        std::lock_guard lock(m_mutex);
        gone = capUserLocked(userId, keep);
    }
    release(gone);
}

QStringList PassportStore::capUserLocked(const QString &userId, const QString &keep)
{
    QStringList gone;
    // A cap of zero or less means no limit per user.
    if (m_maxPerUser <= 0)
        return gone;
    // The user's other passports in the order they expire: the first went
    // unused longest.
    std::vector<std::pair<qint64, QString>> own;
    for (auto it = m_passports.cbegin(); it != m_passports.cend(); ++it)
        if (it.key() != keep && it->info.userId.compare(userId, Qt::CaseInsensitive) == 0)
            own.emplace_back(it->expiresMs, it.key());
    std::sort(own.begin(), own.end());
    // Removes size - max + 1 entries when there are that many, leaving max - 1 others beside keep.
    // With a cap of 3 and 5 others, 3 go and 3 remain.
    for (size_t i = 0; i + m_maxPerUser <= own.size(); ++i) {
        removeLocked(m_passports.find(own[i].second));
        gone << own[i].second;
    }
    return gone;
}

std::optional<PassportInfo> PassportStore::validUser(const QString &passport)
{
    const qint64 nowMs = now();
    std::optional<PassportInfo> out;
    std::optional<qint64> keepExpiry;
    QStringList gone;
    {
        std::lock_guard lock(m_mutex);
        gone = takeExpiredLocked(nowMs);
        const auto it = m_passports.find(passport);
        // Anonymous passports are not valid users here and are not extended.
        if (it != m_passports.end() && !it->info.userId.isEmpty()) {
            // Each valid call slides the expiry forward and re-indexes it in the multimap.
            it->expiresMs = nowMs + m_idleMs;
            m_byExpiry.erase(it->byExpiry);
            it->byExpiry = m_byExpiry.emplace(it->expiresMs, passport);
            // The kept expiry is written only once it falls the slack behind,
            // not on every call.
            if (it->expiresMs - it->keptExpiresMs > m_slackMs) {
                it->keptExpiresMs = it->expiresMs;
                keepExpiry = it->expiresMs;
            }
            out = it->info;
        }
    }
    release(gone);
    if (keepExpiry && m_keeper) {
        try {
            m_keeper->touch(passport, *keepExpiry);
        } catch (const Error &e) {
            // Still valid here; after a restart it may expire up to the idle
            // time early.
            qWarning("ztserver: a passport's expiry was not kept: %s", qUtf8Printable(e.message()));
        }
    }
    return out;
}

bool PassportStore::isLive(const QString &passport)
{
    const qint64 nowMs = now();
    std::lock_guard lock(m_mutex);
    const auto it = m_passports.constFind(passport);
    // Only reads: nothing is extended or swept.
    return it != m_passports.constEnd() && it->expiresMs >= nowMs;
}

void PassportStore::expire(const QString &passport)
{
    bool kept = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_passports.find(passport);
        if (it == m_passports.end())
            return;
        kept = removeLocked(it);
    }
    // An anonymous passport was never kept, so it needs no release.
    if (kept)
        release({passport});
}

void PassportStore::dropAnonymous(const QString &passport)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_passports.find(passport);
    if (it != m_passports.end() && it->info.userId.isEmpty())
        removeLocked(it);
}

void PassportStore::expireUser(const QString &userId)
{
    if (userId.isEmpty())
        return;
    QStringList gone;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_passports.begin(); it != m_passports.end();) {
            // Matching entries have a user id and hence admission number 0, so only the expiry
            // index needs erasing.
            if (it->info.userId.compare(userId, Qt::CaseInsensitive) == 0) {
                gone << it.key();
                m_byExpiry.erase(it->byExpiry);
                it = m_passports.erase(it);
            } else {
                ++it;
            }
        }
    }
    release(gone);
}

int PassportStore::admissionPassports()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_admissions.size());
}

void PassportStore::sweepExpired()
{
    QStringList gone;
    {
        std::lock_guard lock(m_mutex);
        gone = takeExpiredLocked(now());
        // Releases that failed earlier are retried with the newly expired ones.
        gone += m_unreleased;
        m_unreleased.clear();
    }
    release(gone);
}

} // namespace harkel::server
