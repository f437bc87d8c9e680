/*
 * Serves a PDF's pages through a PdfHelper process held in m_helper. The constructor opens the
 * document and reads the first block of page sizes within one deadline, turning each helper
 * failure into a LoadError with a message for the user. Later sizes are read lazily, SizesAtOnce
 * pages at a time. Drawing runs Begin, then Rows and Read for each band. Any failure while drawing
 * a page stores its reason in m_refused and drops the helper; the next request starts a new
 * helper, which reloads m_bytes and must report the same page count.
 */
#include "docviewer/PdfPageSource.h"

#include "docviewer/PageBands.h"
#include "docviewer/PdfHelper.h"
#include "text/FarsiText.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace harkel::docviewer {

namespace {

const QString DamagedPdf = QStringLiteral("فایل PDF خوانده نشد.");
const QString NoPages = QStringLiteral("فایل هیچ صفحه ای ندارد.");
const QString TooSlow = QStringLiteral("رسم این صفحه بیش از %1 ثانیه طول کشید و متوقف شد.");
const QString TooMuchMemory = QStringLiteral(
    "رسم این صفحه بیش از %1 مگابایت حافظه می‌خواست و متوقف شد.");
const QString OpeningTooSlow = QStringLiteral("خواندن این فایل PDF بیش از %1 ثانیه طول کشید و متوقف شد.");
const QString OpeningTooMuchMemory = QStringLiteral(
    "خواندن این فایل PDF بیش از %1 مگابایت حافظه می‌خواست و متوقف شد.");
const QString HelperBroken = QStringLiteral(
    "این صفحه خوانده نشد: برنامه رسم صفحه‌های PDF در میانه کار بسته "
    "شد.");
const QString HelperMissing = QStringLiteral("برنامه رسم صفحه‌های PDF اجرا نشد: %1");

// The limits as the user reads them: in Persian digits, without grouping.
QString Seconds(const PdfLimits &Limits)
{
    // 'g' with three significant digits: 5000 ms shows as 5 and 2500 ms as 2.5.
    QLocale persian(QLocale::Persian);
    persian.setNumberOptions(QLocale::OmitGroupSeparator);
    return persian.toString(Limits.milliseconds / 1000.0, 'g', 3);
}

QString Megabytes(const PdfLimits &Limits)
{
    QLocale persian(QLocale::Persian);
    persian.setNumberOptions(QLocale::OmitGroupSeparator);
    // Rounded to whole megabytes: the default 1024 * 1024 * 1024 bytes shows as 1024.
    return persian.toString(std::llround(Limits.bytes / (1024.0 * 1024.0)));
}

} // namespace

PdfPageSource::PdfPageSource(const QByteArray &Bytes, PdfLimits Limits)
    : m_bytes(Bytes), m_limits(Limits), m_helper(std::make_unique<PdfHelper>(Limits))
{
    try {
        // Opening and the first pages' sizes are one wait, within the limit.
        const QDeadlineTimer opening(std::max(1, m_limits.milliseconds));
        m_count = m_helper->Load(m_bytes, opening);
        // One empty slot per page, filled as sizes arrive; m_count comes from the helper's answer.
        m_sizes.assign(size_t(m_count), std::nullopt);
        // The first pages' sizes now (the viewer shows the first page at
        // once); the others' when they are asked for, a few at a time.
        StoreSizes(0, opening);
    } catch (const PdfHelperFailure &failure) {
        switch (failure.kind) {
        case PdfHelperFailure::Damaged:
            throw LoadError(DamagedPdf);
        case PdfHelperFailure::NoPages:
            throw LoadError(NoPages);
        case PdfHelperFailure::Time:
            throw LoadError(OpeningTooSlow.arg(Seconds(m_limits)));
        case PdfHelperFailure::Memory:
            throw LoadError(OpeningTooMuchMemory.arg(Megabytes(m_limits)));
        // Broken and Missing take the same messages that drawing a page gives.
        default:
            throw LoadError(Reason(failure));
        }
    }
}

PdfPageSource::~PdfPageSource() = default;

QString PdfPageSource::TimeReason(const PdfLimits &Limits)
{
    return TooSlow.arg(Seconds(Limits));
}

QString PdfPageSource::MemoryReason(const PdfLimits &Limits)
{
    return TooMuchMemory.arg(Megabytes(Limits));
}

QString PdfPageSource::Reason(const PdfHelperFailure &Failure) const
{
    switch (Failure.kind) {
    case PdfHelperFailure::Time:
        return TimeReason(m_limits);
    case PdfHelperFailure::Memory:
        return MemoryReason(m_limits);
    case PdfHelperFailure::Missing:
        // The program's path is isolated as left-to-right, so it reads correctly inside the
        // right-to-left message.
        return HelperMissing.arg(LeftToRightIsolate(PdfHelper::Program()));
    case PdfHelperFailure::Damaged:
        return DamagedPdf;
    case PdfHelperFailure::NoPages:
        return NoPages;
    case PdfHelperFailure::Broken:
        // Broken falls through to the closing return, which also covers any kind not listed here.
        break;
    }
    return HelperBroken;
}

int PdfPageSource::PageCount() const
{
    return m_count;
}

