#pragma once

// How many connections each client address holds that have not logged in,
// capped, so that one address cannot take every connection the server has
// before it even knows a password. Shared by the listener and the
// connection threads.

#include <QHash>
#include <QString>

#include <mutex>

namespace harkel::server {

class AddressQuota {
public:
    explicit AddressQuota(int cap) : m_cap(cap) {}

    // Counts one more connection of the address; false, counting nothing,
    // when the address holds its cap already.
    bool take(const QString &address)
    {
        std::lock_guard lock(m_mutex);
        int &count = m_counts[address];
        if (count >= m_cap)
            return false;
        ++count;
        return true;
    }

    // One connection of the address logged in or ended.
    void give(const QString &address)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_counts.find(address);
        if (it == m_counts.end())
            return;
        if (--*it <= 0)
            m_counts.erase(it);
    }

private:
    std::mutex m_mutex;
    QHash<QString, int> m_counts;
    int m_cap;
};

} // namespace harkel::server
