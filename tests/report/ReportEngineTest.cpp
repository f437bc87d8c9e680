/*
 * Exercises the report engine end to end with GoogleTest. Each test builds or loads a Report
 * definition of pages, bands and text objects over in-memory or callback datasets, calls
 * prepare(), and checks the PreparedReport by collecting item texts by object name with
 * itemsNamed. The helpers ExpressionTest, BigFigureReport and GroupedSales each own a dataset and
 * a report and rebuild a small layout for every case, so one table of inputs can drive many
 * builds. The areas covered are paging, groups and drill-down, aggregates, template and
 * prepared-page round trips, error line numbers, cancellation, expression evaluation, and exact
 * arithmetic on figures past 2^53.
 */
#include "SampleReport.h"

#include "report/ClientReportDataset.h"
#include "report/Report.h"
#include "report/ReportError.h"
#include "report/ScriptRegistry.h"
#include "variant/Money.h"

#include <QBuffer>
#include <QElapsedTimer>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::SampleReport;

namespace {

// Converts a UTF-8 literal to QString so the Persian literals in the tables compare as Unicode
// text.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Every text item of the prepared pages, with its object's name.
QStringList itemsNamed(const PreparedReport &prepared, const QString &name, int page = -1)
{
    // Pages are walked in order and items in their stored order, so the list follows print order.
    // A negative page means every page; a page number outside the report yields an empty list.
    QStringList texts;
    for (int p = 0; p < prepared.pageCount(); ++p) {
        if (page >= 0 && p != page)
            continue;
        for (const PreparedItem &item : prepared.pages[p].items)
            if (item.name == name)
                texts << item.text;
    }
    return texts;
}

// Builds the shared sample over its sales data and checks row order, per-group numbering, group
// totals, summary placement, page numbering over two passes, and that no text overlaps the page
// footer.
TEST(ReportEngine, SampleReportPagesGroupsAndAggregates)
{
    SampleReport sample;
    Report &report = *sample.report;
    ASSERT_TRUE(report.prepare());
    const PreparedReport &prepared = report.prepared();
    const int pages = prepared.pageCount();
    // More than 50 pages ensures page breaks, page headers and reprinting are actually exercised.
    ASSERT_GT(pages, 50);

    // Every row printed once, in order, numbered within its group.
    const QStringList customers = itemsNamed(prepared, QStringLiteral("Customer"));
    // Each dataset row prints exactly once, so the Customer count equals regions times rows per
    // region.
    ASSERT_EQ(customers.size(), SampleReport::kRegions * SampleReport::kRowsPerRegion);
    EXPECT_EQ(customers.first(), U("مشتری شماره 1"));
    EXPECT_EQ(customers.last(), U("مشتری شماره 3000"));
    const QStringList lines = itemsNamed(prepared, QStringLiteral("RowNo"));
    // RowNo reads 300 at index 299 and 1 at index 300, so the first region holds 300 rows and line
    // numbers restart with each group.
    EXPECT_EQ(lines[299], QStringLiteral("300"));
    EXPECT_EQ(lines[300], QStringLiteral("1"));
    EXPECT_EQ(itemsNamed(prepared, QStringLiteral("Amount")).first(), QStringLiteral("1"));
    EXPECT_EQ(itemsNamed(prepared, QStringLiteral("Amount"))[26], QStringLiteral("963"));

    // One header and one footer per region, with the region's own total.
    EXPECT_EQ(itemsNamed(prepared, QStringLiteral("RegionName")).size(), SampleReport::kRegions);
    // Exactly one GroupTotal per region, in region order, each matching the sample's own
    // per-region sum.
    const QStringList totals = itemsNamed(prepared, QStringLiteral("GroupTotal"));
    ASSERT_EQ(totals.size(), SampleReport::kRegions);
    for (int r = 0; r < SampleReport::kRegions; ++r)
        EXPECT_EQ(totals[r], U("جمع %1: %2").arg(SampleReport::regionName(r)).arg(SampleReport::regionTotal(r)));

    // Summary on the last page only.
    EXPECT_EQ(itemsNamed(prepared, QStringLiteral("GrandTotal"), pages - 1),
              QStringList{U("جمع کل: %1").arg(SampleReport::grandTotal())});
    // With no page argument this also proves RowCount appears only once in the whole report.
    EXPECT_EQ(itemsNamed(prepared, QStringLiteral("RowCount")), QStringList{U("تعداد ردیف ها: 3000")});

    // Page header and footer on every page; the second pass knows TotalPages.
    for (int p = 0; p < pages; ++p) {
        // The page header's Columns item appears exactly once on each page, including the title
        // page.
        EXPECT_EQ(itemsNamed(prepared, QStringLiteral("Columns"), p).size(), 1) << p;
        // The text "p+1 of pages" needs the final page count while early pages are built, which
        // only a second pass can supply.
        EXPECT_EQ(itemsNamed(prepared, QStringLiteral("PageNo"), p),
                  QStringList{U("صفحه %1 از %2").arg(p + 1).arg(pages)});
    }
    // Title with its picture on the first page only.
    EXPECT_EQ(itemsNamed(prepared, QStringLiteral("IssueDate")), QStringList{U("تاریخ صدور: 1405/09/21")});
    // The title's picture is stored once in the prepared report's image list, not once per page.
    EXPECT_EQ(prepared.images.size(), 1);

    // Nothing runs into the page footer.
    for (const PreparedPage &page : prepared.pages) {
        // footerTop starts at 1e9, so a page without a PageNo item never fails. A footer at top
        // 250 gives a limit of 248, and any body text must end at or above it (1e-6 covers
        // rounding).
        double footerTop = 1e9, lowestBody = 0;
        for (const PreparedItem &item : page.items) {
            if (item.name == QLatin1String("PageNo"))
                footerTop = item.rect.top() - 2;
            else if (item.kind == ObjectKind::Text)
                lowestBody = qMax(lowestBody, item.rect.bottom());
        }
        EXPECT_LE(lowestBody, footerTop + 1e-6);
    }
}

// With drill-down on the region header and the group not expanded, only headers and the summary
// print. Expanding the group brings every row back.
TEST(ReportEngine, DrillDownCollapsesGroupsUntilExpanded)
{
    SampleReport sample;
    Report &report = *sample.report;
    // The lowercase name still resolves, as the ASSERT_NE requires; a later test looks up the same
    // band as "GroupHeader1".
    Band *group = report.findBand(QStringLiteral("groupheader1"));
    ASSERT_NE(group, nullptr);
    group->drillDown = true;
    ASSERT_TRUE(report.prepare());
    // Ten region headers plus the summary fit on one page once the rows are hidden.
    EXPECT_EQ(report.prepared().pageCount(), 1);
    EXPECT_EQ(itemsNamed(report.prepared(), QStringLiteral("RegionName")).size(), SampleReport::kRegions);
    EXPECT_TRUE(itemsNamed(report.prepared(), QStringLiteral("Customer")).isEmpty());
    EXPECT_TRUE(itemsNamed(report.prepared(), QStringLiteral("GroupTotal")).isEmpty());
    // The grand total still counts the hidden rows.
    EXPECT_EQ(itemsNamed(report.prepared(), QStringLiteral("GrandTotal")),
              QStringList{U("جمع کل: %1").arg(SampleReport::grandTotal())});

    // The same Band object is changed and the report prepared again; the definition is reused
    // between builds.
    group->expanded = true;
    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(itemsNamed(report.prepared(), QStringLiteral("Customer")).size(), 3000);
}

// A stretching title band grows to fit a wrapped text, and a summary flagged startNewPage goes
// alone onto a second page.
TEST(ReportEngine, StartNewPageAndStretch)
{
    Report report;
    ReportPage &page = report.addPage(QStringLiteral("P"));
    Band &title = page.addBand(BandType::ReportTitle, QStringLiteral("T"), 5);
    title.stretch = true;
    // The object is 40 wide and 5 high; the long text must wrap, and with stretch on, the object
    // and its band grow.
    TextObject *longText = title.add<TextObject>(QStringLiteral("Long"), QRectF(0, 0, 40, 5));
    longText->text = U("این متن بلند باید در چند سطر شکسته شود تا همه آن در کادر جا بگیرد و باند را بلندتر کند.");
    longText->stretch = true;
    Band &summary = page.addBand(BandType::ReportSummary, QStringLiteral("S"), 5);
    summary.startNewPage = true;
    summary.add<TextObject>(QStringLiteral("End"), QRectF(0, 0, 40, 5))->text = QStringLiteral("end");
    ASSERT_TRUE(report.prepare());
    ASSERT_EQ(report.prepared().pageCount(), 2);
    // items[0] is the long text, since the title is the first band on page 0 and holds one object.
    // A height above 10 means it more than doubled.
    const PreparedItem &stretched = report.prepared().pages[0].items[0];
    EXPECT_GT(stretched.rect.height(), 10.0);
    // pageText(1) is exactly "end", so nothing but the summary moved to the second page.
    EXPECT_EQ(report.prepared().pageText(1), QStringLiteral("end"));
}

// Saves the sample with a script, an event handler and a shrinkToFit flag, reloads it, and checks
// that a second save is byte-identical and that the loaded copy prepares the same pages.
TEST(ReportEngine, TemplateRoundTrip)
{
    SampleReport sample;
    Report &report = *sample.report;
    report.script = QStringLiteral("var PartsFirstPage = '1,5,9';\nfunction Before(b) { return b; }\n");
    report.findBand(QStringLiteral("MasterData1"))->onBeforePrint = QStringLiteral("Before");
    report.findObjectAs<TextObject>(QStringLiteral("GrandTotal"))->shrinkToFit = true;
    const QByteArray first = report.saveToBytes();
    // The script is written in a CDATA section, so its quotes and operators survive the XML
    // unescaped.
    EXPECT_TRUE(first.contains("<![CDATA[var PartsFirstPage"));

    Report loaded;
    loaded.loadFromBytes(first);
    // Save, load and save again must give identical bytes, so no attribute is lost or reordered.
    EXPECT_EQ(loaded.saveToBytes(), first);
    auto *logo = loaded.findObjectAs<PictureObject>(QStringLiteral("LOGO"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->image.size(), QSize(64, 64));
    auto *amount = loaded.findObjectAs<TextObject>(QStringLiteral("amount"));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->format, DisplayFormat::Numeric);
    EXPECT_EQ(amount->frameSides, int(FrameAll));
    EXPECT_TRUE(loaded.findObjectAs<TextObject>(QStringLiteral("GrandTotal"))->shrinkToFit);
    // The numeric amount object does not carry the flag even though numeric objects shrink without
    // it; only the explicit flag on GrandTotal is saved.
    EXPECT_FALSE(amount->shrinkToFit); // numeric objects shrink to fit without it

    // The loaded definition builds the same pages over the same data.
    SampleReport data;
    // The loaded report gets the Sales dataset from a second SampleReport so it has data to
    // prepare against.
    loaded.addDataset(data.sales);
    ASSERT_TRUE(report.prepare());
    ASSERT_TRUE(loaded.prepare());
    ASSERT_EQ(loaded.prepared().pageCount(), report.prepared().pageCount());
    EXPECT_EQ(loaded.prepared().pageText(3), report.prepared().pageText(3));
    // The lowercase lookup finds the script's PartsFirstPage variable, which the reloaded script
    // still defines.
    EXPECT_EQ(loaded.variableText(QStringLiteral("partsfirstpage")), QStringLiteral("1,5,9"));
}

TEST(ReportEngine, MalformedTemplatesGiveTheirLine)
{
    const struct {
        const char *xml;
        int line;
    } cases[] = {
        {"<report>\n<page>\n<band type=\"Nope\"/>\n</page>\n</report>", 3},
        {"<report>\n<page>\n<band type=\"MasterData\">\n<text height=\"abc\"/>\n</band></page></report>", 4},
        // Qt reads these as numbers; no geometry is made of them.
        {"<report>\n<page>\n<band type=\"MasterData\">\n\n<text width=\"inf\"/>\n</band></page></report>", 5},
        {"<report>\n<page paperWidth=\"nan\">\n</page></report>", 2},
        {"<report>\n<page>\n</band>\n", 3},
        {"<report>\n<text/>\n</report>", 2},
        {"", 1},
    };
    for (const auto &c : cases) {
        Report report;
        try {
            report.loadFromBytes(QByteArray(c.xml));
            // Reached only if loading did not throw; the case is then reported as failed with its
            // XML.
            ADD_FAILURE() << c.xml;
        } catch (const ReportError &e) {
            EXPECT_EQ(e.line(), c.line) << c.xml << e.message().toStdString();
            // The message text itself must also contain the line number, not only e.line().
            EXPECT_TRUE(e.message().contains(QString::number(c.line))) << e.message().toStdString();
        }
    }
}

// Writes the prepared pages to a buffer, reads them back into a fresh PreparedReport, and checks
// page count, text, images and the shrinkToFit flag of each item.
TEST(ReportEngine, PreparedPagesRoundTripThroughAStream)
{
    SampleReport sample;
    ASSERT_TRUE(sample.report->prepare());
    QBuffer buffer;
    // ReadWrite lets the same buffer be written and then read back.
    buffer.open(QIODevice::ReadWrite);
    sample.report->savePrepared(&buffer);
    // Without rewinding, load would start reading at the end of what was just written.
    buffer.seek(0);
    PreparedReport loaded;
    loaded.load(&buffer);
    ASSERT_EQ(loaded.pageCount(), sample.report->prepared().pageCount());
    EXPECT_EQ(loaded.pageText(0), sample.report->prepared().pageText(0));
    EXPECT_EQ(loaded.images.size(), 1);
    // Figures keep the way they fit their cells.
    const auto fitted = [](const PreparedPage &page) {
        QStringList names;
        for (const PreparedItem &item : page.items)
            if (item.shrinkToFit)
                names << item.name;
        return names;
    };
    EXPECT_EQ(fitted(loaded.pages[0]), fitted(sample.report->prepared().pages[0]));
    EXPECT_TRUE(fitted(loaded.pages[0]).contains(QStringLiteral("Amount")));

    QBuffer junk;
    junk.setData("not a report");
    junk.open(QIODevice::ReadOnly);
    // A buffer that is not prepared-report data must make load throw ReportError.
    EXPECT_THROW(loaded.load(&junk), ReportError);
}

// A first build learns the page count. A second build is then cancelled from the progress signal
// after its third Running page, and the test checks the counts of each signal and the pages kept.
TEST(ReportEngine, CancelStopsAfterTheCurrentPage)
{
    SampleReport sample;
    Report &report = *sample.report;
    ASSERT_TRUE(report.prepare());
    const int pages = report.prepared().pageCount();
    ASSERT_GT(pages, 60);
    // Cancel in the second pass (the first counts the pages for TotalPages)
    // when its third page is done.
    QList<int> progress;
    int counted = 0, stops = 0, ends = 0;
    // Counting signals come from the first pass (one per page, see below); Running signals carry
    // the page number of the second pass, and the third one sets termination.
    QObject::connect(&report, &Report::progress, [&](ProgressKind kind, int value) {
        if (kind == ProgressKind::Counting) {
            ++counted;
            return;
        }
        EXPECT_EQ(kind, ProgressKind::Running);
        progress << value;
        if (progress.size() == 3)
            report.setTerminated(true);
    });
    QObject::connect(&report, &Report::progressStop, [&] { ++stops; });
    QObject::connect(&report, &Report::endDoc, [&] { ++ends; });
    // prepare() returns false when terminated, while the pages finished so far are kept.
    EXPECT_FALSE(report.prepare());
    EXPECT_TRUE(report.terminated());
    EXPECT_EQ(report.prepared().pageCount(), 3);
    // The counting pass completed before cancellation, sending one Counting signal per page of the
    // full report.
    EXPECT_EQ(counted, pages);
    EXPECT_EQ(progress, (QList<int>{1, 2, 3}));
    // progressStop fires once, but endDoc does not fire for a cancelled build.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(ends, 0);
}

// Builds a one-band report whose single text object shows the expression.
class ExpressionTest : public ::testing::Test {
protected:
    // Sets up a one-row dataset DS with a Persian alias for Qty, a dataset whose name and field
    // are Persian, report variables holding expressions, a script variable and function, a value
    // hook and a registered Answer function with default argument 41.
    void SetUp() override
    {
        data = std::make_unique<MemoryDataset>(QStringLiteral("DS"),
                                               QStringList{QStringLiteral("Name"), QStringLiteral("Qty")});
        data->appendRow({U("کالا"), 12.0});
        data->setFieldAlias(QStringLiteral("Qty"), U("تعداد"));
        report.addDataset(data.get());
        persian = std::make_unique<MemoryDataset>(U("فروش"), QStringList{U("مبلغ")});
        persian->appendRow({1500.0});
        report.addDataset(persian.get());
        // A variable's value is an expression, so a string constant needs its own quotes; Twice is
        // evaluated against the current DS row (12 * 2 = 24).
        report.setVariable(QStringLiteral("Org"), QStringLiteral("'شرکت نمونه'"));
        report.setVariable(QStringLiteral("Twice"), QStringLiteral("<DS.\"Qty\"> * 2"));
        report.script = QStringLiteral("var Greeting = 'سلام';\nfunction Double(x) { return x * 2; }\n");
        // The hook answers DS."Hooked" only by exact match and HookedName in any case. Returning
        // false leaves every other name to the normal lookup.
        report.setValueHook([](const QString &name, QVariant &value) {
            if (name == QLatin1String("DS.\"Hooked\"")) {
                value = QStringLiteral("hooked field");
                return true;
            }
            if (name.compare(QLatin1String("HookedName"), Qt::CaseInsensitive) != 0)
                return false;
            value = QStringLiteral("hooked");
            return true;
        });
        ScriptFunction answer{
            QStringLiteral("Answer"),
            QStringLiteral("function Answer(X: integer = 41): integer"),
            QStringLiteral("Test"),
            QString(),
            {{QStringLiteral("X"), 41}},
            [](const QString &, const QJSValueList &args) { return QVariant(args.value(0).toInt() + 1); }};
        // The function registry is global, so TearDown unregisters the module to keep it from
        // other tests.
        ScriptFunctionRegistry::registerModule(QStringLiteral("ExpressionTest"), {answer});
    }
    void TearDown() override { ScriptFunctionRegistry::unregisterModule(QStringLiteral("ExpressionTest")); }

