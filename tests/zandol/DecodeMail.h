#pragma once

#include "PythonServer.h"
#include <QJsonDocument>
#include <QJsonObject>

#include <QProcess>

// The message as Python's e-mail package reads it (decode_mail.py): an
// independent decoder for what the builder and the sender produce.
inline QJsonObject DecodeMail(const QByteArray &message)
{
    QProcess python;
    python.start(harkel::test::PythonServer::python(),
                 {QStringLiteral(HARKEL_ZANDOL_TEST_DIR) + QStringLiteral("/decode_mail.py")});
    if (!python.waitForStarted(10000))
        return {};
    python.write(message);
    python.closeWriteChannel();
    if (!python.waitForFinished(10000) || python.exitCode() != 0) {
        qWarning("decode_mail.py: %s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
