/*
 * Plays a minimal SMTP server for one client on a loopback port that the system picks. Incoming
 * bytes go through onReadyRead, which splits them into lines, to handleLine. handleLine is in one
 * of three modes: command dispatch, a single pending AUTH PLAIN continuation, or DATA collection.
 * The flags m_inData and m_awaitingAuth carry that mode between reads. The Fault value given at
 * construction changes the answer at AUTH, MAIL FROM or RCPT TO. What the client sends is stored
 * in the public fields for the test to inspect.
 */
#include "FakeSmtpServer.h"

namespace harkel::test {

FakeSmtpServer::FakeSmtpServer(Fault fault) : m_fault(fault)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeSmtpServer::onConnection);
    // Port 0 lets the system choose a free port; port() reports it after listen.
    m_server.listen(QHostAddress::LocalHost, 0);
}

void FakeSmtpServer::onConnection()
{
    QTcpSocket *socket = m_server.nextPendingConnection();
    // A second client arriving while m_socket still points to a live socket is closed at once,
    // without a greeting.
    if (m_socket) { // one client at a time
        socket->close();
        socket->deleteLater();
        return;
    }
    m_socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, &FakeSmtpServer::onReadyRead);
    reply("220 fake.test ESMTP");
}

void FakeSmtpServer::reply(const QByteArray &text)
{
    // A newline pair is appended to every reply. The multi-line EHLO answer carries its own inner
    // CRLFs, so only its last line takes this one.
    if (m_socket)
        m_socket->write(text + "\r\n");
}

void FakeSmtpServer::onReadyRead()
{
    // The loop drains every complete line. A partial line stays buffered in the socket until more
    // bytes arrive.
    while (m_socket && m_socket->canReadLine()) {
        QByteArray line = m_socket->readLine();
        // Both CRLF and bare LF endings are accepted.
        line.chop(line.endsWith("\r\n") ? 2 : 1);
        handleLine(line);
    }
}

void FakeSmtpServer::handleAuth(const QByteArray &base64)
{
    // An AUTH PLAIN payload decodes to authzid NUL user NUL password. For example, "\0reports\0pw"
    // splits into ["", "reports", "pw"], so the user is at index 1 and the password at index 2.
    const QList<QByteArray> parts = QByteArray::fromBase64(base64).split('\0');
    // sawAuth is set even when the payload does not split into three fields. The reply depends
    // only on the Fault value, never on the credentials.
    sawAuth = true;
    if (parts.size() == 3) {
        authUser = QString::fromUtf8(parts.at(1));
        authPassword = QString::fromUtf8(parts.at(2));
    }
    reply(m_fault == Fault::RejectAuth ? "535 5.7.8 Authentication credentials invalid" : "235 2.7.0 Accepted");
}

void FakeSmtpServer::handleLine(const QByteArray &line)
{
    if (m_inData) {
        // A lone "." ends the message. Any other line that starts with a dot loses that dot, so
        // "..x" is stored as ".x", and every stored line gets CRLF again.
        if (line == ".") {
            m_inData = false;
            reply("250 2.0.0 queued");
        } else {
            data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
        }
        return;
    }
    if (m_awaitingAuth) {
        m_awaitingAuth = false;
        handleAuth(line);
        return;
    }
    // Commands are matched on an uppercased copy, while their arguments are taken from the
    // original line so their case is kept.
    const QByteArray upper = line.toUpper();
    if (upper.startsWith("EHLO")) {
        reply("250-fake.test\r\n250-AUTH PLAIN\r\n250 SIZE 100000000");
    } else if (upper.startsWith("HELO")) {
        reply("250 fake.test");
    } else if (upper.startsWith("AUTH PLAIN")) {
        // mid(10) skips the ten characters of "AUTH PLAIN". With no initial response, the next
        // line is taken as the payload.
        const QByteArray initial = line.mid(10).trimmed();
        if (initial.isEmpty()) {
            m_awaitingAuth = true;
            reply("334 ");
        } else {
            handleAuth(initial);
        }
    } else if (upper.startsWith("MAIL FROM:")) {
        if (m_fault == Fault::DropAtMail) {
            // DropAtMail resets the connection without a reply, and StallAtMail below simply never
            // answers, so the client can only give up by its own timeout.
            m_socket->abort();
            return;
        }
        if (m_fault == Fault::StallAtMail)
            return;
        // mid(10) skips "MAIL FROM:", and section keeps the first space-separated word. "<a@x>
        // SIZE=5" is recorded as "<a@x>", with the angle brackets kept.
        mailFrom = QString::fromUtf8(line.mid(10).trimmed()).section(QLatin1Char(' '), 0, 0);
        reply("250 2.1.0 ok");
    } else if (upper.startsWith("RCPT TO:")) {
        if (m_fault == Fault::RejectRcpt) {
            reply("550 5.1.1 mailbox unavailable");
            return;
        }
        // mid(8) skips "RCPT TO:". Each recipient is appended, so the list keeps the order the
        // client sent.
        rcptTo += QString::fromUtf8(line.mid(8).trimmed());
        reply("250 2.1.5 ok");
    } else if (upper == "DATA") {
        m_inData = true;
        reply("354 end with <CRLF>.<CRLF>");
    } else if (upper == "QUIT") {
        reply("221 bye");
        m_socket->disconnectFromHost();
    } else {
        // Any other command, such as RSET or NOOP, gets a plain 250.
        reply("250 ok");
    }
}

} // namespace harkel::test
