#include "FigureReport.h"
#include "SampleReport.h"

#include "ButtonInk.h"
#include "PdfToText.h"
#include "TempDir.h"
#include "report/PageRenderer.h"
#include "report/ReportError.h"
#include "report/ReportExport.h"
#include "report/ReportFonts.h"
#include "report/TextLayout.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <optional>

using namespace harkel;
using harkel::test::FigureReport;
using harkel::test::SampleReport;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QString screenshotDir()
{
    QString dir = qEnvironmentVariable("HARKEL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(HARKEL_REPORT_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

TEST(ReportFonts, MappedFamiliesResolveToTheInstalledFonts)
{
    InstallReportFontSubstitutions();
    InstallReportFontSubstitutions();
    for (const auto &[family, installed] : ReportFontSubstitutions()) {
        EXPECT_EQ(QFont::substitutes(family), QStringList{installed.toLower()});
        const QFontInfo info(QFont(family, 12));
        EXPECT_EQ(info.family(), installed) << family.toStdString();
    }
}

// In right-to-left text a date keeps its left-to-right order: the year is
// drawn left of the day, and the Persian label right of both.
TEST(ReportText, DatesKeepTheirOrderInRightToLeftText)
{
    InstallReportFontSubstitutions();
    const QString text = U("تاریخ صدور: 1405/09/21");
    const qsizetype year = text.indexOf(QLatin1String("1405"));
    const qsizetype day = text.indexOf(QLatin1String("21"), year + 5);
    PreparedItem item;
    item.text = text;
    item.fontFamily = QStringLiteral("Tahoma");
    item.rightToLeft = true;
    QTextLayout layout(text, reporttext::itemFont(item));
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(2000);
    layout.endLayout();
    const double yearX = line.cursorToX(int(year) + 1); // between "1" and "4"
    const double dayX = line.cursorToX(int(day) + 1);   // between "2" and "1"
    const double labelX = line.cursorToX(2);            // inside the first word
    EXPECT_LT(yearX, dayX);
    EXPECT_GT(labelX, dayX);

    // The item's own layout breaks the same way at any device resolution.
    item.rect = QRectF(0, 0, 30, 5);
    item.wordWrap = true;
    const double height = reporttext::textHeightMm(item);
    EXPECT_GT(height, 5.0); // wraps at 30 mm
    for (int dpi : {72, 96, 300}) {
        QImage image(100, 100, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        QPainter painter(&image); // a device of another resolution changes nothing
        EXPECT_DOUBLE_EQ(reporttext::textHeightMm(item), height) << dpi;
    }
}

TEST(ReportExport, PageRanges)
{
    const struct {
        const char *range;
        QList<int> pages;
    } cases[] = {
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"1-4", {0, 1, 2, 3}},
        {"9-", {8, 9}},
        {"3", {2}},
        {"1,3,5-6", {0, 2, 4, 5}},
        {"8-20", {7, 8, 9}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParsePageRange(QString::fromUtf8(c.range), 10), c.pages) << c.range;
    for (const char *bad : {"x", "0-2", "4-2", "-3", "1-a"})
        EXPECT_THROW(ParsePageRange(QString::fromUtf8(bad), 10), ReportError) << bad;
}

class ReportOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallReportFontSubstitutions(); }
    void SetUp() override { ASSERT_TRUE(sample.report->prepare()); }
    SampleReport sample;
    test::TempDir dir;
};

TEST_F(ReportOutput, PdfPagesTextRangeAndMetadata)
{
    Report &report = *sample.report;
    const int pages = report.prepared().pageCount();
    QList<int> exported;
    QObject::connect(&report, &Report::progress, [&](ProgressKind kind, int value) {
        if (kind == ProgressKind::Exporting)
            exported << value;
    });
    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    PdfOptions options;
    options.author = QStringLiteral("reports@example.org");
    options.subject = U("گزارش ماهانه");
    ExportToPdf(report, whole, options);
    EXPECT_EQ(exported.size(), pages);

    QPdfDocument document;
    ASSERT_EQ(document.load(whole), QPdfDocument::Error::None);
    EXPECT_EQ(document.pageCount(), pages);
    const QString firstText = document.getAllText(0).text();
    EXPECT_TRUE(firstText.contains(QLatin1String("1405/09/21"))) << firstText.toStdString();
    const QSizeF size = document.pagePointSize(0);
    EXPECT_NEAR(size.width(), 210 / 25.4 * 72, 1.0);
    EXPECT_NEAR(size.height(), 297 / 25.4 * 72, 1.0);
    document.close();
    const QByteArray bytes = dir.readFile(QStringLiteral("whole.pdf"));
    EXPECT_TRUE(bytes.contains("reports@example.org"));
    EXPECT_TRUE(bytes.contains(U("گزارش ماهانه").toUtf8()));

    options.pageRange = QStringLiteral("9-");
    const QString tail = dir.filePath(QStringLiteral("tail.pdf"));
    ExportToPdf(report, tail, options);
    QPdfDocument tailDocument;
    ASSERT_EQ(tailDocument.load(tail), QPdfDocument::Error::None);
    EXPECT_EQ(tailDocument.pageCount(), pages - 8);
    const QString lastText = tailDocument.getAllText(tailDocument.pageCount() - 1).text();
    EXPECT_TRUE(lastText.contains(QString::number(SampleReport::grandTotal()))) << lastText.toStdString();

    options.pageRange = QStringLiteral("1-4");
    ExportToPdf(report, tail, options);
    ASSERT_EQ(tailDocument.load(tail), QPdfDocument::Error::None);
    EXPECT_EQ(tailDocument.pageCount(), 4);
}

// The text layer of a PDF holds the logical Persian text, so that a search
// or a copy of "فروش" finds it, read by two readers: QtPdf's, and poppler's
// pdftotext (poppler-utils), which reads the fonts' text maps as they are.
// The author and the subject are the document's own information.
TEST_F(ReportOutput, PdfPersianTextAndDocumentInformation)
{
    const QString file = dir.filePath(QStringLiteral("sales.pdf"));
    PdfOptions options;
    options.title = U("فروش");
    options.author = QStringLiteral("reports@example.org");
    options.subject = U("گزارش ماهانه");
    options.pageRange = QStringLiteral("1-2");
    ExportToPdf(*sample.report, file, options);
    QPdfDocument document;
    ASSERT_EQ(document.load(file), QPdfDocument::Error::None);
    EXPECT_EQ(document.pageCount(), 2);
    EXPECT_TRUE(document.getAllText(0).text().contains(U("گزارش فروش مناطق")));
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Author).toString(), options.author);
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Subject).toString(), options.subject);
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Title).toString(), options.title);
    document.close();

    const std::optional<QString> read = test::PdfToText(file);
    if (!read)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString &text = *read;
    for (const QString &word : {U("فروش"), U("گزارش"), U("مناطق"), U("مشتری"), U("شماره"), U("ریال")})
        EXPECT_TRUE(text.contains(word)) << word.toStdString();
    const qsizetype forms = std::count_if(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() >= 0xFB50 && c.unicode() <= 0xFDFF) || (c.unicode() >= 0xFE70 && c.unicode() <= 0xFEFF);
    });
    EXPECT_EQ(forms, 0) << text.left(300).toStdString();
}

