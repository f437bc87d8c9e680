#include "ConnectionSlots.h"

#include <algorithm>

namespace harkel::server {

namespace {

void countDown(QHash<QString, int> &counts, const QString &key)
{
    const auto it = counts.find(key);
    if (it != counts.end() && --*it <= 0)
        counts.erase(it);
}

} // namespace

bool ConnectionSlots::makeRoomLocked(const QString &address)
{
    const qsizetype own = m_byAddress.value(address).size();
    if (own >= qsizetype(m_limits.perAddress))
        return false;
    const bool full = m_anonymous >= m_limits.total - m_limits.reserved || m_anonymous + m_bound >= m_limits.total;
    if (!full)
        return true;
    // The address holding the most connections not logged in gives up its
    // oldest, unless it would then hold no more than this one.
    auto most = m_byAddress.end();
    for (auto it = m_byAddress.begin(); it != m_byAddress.end(); ++it)
        if (most == m_byAddress.end() || it->size() > most->size())
            most = it;
    if (most == m_byAddress.end() || qsizetype(most->size()) < own + 2)
        return false;
    ConnectionSlot *oldest = most->front();
    leaveAddressLocked(*oldest);
    oldest->m_released = true;
    oldest->m_dropped = true;
    return true;
}

std::shared_ptr<ConnectionSlot> ConnectionSlots::admit(const QString &address)
{
    std::lock_guard lock(m_mutex);
    if (!makeRoomLocked(address))
        return nullptr;
    auto slot = std::make_shared<ConnectionSlot>();
    slot->m_address = address;
    m_byAddress[address].push_back(slot.get());
    ++m_anonymous;
    return slot;
}

bool ConnectionSlots::unbind(ConnectionSlot &slot)
{
    std::lock_guard lock(m_mutex);
    if (slot.m_released)
        return false;
    if (!slot.m_bound)
        return true;
    // Counted apart from its binding while room is made, so that a full
    // server weighs it as the newcomer it is.
    countDown(m_byUser, slot.m_userKey);
    countDown(m_byPassport, slot.m_passport);
    --m_bound;
    slot.m_bound = false;
    slot.m_passport.clear();
    slot.m_userKey.clear();
    if (!makeRoomLocked(slot.m_address)) {
        slot.m_released = true;
        return false;
    }
    m_byAddress[slot.m_address].push_back(&slot);
    ++m_anonymous;
    return true;
}

void ConnectionSlots::leaveAddressLocked(ConnectionSlot &slot)
{
    const auto it = m_byAddress.find(slot.m_address);
    if (it != m_byAddress.end()) {
        const auto at = std::find(it->begin(), it->end(), &slot);
        if (at != it->end()) {
            it->erase(at);
            --m_anonymous;
        }
        if (it->empty())
            m_byAddress.erase(it);
    }
}

ConnectionSlots::Bind ConnectionSlots::bind(ConnectionSlot &slot, const QString &passport, const QString &userId)
{
    const QString userKey = userId.toUpper();
    std::lock_guard lock(m_mutex);
    if (slot.m_released)
        return Bind::Bound;
    if (slot.m_bound && slot.m_passport == passport && slot.m_userKey == userKey)
        return Bind::Bound;
    const int users = m_byUser.value(userKey) - (slot.m_bound && slot.m_userKey == userKey ? 1 : 0);
    if (users >= m_limits.perUser)
        return Bind::UserFull;
    const int passports = m_byPassport.value(passport) - (slot.m_bound && slot.m_passport == passport ? 1 : 0);
    if (passports >= m_limits.perPassport)
        return Bind::PassportFull;
    if (slot.m_bound) {
        countDown(m_byUser, slot.m_userKey);
        countDown(m_byPassport, slot.m_passport);
    } else {
        leaveAddressLocked(slot);
        ++m_bound;
    }
    slot.m_bound = true;
    slot.m_passport = passport;
    slot.m_userKey = userKey;
    ++m_byUser[userKey];
    ++m_byPassport[passport];
    return Bind::Bound;
}

void ConnectionSlots::release(ConnectionSlot &slot)
{
    std::lock_guard lock(m_mutex);
    if (slot.m_released)
        return;
    slot.m_released = true;
    if (slot.m_bound) {
        countDown(m_byUser, slot.m_userKey);
        countDown(m_byPassport, slot.m_passport);
        --m_bound;
    } else {
        leaveAddressLocked(slot);
    }
}

int ConnectionSlots::anonymous() const
{
    std::lock_guard lock(m_mutex);
    return m_anonymous;
}

int ConnectionSlots::bound() const
{
    std::lock_guard lock(m_mutex);
    return m_bound;
}

} // namespace harkel::server
