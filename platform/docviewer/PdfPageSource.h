#pragma once

// The pages of a PDF, opened and drawn by a helper process of the program
// (PdfHelper), within the limits: a page past them is refused with its
// reason, and remembered as refused, while the program and the rest of the
// document go on. The helper is kept for the document and started again
// when a page ended it.

#include "docviewer/PageSource.h"
#include "docviewer/PdfLimits.h"

#include <QDeadlineTimer>

#include <map>
#include <optional>
#include <vector>

namespace harkel::docviewer {

class PdfHelper;
struct PdfHelperFailure;

class PdfPageSource : public PageSource {
public:
    // Opens the document in a new helper; throws LoadError when it cannot
    // be read, or its opening goes past a limit.
    PdfPageSource(const QByteArray &Bytes, PdfLimits Limits);
    ~PdfPageSource() override;

    int PageCount() const override;
    QSizeF PageSizePoints(int Page) const override;
    QImage RenderPart(int Page, QSize PageSize, QRect Part) const override;
    // Draws the page once, in the helper, and takes it from there a band
    // of rows at a time.
    void DrawPage(int Page, QSize Pixels, QPainter &Painter, const QRectF &Target) const override;
    // Draws the page at the size it is printed at, without taking its pixels.
    void CheckPrint(int Page, QSize Pixels) const override;
    void CheckShown(int Page) const override;
    // Asks the helper for the page as DrawPage will, without waiting.
    void PreparePage(int Page, QSize Pixels) const override;

    // Why the document or a page went past a limit, for the user.
    static QString TimeReason(const PdfLimits &Limits);
    static QString MemoryReason(const PdfLimits &Limits);

private:
    // Has the helper draw the part (starting it again, with the document,
    // when a page ended it); false when nothing is drawn there. Throws
    // LoadError with the page's reason, which is kept for it.
    bool Begin(int Page, QSize PageSize, QRect Part, int BandRows) const;
    // A helper that has the document open: the one there is, or a new one.
    // Throws PdfHelperFailure.
    void Helper() const;
    // Keeps the sizes of the pages asked for with the page's, waiting no
    // longer than the limit or Within. Throws PdfHelperFailure.
    void StoreSizes(int Page, QDeadlineTimer Within = QDeadlineTimer::Forever) const;
    // Pixels for rows of the part drawn, to be read into; throws LoadError
    // (and ends the helper) when there is no memory for them.
    QImage Rows(QSize Size) const;
    // Reads the next rows of the part drawn; throws as Begin does.
    void Read(int Page, QImage &Rows) const;
    // Keeps the reason for the page, ends the helper and throws it.
    [[noreturn]] void Refuse(int Page, const PdfHelperFailure &Failure) const;
    QString Reason(const PdfHelperFailure &Failure) const;

    QByteArray m_bytes;
    PdfLimits m_limits;
    // The pages whose sizes are asked for at once.
    static constexpr int SizesAtOnce = 64;

    int m_count = 0;
    // Each page's size, once asked for.
    mutable std::vector<std::optional<QSizeF>> m_sizes;
    mutable std::unique_ptr<PdfHelper> m_helper;
    // Why each page refused so far was refused.
    mutable std::map<int, QString> m_refused;
};

} // namespace harkel::docviewer
