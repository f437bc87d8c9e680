#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace harkel::test {

// A temporary folder removed with the object, with helpers to put files in
// it and read them back.
class TempDir {
public:
    TempDir();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Writes the bytes to the named file (folders created); returns its path.
    QString writeFile(const QString &name, const QByteArray &bytes) const;
    // The bytes of the named file; empty when it cannot be read.
    QByteArray readFile(const QString &name) const;

private:
    QTemporaryDir m_dir;
};

} // namespace harkel::test
