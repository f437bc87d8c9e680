/*
 * Holds settings as ordered sections of key-value entries and turns them into bytes and back.
 * FromBytes decodes the bytes, splits them into lines and keeps only section headers and key=value
 * lines. ToText writes the same shape back with CRLF line ends. WriteString rejects names and
 * values that would read back differently, so a store survives the round trip. Every lookup goes
 * through the two const Find overloads, which match names with SameText and return the first
 * match.
 */
#include "core/KeyValueStore.h"

#include "text/FarsiText.h"
#include "variant/Error.h"

#include <QStringDecoder>

#include <utility>

namespace harkel {

namespace {

// Shared error text for a section name, key or value that cannot be stored; %1 is the offending
// name.
const QString kBadName = QString::fromUtf8("نام یا مقدار «%1» در فایل تنظیمات نگه داشته نمی‌شود: شکست خط یا "
                                           "«=» "
                                           "در "
                                           "آن هست.");

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

KeyValueStore KeyValueStore::FromBytes(const QByteArray &bytes)
{
    // The decoder drops the byte-order mark itself.
    QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
    // The encoding is picked from a byte-order mark when there is one, otherwise UTF-8.
    const QString text = decoder.decode(bytes);

    KeyValueStore store;
    Section *current = nullptr;
    // Split by hand: a regular expression does not match at all in text that
    // is not valid UTF-16 (a damaged file), which would make it one line.
    QStringList lines;
    qsizetype start = 0;
    // Running to text.size() inclusive stores the last line even without a final break: "a\r\nb"
    // gives "a" and "b", and a trailing break adds an empty line that is skipped below.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // CRLF counts as one break; a lone CR, a lone LF, or LF followed by CR each end a
            // line, and the empty line between the last two is skipped.
            if (i + 1 < text.size() && text.at(i) == QLatin1Char('\r') && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // A header repeated later continues the section already found rather than adding a second
        // one.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = store.Find(name);
            if (!current) {
                store.m_sections.push_back({name, {}});
                current = &store.m_sections.back();
            }
            continue;
        }
        // The key ends at the first '='; the value keeps everything after it, including any
        // leading or trailing spaces and further '=' signs.
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        // Entries before the first section header are dropped.
        if (!current || eq < 0)
            continue;
        const QString key = raw.left(eq).trimmed();
        // Of duplicate keys in a section, only the first one read is kept.
        if (key.isEmpty() || store.Find(current->name, key))
            continue;
        current->entries.push_back({key, raw.mid(eq + 1)});
    }
    return store;
}

QString KeyValueStore::ToText() const
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    for (const Section &section : m_sections) {
        // Each section is followed by a blank line, which FromBytes skips when reading.
        text += QLatin1Char('[') + section.name + QLatin1Char(']') + crlf;
        for (const Entry &entry : section.entries)
            text += entry.key + QLatin1Char('=') + entry.value + crlf;
        text += crlf;
    }
    return text;
}

QByteArray KeyValueStore::ToBytes() const
{
    // The UTF-8 byte-order mark at the start is what DecryptMemIni looks for to accept a
    // decryption.
    return QByteArray("\xEF\xBB\xBF") + ToText().toUtf8();
}

QStringList KeyValueStore::Sections() const
{
    QStringList names;
    for (const Section &section : m_sections)
        names.append(section.name);
    return names;
}

bool KeyValueStore::SectionExists(const QString &section) const
{
    return Find(section) != nullptr;
}

QStringList KeyValueStore::Keys(const QString &section) const
{
    QStringList keys;
    if (const Section *found = Find(section)) {
        for (const Entry &entry : found->entries)
            keys.append(entry.key);
    }
    return keys;
}

bool KeyValueStore::ValueExists(const QString &section, const QString &key) const
{
    return Find(section, key) != nullptr;
}

QString KeyValueStore::ReadString(const QString &section, const QString &key, const QString &fallback) const
{
    const Entry *entry = Find(section, key);
    return entry ? entry->value : fallback;
}

qint32 KeyValueStore::ReadInteger(const QString &section, const QString &key, qint32 fallback) const
{
    const Entry *entry = Find(section, key);
    if (!entry)
        return fallback;
    bool ok = false;
    // Surrounding spaces are ignored and only decimal is read: " 12 " gives 12, while "0x10" or a
    // value out of qint32 range gives the fallback.
    const qint32 value = entry->value.trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

void KeyValueStore::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A section with outer spaces would come back trimmed, and a line break would split the
    // header.
    if (HasLineBreak(section) || section.trimmed() != section)
        throw Error(kBadName.arg(section));
    // A key must not read back as a section line or a comment.
    if (key.trimmed().isEmpty() || key.trimmed() != key || HasLineBreak(key) || key.contains(QLatin1Char('=')) ||
        key.startsWith(QLatin1Char('[')) || key.startsWith(QLatin1Char(';')))
        throw Error(kBadName.arg(key));
    // A value may hold '=' because reading splits at the first one only.
    if (HasLineBreak(value))
        throw Error(kBadName.arg(key));
    // Replaces the value of the first matching key in place, keeping its position and original
    // spelling.
    if (Entry *entry = Find(section, key)) {
        entry->value = value;
        return;
    }
    Section *found = Find(section);
    if (!found) {
        // A new section and a new key go at the end, so ToText keeps insertion order.
        m_sections.push_back({section, {}});
        found = &m_sections.back();
    }
    found->entries.push_back({key, value});
}

void KeyValueStore::WriteInteger(const QString &section, const QString &key, qint32 value)
{
    WriteString(section, key, QString::number(value));
}

KeyValueStore::Section *KeyValueStore::Find(const QString &section)
{
    // Both mutable Find overloads reuse the const search and only drop const from its result.
    return const_cast<Section *>(std::as_const(*this).Find(section));
}

KeyValueStore::Entry *KeyValueStore::Find(const QString &section, const QString &key)
{
    return const_cast<Entry *>(std::as_const(*this).Find(section, key));
}

const KeyValueStore::Section *KeyValueStore::Find(const QString &section) const
{
    for (const Section &candidate : m_sections) {
        if (SameText(candidate.name, section))
            return &candidate;
    }
    return nullptr;
}

const KeyValueStore::Entry *KeyValueStore::Find(const QString &section, const QString &key) const
{
    const Section *found = Find(section);
    if (!found)
        return nullptr;
    for (const Entry &entry : found->entries) {
        if (SameText(entry.key, key))
            return &entry;
    }
    return nullptr;
}

} // namespace harkel
