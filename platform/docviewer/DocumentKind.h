#pragma once

// What a file is, told from its first bytes rather than its name.

#include <QByteArray>

namespace harkel::docviewer {

enum class DocumentKind { Unknown, Pdf, Jpeg, Png, Tiff };

DocumentKind DetectDocumentKind(const QByteArray &Bytes);

} // namespace harkel::docviewer
