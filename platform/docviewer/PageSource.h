#pragma once

// The pages of a loaded document: their count, each page's size in points
// (1/72 inch) and its picture at a given pixel size. PDF pages are drawn by
// QtPdf in a helper process, within limits (PdfPageSource); JPEG, PNG and TIFF pages (every page of a TIFF) are read
// from the file's bytes each time a part is drawn, at the size drawn (PictureReader), so that a scan of any size costs
// the memory of what is drawn of it.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include "docviewer/PdfLimits.h"
#include "variant/Error.h"

#include <memory>

class QPainter;

namespace harkel::docviewer {

// A document that cannot be read, with the reason for the user.
class LoadError : public Error {
public:
    using Error::Error;
};

class PageSource {
public:
    virtual ~PageSource() = default;
    virtual int PageCount() const = 0;
    // The page's size in points; Page counts from 0.
    virtual QSizeF PageSizePoints(int Page) const = 0;
    // The part Part (in pixels) of the page drawn to fill PageSize pixels,
    // as an image of Part's size: only that part is drawn, so its memory
    // follows the part, not the page, at any scale. Throws LoadError when
    // the page cannot be read (a damaged page after the first of a TIFF).
    virtual QImage RenderPart(int Page, QSize PageSize, QRect Part) const = 0;
    // The whole page drawn to fill Size pixels.
    QImage Render(int Page, QSize Size) const { return RenderPart(Page, Size, QRect(QPoint(0, 0), Size)); }
    // The page's own pixels as it is seen (a picture's, turned by its
    // orientation); empty for a page drawn from shapes and text (a PDF's).
    virtual QSize PagePixels(int Page) const;
    // Draws the page at Pixels pixels into Target of the painter, a band of
    // rows at a time, so that the memory it takes follows a band, not the
    // page. Throws LoadError when the page cannot be read.
    virtual void DrawPage(int Page, QSize Pixels, QPainter &Painter, const QRectF &Target) const;
    // Reads the page through, drawn small; throws LoadError when it cannot
    // be read, so that the caller can refuse it before anything is drawn.
    void CheckPage(int Page) const;
    // Reads the page through as the viewer turns to it, so that why it
    // cannot be drawn shows wherever the page is in view; throws LoadError.
    // A picture's page is read through small (CheckPage). A PDF page is
    // drawn at the view's size as it is shown, whose failure says why, so
    // only a page already stopped says so here: a page turned to costs one
    // drawing, and one wait within the limits, not two.
    virtual void CheckShown(int Page) const { CheckPage(Page); }
    // Reads the page through as it is printed at Pixels pixels, before the
    // job begins; throws LoadError when it cannot be. A picture's page is
    // read through small (its work is counted before it is decoded); a PDF
    // page is drawn at the size printed, since a page cheap to draw small
    // may be past the limits at that size.
    virtual void CheckPrint(int Page, QSize Pixels) const;
    // Tells which page DrawPage is to draw after the one it draws next, at
    // what size, so that it may be made ready meanwhile (a PDF page is drawn
    // by the helper while the program prints the page before).
    virtual void PreparePage(int Page, QSize Pixels) const;
};

// Reads the bytes of any kind DetectDocumentKind knows; throws LoadError for
// an unknown kind, damaged bytes or a document without pages. A PDF is
// opened and drawn within the limits.
std::unique_ptr<PageSource> LoadPageSource(const QByteArray &Bytes, const PdfLimits &Limits = {});

} // namespace harkel::docviewer
