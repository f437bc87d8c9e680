#pragma once

// Reads and writes the encrypted settings file: a key-value text encrypted
// as a whole with the password codec.

#include "cipher/PasswordCodec.h"
#include "core/KeyValueStore.h"
#include "variant/Error.h"

#include <QString>

namespace harkel {

// A settings file that could not be read or written. Corrupt() tells a file
// that was read but does not decrypt to a settings text (damaged, or written
// with another key) from one that could not be opened, read or written.
class SettingsFileError : public Error {
public:
    SettingsFileError(const QString &message, bool corrupt) : Error(message), m_corrupt(corrupt) {}
    bool Corrupt() const { return m_corrupt; }

private:
    bool m_corrupt;
};

class TdmEncDec {
public:
    // Fills MemIni from the encrypted file; empties it when the file is
    // missing or empty. The password's ASCII bytes are tried first, then its
    // UTF-16LE bytes (older files); the one whose plain text starts with the
    // UTF-8 byte-order mark wins and is remembered for writing back. Throws
    // SettingsFileError when the file cannot be read or decrypted; MemIni is
    // then empty.
    void DecryptMemIni(const QString &Password, KeyValueStore &MemIni, const QString &FileName);
    // Writes MemIni's text form encrypted to the file, keyed as the last file
    // read (ASCII for a new file). The old file stays in place until the new
    // one is complete, and the file is readable by its owner only (0600).
    // Throws SettingsFileError when it cannot be written.
    void EncryptMemIni(const QString &Password, const KeyValueStore &MemIni, const QString &FileName);
    // The UTF-8 bytes of the text encrypted with the same codec, as Base64.
    QString EncryptString(const QString &Password, const QString &str) const;

    PasswordEncoding Encoding() const { return m_encoding; }

private:
    PasswordEncoding m_encoding = PasswordEncoding::Ascii;
};

} // namespace harkel
