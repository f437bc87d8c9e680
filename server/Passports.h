#pragma once

// Passports: the login tokens that bind a connection to a user. The admission
// check issues an anonymous one; a successful login issues one bound to the
// user. A passport expires after an idle time without use.
//
// Passports bound to a user are kept by a PassportKeeper (the database), so
// that a restart keeps the sessions and the document locks they hold; the
// keeper also releases those locks when a passport expires or is dropped.
// Anonymous passports hold nothing and live in memory only, for minutes;
// they are bounded per client address and in all, the oldest giving way.
// Shared by all connection threads; every look-up goes by the passport's key.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace harkel::server {

struct PassportInfo {
    QString userId; // empty for the admission check's passport
    QString userName;
};

// A passport bound to a user as it is kept across restarts.
struct KeptPassport {
    QString passport;
    QString userId;
    QString userName;
    qint64 expiresMs = 0; // milliseconds since the epoch
};

// Where passports bound to a user are kept. Every function throws
// harkel::Error when the store cannot be written or read.
class PassportKeeper {
public:
    virtual ~PassportKeeper() = default;
    // Releases the passports expired by nowMs and every document lock whose
    // passport is not kept and valid; returns the passports still valid.
    virtual std::vector<KeptPassport> restore(qint64 nowMs) = 0;
    virtual void add(const KeptPassport &passport) = 0;
    // Moves a passport's expiry later.
    virtual void touch(const QString &passport, qint64 expiresMs) = 0;
    // Drops the passports and releases the document locks they hold.
    virtual void remove(const QStringList &passports) = 0;
};

class PassportStore {
public:
    // Milliseconds since the epoch: expiries outlive the process.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kDefaultIdleMs = 12LL * 60 * 60 * 1000;
    // How long an admission check's passport lasts unless a login takes it.
    static constexpr qint64 kAdmissionIdleMs = 5LL * 60 * 1000;

    explicit PassportStore(qint64 idleMs = kDefaultIdleMs, PassportKeeper *keeper = nullptr, Clock clock = {});

    // How many live passports one user may hold; a further login ends the
    // one unused longest. 0: no cap.
    void setMaxPerUser(int cap) { m_maxPerUser = cap; }
    // How many anonymous passports are held at most, in all and from one
    // client address; a further one ends the oldest. 0: no cap.
    void setAdmissionCaps(int total, int perAddress)
    {
        m_maxAnonymous = total;
        m_maxAnonymousPerSource = perAddress;
    }

    // Loads the kept passports that are still valid, after the keeper has
    // released the expired ones and every lock without a valid passport.
    // Throws harkel::Error.
    void restore();

    // Whether a user's new passport ends the one unused longest at once, or
    // only when the caller calls capUser, once the passport is in use.
    enum class Cap { Now, Later };
    // A new passport: bound to the user, or anonymous for an empty userId.
    // Throws harkel::Error when a user's passport cannot be kept.
    QString issue(const QString &userId = {}, const QString &userName = {}, Cap cap = Cap::Now);
    // An anonymous passport for an admission check from the address.
    QString issueAdmission(const QString &address);
    // Ends the user's passports unused longest, other than keep, beyond the cap.
    void capUser(const QString &userId, const QString &keep);
    // The user bound to the passport while it is valid, which also restarts
    // its idle time; nothing for an unknown, anonymous or expired passport.
    std::optional<PassportInfo> validUser(const QString &passport);
    // Whether the passport is known and not expired, bound or anonymous.
    bool isLive(const QString &passport);
    void expire(const QString &passport);
    // Drops the passport if it is an anonymous one; a user's stays.
    void dropAnonymous(const QString &passport);
    // Drops every passport of the user (a deleted or deactivated one).
    void expireUser(const QString &userId);
    // How many passports of admission checks are held.
    int admissionPassports();
    // Drops every passport whose idle time is over, and retries the releases
    // the keeper failed before.
    void sweepExpired();

private:
    struct Entry {
        PassportInfo info;
        qint64 expiresMs = 0;
        qint64 keptExpiresMs = 0; // as the keeper has it; at most the slack behind
        std::multimap<qint64, QString>::iterator byExpiry;
        QString source;        // an anonymous one's client address
        quint64 admission = 0; // an anonymous one's place in the order they were issued
    };
    // Anonymous passports in the order they were issued.
    using Admissions = std::map<quint64, QString>;

    qint64 now() const;
    // With m_mutex held: removes the passport and returns whether it was
    // bound to a user (and so is kept).
    bool removeLocked(QHash<QString, Entry>::iterator it);
    // With m_mutex held: ends the oldest anonymous passports beyond the caps,
    // with room for one more from the source.
    void capAdmissionsLocked(const QString &source);
    // With m_mutex held: removes the expired passports; returns the kept ones.
    QStringList takeExpiredLocked(qint64 nowMs);
    // With m_mutex held: removes the user's passports beyond the cap, keep
    // aside; returns the kept ones removed.
    QStringList capUserLocked(const QString &userId, const QString &keep);
    // Outside m_mutex: has the keeper release the passports; what fails is
    // tried again by the next sweep.
    void release(const QStringList &passports);

    std::mutex m_mutex;
    QHash<QString, Entry> m_passports;
    std::multimap<qint64, QString> m_byExpiry;
    QStringList m_unreleased;
    qint64 m_idleMs;
    qint64 m_admissionIdleMs;
    qint64 m_slackMs; // how far the kept expiry may fall behind before it is written
    PassportKeeper *m_keeper;
    Clock m_clock;
    int m_maxPerUser = 0;
    int m_maxAnonymous = 0;
    int m_maxAnonymousPerSource = 0;
    quint64 m_lastAdmission = 0;
    Admissions m_admissions;
    QHash<QString, Admissions> m_admissionsBySource;
};

} // namespace harkel::server
