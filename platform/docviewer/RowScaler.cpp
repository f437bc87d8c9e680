#include "docviewer/RowScaler.h"

#include "docviewer/PageSource.h"

#include <algorithm>
#include <cmath>

namespace harkel::docviewer {

namespace {

// The pixel drawn (of Drawn, sharing Span's Length from its Start) that the
// centre of source pixel At falls in; -1 when it falls outside the span.
// Each pixel drawn takes the source pixels whose centres it covers, at
// least one as it is no smaller than a source pixel, so the picture drawn
// lies where the source does, not up to a pixel to the side.
int DrawnOf(int At, double Start, double Length, int Drawn)
{
    const double centre = At + 0.5 - Start;
    if (centre < 0 || centre >= Length)
        return -1;
    return std::min(int(centre * Drawn / Length), Drawn - 1);
}

} // namespace

RowScaler::RowScaler(QRect Source, QSize Size, int Channels, int BandRows, BandSink Take, QRectF Span)
    : m_source(Source), m_size(Size), m_channels(Channels), m_bandRows(std::clamp(BandRows, 1, Size.height())),
      m_take(std::move(Take)), m_span(Span.isEmpty() ? QRectF(Source) : Span)
{
    Q_ASSERT(Channels == 1 || Channels == 3);
    Q_ASSERT(Size.width() <= Source.width() && Size.height() <= Source.height() && !Size.isEmpty());
    StartBand();
    m_columnCount.assign(size_t(Size.width()), 0);
    // The source columns drawn, those whose centres fall in the span: all
    // of the part but, at its edges, columns of a picture decoded in whole
    // blocks that lie mostly past its end.
    for (int x = Source.left(); x <= Source.right(); ++x) {
        const int drawn = DrawnOf(x, m_span.left(), m_span.width(), Size.width());
        if (drawn < 0)
            continue;
        if (m_columnOf.empty())
            m_firstColumn = x;
        m_columnOf.push_back(drawn);
        ++m_columnCount[size_t(drawn)];
    }
    m_sums.assign(size_t(Size.width()) * size_t(Channels), 0);
}

void RowScaler::StartBand()
{
    m_band = QImage(QSize(m_size.width(), std::min(m_bandRows, m_size.height() - m_bandTop)),
                    m_channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (m_band.isNull())
        throw LoadError(PictureMemoryError());
    m_band.fill(Qt::white);
}

void RowScaler::NextBand(int Row)
{
    while (m_bandTop < m_size.height() && Row >= m_bandTop + m_band.height()) {
        {
            // The band goes before the next is made: one band is held at a
            // time (unless the taker keeps it).
            const QImage band = std::move(m_band);
            m_take(band, m_bandTop);
            m_bandTop += band.height();
        }
        if (m_bandTop < m_size.height())
            StartBand();
    }
}

void RowScaler::AddRow(int Y, const uchar *Row, int Left)
{
    Q_ASSERT(Left <= m_source.left());
    if (Y < m_source.top() || Y > m_source.bottom())
        return;
    const int row = DrawnOf(Y, m_span.top(), m_span.height(), m_size.height());
    if (row < 0)
        return;
    if (row != m_row) {
        Flush();
        m_row = row;
    }
    const uchar *from = Row + size_t(m_firstColumn - Left) * size_t(m_channels);
    const size_t width = m_columnOf.size();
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
    NextBand(m_row);
    uchar *line = m_band.scanLine(m_row - m_bandTop);
    for (int j = 0; j < m_size.width(); ++j) {
        const std::uint64_t count = std::uint64_t(m_columnCount[size_t(j)]) * std::uint64_t(m_rowsAdded);
        if (count == 0)
            continue;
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

void RowScaler::Finish()
{
    Flush();
    NextBand(m_size.height());
}

} // namespace harkel::docviewer