TEST_F(ReportOutput, JpegOnePerPage)
{
    const QStringList files =
        ExportToJpeg(*sample.report, dir.filePath(QStringLiteral("page.jpg")), 50, QStringLiteral("1-3"));
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[1].endsWith(QLatin1String("page_2.jpg")));
    const QImage image(files[2]);
    EXPECT_EQ(image.size(), QSize(qRound(210 / 25.4 * 50), qRound(297 / 25.4 * 50)));

    // The name the user chose is kept as typed, "%" and all.
    const QStringList named =
        ExportToJpeg(*sample.report, dir.filePath(QStringLiteral("r%1.jpg")), 20, QStringLiteral("1-2"));
    EXPECT_EQ(named, QStringList({dir.filePath(QStringLiteral("r%1.jpg")), dir.filePath(QStringLiteral("r%1_2.jpg"))}));
}

// The find mark shows over whatever the object draws: on a filled object the
// marked area takes the marker's tint, as it does on a blank one.
TEST(PageRendering, TheFindMarkIsDrawnOverTheObjectsFill)
{
    const double dpi = 96;
    const QColor fills[] = {QColor(), QColor(0, 0, 160)};
    for (const QColor &fill : fills) {
        SCOPED_TRACE(fill.isValid() ? "filled" : "blank");
        PreparedReport prepared;
        PreparedPage page;
        page.size = QSizeF(100, 60);
        PreparedItem item;
        item.rect = QRectF(10, 10, 80, 20);
        item.text = U("فروش");
        item.fill = fill;
        page.items << item;
        prepared.pages << page;
        QImage image(qRound(100 / 25.4 * dpi), qRound(60 / 25.4 * dpi), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PageRenderer::render(painter, prepared, 0, dpi, item.rect);
        painter.end();
        // Inside the object, left of its right-aligned text.
        const QColor marked = image.pixelColor(qRound(12 / 25.4 * dpi), qRound(12 / 25.4 * dpi));
        EXPECT_GT(marked.red(), 100) << marked.name().toStdString();
        EXPECT_GT(marked.green(), 100) << marked.name().toStdString();
        EXPECT_LT(marked.blue(), marked.red()) << marked.name().toStdString();
    }
}

// Renders the first and last pages for review and checks that the drawing
// puts ink where the items are.
TEST_F(ReportOutput, RenderedPagesForReview)
{
    const PreparedReport &prepared = sample.report->prepared();
    const double dpi = 120;
    for (int page : {0, prepared.pageCount() - 1}) {
        const QSizeF mm = prepared.pages[page].size;
        QImage image(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PageRenderer::render(painter, prepared, page, dpi);
        painter.end();
        const QString name = QStringLiteral("%1/report-page-%2.png").arg(screenshotDir()).arg(page + 1);
        ASSERT_TRUE(image.save(name));
        int dark = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                dark += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(dark, 200) << name.toStdString();
    }
}

// Large figures in cells the size of the balance report's amount columns.
class FigureOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallReportFontSubstitutions(); }
    void SetUp() override
    {
        ASSERT_TRUE(figures.report->prepare());
        ASSERT_EQ(figures.report->prepared().pageCount(), 1);
        ASSERT_EQ(figures.shown().size(), FigureReport::amounts().size() + FigureReport::written().size());
    }

    // Each figure, whole, is one word of a line of the text layer.
    void ExpectEachFigureOnALineOf(const QString &pdf)
    {
        const std::optional<QString> text = test::PdfToText(pdf);
        if (!text)
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        const QStringList words = test::Words(*text);
        for (const FigureReport::Shown &figure : figures.shown())
            EXPECT_TRUE(words.contains(test::DrawnFigure(figure.text))) << figure.text.toStdString() << " in\n"
                                                                        << text->toStdString();
    }

    FigureReport figures;
    test::TempDir dir;
};

