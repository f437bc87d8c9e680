/*
 * Keeps entries in a vector of key/value pairs, in the order keys were first added, plus a hash
 * from each key to its position in that vector. Every method that adds or removes a key updates
 * both, so each hash value always indexes its own entry. Both Find overloads do the shared look-up
 * behind Items, TryGetValue and AddOrSetValue. Remove is the only step that moves entries, and it
 * renumbers the positions it shifts.
 */
#include "variant/VariantDictionary.h"

namespace harkel {

void TVariantDictionary::Add(const QString &key, const Variant &value)
{
    if (m_index.contains(key))
        throw DictionaryError(QStringLiteral("کلید «%1» تکراری است").arg(key));
    // The position is taken before the append, so it equals the slot the new entry lands in: with
    // three entries the new key maps to 3.
    m_index.insert(key, qsizetype(m_entries.size()));
    m_entries.emplace_back(key, value);
}

void TVariantDictionary::AddOrSetValue(const QString &key, const Variant &value)
{
    // A present key keeps its place in the enumeration order; only its value is overwritten.
    if (Variant *present = Find(key))
        *present = value;
    else
        Add(key, value);
}

const Variant &TVariantDictionary::Items(const QString &key) const
{
    const Variant *value = Find(key);
    if (!value)
        throw DictionaryError(QStringLiteral("کلید «%1» یافت نشد").arg(key));
    return *value;
}

bool TVariantDictionary::TryGetValue(const QString &key, Variant &value) const
{
    const Variant *present = Find(key);
    if (present)
        value = *present;
    return present != nullptr;
}

const Variant *TVariantDictionary::Find(const QString &key) const
{
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? nullptr : &m_entries[std::size_t(*it)].second;
}

Variant *TVariantDictionary::Find(const QString &key)
{
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? nullptr : &m_entries[std::size_t(*it)].second;
}

bool TVariantDictionary::Remove(const QString &key)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return false;
    // The position is copied before the erase, because the iterator no longer points at anything
    // after it.
    const qsizetype at = *it;
    m_index.erase(it);
    m_entries.erase(m_entries.begin() + at);
    // Each entry after the removed one has moved down a slot, so its stored position is rewritten:
    // removing position 1 of four renumbers the entries now at 1 and 2.
    for (qsizetype i = at; i < qsizetype(m_entries.size()); ++i)
        m_index[m_entries[std::size_t(i)].first] = i;
    return true;
}

void TVariantDictionary::Clear()
{
    m_entries.clear();
    m_index.clear();
}

QStringList TVariantDictionary::Keys() const
{
    QStringList keys;
    keys.reserve(Count());
    for (const Entry &e : m_entries)
        keys.append(e.first);
    return keys;
}

} // namespace harkel
