/*
 * Runs the server. start opens the database, sets up TLS, registers the dispatcher's methods,
 * starts a sweeper thread and then a listener thread; stop undoes these in reverse order. The
 * listener takes each socket on its own Qt thread and hands it to a new std::thread, which counts
 * itself in activeConnections and, when done, puts its id on finishedThreads. The next accepted
 * socket joins those threads, and stop joins the rest. ServerContext is the state all these
 * threads share: connectionsMutex guards the connection count and both thread lists, and
 * connectionsIdle tells stop when the count reaches zero.
 */
#include "ZtServer.h"

#include "Certificate.h"
#include "ClientSource.h"
#include "Connection.h"
#include "ServerContext.h"
#include "variant/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace harkel::server {

namespace {

// The extra threads allowed above maxConnections while ousted connections wind down. With
// maxConnections 100, a socket arriving while 164 are active is closed at once.
constexpr int kEndingConnections = 64;

// Joins the threads that have finished. Called with the lock held.
void reapFinished(ServerContext &context)
{
    // Each id here was pushed under this same lock as its thread's last step, so join waits only
    // for that thread to return.
    for (const std::thread::id id : context.finishedThreads) {
        const auto it = context.connectionThreads.find(id);
        if (it != context.connectionThreads.end()) {
            it->second.join();
            context.connectionThreads.erase(it);
        }
    }
    context.finishedThreads.clear();
}

// Writes the counts of the failed attempts' windows that have closed (of
// all with everything) to the event log.
void writeFailedAttempts(ServerContext &context, bool everything)
{
    // A failure to write the counts is logged as a warning and swallowed, so that neither the
    // sweeper thread nor stop is ended by it.
    try {
        QSqlDatabase db = context.database.connection();
        context.loginLog.flush(db, everything);
        context.transportLog.flush(db, everything);
    } catch (const Error &e) {
        qWarning("ztserver: the counts of failed attempts were not logged: %s", qUtf8Printable(e.message()));
    }
}

} // namespace

class Listener : public QTcpServer {
public:
    explicit Listener(ServerContext &context) : m_context(context) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // While stopping is set, a socket is closed at once, without a slot or a thread.
        if (m_context.stopping) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        // The thread captures a pointer to the context ZtServer owns; stop joins every thread
        // before the destructor can free that context.
        ServerContext *context = &m_context;
        std::lock_guard lock(m_context.connectionsMutex);
        reapFinished(m_context);
        // Connections whose place a newcomer took end within a poll; a few
        // more threads than places may be about meanwhile.
        if (m_context.activeConnections >= m_context.options.maxConnections + kEndingConnections) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        // admit decides whether there is a place for the peer's address. A null slot means there
        // is none, and the socket is closed before any count changes. An address that getpeername
        // cannot give reads as empty text.
        std::shared_ptr<ConnectionSlot> slot = m_context.connectionSlots.admit(ClientSource(peerAddressOf(descriptor)));
        if (!slot) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        // Counted under the lock before the thread starts, so the limit test above sees it at
        // once.
        ++m_context.activeConnections;
        try {
            // The inner braces end the Connection before the database connection is released and
            // the thread counts itself out. activeConnections therefore falls only once that
            // connection's work is over.
            std::thread thread([context, descriptor, slot] {
                {
                    Connection connection(*context, descriptor, slot);
                    connection.run();
                }
                context->database.releaseThreadConnection();
                // Taken after releaseThreadConnection, so the lock is not held during database
                // work. notify_all wakes stop's wait_for.
                std::lock_guard done(context->connectionsMutex);
                --context->activeConnections;
                context->finishedThreads.push_back(std::this_thread::get_id());
                context->connectionsIdle.notify_all();
            });
            // The id is read before the move, because a moved-from std::thread has no id.
            const std::thread::id id = thread.get_id();
            m_context.connectionThreads.emplace(id, std::move(thread));
        } catch (const std::system_error &) {
            // No thread to serve it: the connection is refused like one over
            // the limit.
            --m_context.activeConnections;
            // The slot admitted above is given back, so a failed thread start holds no place.
            m_context.connectionSlots.release(*slot);
            ::close(static_cast<int>(descriptor));
        }
    }

private:
    // Empty text when getpeername fails.
    static QString peerAddressOf(qintptr descriptor)
    {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr *>(&storage), &length) != 0)
            return {};
        return QHostAddress(reinterpret_cast<const sockaddr *>(&storage)).toString();
    }

    ServerContext &m_context;
};

