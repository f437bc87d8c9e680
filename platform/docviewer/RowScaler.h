#pragma once

// Shrinks a part of a picture, given a row at a time, to a size no larger
// than the part: each pixel drawn is the mean of the stored pixels it
// covers. It keeps one row of sums, so its memory follows the width drawn,
// not the picture.

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

namespace harkel::docviewer {

class RowScaler {
public:
    // Channels: 1 (grey, drawn as Format_Grayscale8) or 3 (red, green and
    // blue, drawn as Format_RGB32). Size is at most Source's either way.
    // Throws LoadError when the picture drawn cannot be made.
    RowScaler(QRect Source, QSize Size, int Channels);

    // Row Y of the picture, from its left edge, Channels bytes a pixel.
    // Rows come in order; those outside the part are passed over.
    void AddRow(int Y, const uchar *Row);
    // The picture drawn; rows of the part never given stay white.
    QImage Take();

private:
    void Flush();

    QRect m_source;
    QSize m_size;
    int m_channels;
    QImage m_image;
    std::vector<int> m_columnOf;       // the column drawn of each source column of the part
    std::vector<int> m_columnCount;    // how many source columns each column drawn covers
    std::vector<std::uint64_t> m_sums; // of the row drawn, Channels a column
    int m_row = -1;                    // the row drawn that the sums belong to
    int m_rowsAdded = 0;               // the source rows in the sums
};

} // namespace harkel::docviewer
