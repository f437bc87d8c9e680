/*
 * Tests the length-prefixed framing. encodeFrame puts a four-byte big-endian payload length before
 * the payload, and FrameReader accepts appended bytes in any chunk sizes. next() reports Frame,
 * NeedMore or BadLength. A length of zero, or one above the limit (kMaxFrameSize unless
 * setMaxLength lowers it), is refused from the header alone, and badLength() reports it. missing()
 * tells how many bytes the reader wants next, so a caller can take exactly one frame.
 */
#include "rpc/RpcFrame.h"

#include <gtest/gtest.h>

#include <QtEndian>

using harkel::rpc::encodeFrame;
using harkel::rpc::FrameReader;
using harkel::rpc::kMaxFrameSize;

namespace {

// A four-byte big-endian length with no payload after it, so that only the header check is
// exercised.
QByteArray header(quint32 length)
{
    QByteArray h(4, Qt::Uninitialized);
    qToBigEndian(length, h.data());
    return h;
}

} // namespace

TEST(Frame, HeaderIsBigEndianLength)
{
    EXPECT_EQ(encodeFrame("{}"), QByteArray::fromHex("00000002") + "{}");
    // 0x010203 is 66,051 bytes, and the header carries that length big-endian as 00 01 02 03.
    EXPECT_EQ(encodeFrame(QByteArray(0x010203, 'x')).left(4), QByteArray::fromHex("00010203"));
    // An empty payload is refused here, just as the reader refuses a length of zero.
    EXPECT_THROW(encodeFrame(QByteArray()), std::length_error);
}

TEST(Frame, ReaderCutsFramesWhateverTheChunks)
{
    const QByteArray stream = encodeFrame("{\"a\":1}") + encodeFrame("[2]") + encodeFrame("\"three\"");
    // Chunk size 1 splits even the headers. Size 1000 delivers the whole stream in one append, so
    // the inner while must drain several frames at once.
    for (int chunk : {1, 3, 7, 1000}) {
        FrameReader reader;
        QList<QByteArray> frames;
        for (qsizetype i = 0; i < stream.size(); i += chunk) {
            reader.append(stream.mid(i, chunk));
            QByteArray payload;
            while (reader.next(payload) == FrameReader::Status::Frame)
                frames.append(payload);
        }
        EXPECT_EQ(frames, (QList<QByteArray>{"{\"a\":1}", "[2]", "\"three\""})) << "chunk " << chunk;
        EXPECT_FALSE(reader.hasPartial());
    }
}

TEST(Frame, LengthLimits)
{
    struct Case {
        quint32 length;
        FrameReader::Status status;
    };
    const Case cases[] = {
        {0, FrameReader::Status::BadLength},
        {1, FrameReader::Status::NeedMore},
        {kMaxFrameSize, FrameReader::Status::NeedMore},
        {kMaxFrameSize + 1, FrameReader::Status::BadLength},
        {0xFFFFFFFFu, FrameReader::Status::BadLength},
    };
    // Length 1 with no payload yet gives NeedMore rather than an error, and kMaxFrameSize itself
    // is still accepted.
    for (const Case &c : cases) {
        FrameReader reader;
        reader.append(header(c.length));
        QByteArray payload;
        EXPECT_EQ(reader.next(payload), c.status) << c.length;
        if (c.status == FrameReader::Status::BadLength) {
            EXPECT_EQ(reader.badLength(), c.length);
        }
    }
}

TEST(Frame, ALowerLimitRefusesLongerFrames)
{
    FrameReader reader;
    // The limit is inclusive: 1024 bytes are accepted and 1025 are refused.
    reader.setMaxLength(1024);
    reader.append(encodeFrame(QByteArray(1024, 'x')));
    QByteArray payload;
    EXPECT_EQ(reader.next(payload), FrameReader::Status::Frame);
    EXPECT_EQ(payload.size(), 1024);
    reader.append(header(1025));
    EXPECT_EQ(reader.next(payload), FrameReader::Status::BadLength);
    EXPECT_EQ(reader.badLength(), 1025u);
}

TEST(Frame, TruncatedFrameWaitsForTheRest)
{
    FrameReader reader;
    const QByteArray frame = encodeFrame("{\"x\":true}");
    reader.append(frame.left(frame.size() - 1));
    QByteArray payload;
    EXPECT_EQ(reader.next(payload), FrameReader::Status::NeedMore);
    EXPECT_TRUE(reader.hasPartial());
    reader.append(frame.right(1));
    EXPECT_EQ(reader.next(payload), FrameReader::Status::Frame);
    EXPECT_EQ(payload, "{\"x\":true}");
}

TEST(Frame, AReaderTakingWhatIsMissingHoldsOneFrame)
{
    // Two frames arrive at once; a reader told what is missing takes the
    // first alone, and a refused header asks for nothing more.
    const QByteArray stream = encodeFrame("first") + encodeFrame("second!");
    FrameReader reader;
    qsizetype at = 0;
    QList<qsizetype> asked;
    QByteArray payload;
    // Tracing the loop: the reader first asks for 4 header bytes. That header announces 5 bytes
    // for "first", so it then asks for 5, after which next yields Frame. at advances by the
    // recorded value because missing() changes once bytes are appended.
    while (reader.next(payload) == FrameReader::Status::NeedMore) {
        asked << reader.missing();
        reader.append(stream.mid(at, reader.missing()));
        at += asked.last();
    }
    EXPECT_EQ(payload, "first");
    EXPECT_EQ(asked, (QList<qsizetype>{4, 5}));
    EXPECT_EQ(reader.missing(), 4);

    // The next header announces 7 bytes for "second!", which exceeds the new limit of 4. Once the
    // header is read, missing() is 0, because a refused header asks for nothing more.
    reader.setMaxLength(4);
    reader.append(stream.mid(at, 4));
    EXPECT_EQ(reader.announcedLength(), 7u);
    EXPECT_EQ(reader.missing(), 0);
    EXPECT_EQ(reader.next(payload), FrameReader::Status::BadLength);
}
