/*
 * Keeps, under one mutex, the counts that decide whether a connection may be admitted or log in:
 * per-address lists of slots not logged in, oldest first, and per-user and per-passport counts of
 * logged-in ones. admit, bind and unbind move a slot between the address lists and the bound
 * counts, and release takes it out of whichever it is in. When room is needed, makeRoomLocked
 * picks an idle slot through givingWayLocked and marks it released and dropped.
 */
#include "ConnectionSlots.h"

#include <algorithm>

namespace harkel::server {

namespace {

// A missing key is left alone, and a count reaching zero removes its key, so the hashes hold only
// keys in use.
void countDown(QHash<QString, int> &counts, const QString &key)
{
    const auto it = counts.find(key);
    if (it != counts.end() && --*it <= 0)
        counts.erase(it);
}

} // namespace

ConnectionSlot *ConnectionSlots::givingWayLocked(const QString &address, bool ownOnly) const
{
    // The address holding the most (the newcomer counted with its own)
    // gives way first; among equals, the connection admitted first.
    ConnectionSlot *chosen = nullptr;
    qsizetype chosenHeld = 0;
    for (auto it = m_byAddress.cbegin(); it != m_byAddress.cend(); ++it) {
        if (ownOnly && it.key() != address)
            continue;
        // The newcomer counts with its own address: with two slots at the newcomer's address and
        // three at another, both weigh 3, and the older of the two oldest idle slots gives way.
        const qsizetype held = it->size() + (it.key() == address ? 1 : 0);
        if (held < chosenHeld)
            continue;
        for (ConnectionSlot *slot : *it) {
            if (slot->m_busy)
                continue;
            if (held > chosenHeld || slot->m_admitted < chosen->m_admitted) {
                chosen = slot;
                chosenHeld = held;
            }
            break; // the oldest of the address that may give way
        }
    }
    return chosen;
}

bool ConnectionSlots::makeRoomLocked(const QString &address)
{
    const qsizetype own = m_byAddress.value(address).size();
    // Example: with total 10 and reserved 2, eight slots not logged in make full even if none is
    // logged in; five not logged in and five logged in make it full too.
    const bool ownFull = own >= qsizetype(m_limits.perAddress);
    const bool full = m_anonymous >= m_limits.total - m_limits.reserved || m_anonymous + m_bound >= m_limits.total;
    if (!ownFull && !full)
        return true;
    // When the address holds its cap, only one of its own may give way, since taking another
    // address's place would not lower its count.
    ConnectionSlot *giving = givingWayLocked(address, ownFull);
    if (!giving)
        return false;
    leaveAddressLocked(*giving);
    // Released so that its own later release or unbind does nothing, and dropped for its thread to
    // notice and end.
    giving->m_released = true;
    giving->m_dropped = true;
    return true;
}

std::shared_ptr<ConnectionSlot> ConnectionSlots::admit(const QString &address)
{
    std::lock_guard lock(m_mutex);
    if (!makeRoomLocked(address))
        return nullptr;
    auto slot = std::make_shared<ConnectionSlot>();
    slot->m_address = address;
    slot->m_admitted = ++m_lastAdmitted;
    m_byAddress[address].push_back(slot.get());
    ++m_anonymous;
    return slot;
}

void ConnectionSlots::setBusy(ConnectionSlot &slot, bool busy)
{
    std::lock_guard lock(m_mutex);
    slot.m_busy = busy;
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
    // When no idle place can be freed, the slot is released here with its binding already
    // uncounted, so the caller only has to close.
    if (!makeRoomLocked(slot.m_address)) {
        slot.m_released = true;
        return false;
    }
    // Back among those not logged in as the latest.
    slot.m_admitted = ++m_lastAdmitted;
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
        // Empty lists are removed, so givingWayLocked never weighs an address that holds nothing.
        if (it->empty())
            m_byAddress.erase(it);
    }
}

ConnectionSlots::Bind ConnectionSlots::bind(ConnectionSlot &slot, const QString &passport, const QString &userId)
{
    // User caps compare the upper-cased id, so ids that differ only in letter case share one
    // count.
    const QString userKey = userId.toUpper();
    std::lock_guard lock(m_mutex);
    if (slot.m_released)
        return Bind::Bound;
    if (slot.m_bound && slot.m_passport == passport && slot.m_userKey == userKey)
        return Bind::Bound;
    // The slot's own current binding is not counted against it: with perUser 2 and this slot among
    // the user's 2, users is 1, so the same user may move to a new passport.
    const int users = m_byUser.value(userKey) - (slot.m_bound && slot.m_userKey == userKey ? 1 : 0);
    if (users >= m_limits.perUser)
        return Bind::UserFull;
    const int passports = m_byPassport.value(passport) - (slot.m_bound && slot.m_passport == passport ? 1 : 0);
    if (passports >= m_limits.perPassport)
        return Bind::PassportFull;
    // A bound slot only moves its counts; a slot not logged in leaves its address list, which
    // frees its place for newcomers.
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
