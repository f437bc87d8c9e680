#pragma once

// Who holds the server's connections. A connection that has not logged in
// counts against its client address (capped) and against the connections
// not logged in, which can never take the slots reserved for logged-in ones;
// when those are all taken, a newcomer takes the place of the oldest
// connection not logged in of the address that holds the most, so that many
// idle connections from a few addresses cannot keep a user out. A logged-in
// connection counts against its passport and its user, each capped. Shared
// by the listener and the connection threads.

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

    // A place for a new connection from the address, not logged in; nothing
    // when the address holds its cap, or every slot is taken and no other
    // address holds more connections not logged in than this one would.
    std::shared_ptr<ConnectionSlot> admit(const QString &address);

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
    // With m_mutex held: takes the slot out of its address's list.
    void leaveAddressLocked(ConnectionSlot &slot);

    mutable std::mutex m_mutex;
    Limits m_limits;
    QHash<QString, std::deque<ConnectionSlot *>> m_byAddress; // oldest first
    QHash<QString, int> m_byUser;
    QHash<QString, int> m_byPassport;
    int m_anonymous = 0;
    int m_bound = 0;
};

} // namespace harkel::server
