#pragma once

// How much a PDF page may take to be drawn (or a PDF to be opened): past
// either, the helper process drawing it is ended and the page is refused
// with the reason.

#include <QtGlobal>

namespace harkel::docviewer {

struct PdfLimits {
    // The time one page, or the opening of the document, may take.
    int milliseconds = 5000;
    // The memory the helper may take, in bytes.
    qint64 bytes = 1024LL * 1024 * 1024;
};

} // namespace harkel::docviewer