    // Replaces the layout with one MasterData band over DS's single row whose object T shows the
    // text, prepares, and returns page 0's text, or "<terminated>" if the build stops.
    QString show(const QString &text)
    {
        report.clearPages();
        ReportPage &page = report.addPage(QStringLiteral("P"));
        Band &band = page.addBand(BandType::MasterData, QStringLiteral("M"), 10);
        band.dataset = QStringLiteral("DS");
        band.add<TextObject>(QStringLiteral("T"), QRectF(0, 0, 100, 10))->text = text;
        if (!report.prepare())
            return QStringLiteral("<terminated>");
        return report.prepared().pageText(0);
    }

    Report report;
    std::unique_ptr<MemoryDataset> data;
    std::unique_ptr<MemoryDataset> persian;
};

// Each expression is shown through show(); thrown ReportErrors become "<error>". The table covers
// number and boolean display, null and undefined, bracket and angle forms, case-insensitive names,
// aliases, variables, script, registered functions, the hook, page and line counters, and syntax
// errors.
TEST_F(ExpressionTest, ValuesAndConversions)
{
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"[1 + 1]", "2"},
        {"[10 / 4]", "2.5"},
        {"[3.0]", "3"},
        {"[0.1 + 0.2]", "0.3"},
        {"[1 == 1]", "True"},
        {"[1 > 2]", "False"},
        {"[null]", ""},
        {"[undefined]", ""},
        {"[DS.\"Name\"]", "کالا"},
        {"[<DS.\"qty\">]", "12"},
        {"[<ds.\"Qty\"> + 1]", "13"},
        {"مقدار: [DS.\"Qty\"] عدد", "مقدار: 12 عدد"},
        {"[DS.\"تعداد\"]", "12"},
        {"[<فروش.\"مبلغ\"> / 3]", "500"},
        {"[فروش.\"مبلغ\"]", "1500"},
        {"[Org]", "شرکت نمونه"},
        {"[<org>]", "شرکت نمونه"},
        {"[Twice]", "24"},
        {"[Greeting]", "سلام"},
        {"[Double(4)]", "8"},
        {"[Answer]", "42"},
        {"[Answer(1)]", "2"},
        {"[answer() + 1]", "43"},
        {"[HookedName]", "hooked"},
        {"[Page] [Page#] [Line] [Line#]", "1 1 1 1"},
        {"['a' + 'b']", "ab"},
        {"[Math.max(2, 7)]", "7"},
        {"[IIF(true, 1, 2)]", "<error>"},
        {"[NoSuchName]", "<error>"},
        {"[DS.\"NoField\"]", "<error>"},
        {"[DS.\"Hooked\"]", "hooked field"},
        {"[<DS.\"Hooked\"> + '!']", "hooked field!"},
        {"[(]", "<error>"},
        {"[1", "<error>"},
    };
    for (const auto &c : cases) {
        QString got;
        try {
            got = show(U(c.text));
        } catch (const ReportError &e) {
            got = QStringLiteral("<error>");
            EXPECT_TRUE(e.message().contains(QLatin1String("T"))) << e.message().toStdString();
        }
        EXPECT_EQ(got, U(c.expected)) << c.text;
    }
}

