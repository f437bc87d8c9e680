/*
 * Turns a prepared report into output: a PDF file, one JPEG per page, or printed pages, each drawn
 * through PageRenderer in the order a page-range text gives. ParsePageRange turns that text into
 * 0-based page indexes. The PDF path writes to a temporary file, amends it and commits it only
 * when both steps succeed; JPEGs are written directly, and printing goes through a replaceable
 * dialog hook. Exports report progress through the Report and may stop early when it is
 * terminated. The export filters pass their settings to these functions.
 */
#include "report/ReportExport.h"

#include "report/PageRenderer.h"
#include "report/PdfAmend.h"
#include "report/Report.h"
#include "report/ReportError.h"
#include "text/FarsiText.h"
#include "xlsx/ReplaceOnCommit.h"
#include "xlsx/XlsxError.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

namespace harkel {

// With 10 pages, "1-3, 5, 8-" gives 0, 1, 2, 4, 7, 8, 9; an empty or blank range gives every page.
// Order and repeats are kept: "3,1,3" gives 2, 0, 2.
QList<int> ParsePageRange(const QString &range, int pageCount)
{
    QList<int> pages;
    const QString text = range.trimmed();
    if (text.isEmpty()) {
        for (int i = 0; i < pageCount; ++i)
            pages << i;
        return pages;
    }
    auto bad = [&] { return ReportError(QStringLiteral("محدوده صفحات «%1» معتبر نیست.").arg(range)); };
    for (const QString &rawPart : text.split(u',')) {
        const QString part = rawPart.trimmed();
        bool ok1 = true, ok2 = true;
        int from = 0, to = 0;
        const qsizetype dash = part.indexOf(u'-');
        if (dash < 0) {
            from = to = part.toInt(&ok1);
        } else {
            from = part.left(dash).trimmed().toInt(&ok1);
            const QString end = part.mid(dash + 1).trimmed();
            // An open end runs to the last page, so "8-" on a 5-page report throws, because 5 is
            // less than 8.
            to = end.isEmpty() ? pageCount : end.toInt(&ok2);
        }
        if (!ok1 || !ok2 || from < 1 || to < from)
            throw bad();
        // Pages past the end are dropped without error: "4-9" on 5 pages gives 3, 4, and "7" gives
        // nothing.
        for (int p = from; p <= qMin(to, pageCount); ++p)
            pages << p - 1;
    }
    return pages;
}

namespace {

// A file that an export did not manage to write.
ReportError NotWritten(const QString &fileName)
{
    return ReportError(QStringLiteral("فایل «%1» نوشته نشد.").arg(LeftToRightIsolate(fileName)));
}

QByteArray xmpMetadata(const PdfOptions &o)
{
    // Title, author and subject are HTML-escaped and encoded as UTF-8 before being spliced into
    // the packet.
    auto esc = [](const QString &s) { return s.toHtmlEscaped().toUtf8(); };
    return QByteArray("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">") +
           esc(o.title) + "</rdf:li></rdf:Alt></dc:title>\n<dc:creator><rdf:Seq><rdf:li>" + esc(o.author) +
           "</rdf:li></rdf:Seq></dc:creator>\n<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
           esc(o.subject) +
           "</rdf:li></rdf:Alt></dc:description>\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
}

QPageSize pageSizeOf(const QSizeF &mm)
{
    // ExactMatch keeps the page's own size instead of snapping to a nearby standard paper size.
    return QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

PrintDialogHook &printHook()
{
    // Held in a function-local static, so SetPrintDialogHook replaces it for every later
    // PrintReport call.
    static PrintDialogHook hook = [](QPrinter &printer) {
        QPrintDialog dialog(&printer);
        return dialog.exec() == QDialog::Accepted;
    };
    return hook;
}

// Draws the pages onto a PDF at path; false when the build was cancelled
// part way.
bool WritePdf(Report &report, const QString &path, const QString &fileName, const QList<int> &pages,
              const PdfOptions &options)
{
    const PreparedReport &prepared = report.prepared();
    QPdfWriter writer(path);
    writer.setResolution(options.resolution);
    writer.setTitle(options.title);
    writer.setCreator(QStringLiteral("Harkel"));
    writer.setDocumentXmpMetadata(xmpMetadata(options));
    // The first page's size is set before begin(); each later page sets its size before newPage().
    if (!pages.isEmpty())
        writer.setPageSize(pageSizeOf(prepared.pages[pages.first()].size));
    // Zero margins let the painter cover the whole page.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        throw ReportError(QStringLiteral("فایل «%1» برای نوشتن باز نشد.").arg(LeftToRightIsolate(fileName)));
    bool first = true;
    int done = 0;
    for (int page : pages) {
        if (!first) {
            writer.setPageSize(pageSizeOf(prepared.pages[page].size));
            writer.newPage();
        }
        first = false;
        PageRenderer::render(painter, prepared, page, options.resolution);
        report.reportExportProgress(++done);
        // Checked after each page is drawn, so at least one page is written before a stop.
        if (options.stopsWhenCancelled && report.terminated()) {
            painter.end();
            return false;
        }
    }
    if (!painter.end())
        throw NotWritten(fileName);
    return true;
}

} // namespace

// Written under a temporary name and put in place only when complete, like
// the workbook and document exports: a failed or cancelled export never
// leaves half a PDF under the user's name or replaces an earlier one.
void ExportToPdf(Report &report, const QString &fileName, const PdfOptions &options)
{
    const QList<int> pages = ParsePageRange(options.pageRange, report.prepared().pageCount());
    try {
        xlsx::ReplaceOnCommit target(fileName);
        // A cancelled write returns without commit().
        if (!WritePdf(report, target.temporaryPath(), fileName, pages, options))
            return;
        if (!AmendPdf(target.temporaryPath(), options))
            throw NotWritten(fileName);
        target.commit();
    } catch (const xlsx::XlsxError &e) {
        // Errors from the temporary-file helper are rethrown as ReportError, so callers catch one
        // type.
        throw ReportError(e.message());
    }
}

QStringList ExportToJpeg(Report &report, const QString &fileName, int dpi, const QString &pageRange,
                         bool stopsWhenCancelled)
{
    const PreparedReport &prepared = report.prepared();
    const QFileInfo info(fileName);
    QStringList written;
    int done = 0;
    for (int page : ParsePageRange(pageRange, prepared.pageCount())) {
        const QSizeF mm = prepared.pages[page].size;
        // An A4 page of 210 × 297 mm at 150 dpi gives a 1240 × 1754 pixel image and 5906 dots per
        // metre.
        QImage image(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi), QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        QPainter painter(&image);
        PageRenderer::render(painter, prepared, page, dpi);
        painter.end();
        // The first page keeps fileName as given; later pages become base_2.jpg, base_3.jpg and so
        // on beside it, since written.size() is 1 when the second is named.
        const QString name =
            written.isEmpty()
                ? fileName
                : info.dir().filePath(
                      QStringLiteral("%1_%2.jpg").arg(info.completeBaseName(), QString::number(written.size() + 1)));
        if (!image.save(name, "JPEG", 90))
            throw NotWritten(name);
        written << name;
        report.reportExportProgress(++done);
        // The stop comes after the file is written, so the returned list includes the last page
        // drawn.
        if (stopsWhenCancelled && report.terminated())
            break;
    }
    return written;
}

void PrintToPrinter(Report &report, QPrinter &printer, const QString &pageRange)
{
    const PreparedReport &prepared = report.prepared();
    const QList<int> pages = ParsePageRange(pageRange, prepared.pageCount());
    // An empty range returns before the printer is started.
    if (pages.isEmpty())
        return;
    // Full-page mode places the page's origin at the paper's edge rather than at the printable
    // area.
    printer.setFullPage(true);
    printer.setPageSize(pageSizeOf(prepared.pages[pages.first()].size));
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("چاپگر آماده نیست."));
    bool first = true;
    for (int page : pages) {
        if (!first) {
            printer.setPageSize(pageSizeOf(prepared.pages[page].size));
            printer.newPage();
        }
        first = false;
        PageRenderer::render(painter, prepared, page, printer.resolution());
        // Unlike the file exports, printing always stops once the report is terminated.
        if (report.terminated())
            break;
    }
    painter.end();
}

void PdfExportFilter::exportReport(Report &report)
{
    // Works on a copy, so the filter's pageRange and stopsWhenCancelled override those in options
    // while options itself is left as it was.
    PdfOptions o = options;
    o.pageRange = pageRange;
    o.stopsWhenCancelled = stopsWhenCancelled;
    ExportToPdf(report, fileName, o);
}

void JpegExportFilter::exportReport(Report &report)
{
    writtenFiles = ExportToJpeg(report, fileName, dpi, pageRange, stopsWhenCancelled);
}

void SetPrintDialogHook(PrintDialogHook hook)
{
    printHook() = std::move(hook);
}

bool PrintReport(Report &report)
{
    QPrinter printer(QPrinter::HighResolution);
    // An empty hook or a rejected dialog returns false without printing.
    if (!printHook() || !printHook()(printer))
        return false;
    PrintToPrinter(report, printer);
    return true;
}

} // namespace harkel
