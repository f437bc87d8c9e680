#include "docviewer/DocumentPrinter.h"

#include "docviewer/PageSource.h"
#include "text/FarsiText.h"
#include "xlsx/ReplaceOnCommit.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace harkel::docviewer {

namespace {

const QString PrinterFailed = QStringLiteral("چاپگر آماده چاپ نیست.");
const QString FileNotPrinted = QStringLiteral("چاپ در فایل «%1» انجام نشد: %2");
const QString NoRoom = QStringLiteral("جای خالی دیسک کافی نیست.");
const QString CutShort = QStringLiteral("فایل به طور کامل نوشته نشد.");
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

// Whether the PDF file Qt's engine wrote holds all it wrote. The engine
// counts the bytes it writes, not those that reach the disk, and ends the
// file with its cross-reference table, whose place it gives after
// "startxref": a file cut short lacks that end, and one missing a part
// before it has the table elsewhere than said. The table's entries are 20
// bytes each and "trailer" follows them.
bool WrittenWhole(const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const qint64 tailStart = std::max<qint64>(0, size - 1024);
    if (!file.seek(tailStart))
        return false;
    const QByteArray tail = file.read(size - tailStart);
    static const QRegularExpression end(QStringLiteral("startxref\\s+(\\d{1,15})\\s+%%EOF\\s*$"));
    const QRegularExpressionMatch match = end.match(QString::fromLatin1(tail));
    if (!match.hasMatch())
        return false;
    const qint64 table = match.captured(1).toLongLong();
    if (table >= size || !file.seek(table))
        return false;
    static const QRegularExpression head(QStringLiteral("^xref\\s+0\\s+(\\d{1,9})\\s*\\n"));
    const QByteArray start = file.read(64);
    const QRegularExpressionMatch counted = head.match(QString::fromLatin1(start));
    if (!counted.hasMatch())
        return false;
    const qint64 trailer = table + counted.capturedLength(0) + counted.captured(1).toLongLong() * 20;
    return trailer < size && file.seek(trailer) && file.read(7) == "trailer";
}

// Why a file the engine wrote is not whole: the engine does not say, so a
// write is tried again on the file (64 KiB of zeros added to it; the file is
// removed afterwards) and its error told.
QString WhyCut(const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        return file.errorString();
    const QByteArray zeros(64 * 1024, '\0');
    qint64 written = 0;
    while (written < zeros.size()) {
        const ssize_t n = ::write(file.handle(), zeros.constData() + written, size_t(zeros.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == ENOSPC || errno == EDQUOT ? NoRoom : QString::fromLocal8Bit(std::strerror(errno));
        written += n;
    }
    return CutShort;
}

// A PDF file printed to is written by a printer of its own, given the
// user's printer's settings that the file keeps, under a temporary name
// beside the file, and takes the file's place only when it is whole. Qt's
// PDF engine writes to a file it opens itself and ignores a failed write;
// after one it writes nothing more with that printer, every later file of 0
// bytes. So the user's printer never writes the file, a failed print leaves
// neither part of a file nor a changed one, and the next print is sound.
class PdfFileJob {
public:
    explicit PdfFileJob(const QPrinter &Settings)
        : m_target(Settings.outputFileName()), m_file(m_target), m_printer(QPrinter::HighResolution)
    {
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        m_printer.setOutputFileName(m_file.temporaryPath());
        m_printer.setResolution(Settings.resolution());
        m_printer.setColorMode(Settings.colorMode());
        m_printer.setCreator(Settings.creator());
        m_printer.setPdfVersion(Settings.pdfVersion());
    }

    QPrinter &Printer() { return m_printer; }

    // Puts the written file in the target's place; throws Error when it is
    // not whole or cannot be put there.
    void Commit()
    {
        if (!WrittenWhole(m_file.temporaryPath()))
            throw Error(FileNotPrinted.arg(LeftToRightIsolate(m_target), WhyCut(m_file.temporaryPath())));
        m_file.commit();
    }

private:
    QString m_target;
    xlsx::ReplaceOnCommit m_file;
    QPrinter m_printer;
};

} // namespace

void DocumentPrinter::Print(const QByteArray &Bytes, QPrinter &UserPrinter, const QString &PageText) const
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
    const auto pixels = [&](int Page, const QPrinter &To) {
        return PixelsOf(source->PageSizePoints(Page), To.resolution(), source->PagePixels(Page));
    };
    // The first is read last, so that the PDF helper still holds it drawn
    // when the job begins.
    for (int page = last; page >= first; --page)
        source->CheckPrint(page, pixels(page, UserPrinter));

    std::optional<PdfFileJob> file;
    if (!UserPrinter.outputFileName().isEmpty())
        file.emplace(UserPrinter);
    QPrinter &Printer = file ? file->Printer() : UserPrinter;
    Printer.setDocName(JobName);
    Printer.setFullPage(true);
    Printer.setPageLayout(LayoutOf(source->PageSizePoints(first), AutoRotate));
    QPainter painter;
    if (!painter.begin(&Printer))
        throw Error(PrinterFailed);
    try {
        source->PreparePage(first, pixels(first, Printer));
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
                source->PreparePage(page + 1, pixels(page + 1, Printer));
            source->DrawPage(page, pixels(page, Printer), painter, target);
        }
    } catch (...) {
        // A job once begun cannot be taken back: Qt's print engines (the
        // PDF file's, and CUPS's, which sends a PDF of the job to the
        // printer when the painter ends) do nothing on abort(), so the pages
        // drawn before the failure are printed. That is why every page is
        // read through before the job begins; what fails here is the
        // printer, or memory. A PDF file printed to is left as it was.
        Printer.abort();
        painter.end();
        throw;
    }
    if (!painter.end())
        throw Error(PrinterFailed);
    if (file)
        file->Commit();
}

} // namespace harkel::docviewer