// The script is replaced before show() builds, so its variables exist afterwards and Set can add
// one during the build. Names are looked up in any case, and functions do not count as variables.
// The second half checks TextToBool's spellings of false and true.
TEST_F(ExpressionTest, VariablesAfterTheBuildAndBooleans)
{
    report.script = QStringLiteral("var Flag = false;\nvar Parts = '1,5';\nvar Empty = '';\n");
    show(QStringLiteral("[Set('Late', 'x')]"));
    EXPECT_TRUE(report.hasScriptVariable(QStringLiteral("flag")));
    EXPECT_FALSE(report.variableBool(QStringLiteral("Flag")));
    // A false script variable reads back as the text "False", as booleans display elsewhere.
    EXPECT_EQ(report.variableText(QStringLiteral("Flag")), QStringLiteral("False"));
    EXPECT_EQ(report.variableText(QStringLiteral("PARTS")), QStringLiteral("1,5"));
    EXPECT_EQ(report.variableText(QStringLiteral("Late")), QStringLiteral("x"));
    EXPECT_TRUE(report.hasScriptVariable(QStringLiteral("Empty")));
    EXPECT_FALSE(report.hasScriptVariable(QStringLiteral("Missing")));
    EXPECT_FALSE(report.hasScriptVariable(QStringLiteral("Double")));
    // "False", "false", "0", the empty text and a lone space all read as false; "True", "1" and
    // "yes" read as true.
    for (const char *falseText : {"False", "false", "0", "", " "})
        EXPECT_FALSE(TextToBool(QString::fromUtf8(falseText))) << falseText;
    for (const char *trueText : {"True", "1", "yes"})
        EXPECT_TRUE(TextToBool(QString::fromUtf8(trueText))) << trueText;
}

// TextExpression turns any text into a variable expression that evaluates to exactly that text.
// Quotes, backslashes, line breaks, report bracket syntax and text shaped like script calls must
// all come back unchanged.
TEST_F(ExpressionTest, TextExpressionsHoldAnyTextAsText)
{
    const char *texts[] = {
        "Ali's shop",
        "say \"hi\"",
        "C:\\\\dir\\\\",
        "line\nbreak\r\n",
        "tab\there",
        "'); Set('Hacked', 1); ('",
        "\"+Set('Hacked', 1)+\"",
        "[Page] <DS.\"Qty\">",
        "\xe2\x80\xa8 \xe2\x80\xa9",
        "فروشگاه «علی»",
        "",
    };
    for (const char *utf8 : texts) {
        const QString text = U(utf8);
        report.setVariable(QStringLiteral("OrganizationTitle"), TextExpression(text));
        EXPECT_EQ(show(QStringLiteral("[OrganizationTitle]")), text) << utf8;
        EXPECT_EQ(report.variableText(QStringLiteral("OrganizationTitle")), text) << utf8;
        // Texts that try to close the quoting and call Set must not create the Hacked variable.
        EXPECT_FALSE(report.hasScriptVariable(QStringLiteral("Hacked"))) << utf8;
    }
}

// Each case rebuilds the one-band layout with a format and mask. A numeric mask applies thousands
// separators and decimals, a non-numeric value under a numeric mask is shown as is, and the Text
// format ignores the mask.
TEST_F(ExpressionTest, DisplayFormats)
{
    const struct {
        DisplayFormat format;
        const char *mask;
        const char *text;
        const char *expected;
    } cases[] = {
        {DisplayFormat::Numeric, "#,##0", "[1234567]", "1,234,567"},
        {DisplayFormat::Numeric, "#,##0.00", "[-1234.5]", "-1,234.50"},
        {DisplayFormat::Numeric, "%2.2n", "[1234.567]", "1,234.57"},
        {DisplayFormat::Numeric, "%.1f", "[2]", "2.0"},
        {DisplayFormat::Numeric, "#,##0", "[DS.\"Name\"]", "کالا"},
        {DisplayFormat::Date, "yyyy/MM/dd", "[46000]", "2025/12/09"},
        {DisplayFormat::Date, "jalali", "[46000]", "1404/09/18"},
        {DisplayFormat::Text, "", "[46000]", "46000"},
    };
    for (const auto &c : cases) {
        report.clearPages();
        ReportPage &page = report.addPage(QStringLiteral("P"));
        Band &band = page.addBand(BandType::MasterData, QStringLiteral("M"), 10);
        band.dataset = QStringLiteral("DS");
        TextObject *t = band.add<TextObject>(QStringLiteral("T"), QRectF(0, 0, 100, 10));
        t->text = U(c.text);
        t->format = c.format;
        t->formatMask = QString::fromUtf8(c.mask);
        ASSERT_TRUE(report.prepare());
        EXPECT_EQ(report.prepared().pageText(0), U(c.expected)) << c.text << " " << c.mask;
    }
}

// Errors from an unknown name, a script syntax error and a runtime error inside an event handler
// must name the expression or carry the script line.
TEST_F(ExpressionTest, ScriptErrorsCarryTheirLine)
{
    try {
        show(QStringLiteral("[NoSuchName + 1]"));
        ADD_FAILURE();
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(U("نام «NoSuchName» در گزارش شناخته نشد."))) << e.message().toStdString();
    }
    try {
        // If the message were built with QString::arg, the "%2" inside the expression would be
        // replaced; it must stay as written.
        show(QStringLiteral("[NoSuchName + '%2']"));
        ADD_FAILURE();
    } catch (const ReportError &e) {
        // The expression is named as written, "%2" and all.
        EXPECT_TRUE(e.message().contains(QLatin1String("NoSuchName + '%2'"))) << e.message().toStdString();
    }

    // The syntax error is on the third script line, "var c = ;", so line() is 3.
    report.script = QStringLiteral("var a = 1;\nvar b = 2;\nvar c = ;\n");
    try {
        show(QStringLiteral("x"));
        ADD_FAILURE();
    } catch (const ReportError &e) {
        EXPECT_EQ(e.line(), 3);
        EXPECT_TRUE(e.message().contains(QLatin1String("3"))) << e.message().toStdString();
    }

    report.script = QStringLiteral("function Before(b) {\n  var x = 1;\n  undefinedFunction();\n}\n");
    report.clearPages();
    ReportPage &p = report.addPage(QStringLiteral("P"));
    Band &band = p.addBand(BandType::ReportTitle, QStringLiteral("T"), 10);
    band.onBeforePrint = QStringLiteral("Before");
    try {
        report.prepare();
        ADD_FAILURE();
    } catch (const ReportError &e) {
        EXPECT_EQ(e.line(), 3) << e.message().toStdString();
    }
}

