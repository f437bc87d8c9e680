#pragma once

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace harkel::test {

// A scripted SMTP server on 127.0.0.1 (port chosen by the system), served by
// the test's own event loop. It offers AUTH PLAIN, records the dialogue and
// the message, and can be told to misbehave at one point.
class FakeSmtpServer : public QObject {
public:
    enum class Fault {
        None,
        RejectAuth,  // 535 to AUTH
        RejectRcpt,  // 550 to every RCPT
        DropAtMail,  // closes the connection on MAIL FROM
        StallAtMail, // never answers MAIL FROM
    };

    explicit FakeSmtpServer(Fault fault = Fault::None);
    quint16 port() const { return m_server.serverPort(); }

    QString authUser;
    QString authPassword;
    bool sawAuth = false;
    QString mailFrom;
    QStringList rcptTo;
    QByteArray data; // the message, dot-unstuffed, without the final "."

private:
    void onConnection();
    void onReadyRead();
    void handleLine(const QByteArray &line);
    void handleAuth(const QByteArray &base64);
    void reply(const QByteArray &text);

    Fault m_fault;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    bool m_inData = false;
    bool m_awaitingAuth = false;
};

} // namespace harkel::test