// The rows of the area that hold a pixel darker than the threshold, as
// runs of adjacent rows (top, bottom).
QList<std::pair<int, int>> InkRows(const QImage &image, const QRect &area, int threshold)
{
    QList<std::pair<int, int>> runs;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        for (int x = area.left(); x <= area.right() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < threshold;
        if (!ink)
            continue;
        if (!runs.isEmpty() && runs.last().second == y - 1)
            runs.last().second = y;
        else
            runs.append({y, y});
    }
    return runs;
}

// As the preview and the printer draw them: every figure's ink lies inside
// its cell, clear of the edges the drawing is clipped at, on one line, and
// fills most of the cell's width when the figure is long. The frames are
// left out, so that the ink is the text's.
TEST_F(FigureOutput, ThePainterDrawsEachFigureWholeOnOneLineInItsCell)
{
    PreparedReport bare = figures.report->prepared();
    for (PreparedItem &item : bare.pages[0].items)
        item.frameSides = FrameNone;
    for (double dpi : {96.0, 144.0, 300.0}) {
        SCOPED_TRACE(dpi);
        const QSizeF mm = bare.pages[0].size;
        QImage image(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PageRenderer::render(painter, bare, 0, dpi);
        painter.end();
        const double k = dpi / 25.4;
        for (const FigureReport::Shown &figure : figures.shown()) {
            SCOPED_TRACE(figure.text.toStdString());
            const QRect cell(qRound(figure.cell.left() * k), qRound(figure.cell.top() * k),
                             qRound(figure.cell.width() * k), qRound(figure.cell.height() * k));
            const auto [left, right] = test::InkSpan(image, cell, 160);
            ASSERT_GE(left, 0) << "nothing drawn";
            EXPECT_GT(left, cell.left()) << "cut at the left";
            EXPECT_LT(right, cell.right()) << "cut at the right";
            const QList<std::pair<int, int>> rows = InkRows(image, cell, 160);
            ASSERT_EQ(rows.size(), 1) << "drawn on " << rows.size() << " lines";
            EXPECT_GT(rows.first().first, cell.top()) << "cut at the top";
            EXPECT_LT(rows.first().second, cell.bottom()) << "cut at the bottom";
            if (figure.text.size() >= 20) {
                EXPECT_GT(right - left, 0.8 * cell.width()) << "shrunk further than the cell asks";
            }
        }
    }
    // The page as the preview shows it, frames and all, for review.
    const PreparedReport &prepared = figures.report->prepared();
    const double dpi = 144;
    QImage page(qRound(120 / 25.4 * dpi), qRound(90 / 25.4 * dpi), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    PageRenderer::render(painter, prepared, 0, dpi);
    painter.end();
    EXPECT_TRUE(page.save(QStringLiteral("%1/report-large-figures.png").arg(screenshotDir())));
}

// The PDF's text layer holds each figure whole on one line.
TEST_F(FigureOutput, ThePdfHoldsEachFigureWholeOnOneLine)
{
    const QString file = dir.filePath(QStringLiteral("figures.pdf"));
    ExportToPdf(*figures.report, file, PdfOptions());
    ExpectEachFigureOnALineOf(file);
}

// So does a printed page: the program's print path, to a PDF printer.
TEST_F(FigureOutput, APrintedPageHoldsEachFigureWholeOnOneLine)
{
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    PrintToPrinter(*figures.report, printer);
    ExpectEachFigureOnALineOf(file);
}

} // namespace