// A script that never returns must be interrupted by the time limit and end the build with
// ReportError, well within 5000 ms on the wall clock. The next build must work.
TEST_F(ExpressionTest, RunawayScriptIsInterrupted)
{
    report.setScriptTimeLimit(200);
    report.script = QStringLiteral("function Spin() { while (true) {} }\n");
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(show(QStringLiteral("[Spin()]")), ReportError);
    EXPECT_LT(timer.elapsed(), 5000);
    // The engine works again afterwards.
    report.script.clear();
    EXPECT_EQ(show(QStringLiteral("[2 * 3]")), QStringLiteral("6"));
}

// UserDataset reads through callbacks: end of data once five nexts have run, and each value is the
// field name plus the record number. A range end count of 1 stops after the first record; -1 lifts
// the limit.
TEST_F(ExpressionTest, UserDatasetWithARangeLimit)
{
    UserDataset user(QStringLiteral("Doc"), {QStringLiteral("Title")});
    int nexts = 0;
    user.onCheckEof = [&] { return nexts >= 5; };
    user.onNext = [&] { ++nexts; };
    // The value for Title at record 3 is "Title3", which makes the record sequence visible in the
    // page text.
    user.onGetValue = [](const QString &field, int recNo) { return QVariant(field + QString::number(recNo)); };
    user.setRangeEndCount(1);
    report.addDataset(&user);
    report.clearPages();
    ReportPage &page = report.addPage(QStringLiteral("P"));
    Band &band = page.addBand(BandType::MasterData, QStringLiteral("M"), 10);
    // The band names "doc" and the object reads "title", so dataset and field names resolve in any
    // case.
    band.dataset = QStringLiteral("doc");
    band.add<TextObject>(QStringLiteral("T"), QRectF(0, 0, 100, 10))->text = QStringLiteral("[Doc.\"title\"]");
    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(report.prepared().pageText(0), QStringLiteral("Title0"));
    user.setRangeEndCount(-1);
    // The counter the callbacks share persists across builds and must be reset, or onCheckEof
    // would report end of data at once.
    nexts = 0;
    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(report.prepared().pageText(0), QStringLiteral("Title0\nTitle1\nTitle2\nTitle3\nTitle4"));
    // The dataset is local to this test while the report lives in the fixture, so it is removed
    // before it goes out of scope.
    report.removeDataset(QStringLiteral("Doc"));
}

} // namespace

namespace {

// A script hides an object on every second row and counts the rows it saw.
TEST(ReportEngine, BandEventsRunAroundEachPrint)
{
    // Four rows N = 1..4; the script's Before makes Odd visible only on odd line numbers, and
    // After counts every printed row.
    MemoryDataset data(QStringLiteral("D"), {QStringLiteral("N")});
    for (int i = 1; i <= 4; ++i)
        data.appendRow({i});
    Report report;
    report.addDataset(&data);
    report.script = QStringLiteral("var seen = 0;\n"
                                   "function Before(band) { SetVisible('Odd', Get('Line') % 2 == 1); }\n"
                                   "function After(band) { seen = seen + 1; }\n");
    ReportPage &page = report.addPage(QStringLiteral("P"));
    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("Rows"), 6);
    rows.dataset = QStringLiteral("D");
    rows.onBeforePrint = QStringLiteral("Before");
    rows.onAfterPrint = QStringLiteral("After");
    rows.add<TextObject>(QStringLiteral("Value"), QRectF(0, 0, 20, 6))->text = QStringLiteral("[D.\"N\"]");
    rows.add<TextObject>(QStringLiteral("Odd"), QRectF(30, 0, 20, 6))->text = QStringLiteral("odd");
    ASSERT_TRUE(report.prepare());
    // Odd prints after rows 1 and 3 only, so Before runs ahead of each row's print with that row's
    // Line.
    EXPECT_EQ(report.prepared().pageText(0), QStringLiteral("1\nodd\n2\n3\nodd\n4"));
    // After ran once for each of the four rows.
    EXPECT_EQ(report.variableText(QStringLiteral("seen")), QStringLiteral("4"));
    // The definition is as it was before the build.
    EXPECT_TRUE(report.findObject(QStringLiteral("odd"))->visible);

    // A handler name that the script does not define makes the build throw.
    rows.onBeforePrint = QStringLiteral("Missing");
    EXPECT_THROW(report.prepare(), ReportError);
}

} // namespace

namespace {

// Two groups of numbers, with every aggregate in the group footer, the page
// footer and the summary; texts and empty values are skipped by SUM and AVG.
TEST(ReportEngine, AggregatesPerGroupPageAndReport)
{
    // Group a holds 4, 1, 7 and group b holds 10, 2 and an empty value. COUNT counts the empty row
    // but SUM, MIN, MAX and AVG skip it: b gives sum 12, count 3, min 2, max 10, avg 12 / 2 = 6.
    MemoryDataset data(QStringLiteral("D"), {QStringLiteral("G"), QStringLiteral("N")});
    for (int n : {4, 1, 7})
        data.appendRow({QStringLiteral("a"), n});
    for (int n : {10, 2})
        data.appendRow({QStringLiteral("b"), n});
    data.appendRow({QStringLiteral("b"), QVariant()});
    Report report;
    report.addDataset(&data);
    ReportPage &page = report.addPage(QStringLiteral("P"));
    const char *all = "[SUM(<D.\"N\">)] [COUNT(Rows)] [MIN(<D.\"N\">)] [MAX(<D.\"N\">)] [AVG(<D.\"N\">)]";
    Band &header = page.addBand(BandType::GroupHeader, QStringLiteral("GH"), 5);
    header.condition = QStringLiteral("D.\"G\"");
    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("Rows"), 5);
    rows.dataset = QStringLiteral("D");
    Band &footer = page.addBand(BandType::GroupFooter, QStringLiteral("GF"), 5);
    footer.add<TextObject>(QStringLiteral("GroupAll"), QRectF(0, 0, 100, 5))->text =
        QStringLiteral("[D.\"G\"]: ") + QString::fromLatin1(all);
    Band &summary = page.addBand(BandType::ReportSummary, QStringLiteral("S"), 5);
    summary.add<TextObject>(QStringLiteral("ReportAll"), QRectF(0, 0, 100, 5))->text = QString::fromLatin1(all);
    Band &pageFooter = page.addBand(BandType::PageFooter, QStringLiteral("PF"), 5);
    pageFooter.add<TextObject>(QStringLiteral("PageSum"), QRectF(0, 0, 100, 5))->text =
        QStringLiteral("[SUM(<D.\"N\">, Rows)]");
    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(itemsNamed(report.prepared(), QStringLiteral("GroupAll")),
              (QStringList{QStringLiteral("a: 12 3 1 7 4"), QStringLiteral("b: 12 3 2 10 6")}));
    // Over the report: sum 24, six rows, min 1, max 10, and avg 24 / 5 = 4.8 since the empty value
    // is not averaged.
    EXPECT_EQ(itemsNamed(report.prepared(), QStringLiteral("ReportAll")), QStringList{QStringLiteral("24 6 1 10 4.8")});
    // The page footer's SUM is restricted to the Rows band; everything fits one page, so it equals
    // the report total.
    EXPECT_EQ(itemsNamed(report.prepared(), QStringLiteral("PageSum")), QStringList{QStringLiteral("24")});

    // The first object of the summary is ReportAll; pointing its SUM at a band that does not exist
    // must fail the build.
    dynamic_cast<TextObject *>(summary.objects.front().get())->text = QStringLiteral("[SUM(<D.\"N\">, NoBand)]");
    EXPECT_THROW(report.prepare(), ReportError);
}

// A report of the dataset D, by default of the fields A, B (figures past
// 2^53 - 1, the last whole number the script's doubles hold) and S (small
// ones), with a text object (by default "Shown") in the summary or, for a
// text starting with "|", in every line.
class BigFigureReport {
public:
    // Creates dataset D with the given fields, adds it, and defines Net as A - B, Next as A + 1
    // and Big as the literal 2^53 + 1.
    explicit BigFigureReport(const QList<QVariantList> &rows,
                             const QStringList &fields = {QStringLiteral("A"), QStringLiteral("B"),
                                                          QStringLiteral("S")},
                             const QString &name = QStringLiteral("Shown"))
        : data(QStringLiteral("D"), fields), object(name)
    {
        for (const QVariantList &row : rows)
            data.appendRow(row);
        report.addDataset(&data);
        report.setVariable(QStringLiteral("Net"), QStringLiteral("<D.\"A\"> - <D.\"B\">"));
        report.setVariable(QStringLiteral("Next"), QStringLiteral("<D.\"A\"> + 1"));
        report.setVariable(QStringLiteral("Big"), QStringLiteral("9007199254740993"));
    }

