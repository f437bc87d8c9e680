/*
 * Reads and writes the password-encrypted settings file. DecryptMemIni loads the file into a
 * key-value store. It tries each password encoding until the plaintext begins with a UTF-8 byte
 * order mark, and records the encoding that worked. EncryptMemIni and EncryptString encrypt with
 * that recorded encoding, so the file is written back the way it was read. Each failure throws
 * SettingsFileError with a Persian message naming the file; its second argument is true only when
 * the content cannot be decrypted.
 */
#include "core/EncDec.h"

#include "text/FarsiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace harkel {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// The settings file's name as it reads inside the Persian messages.
QString Shown(const QString &fileName)
{
    return LeftToRightIsolate(QDir::toNativeSeparators(fileName));
}

QString NotRead(const QString &fileName, const QString &reason)
{
    return QString::fromUtf8("فایل تنظیمات «%1» خوانده نشد: %2").arg(Shown(fileName), reason);
}

QString NotWritten(const QString &fileName, const QString &reason)
{
    return QString::fromUtf8("فایل تنظیمات «%1» ذخیره نشد: %2").arg(Shown(fileName), reason);
}

QString Corrupt(const QString &fileName)
{
    return QString::fromUtf8("فایل تنظیمات «%1» خراب است یا با کلید این برنامه باز "
                             "نمی‌شود؛ "
                             "هیچ مقصدی از آن خوانده نشد.")
        .arg(Shown(fileName));
}

} // namespace

void TdmEncDec::DecryptMemIni(const QString &Password, KeyValueStore &MemIni, const QString &FileName)
{
    MemIni.Clear();
    // Reset first, so a missing or empty file leaves the store empty and later writes use Ascii.
    m_encoding = PasswordEncoding::Ascii;
    const QFileInfo info(FileName);
    if (!info.exists() || (info.isFile() && info.size() == 0))
        return;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsFileError(NotRead(FileName, file.errorString()), false);
    const QByteArray cipher = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SettingsFileError(NotRead(FileName, file.errorString()), false);
    if (cipher.isEmpty())
        return;
    // Too short to hold the codec's nonce, so no decryption is attempted.
    if (cipher.size() < PasswordCodec::kNonceSize)
        throw SettingsFileError(Corrupt(FileName), true);
    for (PasswordEncoding encoding : {PasswordEncoding::Ascii, PasswordEncoding::Utf16LE}) {
        const QByteArray plain = PasswordCodec(Password, encoding).Decrypt(cipher);
        // The byte order mark is the only sign that decryption succeeded; without it the next
        // encoding is tried.
        if (plain.startsWith(kUtf8Bom)) {
            MemIni = KeyValueStore::FromBytes(plain);
            m_encoding = encoding;
            return;
        }
    }
    throw SettingsFileError(Corrupt(FileName), true);
}

void TdmEncDec::EncryptMemIni(const QString &Password, const KeyValueStore &MemIni, const QString &FileName)
{
    // Uses the encoding that the last DecryptMemIni recorded.
    const QByteArray cipher = PasswordCodec(Password, m_encoding).Encrypt(MemIni.ToBytes());
    const QFileInfo info(FileName);
    if (!QDir().mkpath(info.absolutePath()))
        throw SettingsFileError(NotWritten(FileName, QString::fromUtf8("پوشهٔ آن ساخته نشد.")), false);
    // The text goes to a temporary file beside the old one, which is renamed
    // over it only once everything is written. Unbuffered, so that a short
    // write (disk full, file-size limit) is seen here and not lost in a flush
    // that reports no error.
    QSaveFile file(FileName);
    // Owner-only permissions are set before writing; on any failure the temporary file is
    // discarded and the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(cipher) != cipher.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw SettingsFileError(NotWritten(FileName, reason), false);
    }
    if (!file.commit())
        throw SettingsFileError(NotWritten(FileName, file.errorString()), false);
}

QString TdmEncDec::EncryptString(const QString &Password, const QString &str) const
{
    // The ciphertext is Base64, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(PasswordCodec(Password, m_encoding).Encrypt(str.toUtf8()).toBase64());
}

} // namespace harkel
