#pragma once

// Who holds the server's connections. A connection that has not logged in
// counts against its client address (capped) and against the connections
// not logged in, which can never take the slots reserved for logged-in ones.
// Connections not logged in never keep a newcomer out: when its address
// holds its cap, or those connections hold every slot they may, the
// newcomer takes the place of one of them that is not in a call: of those
// of the address that holds the most (the newcomer's own counted with it),
// the one admitted first. Idle connections from any number of addresses
// thus give way to logins, and an address gains nothing by churning
// connections but the places of its own. A connection that logs in leaves
// its place for a reserved one. A logged-in connection counts against its
// passport and its user, each capped. Shared by the listener and the
// connection threads.

#include <QHash>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace harkel::server {

// One connection's place.
class ConnectionSlot {
public:
    // Another connection took this one's place: it is to end.
    bool dropped() const { return m_dropped.load(); }

private:
    friend class ConnectionSlots;
    std::atomic_bool m_dropped{false};
    QString m_address;
    bool m_released = false;
    bool m_bound = false;
    bool m_busy = false;    // in a call: its place is not taken
    quint64 m_admitted = 0; // the order of admission; later for a later one
    QString m_passport;
    QString m_userKey;
};

class ConnectionSlots {
public:
    // The server's options give every limit.
    struct Limits {
        int total;    // connections at once
        int reserved; // of them, never taken by connections not logged in
        int perAddress;
        int perUser;
        int perPassport;
    };

    explicit ConnectionSlots(Limits limits) : m_limits(limits)
    {
        m_limits.reserved = qBound(0, m_limits.reserved, m_limits.total - 1);
    }

    // A place for a new connection from the address, not logged in, taking
    // another's place if need be; nothing when every slot is held by
    // logged-in connections or ones in a call.
    std::shared_ptr<ConnectionSlot> admit(const QString &address);

    // The connection is in a call, or waits for the next one; a connection
    // not logged in gives its place to a newcomer only while it waits.
    void setBusy(ConnectionSlot &slot, bool busy);

    enum class Bind { Bound, UserFull, PassportFull };
    // Counts the connection against the passport and its user from now on,
    // instead of its address or an earlier binding; nothing changes when a
    // cap is reached.
    Bind bind(ConnectionSlot &slot, const QString &passport, const QString &userId);

    // A logged-in connection starts afresh: it counts against its address
    // again, as a new one would be admitted; false (and the slot released)
    // when there is no room for it, and the connection is to close.
    bool unbind(ConnectionSlot &slot);

    // The connection has ended.
    void release(ConnectionSlot &slot);

    int anonymous() const;
    int bound() const;

private:
    // With m_mutex held: whether the address may hold one more connection
    // not logged in, after taking the place of another if need be.
    bool makeRoomLocked(const QString &address);
    // With m_mutex held: the connection not logged in that gives its place
    // to a newcomer from the address; null when none may. Only the
    // address's own when ownOnly.
    ConnectionSlot *givingWayLocked(const QString &address, bool ownOnly) const;
    // With m_mutex held: takes the slot out of its address's list.
    void leaveAddressLocked(ConnectionSlot &slot);

    mutable std::mutex m_mutex;
    Limits m_limits;
    QHash<QString, std::deque<ConnectionSlot *>> m_byAddress; // oldest first
    QHash<QString, int> m_byUser;
    QHash<QString, int> m_byPassport;
    int m_anonymous = 0;
    int m_bound = 0;
    quint64 m_lastAdmitted = 0;
};

} // namespace harkel::server