    // The figures shown, or the message that stopped the report.
    QStringList show(const QString &text, const QString &mask = {})
    {
        ReportPage &page = report.addPage(QStringLiteral("P"));
        Band &rows = page.addBand(BandType::MasterData, QStringLiteral("Rows"), 5);
        rows.dataset = QStringLiteral("D");
        rows.onBeforePrint = beforePrint;
        // A leading "|" puts the object in the Rows band, giving one item per record; otherwise it
        // goes in a ReportSummary band and is shown once.
        const bool perLine = text.startsWith(u'|');
        Band &band = perLine ? rows : page.addBand(BandType::ReportSummary, QStringLiteral("S"), 5);
        TextObject *shown = band.add<TextObject>(object, QRectF(0, 0, 100, 5));
        shown->text = perLine ? text.mid(1) : text;
        shown->formatMask = mask;
        // An empty mask means Text format; any mask switches to Numeric so the mask applies.
        shown->format = mask.isEmpty() ? DisplayFormat::Text : DisplayFormat::Numeric;
        // Errors are returned as text beginning "<error> " so a table can compare them like shown
        // figures. Each call adds another page, and each instance here is used for one show.
        try {
            if (!report.prepare())
                return {QStringLiteral("<terminated>")};
            return itemsNamed(report.prepared(), object);
        } catch (const ReportError &e) {
            return {QStringLiteral("<error> ") + e.message()};
        }
    }

    // data is declared before report, so it is constructed first and can be added in the
    // constructor, and the report is destroyed before it.
    MemoryDataset data;
    Report report;
    QString object;
    // Assigned to the Rows band's onBeforePrint in show(); set by tests that run a script handler.
    QString beforePrint;
};

// Figures past a double's exact range (2^53), summed and shown by the
// summary's numeric object ("#,##0"): every total is the exact figure, or the
// build stops with a message that names what could not be summed; none is
// rounded or wrapped. Twelve of the largest amount and one two less sum to
// 11,990,383,647,911,199 (a double would show ...200).
TEST(ReportEngine, TotalsAreExactOrRefused)
{
    constexpr qint64 kTop = std::numeric_limits<qint64>::max();
    // Twelve copies of kMaxMoney in the chosen representation followed by the given last value.
    // "the average of big amounts" shows kMaxMoney as 922,337,203,685,477, so twelve of it plus
    // one two less sum to 11,990,383,647,911,199.
    const auto thirteen = [](const QVariant &last, const std::function<QVariant(qint64)> &as) {
        QVariantList values(12, as(kMaxMoney));
        values << last;
        return values;
    };
    const auto whole = [](qint64 v) { return QVariant(v); };
    // Nineteen lines of 10^13 and one of 10^13 + more; with more = 7 the average is 10^13 + 7 / 20
    // = 10,000,000,000,000.35.
    const auto twenty = [](qint64 more) {
        QVariantList values(19, QVariant(qint64(10000000000000)));
        values << QVariant(qint64(10000000000000) + more);
        return values;
    };
    const auto real = [](qint64 v) { return QVariant(double(v)); };
    // An amount as the report reads it from a currency cell (ten-thousandths).
    const auto money = [](qint64 scaled) { return ToReportValue(Variant(Currency::fromScaled(scaled))); };
    // As a currency scaled by ten-thousandths, this largest qint64 is 922,337,203,685,477.5807.
    constexpr qint64 kTopScaled = std::numeric_limits<qint64>::max(); // 922,337,203,685,477.5807
    const struct {
        const char *what;
        QVariantList values;
        const char *text;
        const char *mask;
        // "past the edge and back" sums kTop + 1 - 1 to kTop, so an intermediate past 64 bits is
        // accepted when the final total fits. "past the 64-bit range" (kTop + 1) is refused.
        const char *expected; // empty: refused
    } cases[] = {
        {"integers", thirteen(kMaxMoney - 2, whole), "[SUM(<D.\"N\">)]", "#,##0", "11,990,383,647,911,199"},
        {"whole doubles", thirteen(double(kMaxMoney - 2), real), "[SUM(<D.\"N\">)]", "#,##0", "11,990,383,647,911,199"},
        {"texts of integers",
         thirteen(QString::number(kMaxMoney - 2), [](qint64 v) { return QVariant(QString::number(v)); }),
         "[SUM(<D.\"N\">)]", "#,##0", "11,990,383,647,911,199"},
        {"the differences of lines", thirteen(kMaxMoney - 2, whole), "[SUM(<D.\"N\"> - 0)]", "#,##0",
         "11,990,383,647,911,199"},
        {"up to the 64-bit edge", {kTop - 1, qint64(1)}, "[SUM(<D.\"N\">)]", "#,##0", "9,223,372,036,854,775,807"},
        {"past the edge and back",
         {kTop, qint64(1), qint64(-1)},
         "[SUM(<D.\"N\">)]",
         "#,##0",
         "9,223,372,036,854,775,807"},
        {"with decimals", {kTop - 1, qint64(1)}, "[SUM(<D.\"N\">)]", "#,##0.00", "9,223,372,036,854,775,807.00"},
        {"the negative edge", {-kTop, qint64(-1)}, "[SUM(<D.\"N\">)]", "#,##0", "-9,223,372,036,854,775,808"},
        {"fractions", {0.5, 0.25, qint64(2)}, "[SUM(<D.\"N\">)]", "#,##0.00", "2.75"},
        {"the greatest and least",
         {qint64(9007199254740993), qint64(9007199254740992)},
         "[MAX(<D.\"N\">)] [MIN(<D.\"N\">)]",
         "",
         "9007199254740993 9007199254740992"},
        {"the greatest by a mask",
         {qint64(922337203685477580)},
         "[MAX(<D.\"N\">)]",
         "#,##0",
         "922,337,203,685,477,580"},
        {"past the 64-bit range", {kTop, qint64(1)}, "[SUM(<D.\"N\">)]", "#,##0", ""},
        {"below the 64-bit range", {-kTop, qint64(-2)}, "[SUM(<D.\"N\">)]", "#,##0", ""},
        {"a double past the range", {1e19}, "[SUM(<D.\"N\">)]", "#,##0", ""},
        {"a fraction beside a sum past 2^53", {qint64(9007199254740993), 0.5}, "[SUM(<D.\"N\">)]", "#,##0.00", ""},
        // The script's numbers are doubles: arithmetic on a figure past 2^53
        // is computed exactly instead.
        {"arithmetic on a total", thirteen(kMaxMoney - 2, whole), "[SUM(<D.\"N\">) - 1]", "#,##0",
         "11,990,383,647,911,198"},
        {"a figure through the script",
         {qint64(9007199254740993)},
         "[MAX(<D.\"N\">) + 0]",
         "#,##0",
         "9,007,199,254,740,993"},
        // An average is the exact quotient of the total, by the mask's
        // decimals; one that no mask shows, or that the script would take as
        // a rounded double, is refused.
        {"the average of big amounts", thirteen(kMaxMoney, whole), "[AVG(<D.\"N\">)]", "#,##0.00",
         "922,337,203,685,477.00"},
        {"a big average with a fraction", thirteen(kMaxMoney - 2, whole), "[AVG(<D.\"N\">)]", "#,##0.00",
         "922,337,203,685,476.85"},
        {"the same to four decimals", thirteen(kMaxMoney - 2, whole), "[AVG(<D.\"N\">)]", "#,##0.0000",
         "922,337,203,685,476.8462"},
        {"a negative big average", thirteen(-(kMaxMoney - 2), [](qint64 v) { return QVariant(-v); }),
         "[AVG(<D.\"N\">)]", "%2.2n", "-922,337,203,685,476.85"},
        {"a whole big average bare", thirteen(kMaxMoney, whole), "[AVG(<D.\"N\">)]", "", "922337203685477"},
        {"a whole big average in arithmetic", thirteen(kMaxMoney, whole), "[AVG(<D.\"N\">) + 1]", "#,##0.00",
         "922,337,203,685,478.00"},
        {"a big average with a fraction bare", thirteen(kMaxMoney - 2, whole), "[AVG(<D.\"N\">)]", "", ""},
        {"a big average with a fraction in arithmetic", thirteen(kMaxMoney - 2, whole), "[AVG(<D.\"N\">) + 1]",
         "#,##0.00", ""},
        {"the average of a fraction beside a sum past 2^53",
         {qint64(9007199254740993), 0.5},
         "[AVG(<D.\"N\">)]",
         "#,##0.00",
         ""},
        {"a small average",
         {qint64(1), qint64(2), qint64(2)},
         "[AVG(<D.\"N\">)] [AVG(<D.\"N\">) * 3]",
         "",
         "1.66666666666667 5"},
        {"a small average by a mask", {qint64(1), qint64(2), qint64(2)}, "[AVG(<D.\"N\">)]", "#,##0.00", "1.67"},
        // Twenty lines that average 10,000,000,000,000.35: a double holds
        // ...000.3499 and would show ...000.3. With no more decimals than an
        // amount's, it shows them all.
        {"a half in the last digit shown bare", twenty(7), "[AVG(<D.\"N\">)]", "", "10000000000000.35"},
        {"a half in the last digit by a mask", twenty(7), "[AVG(<D.\"N\">)]", "#,##0.0", "10,000,000,000,000.4"},
        // The script's double of such an average no longer holds its fourth
        // decimal (it would show ...000.3496).
        {"a big average with a fraction in arithmetic to four decimals", twenty(7), "[AVG(<D.\"N\">) + 0]",
         "#,##0.0000", ""},
        // Amounts with decimals from currency cells. Past 2^39 whole units a
        // double's step is coarser than a ten-thousandth: such an amount is
        // shown, summed and compared as it is stored, or refused.
        {"the largest amount by a mask", {money(kTopScaled)}, "|[<D.\"N\">]", "#,##0.00", "922,337,203,685,477.58"},
        {"the same to four decimals", {money(kTopScaled)}, "|[<D.\"N\">]", "#,##0.0000", "922,337,203,685,477.5807"},
        {"a negative one", {money(-kTopScaled)}, "|[<D.\"N\">]", "%2.2n", "-922,337,203,685,477.58"},
        {"just past 2^39", {money(6000000000000003)}, "|[<D.\"N\">]", "#,##0.0000", "600,000,000,000.0003"},
        {"just below 2^39", {money(5497558138879999)}, "|[<D.\"N\">]", "#,##0.0000", "549,755,813,887.9999"},
        {"the largest amount bare", {money(kTopScaled)}, "|[<D.\"N\">]", "", "922337203685477.5807"},
        {"a negative one bare", {money(-kTopScaled)}, "|[<D.\"N\">]", "", "-922337203685477.5807"},
        {"just past 2^39 bare", {money(6000000000000003)}, "|[<D.\"N\">]", "", "600000000000.0003"},
        {"a sum of two bare", {money(kTopScaled), money(kTopScaled)}, "[SUM(<D.\"N\">)]", "", "1844674407370955.1614"},
        {"the largest amount in arithmetic", {money(kTopScaled)}, "|[<D.\"N\"> + 0]", "#,##0.00", ""},
        {"the sum of two",
         {money(kTopScaled), money(kTopScaled)},
         "[SUM(<D.\"N\">)]",
         "#,##0.0000",
         "1,844,674,407,370,955.1614"},
        {"the sum beside everyday amounts",
         {money(kTopScaled), money(12505000), money(-33), qint64(7)},
         "[SUM(<D.\"N\">)]",
         "#,##0.0000",
         "922,337,203,686,735.0774"},
        {"the sum beside a double that is no amount",
         {money(kTopScaled), 0.1 + 0.2},
         "[SUM(<D.\"N\">)]",
         "#,##0.00",
         ""},
        {"the average of two",
         {money(kTopScaled), money(kTopScaled - 1)},
         "[AVG(<D.\"N\">)]",
         "#,##0.00000",
         "922,337,203,685,477.58065"},
        {"the greatest and least",
         {money(kTopScaled - 1), money(kTopScaled), money(12505000), qint64(kMaxMoney)},
         "[MAX(<D.\"N\">)] [MIN(<D.\"N\">)]",
         "#,##0.0000",
         "922,337,203,685,477.5807 1,250.5000"},
        {"the least of big amounts",
         {money(kTopScaled), money(kTopScaled - 1)},
         "[MIN(<D.\"N\">)]",
         "#,##0.0000",
         "922,337,203,685,477.5806"},
    };
    // Each case becomes a one-column report of field N with its object named Total in the summary,
    // or in each line for "|" texts.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<QVariantList> rows;
        for (const QVariant &v : c.values)
            rows << QVariantList{v};
        BigFigureReport big(rows, {QStringLiteral("N")}, QStringLiteral("Total"));
        const QStringList shown = big.show(QString::fromLatin1(c.text), QString::fromLatin1(c.mask));
        // A shown figure must equal the expected one. A refusal must be expected (empty) and its
        // message must name the object «Total» and the field expression.
        if (!shown.value(0).startsWith(QLatin1String("<error> "))) {
            EXPECT_EQ(shown, QStringList{U(c.expected)});
            continue;
        }
        EXPECT_STREQ(c.expected, "") << shown.first().toStdString();
        EXPECT_TRUE(shown.first().contains(QStringLiteral("«Total»"))) << shown.first().toStdString();
        EXPECT_TRUE(shown.first().contains(QStringLiteral("<D.\"N\">"))) << shown.first().toStdString();
    }
}

