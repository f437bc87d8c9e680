#include "docviewer/PdfPageSource.h"

#include "docviewer/PageBands.h"
#include "docviewer/PdfHelper.h"

#include <QLocale>
#include <QPainter>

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
    QLocale persian(QLocale::Persian);
    persian.setNumberOptions(QLocale::OmitGroupSeparator);
    return persian.toString(Limits.milliseconds / 1000.0, 'g', 3);
}

QString Megabytes(const PdfLimits &Limits)
{
    QLocale persian(QLocale::Persian);
    persian.setNumberOptions(QLocale::OmitGroupSeparator);
    return persian.toString(std::llround(Limits.bytes / (1024.0 * 1024.0)));
}

} // namespace

PdfPageSource::PdfPageSource(const QByteArray &Bytes, PdfLimits Limits)
    : m_bytes(Bytes), m_limits(Limits), m_helper(std::make_unique<PdfHelper>(Limits))
{
    try {
        m_pages = m_helper->Load(m_bytes);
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
        return HelperMissing.arg(PdfHelper::Program());
    case PdfHelperFailure::Damaged:
        return DamagedPdf;
    case PdfHelperFailure::NoPages:
        return NoPages;
    case PdfHelperFailure::Broken:
        break;
    }
    return HelperBroken;
}

int PdfPageSource::PageCount() const
{
    return int(m_pages.size());
}

QSizeF PdfPageSource::PageSizePoints(int Page) const
{
    return m_pages.value(Page);
}

void PdfPageSource::Refuse(int Page, const PdfHelperFailure &Failure) const
{
    const QString reason = Reason(Failure);
    m_refused[Page] = reason;
    // The helper may be in the middle of an answer: a new one is started
    // for the next page.
    m_helper.reset();
    throw LoadError(reason);
}

bool PdfPageSource::Begin(int Page, QSize PageSize, QRect Part, int BandRows) const
{
    if (const auto refused = m_refused.find(Page); refused != m_refused.end())
        throw LoadError(refused->second);
    try {
        if (!m_helper || !m_helper->Running()) {
            m_helper = std::make_unique<PdfHelper>(m_limits);
            m_helper->Load(m_bytes);
        }
        return m_helper->Render(Page, PageSize, Part, BandRows);
    } catch (const PdfHelperFailure &failure) {
        Refuse(Page, failure);
    }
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
    if (Part.isEmpty() || !Begin(Page, PageSize, Part, Part.height()))
        return {};
    QImage image(Part.size(), QImage::Format_RGB32);
    if (image.isNull()) {
        m_helper.reset();
        throw LoadError(MemoryReason(m_limits));
    }
    Read(Page, image);
    return image;
}

void PdfPageSource::DrawPage(int Page, QSize Pixels, QPainter &Painter, const QRectF &Target) const
{
    const int band = BandRows(Pixels.width());
    if (Pixels.isEmpty() || !Begin(Page, Pixels, QRect(QPoint(0, 0), Pixels), band))
        return;
    const PainterState state(Painter);
    Painter.setTransform(QTransform::fromScale(Target.width() / Pixels.width(), Target.height() / Pixels.height()) *
                             QTransform::fromTranslate(Target.x(), Target.y()),
                         true);
    for (int top = 0; top < Pixels.height(); top += band) {
        QImage rows(Pixels.width(), std::min(band, Pixels.height() - top), QImage::Format_RGB32);
        if (rows.isNull()) {
            m_helper.reset();
            throw LoadError(MemoryReason(m_limits));
        }
        Read(Page, rows);
        DrawBand(Painter, QPointF(0, top), rows);
    }
}

void PdfPageSource::PreparePage(int Page, QSize Pixels) const
{
    if (Pixels.isEmpty() || m_refused.count(Page) || !m_helper || !m_helper->Running())
        return;
    try {
        m_helper->Ask(Page, Pixels, QRect(QPoint(0, 0), Pixels), BandRows(Pixels.width()));
    } catch (const PdfHelperFailure &) {
        // The page is asked for again, of a new helper, when it is drawn.
        m_helper.reset();
    }
}

void PdfPageSource::CheckPrint(int Page, QSize Pixels) const
{
    if (!Pixels.isEmpty())
        Begin(Page, Pixels, QRect(QPoint(0, 0), Pixels), 0);
}

} // namespace harkel::docviewer
