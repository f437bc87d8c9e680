#include "AttachSamples.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>

namespace harkel::test {

QByteArray SamplePdf(const QList<QSizeF> &PagePoints)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(PagePoints.value(0), QPageSize::Point));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < PagePoints.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(QPageSize(PagePoints.at(i), QPageSize::Point));
            writer.newPage();
        }
        QFont font = painter.font();
        font.setPointSize(48);
        painter.setFont(font);
        painter.drawRect(QRectF(QPointF(10, 10), PagePoints.at(i) - QSizeF(20, 20)));
        painter.drawText(QRectF(QPointF(0, 0), PagePoints.at(i)), Qt::AlignCenter,
                         QStringLiteral("صفحه %1").arg(i + 1));
    }
    painter.end();
    return bytes;
}

QByteArray SamplePdf(int Count)
{
    return SamplePdf(QList<QSizeF>(Count, QPageSize(QPageSize::A4).size(QPageSize::Point)));
}

QByteArray TinyPdf(QSizeF PagePoints)
{
    const double w = PagePoints.width();
    const double h = PagePoints.height();
    const double side = w / 10;
    const QByteArray content = QStringLiteral("0 0 1 rg 0 0 %1 %2 re f 1 0 0 rg %3 %4 %5 %5 re f")
                                   .arg(w)
                                   .arg(h)
                                   .arg((w - side) / 2)
                                   .arg((h - side) / 2)
                                   .arg(side)
                                   .toLatin1();
    const QByteArray objects[] = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        QStringLiteral("<</Type/Page/Parent 2 0 R/MediaBox[0 0 %1 %2]/Contents 4 0 R>>").arg(w).arg(h).toLatin1(),
        "<</Length " + QByteArray::number(content.size()) + ">>stream\n" + content + "\nendstream",
    };
    QByteArray bytes = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < qsizetype(std::size(objects)); ++i) {
        offsets << bytes.size();
        bytes += QByteArray::number(i + 1) + " 0 obj" + objects[i] + "endobj\n";
    }
    const qsizetype xref = bytes.size();
    bytes += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        bytes += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    bytes += "trailer<</Size " + QByteArray::number(offsets.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    return bytes;
}

QByteArray SampleImage(QSize Size, const char *Format)
{
    QImage image(Size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QPainter painter(&image);
    painter.setBrush(QColor(250, 200, 40));
    painter.drawEllipse(
        QRect(QPoint(0, 0), Size).adjusted(Size.width() / 6, Size.height() / 6, -Size.width() / 6, -Size.height() / 6));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return bytes;
}

namespace {

void Append16(QByteArray &Bytes, quint16 Value)
{
    char raw[2];
    qToLittleEndian(Value, raw);
    Bytes.append(raw, 2);
}

void Append32(QByteArray &Bytes, quint32 Value)
{
    char raw[4];
    qToLittleEndian(Value, raw);
    Bytes.append(raw, 4);
}

} // namespace

QByteArray SampleTiff(const QList<QSize> &PageSizes)
{
    // Little-endian header, then per page its pixels followed by its IFD;
    // each IFD links to the next page's.
    QByteArray bytes("II*\0", 4);
    const qsizetype firstIfdLink = bytes.size();
    Append32(bytes, 0);
    qsizetype link = firstIfdLink;
    for (qsizetype i = 0; i < PageSizes.size(); ++i) {
        const QSize size = PageSizes.at(i);
        const quint32 pixels = quint32(bytes.size());
        bytes.append(QByteArray(size.width() * size.height(), char(40 + 60 * i)));
        if (bytes.size() % 2)
            bytes.append('\0');
        const quint32 ifd = quint32(bytes.size());
        qToLittleEndian(ifd, bytes.data() + link);
        struct Entry {
            quint16 tag, type;
            quint32 value;
        };
        const Entry entries[] = {
            {256, 4, quint32(size.width())},                 // ImageWidth
            {257, 4, quint32(size.height())},                // ImageLength
            {258, 3, 8},                                     // BitsPerSample
            {259, 3, 1},                                     // Compression: none
            {262, 3, 1},                                     // Photometric: black is zero
            {273, 4, pixels},                                // StripOffsets
            {277, 3, 1},                                     // SamplesPerPixel
            {278, 4, quint32(size.height())},                // RowsPerStrip
            {279, 4, quint32(size.width() * size.height())}, // StripByteCounts
        };
        Append16(bytes, quint16(std::size(entries)));
        for (const Entry &e : entries) {
            Append16(bytes, e.tag);
            Append16(bytes, e.type);
            Append32(bytes, 1);
            if (e.type == 3) {
                Append16(bytes, quint16(e.value));
                Append16(bytes, 0);
            } else {
                Append32(bytes, e.value);
            }
        }
        link = bytes.size();
        Append32(bytes, 0);
    }
    return bytes;
}

} // namespace harkel::test
