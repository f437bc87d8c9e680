#include "rpc/RpcFrame.h"

#include <QtEndian>

#include <stdexcept>

namespace harkel::rpc {

QByteArray encodeFrame(const QByteArray &payload)
{
    if (payload.isEmpty() || static_cast<quint64>(payload.size()) > kMaxFrameSize)
        throw std::length_error("frame payload must be 1 byte to 64 MiB");
    QByteArray frame(kFrameHeaderSize, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

FrameReader::Status FrameReader::next(QByteArray &payload)
{
    if (m_buffer.size() < kFrameHeaderSize)
        return Status::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length == 0 || length > kMaxFrameSize) {
        m_badLength = length;
        return Status::BadLength;
    }
    if (static_cast<quint64>(m_buffer.size()) < kFrameHeaderSize + static_cast<quint64>(length))
        return Status::NeedMore;
    payload = m_buffer.mid(kFrameHeaderSize, static_cast<qsizetype>(length));
    m_buffer.remove(0, kFrameHeaderSize + static_cast<qsizetype>(length));
    return Status::Frame;
}

} // namespace harkel::rpc
