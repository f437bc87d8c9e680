#include "rpc/ChannelPool.h"

#include "rpc/RpcErrors.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace harkel::rpc {

namespace {

std::atomic<int> gIdleMs{ChannelPool::kDefaultIdleMs};
// Set as the thread's pool is destroyed; a flag has nothing to destroy, so it
// can still be read after that.
thread_local bool tPoolGone = false;

} // namespace

QString ChannelEndpoint::key() const
{
    // The account's password goes in only as part of a digest.
    QCryptographicHash account(QCryptographicHash::Sha256);
    account.addData(user.toUtf8());
    account.addData(QByteArrayView("\0", 1));
    account.addData(password.toUtf8());
    const QByteArray pin = options.pinnedCertificate.isNull()
                               ? QByteArray()
                               : options.pinnedCertificate.digest(QCryptographicHash::Sha256).toHex();
    return host + QLatin1Char(':') + QString::number(port) +
           (options.tls ? QStringLiteral("/tls/") : QStringLiteral("/plain/")) + QString::fromLatin1(pin) +
           QLatin1Char('/') + QString::fromLatin1(account.result().toHex());
}

ChannelPool *ChannelPool::local()
{
    if (tPoolGone)
        return nullptr;
    thread_local ChannelPool pool;
    return &pool;
}

void ChannelPool::setIdleTimeout(int ms)
{
    gIdleMs = std::max(0, ms);
}

int ChannelPool::idleTimeout()
{
    return gIdleMs;
}

ChannelPool::~ChannelPool()
{
    clear();
    tPoolGone = true;
}

std::unique_ptr<TcpRpcChannel> ChannelPool::acquire(const ChannelEndpoint &endpoint, const QString &appName,
                                                    const QString &context, SessionStart start)
{
    closeIdle();
    const QString key = endpoint.key();
    // The most recently used first: the likeliest to be alive.
    for (std::size_t i = m_kept.size(); i-- > 0;) {
        if (m_kept[i].key != key)
            continue;
        std::unique_ptr<TcpRpcChannel> channel = std::move(m_kept[i].channel);
        m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
        if (!channel->isReusable())
            continue;
        channel->setCallTimeout(endpoint.options.callTimeoutMs);
        if (start == SessionStart::WithNextRequest) {
            channel->startSessionWithNextRequest(endpoint.user, endpoint.password, appName, context);
            return channel;
        }
        try {
            channel->connectSession(endpoint.user, endpoint.password, appName, context);
            return channel;
        } catch (const RpcConnectionLostError &) {
            // Gone meanwhile: only this connect is repeated. A refusal, a
            // reply too late or one that cannot be read is the cycle's.
        }
    }
    return connectNew(endpoint, appName, context);
}

std::unique_ptr<TcpRpcChannel> ChannelPool::connectNew(const ChannelEndpoint &endpoint, const QString &appName,
                                                       const QString &context)
{
    auto channel = std::make_unique<TcpRpcChannel>(endpoint.options);
    channel->open(endpoint.host, endpoint.port);
    channel->connectSession(endpoint.user, endpoint.password, appName, context);
    channel->setPoolKey(endpoint.key());
    return channel;
}

void ChannelPool::release(std::unique_ptr<TcpRpcChannel> channel)
{
    if (!channel)
        return;
    closeIdle();
    const QString key = channel->poolKey();
    const int idleMs = idleTimeout();
    const auto sameKey = std::count_if(m_kept.begin(), m_kept.end(), [&](const Kept &k) { return k.key == key; });
    if (idleMs <= 0 || key.isEmpty() || sameKey >= kMaxPerKey || !channel->isReusable())
        return;
    m_kept.push_back({key, std::move(channel), QDeadlineTimer(idleMs)});
    closeBeforeApplicationEnds();
    scheduleIdleClose();
}

// A channel closes as it is destroyed.
void ChannelPool::clear()
{
    m_kept.clear();
    m_timer.reset();
}

void ChannelPool::closeIdle()
{
    std::erase_if(m_kept, [](const Kept &k) { return k.expiry.hasExpired(); });
}

void ChannelPool::scheduleIdleClose()
{
    if (m_kept.empty()) {
        if (m_timer)
            m_timer->stop();
        return;
    }
    // Only a thread with an event loop runs the timer.
    if (!QAbstractEventDispatcher::instance())
        return;
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
            closeIdle();
            scheduleIdleClose();
        });
    }
    // The oldest connection is the first to expire.
    m_timer->start(static_cast<int>(std::max<qint64>(0, m_kept.front().expiry.remainingTime())));
}

void ChannelPool::closeBeforeApplicationEnds()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (m_closesWithApplication || !application || application->thread() != QThread::currentThread())
        return;
    m_closesWithApplication = true;
    // Runs as the application object is destroyed, on its thread: the
    // sockets close before the network layer goes.
    qAddPostRoutine([] {
        if (ChannelPool *pool = local()) {
            pool->clear();
            pool->m_closesWithApplication = false;
        }
    });
}

} // namespace harkel::rpc
