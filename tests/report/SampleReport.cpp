/*
 * Builds the sample report's data and layout, together with the totals the tests check against.
 * The constructor fills an in-memory Sales table region by region, then lays out one page of
 * bands: a title with a drawn logo, a page header, a group per region, one data row per sale, the
 * group total, a summary and a page footer. The static totals use the same amount() as the rows,
 * so they match what the report sums.
 */
#include "SampleReport.h"

#include <QPainter>

namespace harkel::test {

// Region names count from 1: region 0 is named "منطقه 1".
QString SampleReport::regionName(int region)
{
    return QString::fromUtf8("منطقه %1").arg(region + 1);
}

// Rows are stored region by region, so region r holds rows r*300 to r*300+299. With amount(row) =
// (row*37)%1000+1, row 0 gives 1 and row 1 gives 38.
qint64 SampleReport::regionTotal(int region)
{
    qint64 total = 0;
    for (int i = 0; i < kRowsPerRegion; ++i)
        total += amount(region * kRowsPerRegion + i);
    return total;
}

qint64 SampleReport::grandTotal()
{
    qint64 total = 0;
    for (int r = 0; r < kRegions; ++r)
        total += regionTotal(r);
    return total;
}

SampleReport::SampleReport() : report(std::make_unique<Report>())
{
    auto data = std::make_unique<MemoryDataset>(
        QStringLiteral("Sales"),
        QStringList{QStringLiteral("Region"), QStringLiteral("Customer"), QStringLiteral("Amount")});
    // row / kRowsPerRegion keeps 300 consecutive rows in one region, so the Region value changes
    // 10 times down the table; customers are numbered from 1.
    for (int row = 0; row < kRegions * kRowsPerRegion; ++row)
        data->appendRow(
            {regionName(row / kRowsPerRegion), QString::fromUtf8("مشتری شماره %1").arg(row + 1), amount(row)});
    // The data row reads Amount through this alias, while the totals use the field's own name.
    data->setFieldAlias(QStringLiteral("Amount"), QStringLiteral("Mablagh"));
    // The raw pointer is taken before the dataset is moved into the report.
    sales = data.get();
    report->addDataset(std::move(data));

    Report &r = *report;
    r.reportName = QStringLiteral("Sales");
    r.setVariable(QStringLiteral("ReportDate"), QStringLiteral("'1405/09/21'"));
    ReportPage &page = r.addPage(QStringLiteral("Page1"));

    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    {
        // The painter is scoped so that it ends before the image is handed to the picture object.
        QPainter p(&logo);
        p.setBrush(QColor(0, 90, 160));
        p.drawEllipse(4, 4, 56, 56);
    }

    // The printable width between the margins; every object below is placed within it.
    const double width = page.pageSize().width() - page.marginLeft - page.marginRight;
    auto text = [&](Band &band, const QString &name, const QRectF &rect, const char *utf8) {
        TextObject *t = band.add<TextObject>(name, rect);
        t->text = QString::fromUtf8(utf8);
        t->fontFamily = QStringLiteral("Tahoma");
        return t;
    };

    Band &title = page.addBand(BandType::ReportTitle, QStringLiteral("ReportTitle1"), 25);
    // The heading and the issue date stop 25 short of the right edge, leaving room for the 22-wide
    // logo placed at width - 22.
    TextObject *heading = text(title, QStringLiteral("Heading"), QRectF(0, 2, width - 25, 10), "گزارش فروش مناطق");
    heading->fontSize = 16;
    heading->bold = true;
    text(title, QStringLiteral("IssueDate"), QRectF(0, 13, width - 25, 8), "تاریخ صدور: [ReportDate]");
    PictureObject *picture = title.add<PictureObject>(QStringLiteral("Logo"), QRectF(width - 22, 1, 22, 22));
    picture->image = logo;

    Band &header = page.addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 10);
    TextObject *columns =
        text(header, QStringLiteral("Columns"), QRectF(0, 1, width, 8), "ردیف      مشتری      مبلغ (ریال)");
    columns->frameSides = FrameBottom;

    Band &group = page.addBand(BandType::GroupHeader, QStringLiteral("GroupHeader1"), 9);
    // The group header starts a new group each time the Region field changes.
    group.condition = QStringLiteral("<Sales.\"Region\">");
    TextObject *groupTitle = text(group, QStringLiteral("RegionName"), QRectF(0, 1, width, 7), "[Sales.\"Region\"]");
    groupTitle->bold = true;
    groupTitle->fill = QColor(230, 240, 250);

    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("MasterData1"), 7);
    rows.dataset = QStringLiteral("Sales");
    // The columns run right to left: the row number at the right edge, the customer in the middle
    // and the amount in the left 50.
    text(rows, QStringLiteral("RowNo"), QRectF(width - 20, 0, 20, 7), "[Line]")->frameSides = FrameAll;
    text(rows, QStringLiteral("Customer"), QRectF(50, 0, width - 70, 7), "[Sales.\"Customer\"]")->frameSides = FrameAll;
    TextObject *amountText = text(rows, QStringLiteral("Amount"), QRectF(0, 0, 50, 7), "[<Sales.\"Mablagh\">]");
    amountText->frameSides = FrameAll;
    // The amount is shown as a number with the #,##0 mask, which puts thousands separators in a
    // whole number.
    amountText->format = DisplayFormat::Numeric;
    amountText->formatMask = QStringLiteral("#,##0");

    Band &groupFooter = page.addBand(BandType::GroupFooter, QStringLiteral("GroupFooter1"), 9);
    TextObject *groupTotal = text(groupFooter, QStringLiteral("GroupTotal"), QRectF(0, 1, width, 7),
                                  "جمع [Sales.\"Region\"]: [SUM(<Sales.\"Amount\">)]");
    groupTotal->bold = true;

    Band &summary = page.addBand(BandType::ReportSummary, QStringLiteral("ReportSummary1"), 16);
    text(summary, QStringLiteral("GrandTotal"), QRectF(0, 1, width, 7),
         "جمع کل: [SUM(<Sales.\"Amount\">, MasterData1)]");
    text(summary, QStringLiteral("RowCount"), QRectF(0, 8, width, 7), "تعداد ردیف ها: [COUNT(MasterData1)]");

    Band &footer = page.addBand(BandType::PageFooter, QStringLiteral("PageFooter1"), 10);
    TextObject *pageNo = text(footer, QStringLiteral("PageNo"), QRectF(0, 2, width, 7), "صفحه [Page#] از [TotalPages]");
    pageNo->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    footer.objects.push_back(std::make_unique<LineObject>());
    footer.objects.back()->name = QStringLiteral("FooterLine");
    footer.objects.back()->geometry = QRectF(0, 1, width, 0);
}

} // namespace harkel::test