// The end of every message that refuses a figure the script would round.
QString notExactTail()
{
    // The common ending of every message that refuses a figure the script would round; the tests
    // append it to the expected prefix.
    return U(" بیرون از محدوده‌ای است که ") +
           U("اسکریپت گزارش دقیق حساب می‌کند.");
}

// 2^53 = 9,007,199,254,740,992, the first whole number past the last one the script's doubles hold
// exactly in sequence.
constexpr qint64 k2p53 = qint64(1) << 53;

// Arithmetic on figures past 2^53 - 1 is computed exactly, or stops the
// report with a message naming the expression; never a rounded figure.
TEST(ReportEngine, ArithmeticOnBigFiguresIsExactOrRefused)
{
    // Thirteen debit lines of the largest amount against twelve of it and
    // one a rial less.
    QList<QVariantList> ledger(12, QVariantList{kMaxMoney, kMaxMoney, 10});
    // The last ledger line credits one less, so SUM(A) - SUM(B) is 1, and S (10 per line) sums to
    // 130.
    ledger << QVariantList{kMaxMoney, kMaxMoney - 1, 10};
    // pair has A = 2^53 + 1, B = 2^53 and S = 10.
    const QList<QVariantList> pair{{k2p53 + 1, k2p53, 10}};
    const QList<QVariantList> money{{kMaxMoney, kMaxMoney - 1, 10}};
    const struct {
        const char *what;
        QList<QVariantList> rows;
        const char *text;
        const char *mask;
        const char *expected; // "<error>": stopped, naming the expression
    } cases[] = {
        {"a debit total less a credit total", ledger, "[SUM(<D.\"A\">) - SUM(<D.\"B\">)]", "#,##0", "1"},
        {"totals just past 2^53", pair, "[SUM(<D.\"A\">) - SUM(<D.\"B\">)]", "", "1"},
        {"a greatest less a literal", pair, "[MAX(<D.\"A\">) - 9007199254740992]", "", "1"},
        {"fields of a line", pair, "|[<D.\"A\"> - <D.\"B\">]", "", "1"},
        {"a sign, a product and parentheses", pair, "[-(SUM(<D.\"A\">) - 3 * SUM(<D.\"B\">)) * 2]", "#,##0",
         "36,028,797,018,963,966"},
        {"a product past 64 bits on the way", pair,
         "[MAX(<D.\"A\">) * MAX(<D.\"A\">) - MAX(<D.\"A\">) * MAX(<D.\"B\">)]", "", "9007199254740993"},
        {"a literal past 2^53", pair, "|[9007199254740993 - <D.\"S\">]", "", "9007199254740983"},
        // A report variable's exact result enters the expression around it.
        {"a small variable of big fields", pair, "|[Net + 1]", "", "2"},
        {"a big variable less a field", pair, "|[Next - <D.\"B\">]", "", "2"},
        {"a big variable shown", pair, "|[Next]", "", "9007199254740994"},
        {"a big variable less a literal", pair, "[Big - 3]", "", "9007199254740990"},
        // A whole figure the script computes shows every digit, up to the
        // last whole number its doubles hold.
        {"a sum of fields past 10^15", money, "|[<D.\"A\"> + <D.\"A\">]", "", "1844674407370954"},
        {"a negative one", money, "|[-<D.\"A\"> - <D.\"B\">]", "", "-1844674407370953"},
        {"the last whole number of a double", money, "|[<D.\"A\"> * 9 + 706164421571698]", "", "9007199254740991"},
        // A double past it may stand for a neighbouring figure: it keeps its
        // approximate form rather than digits it does not hold.
        {"a double past 2^53", {{double(k2p53 + 2), k2p53, 10}}, "|[<D.\"A\">]", "", "9.00719925474099e+15"},
        // Small figures compute as before, fractions too.
        {"a small fraction", ledger, "[SUM(<D.\"S\">) - 0.25]", "", "129.75"},
        {"a small division", pair, "|[<D.\"S\"> / 4 + 1]", "", "3.5"},
        {"a small product", ledger, "[SUM(<D.\"S\">) * 2]", "#,##0", "260"},
        // Anything but whole-number arithmetic beside a big figure stops.
        {"a division", pair, "[SUM(<D.\"A\">) / 2]", "", "<error>"},
        {"a text beside", pair, "[SUM(<D.\"A\">) + ' ریال']", "", "<error>"},
        {"a fraction beside", pair, "[MAX(<D.\"A\">) - 9007199254740992.5]", "", "<error>"},
        {"a comparison", pair, "[SUM(<D.\"A\">) > SUM(<D.\"B\">)]", "", "<error>"},
        {"a call", pair, "[Math.abs(SUM(<D.\"B\">) - SUM(<D.\"A\">))]", "", "<error>"},
        {"a big variable halved", pair, "|[Next / 2]", "", "<error>"},
        {"hexadecimal literals", pair, "[0x20000000000001 - 0x20000000000000]", "", "<error>"},
        {"a result past 64 bits", ledger, "[SUM(<D.\"A\">) * 1000]", "#,##0", "<error>"},
        {"a square past 64 bits", pair, "[MAX(<D.\"A\">) * MAX(<D.\"A\">)]", "", "<error>"},
    };
    // Every case must show exactly one item. An expected "<error>" is compared with the full
    // refusal message built from the expression, the common tail and the object name «Shown».
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BigFigureReport big(c.rows);
        const QString text = U(c.text);
        const QStringList shown = big.show(text, QString::fromLatin1(c.mask));
        ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
        if (QLatin1String(c.expected) != QLatin1String("<error>")) {
            EXPECT_EQ(shown.first(), U(c.expected));
            continue;
        }
        // The expression is the text between the first '[' and the final character, which is the
        // closing ']'; a leading "|" sits before the '[' and is skipped.
        const QString expression = text.mid(text.indexOf(u'[') + 1).chopped(1);
        EXPECT_EQ(shown.first(), U("<error> مقدار عبارت «%1»").arg(expression) + notExactTail() + U(" (شیء «Shown»)"));
    }
}

