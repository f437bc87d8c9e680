#pragma once

// A TLS client on a plain socket (OpenSSL, no Qt) that reads only when told
// to: for clients that write and never take their replies, which a Qt
// socket cannot play, since its waits read whatever arrives. Optionally
// bound to another loopback address. And the requests such clients send
// beyond what the server takes: long frames and countless values.

#include "rpc/RpcFrame.h"
#include "rpc/RpcJson.h"

#include <openssl/ssl.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harkel::test {

// A $ping whose one parameter is a text, in a payload of the given length.
inline QByteArray LongPing(qsizetype length)
{
    const QByteArray head = R"({"jsonrpc": "2.0", "id": 1, "method": "$ping", "params": [")";
    const QByteArray tail = R"("]})";
    return head + QByteArray(length - head.size() - tail.size(), 'x') + tail;
}

// A $ping whose parameters are as many empty objects as asked: that many
// values in a payload of three bytes each.
inline QByteArray PingOfManyValues(qsizetype values)
{
    return R"({"jsonrpc": "2.0", "id": 1, "method": "$ping", "params": [)" + QByteArray("{},").repeated(values - 1) +
           "{}]}";
}

class StubbornClient {
public:
    explicit StubbornClient(quint16 port, const char *address = "127.0.0.1", bool startTls = true)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        // A small window of its own, as a client that never reads soon has.
        const int window = 4 * 1024;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0)
            return;
        if (!startTls) {
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
            m_connected = true;
            return;
        }
        m_context = SSL_CTX_new(TLS_client_method());
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, m_fd);
        SSL_set_mode(m_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // The handshake blocks, then the socket does not.
        timeval timeout{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        m_connected = SSL_connect(m_ssl) == 1;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }

    ~StubbornClient()
    {
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_context)
            SSL_CTX_free(m_context);
        if (m_fd >= 0)
            ::close(m_fd);
    }

    StubbornClient(const StubbornClient &) = delete;
    StubbornClient &operator=(const StubbornClient &) = delete;

    bool connected() const { return m_connected; }

    // Writes the frame over and over without reading, for at most ms; the
    // bytes the server's side took. Stops early when the connection fails.
    qint64 pushFor(const QByteArray &frame, int ms)
    {
        qint64 written = 0;
        qsizetype at = 0;
        const QDeadlineTimer deadline(ms);
        m_failed = !m_ssl;
        while (!m_failed && !deadline.hasExpired()) {
            const int n = writeSome(frame.constData() + at, frame.size() - at);
            m_failed = n < 0;
            if (n > 0) {
                written += n;
                at = (at + n) % frame.size();
            }
        }
        return written;
    }

    // The last push ended because the connection failed.
    bool failed() const { return m_failed; }

    // Writes all the bytes, waiting as needed; false when the connection fails.
    bool send(const QByteArray &bytes)
    {
        if (!m_ssl)
            return false;
        qsizetype at = 0;
        const QDeadlineTimer deadline(30000);
        while (at < bytes.size() && !deadline.hasExpired()) {
            const int n = writeSome(bytes.constData() + at, bytes.size() - at);
            if (n < 0)
                return false;
            at += n;
        }
        return at == bytes.size();
    }

    // The next frame's JSON; null when none came in time or the
    // connection closed.
    rpc::RpcJson receive(int ms = 30000)
    {
        if (!m_ssl)
            return nullptr;
        const QDeadlineTimer deadline(ms);
        for (;;) {
            QByteArray payload;
            if (m_reader.next(payload) == rpc::FrameReader::Status::Frame) {
                rpc::RpcJson json;
                return rpc::parseJson(payload, json) ? json : rpc::RpcJson("not json");
            }
            char buffer[65536];
            const int n = SSL_read(m_ssl, buffer, sizeof buffer);
            if (n > 0) {
                m_reader.append(QByteArray(buffer, n));
                continue;
            }
            const int error = SSL_get_error(m_ssl, n);
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) || deadline.hasExpired())
                return nullptr;
            pollfd p{m_fd, POLLIN, 0};
            ::poll(&p, 1, 50);
        }
    }

    // The request's reply; null when it could not be sent or none came.
    rpc::RpcJson call(const char *method, const rpc::RpcJson &params)
    {
        if (!send(rpc::encodeFrame(
                rpc::dumpJson({{"jsonrpc", "2.0"}, {"id", ++m_id}, {"method", method}, {"params", params}}))))
            return nullptr;
        return receive();
    }

    // $connect, the admission check and the login; the passport, or the
    // empty text when any of them failed.
    QString logIn(const QString &user, const QString &password)
    {
        if (!call("$connect", {{"protocol", 1}}).contains("result"))
            return {};
        const rpc::RpcJson admitted = call("TZTServerMethods.CanUseZTServer", {"Demo", "", "", ""});
        if (!admitted.contains("result"))
            return {};
        const rpc::RpcJson login = call("TZTServerMethods.Login",
                                        {user.toStdString(), password.toStdString(), admitted["result"]["io"][0], ""});
        if (!login.contains("result") || login["result"]["return"] != 0)
            return {};
        return QString::fromStdString(login["result"]["io"][0].get<std::string>());
    }

    // Whether the server closes the connection within the time; what it
    // sent first is read and dropped.
    bool closedByServer(int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return true;
            if (n < 0) {
                pollfd p{m_fd, POLLIN, 0};
                ::poll(&p, 1, 50);
            }
        }
        return false;
    }

private:
    // Writes what the connection takes of the bytes now, or waits a moment
    // for it to take more; the bytes written (0 when none fitted), -1 when
    // the connection failed.
    int writeSome(const char *bytes, qsizetype size)
    {
        const int n = SSL_write(m_ssl, bytes, static_cast<int>(size));
        if (n > 0)
            return n;
        const int error = SSL_get_error(m_ssl, n);
        if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ)
            return -1;
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
        return 0;
    }

    int m_fd = -1;
    SSL_CTX *m_context = nullptr;
    SSL *m_ssl = nullptr;
    bool m_connected = false;
    bool m_failed = false;
    rpc::FrameReader m_reader;
    int m_id = 0;
};

} // namespace harkel::test
