#pragma once

// Attachment files made in the test: PDFs drawn with QPdfWriter, PNG and
// JPEG pictures written with QImage, and a multi-page TIFF written byte by
// byte (Qt writes only one page per TIFF).

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QSizeF>

namespace harkel::test {

// A PDF with one page per size (in points), each page showing its number.
QByteArray SamplePdf(const QList<QSizeF> &PagePoints);
// A PDF of Count A4 portrait pages.
QByteArray SamplePdf(int Count);
// A PDF of a few hundred bytes, written by hand: one page of the size,
// blue all over, with a red square of a tenth of its width in its centre.
QByteArray TinyPdf(QSizeF PagePoints);
// A picture of the size in the format ("PNG", "JPEG").
QByteArray SampleImage(QSize Size, const char *Format);
// An uncompressed grey TIFF with one page per size, each of its own shade.
QByteArray SampleTiff(const QList<QSize> &PageSizes);

} // namespace harkel::test
