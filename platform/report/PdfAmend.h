#pragma once

#include "report/ReportExport.h"

#include <QString>

namespace harkel {

// Completes a PDF that Qt's PDF writer has written, by an incremental update
// appended to the file: the document information with the options' title,
// author and subject, and font text maps that give Arabic presentation forms
// as the letters they show, so that readers extract the logical text. False
// when the file could not be read or written; a structure it does not
// understand is left alone (and logged), which is no failure.
bool AmendPdf(const QString &fileName, const PdfOptions &options);

} // namespace harkel
