/*
 * Checks the leading bytes against each kind's fixed signature in turn; empty or unmatched input
 * is Unknown.
 */
#include "docviewer/DocumentKind.h"

namespace harkel::docviewer {

DocumentKind DetectDocumentKind(const QByteArray &Bytes)
{
    if (Bytes.startsWith("%PDF-"))
        return DocumentKind::Pdf;
    if (Bytes.startsWith("\xFF\xD8\xFF"))
        return DocumentKind::Jpeg;
    if (Bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return DocumentKind::Png;
    // Both byte orders are accepted.
    if (Bytes.startsWith(QByteArray("II*\0", 4)) || Bytes.startsWith(QByteArray("MM\0*", 4)))
        return DocumentKind::Tiff;
    return DocumentKind::Unknown;
}

} // namespace harkel::docviewer
