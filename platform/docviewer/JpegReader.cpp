// JPEG pages read with QImageReader: Qt's JPEG reader cuts the part out
// and shrinks it while it decodes (libjpeg's scaled decoding), so the
// picture is never held whole.

#include "docviewer/PictureReader.h"

#include "docviewer/PageSource.h"

#include <QBuffer>
#include <QImageReader>

namespace harkel::docviewer {

namespace {

class JpegReader : public PictureReader {
public:
    explicit JpegReader(const QByteArray &Bytes) : m_bytes(Bytes)
    {
        QBuffer buffer;
        QImageReader reader;
        Open(buffer, reader);
        m_info.size = reader.size();
        if (m_info.size.isEmpty())
            throw LoadError(PictureError(reader.errorString()));
        m_info.turn = reader.transformation();
        // The resolution comes with a picture read: the first pixel's.
        reader.setClipRect(QRect(0, 0, 1, 1));
        const QImage first = reader.read();
        if (first.isNull())
            throw LoadError(PictureError(reader.errorString()));
        if (first.dotsPerMeterX() > 0 && first.dotsPerMeterY() > 0)
            m_info.dotsPerInch = QSizeF(first.dotsPerMeterX() * 0.0254, first.dotsPerMeterY() * 0.0254);
    }

    int PageCount() const override { return 1; }
    PictureInfo Info(int) const override { return m_info; }

    QImage Read(int, QRect Source, QSize Size) const override
    {
        QBuffer buffer;
        QImageReader reader;
        Open(buffer, reader);
        reader.setClipRect(Source);
        if (Size != Source.size())
            reader.setScaledSize(Size);
        QImage image = reader.read();
        if (image.isNull())
            throw LoadError(PictureError(reader.errorString()));
        if (image.format() != QImage::Format_Grayscale8 && image.format() != QImage::Format_RGB32)
            image.convertTo(image.isGrayscale() ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        return image;
    }

private:
    // The reader over the bytes, as stored: the caller turns the picture.
    void Open(QBuffer &Buffer, QImageReader &Reader) const
    {
        Buffer.setData(m_bytes);
        Buffer.open(QIODevice::ReadOnly);
        Reader.setDevice(&Buffer);
        Reader.setFormat("jpeg");
        Reader.setAutoTransform(false);
    }

    QByteArray m_bytes;
    PictureInfo m_info;
};

} // namespace

std::unique_ptr<PictureReader> OpenJpegReader(const QByteArray &Bytes)
{
    return std::make_unique<JpegReader>(Bytes);
}

} // namespace harkel::docviewer
