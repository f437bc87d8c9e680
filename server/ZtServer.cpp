#include "ZtServer.h"

#include "Certificate.h"
#include "Connection.h"
#include "ServerContext.h"
#include "variant/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace harkel::server {

class Listener : public QTcpServer {
public:
    explicit Listener(std::shared_ptr<ServerContext> context) : m_context(std::move(context)) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (m_context->stopping) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        {
            std::lock_guard lock(m_context->connectionsMutex);
            ++m_context->activeConnections;
        }
        // The thread holds the context, so nothing it uses goes away before
        // it ends, even if the server object does.
        std::thread([context = m_context, descriptor] {
            {
                Connection connection(*context, descriptor);
                connection.run();
            }
            context->database.releaseThreadConnection();
            std::lock_guard lock(context->connectionsMutex);
            --context->activeConnections;
            context->connectionsIdle.notify_all();
        }).detach();
    }

private:
    std::shared_ptr<ServerContext> m_context;
};

ZtServer::ZtServer(ServerOptions options) : m_context(std::make_shared<ServerContext>(std::move(options)))
{
}

ZtServer::~ZtServer()
{
    stop();
}

Dispatcher &ZtServer::dispatcher()
{
    return m_context->dispatcher;
}

QSslCertificate ZtServer::certificate() const
{
    return m_context->tls.localCertificate();
}

void ZtServer::start()
{
    ServerContext &context = *m_context;
    const ServerOptions &options = context.options;

    context.database.initialise(options.seedDemo);
    context.database.releaseThreadConnection();

    TlsIdentity identity;
    if (!options.certFile.isEmpty()) {
        identity = loadTlsIdentity(options.certFile, options.keyFile);
    } else {
        const QDir folder = QFileInfo(options.db).absoluteDir();
        identity = ensureSelfSignedIdentity(folder.filePath(QStringLiteral("ztserver-cert.pem")),
                                            folder.filePath(QStringLiteral("ztserver-key.pem")));
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setLocalCertificate(identity.certificate);
    tls.setPrivateKey(identity.key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    context.tls = tls;

    for (const QString &spec : options.faults)
        context.faults.set(spec);
    registerAdmissionMethods(context.dispatcher);

    QHostAddress address;
    if (!address.setAddress(options.listen))
        throw Error(QStringLiteral("--listen: %1 is not an IP address").arg(options.listen));

    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ztserver-listener"));
    m_listener = new Listener(m_context);
    m_listener->moveToThread(m_thread);
    m_thread->start();
    bool listening = false;
    QString error;
    QMetaObject::invokeMethod(
        m_listener,
        [&] {
            listening = m_listener->listen(address, static_cast<quint16>(options.port));
            error = m_listener->errorString();
            m_port = m_listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        stop();
        throw Error(QStringLiteral("cannot listen on %1 port %2: %3").arg(options.listen).arg(options.port).arg(error));
    }
}

void ZtServer::stop()
{
    if (m_thread) {
        QMetaObject::invokeMethod(
            m_listener,
            [this] {
                delete m_listener;
                m_listener = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_context->stopping = true;
    std::unique_lock lock(m_context->connectionsMutex);
    m_context->connectionsIdle.wait_for(lock, std::chrono::seconds(15),
                                        [this] { return m_context->activeConnections == 0; });
}

int ZtServer::activeConnections() const
{
    std::lock_guard lock(m_context->connectionsMutex);
    return m_context->activeConnections;
}

} // namespace harkel::server
