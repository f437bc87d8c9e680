#pragma once

// Framing of the wire protocol: every message is a 4-byte big-endian length
// (1 byte to 64 MiB) followed by that many bytes of UTF-8 JSON.

#include <QByteArray>
#include <QtGlobal>

namespace harkel::rpc {

constexpr quint32 kMaxFrameSize = 64u * 1024u * 1024u;
constexpr int kFrameHeaderSize = 4;

// The header and the payload as one block; the payload must be 1 byte to
// kMaxFrameSize long.
QByteArray encodeFrame(const QByteArray &payload);

// Collects received bytes and cuts them into frames. A length of 0 or above
// the reader's limit (kMaxFrameSize unless lowered) is refused: the stream
// cannot be resynchronised after it.
class FrameReader {
public:
    enum class Status { NeedMore, Frame, BadLength };

    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // The longest payload accepted from the next frame on: 1 byte to kMaxFrameSize.
    void setMaxLength(quint32 length) { m_maxLength = qBound(1u, length, kMaxFrameSize); }
    quint32 maxLength() const { return m_maxLength; }
    // Takes the next whole frame's payload out of the buffer.
    Status next(QByteArray &payload);
    // Bytes of an unfinished frame are waiting.
    bool hasPartial() const { return !m_buffer.isEmpty(); }
    // How many more bytes complete the next frame's header, or its body once
    // the header is in; 0 when a frame (or a refused header) is waiting.
    // A reader that takes no more than this never holds more than one frame.
    qsizetype missing() const;
    // The length the next frame's header announces; 0 while it is incomplete.
    quint32 announcedLength() const;
    // The length a refused header announced.
    quint32 badLength() const { return m_badLength; }
    void clear() { m_buffer.clear(); }

private:
    QByteArray m_buffer;
    quint32 m_maxLength = kMaxFrameSize;
    quint32 m_badLength = 0;
};

} // namespace harkel::rpc