QSizeF PdfPageSource::PageSizePoints(int Page) const
{
    // An out-of-range page gets an empty size without touching the helper.
    if (Page < 0 || Page >= m_count)
        return {};
    if (!m_sizes[size_t(Page)]) {
        try {
            Helper();
            StoreSizes(Page);
        } catch (const PdfHelperFailure &failure) {
            // The pages whose sizes were asked for are refused with the
            // reason, and shown empty.
            const QString reason = Reason(failure);
            // Marks the block that holds Page: for Page 130 that is pages 128 to 191, cut at
            // m_count. Only slots still empty are set, so known sizes stay. Page's own slot is
            // among them, so the dereference below is always valid.
            for (int page = Page - Page % SizesAtOnce;
                 page < std::min(m_count, Page - Page % SizesAtOnce + SizesAtOnce); ++page) {
                if (!m_sizes[size_t(page)]) {
                    m_sizes[size_t(page)] = QSizeF();
                    m_refused.emplace(page, reason);
                }
            }
            m_helper.reset();
        }
    }
    return *m_sizes[size_t(Page)];
}

void PdfPageSource::StoreSizes(int Page, QDeadlineTimer Within) const
{
    // The block's first page: Page 70 gives 64, asking for min(64, m_count - 64) sizes.
    const int first = Page - Page % SizesAtOnce;
    const QList<QSizeF> sizes = m_helper->Sizes(first, std::min(SizesAtOnce, m_count - first), Within);
    for (qsizetype i = 0; i < sizes.size(); ++i)
        m_sizes[size_t(first + i)] = sizes[i];
}

void PdfPageSource::Helper() const
{
    if (m_helper && m_helper->Running())
        return;
    m_helper = std::make_unique<PdfHelper>(m_limits);
    // A new helper must report the first helper's page count, or m_sizes and m_refused would no
    // longer line up with pages; a mismatch counts as Broken.
    if (m_helper->Load(m_bytes) != m_count)
        throw PdfHelperFailure{PdfHelperFailure::Broken};
}

void PdfPageSource::Refuse(int Page, const PdfHelperFailure &Failure) const
{
    const QString reason = Reason(Failure);
    // operator[] replaces any earlier reason for the page.
    m_refused[Page] = reason;
    // The helper may be in the middle of an answer: a new one is started
    // for the next page.
    m_helper.reset();
    throw LoadError(reason);
}

bool PdfPageSource::Begin(int Page, QSize PageSize, QRect Part, int BandRows) const
{
    // A page refused before throws its stored reason without starting a helper.
    CheckShown(Page);
    try {
        Helper();
        return m_helper->Render(Page, PageSize, Part, BandRows);
    } catch (const PdfHelperFailure &failure) {
        Refuse(Page, failure);
    }
}

QImage PdfPageSource::Rows(QSize Size) const
{
    QImage rows(Size, QImage::Format_RGB32);
    // A null image means the allocation failed. The helper still owes the unread rows, so it is
    // dropped; otherwise the next request would read those rows as its answer.
    if (rows.isNull()) {
        // The helper is in the middle of an answer that is not read.
        m_helper.reset();
        throw LoadError(MemoryReason(m_limits));
    }
    return rows;
}

void PdfPageSource::Read(int Page, QImage &Rows) const
{
    try {
        m_helper->ReadRows(Rows.bits(), Rows.width(), Rows.height(), Rows.bytesPerLine());
    } catch (const PdfHelperFailure &failure) {
        Refuse(Page, failure);
    }
}

QImage PdfPageSource::RenderPart(int Page, QSize PageSize, QRect Part) const
{
    // The band is the part's full height, so the single Read below takes every row.
    if (Part.isEmpty() || !Begin(Page, PageSize, Part, Part.height()))
        return {};
    QImage image = Rows(Part.size());
    Read(Page, image);
    return image;
}

void PdfPageSource::DrawPage(int Page, QSize Pixels, QPainter &Painter, const QRectF &Target) const
{
    // This band height goes to Begin and also sizes each Rows buffer, so each Read takes exactly
    // one band as the helper sends it.
    const int band = BandRows(Pixels.width());
    if (Pixels.isEmpty() || !Begin(Page, Pixels, QRect(QPoint(0, 0), Pixels), band))
        return;
    const PainterState state(Painter);
    // Scales page pixels to Target, then moves them there, combined with the painter's current
    // transform. For example, 1000 pixels drawn into a 500-wide target scale by 0.5.
    Painter.setTransform(QTransform::fromScale(Target.width() / Pixels.width(), Target.height() / Pixels.height()) *
                             QTransform::fromTranslate(Target.x(), Target.y()),
                         true);
    // The last band is the remainder: 1000 rows in bands of 256 gives 256, 256, 256 and 232.
    for (int top = 0; top < Pixels.height(); top += band) {
        QImage rows = Rows(QSize(Pixels.width(), std::min(band, Pixels.height() - top)));
        Read(Page, rows);
        DrawBand(Painter, QPointF(0, top), rows);
    }
}

void PdfPageSource::PreparePage(int Page, QSize Pixels) const
{
    // Preparing never starts a helper or asks for a refused page; it only queues work on a helper
    // that is already running.
    if (Pixels.isEmpty() || m_refused.count(Page) || !m_helper || !m_helper->Running())
        return;
    try {
        // Uses the values DrawPage passes to Begin, so that Render finds this request as the one
        // already asked and takes its answer.
        m_helper->Ask(Page, Pixels, QRect(QPoint(0, 0), Pixels), BandRows(Pixels.width()));
    } catch (const PdfHelperFailure &) {
        // The page is asked for again, of a new helper, when it is drawn.
        m_helper.reset();
    }
}

void PdfPageSource::CheckPrint(int Page, QSize Pixels) const
{
    // With band rows of 0 the helper only draws the page. A failure still refuses the page through
    // Begin; an empty size does nothing.
    if (!Pixels.isEmpty())
        Begin(Page, Pixels, QRect(QPoint(0, 0), Pixels), 0);
}

void PdfPageSource::CheckShown(int Page) const
{
    if (const auto refused = m_refused.find(Page); refused != m_refused.end())
        throw LoadError(refused->second);
}

} // namespace harkel::docviewer
