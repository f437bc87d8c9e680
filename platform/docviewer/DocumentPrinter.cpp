#include "docviewer/DocumentPrinter.h"

#include "docviewer/PageSource.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace harkel::docviewer {

namespace {

const QString PrinterFailed = QStringLiteral("چاپگر آماده چاپ نیست.");
// Pages are drawn at most at this resolution and scaled up by the printer,
// so a 1200 dpi printer is not sent a picture of hundreds of megabytes; as
// a picture of at most this many pixels, so that a huge page (a PDF page
// may be 200 inches wide) is sent at a lower resolution rather than as
// gigabytes; and a picture at no more pixels than it has. Pages are drawn a
// band at a time, so these bound what the printer is sent, not memory.
constexpr double MaxRenderDpi = 300.0;
constexpr double MaxRenderPixels = 32.0 * 1024 * 1024;

// The pixels a page of the size is drawn at for a printer of the resolution,
// no more than Own either way when it is not empty (a picture's own pixels).
QSize PixelsOf(QSizeF Points, double DeviceDpi, QSize Own)
{
    const double inches = Points.width() / 72.0 * Points.height() / 72.0;
    const double dpi =
        std::min({DeviceDpi, MaxRenderDpi, inches > 0 ? std::sqrt(MaxRenderPixels / inches) : MaxRenderDpi});
    const QSize pixels(std::max(1, int(std::lround(Points.width() * dpi / 72.0))),
                       std::max(1, int(std::lround(Points.height() * dpi / 72.0))));
    return Own.isEmpty() ? pixels : pixels.boundedTo(Own);
}

QPageLayout LayoutOf(QSizeF Points, bool AutoRotate)
{
    const bool landscape = AutoRotate && Points.width() > Points.height();
    const QSizeF portrait = landscape ? Points.transposed() : Points;
    return QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

} // namespace

void DocumentPrinter::Print(const QByteArray &Bytes, QPrinter &Printer, const QString &PageText) const
{
    const std::unique_ptr<PageSource> source = LoadPageSource(Bytes, Limits);
    int first = 0;
    int last = source->PageCount() - 1;
    if (!PageText.isEmpty()) {
        static const QRegularExpression range(QStringLiteral("^(\\d{1,9})-(\\d{1,9})$"));
        const QRegularExpressionMatch match = range.match(PageText);
        if (!match.hasMatch() || match.captured(1).toInt() < 1 || match.captured(2).toInt() < match.captured(1).toInt())
            throw std::invalid_argument("page range must be \"from-to\" counted from 1");
        first = match.captured(1).toInt() - 1;
        last = std::min(last, match.captured(2).toInt() - 1);
    }
    if (first > last)
        return;
    // Every page is read before the first reaches the printer: a printer
    // cannot take back a sheet, nor a PDF file a page, so a page that cannot
    // be read stops the print before anything of it is printed or written.
    // Each is read as it is printed: a PDF page drawn at the size printed.
    const auto pixels = [&](int Page) {
        return PixelsOf(source->PageSizePoints(Page), Printer.resolution(), source->PagePixels(Page));
    };
    // The first is read last, so that the PDF helper still holds it drawn
    // when the job begins.
    for (int page = last; page >= first; --page)
        source->CheckPrint(page, pixels(page));

    Printer.setDocName(JobName);
    Printer.setFullPage(true);
    Printer.setPageLayout(LayoutOf(source->PageSizePoints(first), AutoRotate));
    QPainter painter;
    if (!painter.begin(&Printer))
        throw Error(PrinterFailed);
    try {
        source->PreparePage(first, pixels(first));
        for (int page = first; page <= last; ++page) {
            const QSizeF points = source->PageSizePoints(page);
            if (page != first) {
                Printer.setPageLayout(LayoutOf(points, AutoRotate));
                if (!Printer.newPage())
                    throw Error(PrinterFailed);
            }
            // At its own size, from the top-left corner of the sheet.
            const double deviceDpi = Printer.resolution();
            const QRectF target(0, 0, points.width() * deviceDpi / 72.0, points.height() * deviceDpi / 72.0);
            if (page < last)
                source->PreparePage(page + 1, pixels(page + 1));
            source->DrawPage(page, pixels(page), painter, target);
        }
    } catch (...) {
        // A job once begun cannot be taken back: Qt's print engines (the
        // PDF file's, and CUPS's, which sends a PDF of the job to the
        // printer when the painter ends) do nothing on abort(), so the pages
        // drawn before the failure are printed. That is why every page is
        // read through before the job begins; what fails here is the
        // printer, or memory. A PDF file that holds only part of the
        // document is removed.
        Printer.abort();
        painter.end();
        if (!Printer.outputFileName().isEmpty())
            QFile::remove(Printer.outputFileName());
        throw;
    }
    if (!painter.end())
        throw Error(PrinterFailed);
}

} // namespace harkel::docviewer
