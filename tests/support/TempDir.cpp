/*
 * Wraps a QTemporaryDir and reads and writes files by names relative to it.
 */
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace harkel::test {

// QTemporaryDir fills the XXXXXX with random characters inside the system temporary folder.
TempDir::TempDir() : m_dir(QDir::temp().filePath(QStringLiteral("harkel-test-XXXXXX")))
{
}

QString TempDir::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString path = filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure and gives an empty path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray TempDir::readFile(const QString &name) const
{
    QFile file(filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace harkel::test
