#pragma once

// An in-memory key-value text: ordered sections of ordered Key=Value lines,
// the plain text of the settings file.
//
// Text form: for each section the line "[name]", one line Key=Value per key
// in the order the keys were first written, then an empty line; every line
// ends with CR LF; the bytes are UTF-8 preceded by the byte-order mark.
// Section and key names match with only A-Z and a-z folded.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace harkel {

class KeyValueStore {
public:
    // Reads the bytes of a text form. A byte-order mark selects the encoding
    // it names; without one the bytes are read as UTF-8. Blank lines and
    // lines starting with ";" are skipped, as are lines before the first
    // section that are not a section. A key's value is everything after
    // the first "="; the key is trimmed. A repeated section continues the
    // first one, and of a repeated key the first value counts.
    static KeyValueStore FromBytes(const QByteArray &bytes);
    // The text form as UTF-8 with the byte-order mark.
    QByteArray ToBytes() const;
    // The text form without the byte-order mark.
    QString ToText() const;

    void Clear() { m_sections.clear(); }
    bool IsEmpty() const { return m_sections.empty(); }
    QStringList Sections() const;
    bool SectionExists(const QString &section) const;
    // The section's keys in order; empty when the section is missing.
    QStringList Keys(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;

    QString ReadString(const QString &section, const QString &key, const QString &fallback) const;
    // The value as a decimal 32-bit integer; the fallback when it is missing
    // or is not one.
    qint32 ReadInteger(const QString &section, const QString &key, qint32 fallback) const;

    // Sets a value: an existing key keeps its place and the spelling it was
    // first written with, a new key goes to the end of its section, a new
    // section after the others. Throws harkel::Error for a name or value the
    // text form cannot hold (line breaks, blanks around a name, an empty key, "=" in a key,
    // a key starting with "[" or ";").
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, qint32 value);

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    Section *Find(const QString &section);
    Entry *Find(const QString &section, const QString &key);
    const Section *Find(const QString &section) const;
    const Entry *Find(const QString &section, const QString &key) const;

    std::vector<Section> m_sections;
};

} // namespace harkel
