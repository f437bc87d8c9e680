#include "docviewer/RowScaler.h"

#include "docviewer/PageSource.h"
#include "docviewer/PictureReader.h"

#include <algorithm>

namespace harkel::docviewer {

RowScaler::RowScaler(QRect Source, QSize Size, int Channels)
    : m_source(Source), m_size(Size), m_channels(Channels),
      m_image(Size, Channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32)
{
    Q_ASSERT(Channels == 1 || Channels == 3);
    Q_ASSERT(Size.width() <= Source.width() && Size.height() <= Source.height() && !Size.isEmpty());
    if (m_image.isNull())
        throw LoadError(PictureMemoryError());
    m_image.fill(Qt::white);
    m_columnOf.resize(size_t(Source.width()));
    m_columnCount.assign(size_t(Size.width()), 0);
    for (int x = 0; x < Source.width(); ++x) {
        m_columnOf[size_t(x)] = int(qint64(x) * Size.width() / Source.width());
        ++m_columnCount[size_t(m_columnOf[size_t(x)])];
    }
    m_sums.assign(size_t(Size.width()) * size_t(Channels), 0);
}

void RowScaler::AddRow(int Y, const uchar *Row)
{
    if (Y < m_source.top() || Y > m_source.bottom())
        return;
    const int row = int(qint64(Y - m_source.top()) * m_size.height() / m_source.height());
    if (row != m_row) {
        Flush();
        m_row = row;
    }
    const uchar *from = Row + size_t(m_source.left()) * size_t(m_channels);
    const size_t width = size_t(m_source.width());
    if (m_channels == 1) {
        for (size_t x = 0; x < width; ++x)
            m_sums[size_t(m_columnOf[x])] += from[x];
    } else {
        for (size_t x = 0; x < width; ++x) {
            std::uint64_t *sum = &m_sums[size_t(m_columnOf[x]) * 3];
            sum[0] += from[x * 3];
            sum[1] += from[x * 3 + 1];
            sum[2] += from[x * 3 + 2];
        }
    }
    ++m_rowsAdded;
}

void RowScaler::Flush()
{
    if (m_rowsAdded == 0)
        return;
    uchar *line = m_image.scanLine(m_row);
    for (int j = 0; j < m_size.width(); ++j) {
        const std::uint64_t count = std::uint64_t(m_columnCount[size_t(j)]) * std::uint64_t(m_rowsAdded);
        const auto mean = [&](int channel) {
            return int((m_sums[size_t(j) * size_t(m_channels) + size_t(channel)] + count / 2) / count);
        };
        if (m_channels == 1)
            line[j] = uchar(mean(0));
        else
            reinterpret_cast<QRgb *>(line)[j] = qRgb(mean(0), mean(1), mean(2));
    }
    std::fill(m_sums.begin(), m_sums.end(), 0);
    m_rowsAdded = 0;
}

QImage RowScaler::Take()
{
    Flush();
    return std::move(m_image);
}

} // namespace harkel::docviewer
