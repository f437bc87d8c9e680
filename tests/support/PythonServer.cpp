/*
 * Starts a Python server script as a child process and reads its port from the script's first line
 * of output. On any failure start() stores a message in m_error and kills the child. The
 * destructor calls stop(), so the server ends with its object.
 */
#include "PythonServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>

namespace harkel::test {

PythonServer::~PythonServer()
{
    stop();
}

QString PythonServer::python()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo(debian).isExecutable() ? debian : QStringLiteral("python3");
}

bool PythonServer::start(const QString &script, const QStringList &arguments, int timeoutMs)
{
    // -u keeps Python's output unbuffered, so the port line reaches the pipe as soon as the script
    // prints it.
    m_process.start(python(), QStringList{QStringLiteral("-u"), script} + arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("python3 did not start: ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error =
                QStringLiteral("%1 gave no port: %2").arg(script, QString::fromUtf8(m_process.readAllStandardError()));
            stop();
            return false;
        }
        m_process.waitForReadyRead(100);
    }
    bool ok = false;
    // "8021\n" gives 8021; text that is not a number, zero or a negative number fails.
    m_port = QString::fromUtf8(m_process.readLine()).trimmed().toInt(&ok);
    if (!ok || m_port <= 0) {
        m_error = QStringLiteral("%1 printed no port").arg(script);
        stop();
        return false;
    }
    return true;
}

void PythonServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace harkel::test
