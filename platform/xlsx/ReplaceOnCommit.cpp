/*
 * Reserves a hidden temporary file beside the target, lets the writer fill it by name, and renames
 * it over the target on commit with the target's permissions; without a commit the destructor
 * deletes it.
 */
#include "xlsx/ReplaceOnCommit.h"

#include "xlsx/XlsxError.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <sys/stat.h>

namespace harkel::xlsx {

ReplaceOnCommit::ReplaceOnCommit(const QString &target) : m_target(target)
{
    const QFileInfo info(target);
    // A path ending in a separator has no file name, and a folder cannot be replaced by a file.
    if (info.fileName().isEmpty() || info.isDir())
        throw XlsxError(msg::cannotCreate(target));
    // Staying in the target's folder keeps the later rename on one file system; the leading dot
    // hides the file, and the X's become a unique suffix.
    QTemporaryFile reserve(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // The reserved file must outlive this local object, which closes it at the end of the
    // constructor; the writer reopens it by name.
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw XlsxError(msg::cannotCreate(target));
    m_temporary = reserve.fileName();
}

ReplaceOnCommit::~ReplaceOnCommit()
{
    if (!m_committed)
        QFile::remove(m_temporary);
}

void ReplaceOnCommit::commit()
{
    // The reserved name was created private to its owner; the workbook gets
    // the permissions of the file it replaces, or those of a new file.
    const QByteArray temporary = QFile::encodeName(m_temporary);
    const QByteArray target = QFile::encodeName(m_target);
    struct stat old {};
    mode_t mode;
    if (::stat(target.constData(), &old) == 0) {
        // Only the permission and special bits of the old mode are carried over.
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put straight back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // Example: under a umask of 022 a new workbook gets 0644.
        mode = 0666 & ~mask;
    }
    ::chmod(temporary.constData(), mode);
    if (std::rename(temporary.constData(), target.constData()) != 0)
        throw XlsxError(msg::cannotCreate(m_target));
    m_committed = true;
}

} // namespace harkel::xlsx
