#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace harkel::test {

// A loopback server written in Python, started by a test and stopped with
// it. The script must print the port it listens on as its first line of
// output; start() waits for that line (bounded) and fails with the
// script's error output when it does not come, e.g. when a Python module is
// missing.
class PythonServer {
public:
    PythonServer() = default;
    ~PythonServer();
    PythonServer(const PythonServer &) = delete;
    PythonServer &operator=(const PythonServer &) = delete;

    // The Python that scripts/setup equips with the server modules: Debian's
    // own, even when another python3 comes first on the PATH.
    static QString python();

    bool start(const QString &script, const QStringList &arguments, int timeoutMs = 10000);
    int port() const { return m_port; }
    QString error() const { return m_error; }
    void stop();

private:
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

} // namespace harkel::test