// Runs a task every interval on a thread of its own until destroyed.
class Sweeper {
public:
    // The task first runs one interval after construction, then once per interval. wait_for with
    // the m_stop predicate returns true and ends the loop as soon as the destructor has set
    // m_stop, whether the wait ended by notify or by time-out.
    Sweeper(int intervalMs, std::function<void()> task)
        : m_thread([this, intervalMs, task = std::move(task)] {
              std::unique_lock lock(m_mutex);
              while (!m_wake.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return m_stop; })) {
                  // The lock is dropped while the task runs, so the destructor can set m_stop
                  // meanwhile. It then waits at most for the running task to finish.
                  lock.unlock();
                  task();
                  lock.lock();
              }
          })
    {
    }
    ~Sweeper()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread; // last, so it starts once the rest is there
};

void registerServerMethods(Dispatcher &dispatcher)
{
    registerAdmissionMethods(dispatcher);
    registerDocumentMethods(dispatcher);
    registerCodingMethods(dispatcher);
    registerRelationMethods(dispatcher);
    registerAccessMethods(dispatcher);
    registerRegistryMethods(dispatcher);
    registerReportMethods(dispatcher);
    registerDashboardMethods(dispatcher);
    registerBaseTableMethods(dispatcher);
    registerExportMethods(dispatcher);
    registerEventLog(dispatcher);
}

ZtServer::ZtServer(ServerOptions options) : m_context(std::make_unique<ServerContext>(std::move(options)))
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
    // Set as soon as the database is open, so that stop, whether from start's own failure or from
    // the destructor, flushes the failed-attempt counts only when there is a database to write
    // them to.
    m_started = true;
    context.passports.restore();
    // The starting thread gives back its database connection, as the connection threads and the
    // sweeper do with theirs.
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
    tls.setCaCertificates({}); // clients are not asked for certificates
    context.tls = tls;

    for (const QString &definition : options.faults)
        context.faults.set(definition);
    registerServerMethods(context.dispatcher);

    QHostAddress address;
    // The address must be numeric; a host name fails here, before the sweeper or the listener
    // thread exists.
    if (!address.setAddress(options.listen))
        throw Error(QStringLiteral("--listen: %1 is not an IP address").arg(options.listen));

    // The task holds the context by reference, and stop resets the sweeper before anything else is
    // torn down.
    m_sweeper = std::make_unique<Sweeper>(options.passportSweepMs, [&context] {
        context.passports.sweepExpired();
        writeFailedAttempts(context, false);
        context.database.releaseThreadConnection();
    });

    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ztserver-listener"));
    m_listener = new Listener(*m_context);
    // The listener lives on its own QThread, so incomingConnection runs there. listen is invoked
    // on that thread with a blocking call, so start returns only once the port is bound or binding
    // has failed.
    m_listener->moveToThread(m_thread);
    m_thread->start();
    bool listening = false;
    QString error;
    QMetaObject::invokeMethod(
        m_listener,
        [&] {
            listening = m_listener->listen(address, static_cast<quint16>(options.port));
            error = m_listener->errorString();
            // serverPort gives the port actually bound; it differs from options.port when that is
            // 0.
            m_port = m_listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        // This ends the sweeper and the listener thread before the error is thrown.
        stop();
        throw Error(QStringLiteral("cannot listen on %1 port %2: %3").arg(options.listen).arg(options.port).arg(error));
    }
}

void ZtServer::stop()
{
    m_sweeper.reset();
    if (m_thread) {
        // The listener is deleted on the thread it lives on, as a QObject must be, and the call
        // blocks until it is gone.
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
    // Waits up to 15 seconds for the connections to count themselves out. Past that, the threads
    // are joined anyway, and each join blocks until its thread ends.
    m_context->connectionsIdle.wait_for(lock, std::chrono::seconds(15),
                                        [this] { return m_context->activeConnections == 0; });
    // A connection still busy (a reply the client does not read) ends by its
    // write time-out at the latest.
    std::unordered_map<std::thread::id, std::thread> threads = std::move(m_context->connectionThreads);
    // The map is moved out under the lock and joined after the lock is released, because an ending
    // thread needs connectionsMutex to count itself out. clear leaves the moved-from map empty for
    // certain.
    m_context->connectionThreads.clear();
    m_context->finishedThreads.clear();
    lock.unlock();
    for (auto &[id, thread] : threads)
        thread.join();
    // Runs once per start, so the destructor's stop after an explicit one does not flush the
    // counts twice.
    if (m_started) {
        writeFailedAttempts(*m_context, true);
        m_context->database.releaseThreadConnection();
        m_started = false;
    }
}

int ZtServer::activeConnections() const
{
    std::lock_guard lock(m_context->connectionsMutex);
    return m_context->activeConnections;
}

} // namespace harkel::server
