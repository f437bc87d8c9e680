#pragma once

// Writing prepared pages out: PDF, JPEG images, XLSX workbooks, DOCX
// documents and the printer.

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
    QString author;  // written to the document information and the XMP metadata
    QString subject; // written to the document information and the XMP metadata
    int resolution = 1200;
    // Whether the report's terminated flag stops the export (nothing is
    // written then); off, the file is finished and the caller reads the flag.
    bool stopsWhenCancelled = true;
};

// Writes the report's prepared pages to a PDF file; raises the report's
// exporting progress after each page. Throws ReportError on failure.
void ExportToPdf(Report &report, const QString &fileName, const PdfOptions &options = {});

// One JPEG per page: fileName for the first, "name_2.jpg" and so on for the
// rest. Returns the files written.
QStringList ExportToJpeg(Report &report, const QString &fileName, int dpi = 150, const QString &pageRange = {},
                         bool stopsWhenCancelled = true);

// One worksheet for all pages of the range, stacked top to bottom with a
// page break after each page, so that sums and filters run over the whole
// report and printing gives the report's pages. Object edges become the
// column and row edges (shared columns for all pages), objects become merged
// cells with their fonts, fills and frames as borders, texts of numeric
// objects become numbers, pictures float over their cells; the sheet runs
// right to left when most texts do. Written under a temporary name that
// replaces fileName only when complete; an export cancelled through the
// report's terminated flag leaves the target as it was. Raises the report's
// exporting progress after each page. Throws ReportError.
void ExportToXlsx(Report &report, const QString &fileName, const QString &pageRange = {},
                  bool stopsWhenCancelled = true);

// A DOCX document: one table per page with the page's own grid, exact row
// heights and merged cells, each page its own section of the page's size,
// right-to-left paragraphs and runs with complex-script fonts, pictures
// inline in their cells. Written as ExportToXlsx writes. Throws ReportError.
void ExportToDocx(Report &report, const QString &fileName, const QString &pageRange = {},
                  bool stopsWhenCancelled = true);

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
    // Whether the report's terminated flag stops the export part way (and
    // nothing is written); off, the file is finished and the caller reads
    // the flag afterwards.
    bool stopsWhenCancelled = true;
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

class XlsxExportFilter : public ReportExportFilter {
public:
    QString extension() const override { return QStringLiteral("xlsx"); }
    void exportReport(Report &report) override;
};

class DocxExportFilter : public ReportExportFilter {
public:
    QString extension() const override { return QStringLiteral("docx"); }
    void exportReport(Report &report) override;
};

// The print dialog: gets the printer, answers false when the user cancels.
// The program replaces it with its prompter's dialog; the default opens
// QPrintDialog.
using PrintDialogHook = std::function<bool(QPrinter &printer)>;
void SetPrintDialogHook(PrintDialogHook hook);
// Asks the print dialog hook, then prints. False when cancelled.
bool PrintReport(Report &report);

} // namespace harkel
