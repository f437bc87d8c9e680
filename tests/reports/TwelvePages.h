#pragma once

// A Persian report of twelve pages, one sale a page, shown in a preview: the
// fixture of the export manager's and the preview frame's tests.

#include "report/Report.h"
#include "report/ReportPreview.h"

#include <QPdfDocument>

#include <memory>

namespace harkel::test {

struct TwelvePages {
    static constexpr int kPages = 12;

    TwelvePages()
    {
        data = std::make_unique<MemoryDataset>(QStringLiteral("Sales"),
                                               QStringList{QStringLiteral("Region"), QStringLiteral("Amount")});
        for (int i = 0; i < kPages; ++i)
            data->appendRow({QString::fromUtf8("منطقه %1").arg(i / 4 + 1), (i + 1) * 1000});
        report.reportName = QStringLiteral("Sales");
        report.addDataset(data.get());
        ReportPage &page = report.addPage(QStringLiteral("P"));
        Band &rows = page.addBand(BandType::MasterData, QStringLiteral("Rows"), 20);
        rows.dataset = QStringLiteral("Sales");
        rows.startNewPage = true;
        TextObject *text = rows.add<TextObject>(QStringLiteral("Sale"), QRectF(0, 0, 190, 20));
        text->text = QString::fromUtf8("فروش [Sales.\"Region\"] صفحه [Page]: [Sales.\"Amount\"]");
        text->fontSize = 14;
        Band &footer = page.addBand(BandType::PageFooter, QStringLiteral("Footer"), 10);
        footer.add<TextObject>(QStringLiteral("PageNo"), QRectF(0, 0, 190, 10))->text =
            QString::fromUtf8("صفحه [Page#]");
        report.prepare();
        preview.setReport(&report);
    }

    // The pages of a PDF file, -1 when it does not open.
    static int PdfPages(const QString &file)
    {
        QPdfDocument document;
        if (document.load(file) != QPdfDocument::Error::None)
            return -1;
        return document.pageCount();
    }

    std::unique_ptr<MemoryDataset> data;
    Report report;
    ReportPreview preview;
};

} // namespace harkel::test
