#pragma once

#include "variant/Error.h"
#include "variant/Variant.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace harkel {

// A failed dictionary operation: a duplicate key on Add, a missing key on
// Items. The message is Persian.
class DictionaryError : public Error {
public:
    using Error::Error;
};

// A dictionary from text keys to variants: the parameter bag of plug-ins and
// forms, and the base of a document's fields. Keys compare exactly, code unit
// by code unit; entries enumerate in the order they were first added.
class TVariantDictionary {
public:
    using Entry = std::pair<QString, Variant>;
    using const_iterator = std::vector<Entry>::const_iterator;

    // Adds a new pair; throws DictionaryError when the key is present.
    void Add(const QString &key, const Variant &value);
    // Adds the pair, or replaces the value of a present key in its place.
    void AddOrSetValue(const QString &key, const Variant &value);
    // The value of a key; throws DictionaryError when the key is missing.
    const Variant &Items(const QString &key) const;
    bool TryGetValue(const QString &key, Variant &value) const;
    // The value of a key, or nullptr.
    const Variant *Find(const QString &key) const;
    Variant *Find(const QString &key);
    bool ContainsKey(const QString &key) const { return m_index.contains(key); }
    // The value of the entry at a position (0 to Count-1, in the order the
    // keys were added). A copy of a dictionary shares its key index until a
    // key is added or removed, so copies of one dictionary filled through
    // here cost no look-up of their own.
    Variant &ValueAt(qsizetype at) { return m_entries[std::size_t(at)].second; }
    const Variant &ValueAt(qsizetype at) const { return m_entries[std::size_t(at)].second; }
    // Removes a key; false when it was not there.
    bool Remove(const QString &key);
    void Clear();
    qsizetype Count() const { return qsizetype(m_entries.size()); }
    QStringList Keys() const;

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    // Same keys in the same order with identical values (types included).
    friend bool operator==(const TVariantDictionary &a, const TVariantDictionary &b)
    {
        return a.m_entries == b.m_entries;
    }

private:
    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

} // namespace harkel
