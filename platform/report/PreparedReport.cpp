/*
 * Holds the prepared pages and one list of images that picture items refer to by index, and writes
 * and reads them as a versioned QDataStream. m_imageKeys runs parallel to images, so addImage can
 * hand back an existing index for an image already stored. load builds a separate report and
 * assigns it only after the whole stream has been read without error. A failed load therefore
 * throws and leaves the current report unchanged.
 */
#include "report/PreparedReport.h"

#include "report/ReportError.h"

#include <QDataStream>
#include <QIODevice>

namespace harkel {

namespace {
constexpr quint32 kMagic = 0x484b5052; // "HKPR"
constexpr quint32 kVersion = 3;        // 2: pages carry their margins; 3: texts their fitting
} // namespace

void PreparedReport::clear()
{
    pages.clear();
    images.clear();
    m_imageKeys.clear();
}

int PreparedReport::addImage(const QImage &image)
{
    // Copies sharing a QImage's data have the same cache key and are stored once. Separately made
    // images with equal pixels have different keys and are stored twice.
    const qint64 key = image.cacheKey();
    const int found = int(m_imageKeys.indexOf(key));
    if (found >= 0)
        return found;
    images.append(image);
    m_imageKeys.append(key);
    return int(images.size()) - 1;
}

QString PreparedReport::pageText(int page) const
{
    // Joins the page's non-empty texts in item order, one per line. A page number out of range
    // gives an empty string.
    QStringList lines;
    if (page < 0 || page >= pages.size())
        return {};
    for (const PreparedItem &item : pages[page].items)
        if (item.kind == ObjectKind::Text && !item.text.isEmpty())
            lines << item.text;
    return lines.join(u'\n');
}

void PreparedReport::save(QIODevice *device) const
{
    QDataStream out(device);
    // A fixed stream version keeps the encoding of rectangles, colours and images the same,
    // whichever Qt reads it.
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kVersion << qint32(images.size());
    for (const QImage &image : images)
        out << image;
    out << qint32(pages.size());
    for (const PreparedPage &page : pages) {
        out << page.size << page.margins << qint32(page.items.size());
        for (const PreparedItem &i : page.items) {
            // The field order must match load exactly. A newer field, such as shrinkToFit, goes at
            // the end and comes with a version number that load checks.
            out << qint32(i.kind) << i.rect << i.name << i.hint << i.text << i.fontFamily << i.fontSize << i.bold
                << i.italic << i.underline << i.color << qint32(i.alignment) << i.rightToLeft << i.wordWrap
                << qint32(i.frameSides) << i.frameWidth << i.frameColor << i.fill << qint32(i.imageIndex)
                << i.keepAspect << i.lineWidth << i.shrinkToFit;
        }
    }
}

void PreparedReport::load(QIODevice *device)
{
    QDataStream in(device);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, version = 0;
    in >> magic >> version;
    // Version 1 streams have no page margins, and versions before 3 have no shrinkToFit; those
    // fields keep their defaults.
    if (magic != kMagic || version < 1 || version > kVersion)
        throw ReportError(QStringLiteral("داده داده شده یک گزارش آماده نیست."));
    PreparedReport result;
    qint32 imageCount = 0;
    in >> imageCount;
    // Each loop stops once the stream fails, and the check after the loops turns that failure into
    // an error.
    for (qint32 n = 0; n < imageCount && in.status() == QDataStream::Ok; ++n) {
        QImage image;
        in >> image;
        result.images.append(image);
        result.m_imageKeys.append(image.cacheKey());
    }
    qint32 pageCount = 0;
    in >> pageCount;
    for (qint32 p = 0; p < pageCount && in.status() == QDataStream::Ok; ++p) {
        PreparedPage page;
        qint32 itemCount = 0;
        in >> page.size;
        if (version >= 2)
            in >> page.margins;
        in >> itemCount;
        for (qint32 n = 0; n < itemCount && in.status() == QDataStream::Ok; ++n) {
            PreparedItem i;
            qint32 kind = 0, alignment = 0, frameSides = 0, imageIndex = 0;
            in >> kind >> i.rect >> i.name >> i.hint >> i.text >> i.fontFamily >> i.fontSize >> i.bold >> i.italic >>
                i.underline >> i.color >> alignment >> i.rightToLeft >> i.wordWrap >> frameSides >> i.frameWidth >>
                i.frameColor >> i.fill >> imageIndex >> i.keepAspect >> i.lineWidth;
            if (version >= 3)
                in >> i.shrinkToFit;
            // A kind outside 0 to 2 is clamped to the nearer end of that range.
            i.kind = ObjectKind(qBound(0, kind, 2));
            i.alignment = alignment;
            i.frameSides = frameSides;
            // An index past the loaded images becomes -1, so the renderer skips that picture.
            i.imageIndex = imageIndex < result.images.size() ? imageIndex : -1;
            page.items.append(i);
        }
        result.pages.append(page);
    }
    if (in.status() != QDataStream::Ok)
        throw ReportError(QStringLiteral("گزارش آماده ناقص یا خراب است."));
    *this = std::move(result);
}

} // namespace harkel
