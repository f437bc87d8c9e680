#include "SampleReport.h"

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
#include <QProcess>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace harkel;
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

    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    if (!pdftotext.waitForStarted(10000))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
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

} // namespace
