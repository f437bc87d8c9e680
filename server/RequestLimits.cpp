#include "RequestLimits.h"

#include "ServerOptions.h"
#include "ServerSql.h"
#include "rpc/RpcFrame.h"

#include <chrono>

namespace harkel::server {

qint64 attachmentLimitKB(QSqlDatabase &db)
{
    QSqlQuery q = RunSql(db, QStringLiteral("SELECT value FROM settings WHERE key = 'MaxDocAttachSize'"));
    return q.next() ? qMax<qint64>(0, q.value(0).toString().toLongLong()) : 0;
}

quint32 maxFrameAfterLogin(const ServerOptions &options, qint64 attachmentLimitKB)
{
    constexpr qint64 kRoom = 64 * 1024;
    if (attachmentLimitKB <= 0)
        return rpc::kMaxFrameSize;
    // Written by the client, a document's text is ASCII; inside the frame
    // its quotes and backslashes take two bytes each.
    const qint64 document = 2 * options.maxDocumentBytes;
    // Up to twice the limit, so that a client sending one too large hears
    // the limit's own message rather than a refused frame. A limit beyond
    // the protocol's frame is taken as that frame, so that no administrator's
    // value overflows on the way.
    const qint64 limitKB = qMin<qint64>(attachmentLimitKB, rpc::kMaxFrameSize / 1024 + 1);
    const qint64 attachment = (2 * limitKB * 1024 + 2) / 3 * 4;
    return static_cast<quint32>(qMin<qint64>(rpc::kMaxFrameSize, qMax(document, attachment) + kRoom));
}

bool LargeCallTurns::enter(const QString &userId, const std::function<bool()> &keepWaiting)
{
    std::unique_lock lock(m_mutex);
    while (m_busy.contains(userId)) {
        if (!keepWaiting())
            return false;
        m_free.wait_for(lock, std::chrono::milliseconds(100));
    }
    m_busy.insert(userId);
    return true;
}

void LargeCallTurns::leave(const QString &userId)
{
    {
        std::lock_guard lock(m_mutex);
        m_busy.remove(userId);
    }
    m_free.notify_all();
}

} // namespace harkel::server
