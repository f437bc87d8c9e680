#include "docviewer/DocumentPrinter.h"

#include "docviewer/PageSource.h"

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
// so a 1200 dpi printer does not need a picture of hundreds of megabytes;
// and as a picture of at most this many pixels, so that a huge page (a PDF
// page may be 200 inches wide) is drawn at a lower resolution rather than
// as gigabytes.
constexpr double MaxRenderDpi = 300.0;
constexpr double MaxRenderPixels = 32.0 * 1024 * 1024;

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
    const std::unique_ptr<PageSource> source = LoadPageSource(Bytes);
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
    for (int page = first; page <= last; ++page)
        source->CheckPage(page);

    Printer.setDocName(JobName);
    Printer.setFullPage(true);
    Printer.setPageLayout(LayoutOf(source->PageSizePoints(first), AutoRotate));
    QPainter painter;
    if (!painter.begin(&Printer))
        throw Error(PrinterFailed);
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
        const double inches = points.width() / 72.0 * points.height() / 72.0;
        const double renderDpi =
            std::min({deviceDpi, MaxRenderDpi, inches > 0 ? std::sqrt(MaxRenderPixels / inches) : MaxRenderDpi});
        const QSize pixels(std::max(1, int(std::lround(points.width() * renderDpi / 72.0))),
                           std::max(1, int(std::lround(points.height() * renderDpi / 72.0))));
        painter.drawImage(target, source->Render(page, pixels));
    }
    if (!painter.end())
        throw Error(PrinterFailed);
}

} // namespace harkel::docviewer