// The exact result of an expression is computed from the values its run of
// the script was handed: a chain of big report variables reads what lies
// under it once, however deep the chain.
TEST(ReportEngine, ChainOfBigVariablesReadsItsFigureOnce)
{
    // V1 = Base + 1 and each later V adds one, so V8 = Base + 8 = 2^53 + 9 =
    // 9,007,199,254,741,001. The hook counts how often Base is read; the chain must read it once.
    BigFigureReport big({{k2p53 + 1, k2p53, 10}});
    int reads = 0;
    big.report.setValueHook([&reads](const QString &name, QVariant &value) {
        if (name != QLatin1String("Base"))
            return false;
        ++reads;
        value = k2p53 + 1;
        return true;
    });
    big.report.setVariable(QStringLiteral("V1"), QStringLiteral("Base + 1"));
    for (int i = 2; i <= 8; ++i)
        big.report.setVariable(QStringLiteral("V%1").arg(i), QStringLiteral("V%1 + 1").arg(i - 1));
    EXPECT_EQ(big.show(QStringLiteral("[V8]")), QStringList{QStringLiteral("9007199254741001")});
    EXPECT_EQ(reads, 1);
}

// The report script computes in doubles too: a run of it that reads a figure
// past 2^53 - 1 stops the report naming the figure, and a figure it sets past
// that is refused; small figures go through as before.
TEST(ReportEngine, ScriptTakesNoFigureItWouldRound)
{
    // Each script runs as the Rows band's Before handler over A = 2^53 + 1, B = 2^53 and S = 10,
    // and shows the variable Net per line. An expected error starts the message, and the common
    // tail is appended before comparing.
    const struct {
        const char *what;
        const char *script;
        const char *expected; // the figure shown, or "<error> " and the message up to what it names
    } cases[] = {
        {"a difference of big fields", "function Before(b) { Set('Net', <D.\"A\"> - <D.\"B\">); }",
         "<error> خطا در اسکریپت گزارش (تابع Before): مقدار «<D.\"A\">»"},
        {"a big variable read at the start", "var Copy = Get('Big') - 1;\nfunction Before(b) { Set('Net', 1); }",
         "<error> خطا در اسکریپت گزارش: مقدار «<Big>»"},
        {"a big figure set", "function Before(b) { Set('Net', <D.\"S\"> * 1000000000000000); }",
         "<error> خطا در اسکریپت گزارش (تابع Before): مقدار متغیر «Net»"},
        // A whole number the script writes past 2^53 - 1 is refused before it
        // runs; an approximate one, such as a sentinel, is taken as written.
        {"a big literal", "var X = 9007199254740993;\nfunction Before(b) { Set('Net', X - 9007199254740992); }",
         "<error> خطا در اسکریپت گزارش: مقدار «9007199254740993»"},
        {"a big hexadecimal literal in a function",
         "function Before(b) { Set('Net', 0x20000000000001 - 0x20000000000000); }",
         "<error> خطا در اسکریپت گزارش: مقدار «0x20000000000001»"},
        {"an approximate sentinel", "var Far = 1e20;\nfunction Before(b) { Set('Net', <D.\"S\"> < Far ? 1 : 0); }",
         "1"},
        {"small figures", "function Before(b) { Set('Net', <D.\"S\"> / 4 + <Page>); }", "3.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BigFigureReport big({{k2p53 + 1, k2p53, 10}});
        big.report.script = U(c.script);
        big.beforePrint = QStringLiteral("Before");
        QString expected = U(c.expected);
        if (expected.startsWith(QLatin1String("<error>")))
            expected += notExactTail();
        EXPECT_EQ(big.show(QStringLiteral("|[Net]")), QStringList{expected});
    }
}

} // namespace

namespace {

// Groups of 3, 1 and 5 records; the second level splits the last group in two.
struct GroupedSales {
    // Rows 0–2 are in group a, row 3 in b and rows 4–8 in c; the inner key is x for rows 0–5 and y
    // after; amounts run 10, 20, … 90.
    static constexpr int kRows = 9;
    static QString outer(int row)
    {
        return row < 3 ? QStringLiteral("a") : row < 4 ? QStringLiteral("b") : QStringLiteral("c");
    }
    static QString inner(int row) { return row < 6 ? QStringLiteral("x") : QStringLiteral("y"); }
    static int amount(int row) { return (row + 1) * 10; }

    // Builds title, outer group header, rows, outer footer and summary, each 6 high with one
    // 40-wide text. The header and footer show all five aggregates.
    GroupedSales() : data(QStringLiteral("D"), {QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("N")})
    {
        for (int row = 0; row < kRows; ++row)
            data.appendRow({outer(row), inner(row), amount(row)});
        report.addDataset(&data);
        ReportPage &page = report.addPage(QStringLiteral("P"));
        page.paperWidth = page.paperHeight = 60; // six bands a page, so groups run over pages
        const QString all =
            QStringLiteral("[SUM(<D.\"N\">)] [COUNT(Rows)] [MIN(<D.\"N\">)] [MAX(<D.\"N\">)] [AVG(<D.\"N\">)]");
        // Adds a band of height 6 at the given top with a single text object and returns it for
        // further settings.
        auto band = [&](BandType type, const char *name, double top, const char *object, const QString &text) {
            Band &b = page.addBand(type, QString::fromLatin1(name), 6);
            b.top = top;
            b.add<TextObject>(QString::fromLatin1(object), QRectF(0, 0, 40, 6))->text = text;
            return &b;
        };
        title = band(BandType::ReportTitle, "T", 0, "TitleAll", QStringLiteral("[D.\"G\"] ") + all);
        outerHeader = band(BandType::GroupHeader, "GH1", 10, "OuterHead", QStringLiteral("[D.\"G\"]: ") + all);
        outerHeader->condition = QStringLiteral("<D.\"G\">");
        // The outer header is printed again at the top of a page a group runs onto, so tests
        // remove duplicates before comparing.
        outerHeader->reprintOnNewPage = true;
        rows = band(BandType::MasterData, "Rows", 30, "Row", QStringLiteral("[D.\"N\"]"));
        rows->dataset = QStringLiteral("D");
        band(BandType::GroupFooter, "GF1", 50, "OuterFoot", QStringLiteral("[D.\"G\"]: ") + all);
        band(BandType::ReportSummary, "S", 60, "SummaryAll", all);
    }
    // Adds a second group level on H, with tops 20 and 40 between the outer header (10), rows (30)
    // and outer footer (50). Its header and footer show group key, sum and count.
    void addInnerGroup()
    {
        ReportPage &page = report.pages.front();
        innerHeader = &page.addBand(BandType::GroupHeader, QStringLiteral("GH2"), 6);
        innerHeader->top = 20;
        innerHeader->condition = QStringLiteral("<D.\"H\">");
        innerHeader->add<TextObject>(QStringLiteral("InnerHead"), QRectF(0, 0, 40, 6))->text =
            QStringLiteral("[D.\"G\"][D.\"H\"]: [SUM(<D.\"N\">)] [COUNT(Rows)]");
        Band &footer = page.addBand(BandType::GroupFooter, QStringLiteral("GF2"), 6);
        footer.top = 40;
        footer.add<TextObject>(QStringLiteral("InnerFoot"), QRectF(0, 0, 40, 6))->text =
            QStringLiteral("[D.\"G\"][D.\"H\"]: [SUM(<D.\"N\">)] [COUNT(Rows)]");
    }

