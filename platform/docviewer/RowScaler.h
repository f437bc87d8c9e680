#pragma once

// Shrinks a part of a picture, given a row at a time, to a size no larger
// than the part: each pixel drawn is the mean of the stored pixels it
// covers. It keeps one row of sums and one band of the rows drawn, handed
// on as each band is done, so its memory follows the width drawn and the
// band, not the picture.

#include "docviewer/PictureReader.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <vector>

namespace harkel::docviewer {

class RowScaler {
public:
    // Channels: 1 (grey, drawn as Format_Grayscale8) or 3 (red, green and
    // blue, drawn as Format_RGB32). Size is at most Source's either way.
    // Each band of BandRows rows drawn (the last may have fewer) goes to
    // Take once it is done. Span is the part's exact extent, in the rows'
    // pixels, when the rows are a picture scaled by a factor that does not
    // end on whole pixels (Source then covers it); each pixel drawn takes
    // the source pixels whose centres fall in its share of Span. Throws
    // LoadError when a band cannot be made.
    RowScaler(QRect Source, QSize Size, int Channels, int BandRows, BandSink Take, QRectF Span = {});

    // Row Y of the picture, from its column Left (at most the part's left
    // edge) to past the part's right edge, Channels bytes a pixel. Rows
    // come in order; those outside the part are passed over.
    void AddRow(int Y, const uchar *Row, int Left = 0);
    // Hands on the bands not yet taken; rows of the part never given stay
    // white.
    void Finish();

private:
    void Flush();
    // Hands on the band and starts the one after it, until the band holds
    // the row drawn Row (or none, past the last).
    void NextBand(int Row);
    void StartBand();

    QRect m_source;
    QSize m_size;
    int m_channels;
    int m_bandRows;
    BandSink m_take;
    QImage m_band;
    int m_bandTop = 0; // the row drawn the band begins at
    QRectF m_span;
    int m_firstColumn = 0;             // the first source column drawn
    std::vector<int> m_columnOf;       // the column drawn of each source column drawn, from the first
    std::vector<int> m_columnCount;    // how many source columns each column drawn covers
    std::vector<std::uint64_t> m_sums; // of the row drawn, Channels a column
    int m_row = -1;                    // the row drawn that the sums belong to
    int m_rowsAdded = 0;               // the source rows in the sums
};

} // namespace harkel::docviewer
