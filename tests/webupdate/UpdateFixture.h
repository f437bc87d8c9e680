#pragma once

#include "TempDir.h"

#include "webupdate/WebUpdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QStringList>

#include <gtest/gtest.h>

namespace harkel::test {

inline QString Utf8(const char *text)
{
    return QString::fromUtf8(text);
}

inline QString Sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A program folder and a server folder in one temporary folder, and an
// update component whose events are written to a log in the order they
// come: "check <local> <version> <isNew as offered>", "before <index> <description>",
// "downloaded <index> <target>", "success", "restart".
class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("program"));
        QDir(dir.path()).mkpath(QStringLiteral("server"));
        update.ProgramFolder = dir.filePath(QStringLiteral("program"));
        update.ConnectTimeout = 5000;
        update.StallTimeout = 5000;
        update.OnFileVersionCheck = [this](const QString &version, const QString &local, bool &isNew) {
            log += QStringLiteral("check %1 %2 %3")
                       .arg(local, version, isNew ? QStringLiteral("new") : QStringLiteral("old"));
            if (local.endsWith(QStringLiteral(".ZTDoc"), Qt::CaseInsensitive))
                isNew = false;
        };
        update.OnBeforeFileDownload = [this](int index, const QString &description, QString &) {
            log += QStringLiteral("before %1 %2").arg(index).arg(description);
        };
        update.OnFileDownloaded = [this](int index, const QString &target) {
            log += QStringLiteral("downloaded %1 %2").arg(index).arg(target);
        };
        update.OnSuccess = [this] { log += QStringLiteral("success"); };
        update.OnAppRestart = [this](bool &) { log += QStringLiteral("restart"); };
        update.OnProgress = [this](int, qint64 received, qint64) { lastProgress = received; };
        update.Restart = [this] { restarted = true; };
    }

    QString server(const QString &name, const QByteArray &bytes)
    {
        return dir.writeFile(QStringLiteral("server/") + name, bytes);
    }
    QString program(const QString &name, const QByteArray &bytes)
    {
        return dir.writeFile(QStringLiteral("program/") + name, bytes);
    }
    QByteArray programFile(const QString &name) const { return dir.readFile(QStringLiteral("program/") + name); }

    // Every file under the program folder, relative and sorted: shows both
    // what was written and any temporary file left behind.
    QStringList programFiles() const
    {
        QStringList files;
        const QDir root(update.ProgramFolder);
        QDirIterator it(update.ProgramFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files += root.relativeFilePath(it.next());
        files.sort();
        return files;
    }

    TempDir dir;
    TWebUpdate update;
    QStringList log;
    qint64 lastProgress = -1;
    bool restarted = false;
};

} // namespace harkel::test
