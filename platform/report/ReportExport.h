#pragma once

// Writing prepared pages out: PDF, JPEG images and the printer.

#include <QList>
#include <QString>
#include <functional>

class QPrinter;

namespace harkel {

class Report;

// 0-based page indexes of a range text such as "1-4", "9-", "3" or "1,3,5-7"
// over pageCount pages; an empty text gives every page. Throws ReportError for
// a text that is not a range.
QList<int> ParsePageRange(const QString &range, int pageCount);

struct PdfOptions {
    QString pageRange; // empty: every page
    QString title;
    QString author;  // written to the XMP metadata
    QString subject; // written to the XMP metadata
    int resolution = 1200;
};

// Writes the report's prepared pages to a PDF file; raises the report's
// exporting progress after each page. Throws ReportError on failure.
void ExportToPdf(Report &report, const QString &fileName, const PdfOptions &options = {});

// One JPEG per page: fileName for the first, "name_2.jpg" and so on for the
// rest. Returns the files written.
QStringList ExportToJpeg(Report &report, const QString &fileName, int dpi = 150, const QString &pageRange = {});

// Draws the pages onto a printer that the print dialog has set up.
void PrintToPrinter(Report &report, QPrinter &printer, const QString &pageRange = {});

// An export format with its settings: the export manager keeps one object
// per format and hands it to the preview.
class ReportExportFilter {
public:
    virtual ~ReportExportFilter() = default;
    virtual QString extension() const = 0; // without the dot
    // Writes the report's prepared pages to fileName. Throws ReportError.
    virtual void exportReport(Report &report) = 0;

    QString fileName;
    QString pageRange; // empty: every page
};

class PdfExportFilter : public ReportExportFilter {
public:
    QString extension() const override { return QStringLiteral("pdf"); }
    void exportReport(Report &report) override;
    // The PDF writer always embeds the subsets of the fonts it uses, so the
    // flag is kept for callers but changes nothing.
    bool embeddedFonts = true;
    PdfOptions options;
};

class JpegExportFilter : public ReportExportFilter {
public:
    QString extension() const override { return QStringLiteral("jpg"); }
    void exportReport(Report &report) override;
    int dpi = 150;
    QStringList writtenFiles;
};

// The print dialog: gets the printer, answers false when the user cancels.
// The program replaces it with its prompter's dialog; the default opens
// QPrintDialog.
using PrintDialogHook = std::function<bool(QPrinter &printer)>;
void SetPrintDialogHook(PrintDialogHook hook);
// Asks the print dialog hook, then prints. False when cancelled.
bool PrintReport(Report &report);

} // namespace harkel