    MemoryDataset data;
    Report report;
    Band *title = nullptr, *outerHeader = nullptr, *innerHeader = nullptr, *rows = nullptr;
};

// Group headers show the totals of their whole group and the title those of
// the report, before the records are printed; footers and the summary agree.
TEST(ReportEngine, GroupHeadersAndTitleShowTotalsOfWhatFollows)
{
    GroupedSales sales;
    ASSERT_TRUE(sales.report.prepare());
    const PreparedReport &prepared = sales.report.prepared();
    ASSERT_GT(prepared.pageCount(), 2);
    // a: 10+20+30 = 60, 3 rows, avg 20; b: 40 alone; c: 50..90 = 350, 5 rows, avg 70. The report
    // totals are 450, 9 rows, avg 50.
    const QStringList expected{QStringLiteral("a: 60 3 10 30 20"), QStringLiteral("b: 40 1 40 40 40"),
                               QStringLiteral("c: 350 5 50 90 70")};
    EXPECT_EQ(itemsNamed(prepared, QStringLiteral("OuterFoot")), expected);
    // A header reprinted on a new page shows the same whole-group total.
    QStringList heads = itemsNamed(prepared, QStringLiteral("OuterHead"));
    heads.removeDuplicates();
    EXPECT_EQ(heads, expected);
    // More than three header prints shows a reprint happened, and each reprint carried the same
    // whole-group totals.
    EXPECT_GT(itemsNamed(prepared, QStringLiteral("OuterHead")).size(), 3);
    // The title reads the first record, and the totals of every record.
    EXPECT_EQ(itemsNamed(prepared, QStringLiteral("TitleAll")), QStringList{QStringLiteral("a 450 9 10 90 50")});
    EXPECT_EQ(itemsNamed(prepared, QStringLiteral("SummaryAll")), QStringList{QStringLiteral("450 9 10 90 50")});
    EXPECT_EQ(itemsNamed(prepared, QStringLiteral("Row")).size(), GroupedSales::kRows);

    // A second build of the same report gives the same totals.
    ASSERT_TRUE(sales.report.prepare());
    EXPECT_EQ(itemsNamed(sales.report.prepared(), QStringLiteral("TitleAll")),
              QStringList{QStringLiteral("a 450 9 10 90 50")});
}

// Texts that merely spell infinity or not-a-number ("INF", "NaN") are texts
// to the aggregates, not numbers that swallow every sum.
TEST(ReportEngine, AggregatesTakeInfAndNanTextsAsTexts)
{
    // MIN and MAX over the texts compare them as text, giving ACC and INF. SUM skips the text
    // "NaN" and gives 5 + 7 = 12.
    MemoryDataset data(QStringLiteral("D"), {QStringLiteral("C"), QStringLiteral("N")});
    data.appendRow({QStringLiteral("INF"), 5});
    data.appendRow({QStringLiteral("ACC"), QStringLiteral("NaN")});
    data.appendRow({QStringLiteral("FIN"), 7});
    Report report;
    report.addDataset(&data);
    ReportPage &page = report.addPage(QStringLiteral("P"));
    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("Rows"), 5);
    rows.dataset = QStringLiteral("D");
    Band &summary = page.addBand(BandType::ReportSummary, QStringLiteral("S"), 5);
    summary.add<TextObject>(QStringLiteral("All"), QRectF(0, 0, 100, 5))->text =
        QStringLiteral("[MIN(<D.\"C\">)] [MAX(<D.\"C\">)] [SUM(<D.\"N\">)]");
    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(itemsNamed(report.prepared(), QStringLiteral("All")), QStringList{QStringLiteral("ACC INF 12")});
}

// A title without aggregates reads the first record too: in every build and
// in both passes of one that shows TotalPages, not wherever the last walk
// over the records left the dataset.
TEST(ReportEngine, TitleWithoutTotalsReadsTheFirstRecordInEveryBuild)
{
    GroupedSales sales;
    // The outer header loses its aggregates. Each title text is built twice, and the TotalPages
    // variant adds a second pass inside each build.
    static_cast<TextObject *>(sales.outerHeader->objects.front().get())->text = QStringLiteral("[D.\"G\"]");
    auto *title = static_cast<TextObject *>(sales.title->objects.front().get());
    for (const QString &text : {QStringLiteral("[D.\"G\"]"), QStringLiteral("[D.\"G\"] [TotalPages]")}) {
        SCOPED_TRACE(text.toStdString());
        title->text = text;
        for (int build = 0; build < 2; ++build) {
            ASSERT_TRUE(sales.report.prepare());
            const PreparedReport &prepared = sales.report.prepared();
            const QString expected = text.contains(QStringLiteral("TotalPages"))
                                         ? QStringLiteral("a %1").arg(prepared.pageCount())
                                         : QStringLiteral("a");
            // Every build and pass must show the first record's group, a, in the title.
            EXPECT_EQ(itemsNamed(prepared, QStringLiteral("TitleAll")), QStringList{expected});
        }
    }
}

// Nested groups and drill-down: each header matches its own group, also when
// the groups are collapsed and their rows and footers are not printed.
TEST(ReportEngine, HeaderTotalsOfNestedAndCollapsedGroups)
{
    // Plain nested groups, collapsed drill-down and expanded drill-down; only the collapsed case
    // prints no rows.
    const struct {
        bool drillDown, expanded;
        int rowsPrinted;
    } cases[] = {{false, false, 9}, {true, false, 0}, {true, true, 9}};
    for (const auto &c : cases) {
        GroupedSales sales;
        sales.addInnerGroup();
        sales.outerHeader->drillDown = c.drillDown;
        sales.outerHeader->expanded = c.expanded;
        // TotalPages makes the build run twice.
        sales.title->objects.front()->name = QStringLiteral("TitleAll");
        // Appending TotalPages forces the two-pass build, so header totals are checked across both
        // passes.
        static_cast<TextObject *>(sales.title->objects.front().get())->text += QStringLiteral(" [TotalPages]");
        ASSERT_TRUE(sales.report.prepare());
        const PreparedReport &prepared = sales.report.prepared();
        const int pages = prepared.pageCount();
        SCOPED_TRACE(testing::Message() << c.drillDown << c.expanded);
        EXPECT_EQ(itemsNamed(prepared, QStringLiteral("Row")).size(), c.rowsPrinted);
        QStringList outer = itemsNamed(prepared, QStringLiteral("OuterHead"));
        outer.removeDuplicates();
        EXPECT_EQ(outer, (QStringList{QStringLiteral("a: 60 3 10 30 20"), QStringLiteral("b: 40 1 40 40 40"),
                                      QStringLiteral("c: 350 5 50 90 70")}));
        EXPECT_EQ(itemsNamed(prepared, QStringLiteral("TitleAll")),
                  QStringList{QStringLiteral("a 450 9 10 90 50 %1").arg(pages)});
        EXPECT_EQ(itemsNamed(prepared, QStringLiteral("SummaryAll")), QStringList{QStringLiteral("450 9 10 90 50")});
        // The inner groups are ax 10+20+30 = 60 over 3 rows, bx 40 over 1, cx 50+60 = 110 over 2
        // and cy 70+80+90 = 240 over 3.
        const QStringList inner{QStringLiteral("ax: 60 3"), QStringLiteral("bx: 40 1"), QStringLiteral("cx: 110 2"),
                                QStringLiteral("cy: 240 3")};
        if (c.drillDown && !c.expanded) {
            // Inner groups sit inside collapsed ones: nothing of them prints.
            EXPECT_TRUE(itemsNamed(prepared, QStringLiteral("InnerHead")).isEmpty());
            EXPECT_TRUE(itemsNamed(prepared, QStringLiteral("OuterFoot")).isEmpty());
        } else {
            EXPECT_EQ(itemsNamed(prepared, QStringLiteral("InnerFoot")), inner);
            QStringList innerHeads = itemsNamed(prepared, QStringLiteral("InnerHead"));
            innerHeads.removeDuplicates();
            EXPECT_EQ(innerHeads, inner);
        }
    }
}

// The sample's regions collapsed: each region's header shows its total.
TEST(ReportEngine, CollapsedSampleRegionsShowTheirTotals)
{
    // Collapses the sample's regions and adds group aggregates to each region header, and a SUM
    // restricted to MasterData1 to the Heading object.
    SampleReport sample;
    Report &report = *sample.report;
    Band *group = report.findBand(QStringLiteral("GroupHeader1"));
    group->drillDown = true;
    auto *name = report.findObjectAs<TextObject>(QStringLiteral("RegionName"));
    name->text += QStringLiteral(" [SUM(<Sales.\"Amount\">)] [COUNT(MasterData1)]");
    auto *heading = report.findObjectAs<TextObject>(QStringLiteral("Heading"));
    heading->text = QStringLiteral("[SUM(<Sales.\"Amount\">, MasterData1)]");
    ASSERT_TRUE(report.prepare());
    QStringList expected;
    for (int r = 0; r < SampleReport::kRegions; ++r)
        expected << QStringLiteral("%1 %2 %3")
                        .arg(SampleReport::regionName(r))
                        .arg(SampleReport::regionTotal(r))
                        .arg(SampleReport::kRowsPerRegion);
    // Each collapsed header shows its region's total and row count though none of its rows print.
    EXPECT_EQ(itemsNamed(report.prepared(), QStringLiteral("RegionName")), expected);
    // The sum restricted to the MasterData1 band counts every hidden row and equals the sample's
    // grand total.
    EXPECT_EQ(itemsNamed(report.prepared(), QStringLiteral("Heading")),
              QStringList{QString::number(SampleReport::grandTotal())});
}

} // namespace
