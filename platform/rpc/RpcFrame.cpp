/*
 * Builds and splits length-prefixed frames. encodeFrame puts a 4-byte big-endian length in front
 * of a payload. FrameReader gathers received bytes in m_buffer, and next() cuts whole payloads off
 * its front. missing() and announcedLength() read the header without taking anything. A refused
 * length leaves the buffer as it is, so next keeps returning BadLength until clear().
 */
#include "rpc/RpcFrame.h"

#include <QtEndian>

#include <stdexcept>

namespace harkel::rpc {

QByteArray encodeFrame(const QByteArray &payload)
{
    // An empty payload and one of 64 MiB plus one byte both throw, the same bounds FrameReader
    // enforces by default.
    if (payload.isEmpty() || static_cast<quint64>(payload.size()) > kMaxFrameSize)
        throw std::length_error("frame payload must be 1 byte to 64 MiB");
    // The four header bytes are left uninitialised and are overwritten by the length just below.
    QByteArray frame(kFrameHeaderSize, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

quint32 FrameReader::announcedLength() const
{
    return m_buffer.size() < kFrameHeaderSize ? 0 : qFromBigEndian<quint32>(m_buffer.constData());
}

qsizetype FrameReader::missing() const
{
    if (m_buffer.size() < kFrameHeaderSize)
        return kFrameHeaderSize - m_buffer.size();
    const quint32 length = announcedLength();
    // A refused header asks for nothing more, because next() would refuse it however many bytes
    // arrive.
    if (length == 0 || length > m_maxLength)
        return 0;
    // Example: a header announcing 10 with 6 bytes buffered gives 4 + 10 - 6 = 8. qMax gives 0
    // when a later frame is already buffered too.
    return qMax<qsizetype>(0, kFrameHeaderSize + static_cast<qsizetype>(length) - m_buffer.size());
}

FrameReader::Status FrameReader::next(QByteArray &payload)
{
    if (m_buffer.size() < kFrameHeaderSize)
        return Status::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length == 0 || length > m_maxLength) {
        m_badLength = length;
        return Status::BadLength;
    }
    // length is at most m_maxLength here, so the sum cannot overflow.
    if (static_cast<quint64>(m_buffer.size()) < kFrameHeaderSize + static_cast<quint64>(length))
        return Status::NeedMore;
    const qsizetype end = kFrameHeaderSize + static_cast<qsizetype>(length);
    payload = m_buffer.mid(kFrameHeaderSize, static_cast<qsizetype>(length));
    // Emptied, the buffer lets go of its memory: removing would keep the
    // capacity of the largest frame for good.
    if (end == m_buffer.size())
        m_buffer = QByteArray();
    else
        m_buffer.remove(0, end);
    return Status::Frame;
}

} // namespace harkel::rpc
