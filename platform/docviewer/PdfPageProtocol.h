#pragma once

// What the program and its PDF page helper (harkel-pdfpage) say to each
// other over the helper's standard input and output: fixed-size fields in
// the machine's own byte order (both ends run on the same machine).
//
// The helper starts by sending Hello. Then, for each request:
//   Load:   quint64 length, then the document's bytes. Answer: qint32
//           status; when Ok, qint32 page count.
//   Sizes:  qint32 first page, qint32 count. Answer: qint32 status; when
//           Ok, each page's width and height in points (two doubles).
//   Render: qint32 page, page width and height, part x, y, width and
//           height (pixels of the page drawn at that size), and the rows
//           of a band (0: draw the page but send no pixels back). Answer:
//           qint32 status; when Ok, qint32 width and height of the part,
//           then its rows as 32-bit 0xffRRGGBB pixels, the page drawn on
//           white, a band at a time.
// Every answer is sent once the helper's work is done: the time the
// program allows a request is the time until the answer's status arrives.

#include <QtGlobal>

namespace harkel::docviewer::pdfpage {

// The helper's first words: who it is, and whether it holds itself to its
// address-space limit (HelloLimited) or only the program watches it.
inline constexpr quint32 Hello = 0x48504446;        // "HPDF"
inline constexpr quint32 HelloLimited = 0x4C504446; // "LPDF"

enum class Request : quint32 { Load = 1, Render = 2, Sizes = 3 };

enum class Status : qint32 {
    Ok = 0,
    Damaged = 1,    // the bytes are no PDF QtPdf reads
    NoPages = 2,    // a PDF without pages
    BadRequest = 3, // a page that does not exist, a size out of range
    NoImage = 4,    // QtPdf drew nothing (no memory for the picture)
};

// The helper's exit code when it ran out of its address space.
inline constexpr int ExitNoMemory = 3;

// The most pages a document may have; more is an answer not to be trusted.
inline constexpr qint32 MaxPages = 1 << 20;
// The most pixels one part may have: the printer's largest page.
inline constexpr qint64 MaxPartPixels = 64LL * 1024 * 1024;

} // namespace harkel::docviewer::pdfpage
