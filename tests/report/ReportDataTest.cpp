// How a report reads its data: master and detail bands, the line counters
// of a detail band, empty cells in expressions, dataset fields in the report
// script, and the page number that band events read.

#include "FakeChannel.h"

#include "dataset/ClientDataSet.h"
#include "report/ClientReportDataset.h"
#include "report/Report.h"

#include <gtest/gtest.h>

#include <memory>

using namespace harkel;
using harkel::dataset::ClientDataSet;
using harkel::rpc::RpcJson;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The texts of the items, in printing order, over every page.
QStringList Items(const Report &report)
{
    QStringList texts;
    for (const PreparedPage &page : report.prepared().pages)
        for (const PreparedItem &item : page.items)
            texts << item.name + u':' + item.text;
    return texts;
}

// A page of 100 × 60 mm with 40 mm of room for bands.
ReportPage &ShortPage(Report &report)
{
    ReportPage &page = report.addPage(QStringLiteral("P"));
    page.landscape = true;
    page.paperWidth = 100;
    page.paperHeight = 60;
    page.marginTop = page.marginBottom = 10;
    return page;
}

// Three invoices: the first with three lines, the second with none, the
// third with two. The lines are stored out of invoice order, as a query
// over a whole table may give them.
const QList<QVariantList> kInvoices = {{1, U("الف")}, {2, U("ب")}, {3, U("ج")}};
const QList<QVariantList> kLines = {
    {3, U("قلم ۳-۱")}, {1, U("قلم ۱-۱")}, {1, U("قلم ۱-۲")}, {3, U("قلم ۳-۲")}, {1, U("قلم ۱-۳")},
};

// A client dataset over the lines, filled through a scripted channel.
struct ClientLines {
    ClientLines()
    {
        RpcJson rows = RpcJson::array();
        for (const QVariantList &line : kLines)
            rows.push_back({line[0].toInt(), line[1].toString().toStdString()});
        channel.answer = [rows](const test::FakeChannel::Request &) {
            return RpcJson{{"fields",
                            {{{"name", "InvoiceID"}, {"type", "integer"}, {"size", 0}},
                             {{"name", "Item"}, {"type", "string"}, {"size", 50}}}},
                           {"rows", rows}};
        };
        ds.SetProviderName(QStringLiteral("dspLines"));
        ds.SetRemoteServer([this] { return &channel; });
        ds.Open();
    }
    test::FakeChannel channel;
    ClientDataSet ds;
};

struct MasterDetailCase {
    const char *name;
    bool clientDetail; // the lines through the client-dataset adapter
};

class MasterDetail : public ::testing::TestWithParam<MasterDetailCase> {};

TEST_P(MasterDetail, EachMasterPrintsItsOwnDetailsCountedByTheDetailBand)
{
    MemoryDataset invoices(QStringLiteral("Inv"), {QStringLiteral("ID"), QStringLiteral("Customer")});
    for (const QVariantList &row : kInvoices)
        invoices.appendRow(row);
    MemoryDataset memoryLines(QStringLiteral("Lines"), {QStringLiteral("InvoiceID"), QStringLiteral("Item")});
    for (const QVariantList &row : kLines)
        memoryLines.appendRow(row);
    ClientLines client;
    ClientReportDataset clientLines(QStringLiteral("Lines"), &client.ds);
    ReportDataset &lines = GetParam().clientDetail ? static_cast<ReportDataset &>(clientLines) : memoryLines;
    lines.setMasterLink(&invoices, QStringLiteral("ID"), QStringLiteral("InvoiceID"));

    Report report;
    report.addDataset(&invoices);
    report.addDataset(&lines);
    ReportPage &page = report.addPage(QStringLiteral("P"));
    Band &master = page.addBand(BandType::MasterData, QStringLiteral("M"), 6);
    master.dataset = QStringLiteral("Inv");
    master.add<TextObject>(QStringLiteral("Invoice"), QRectF(0, 0, 60, 6))->text =
        QStringLiteral("[Line] [Inv.\"Customer\"]");
    Band &detail = page.addBand(BandType::DetailData, QStringLiteral("D"), 6);
    detail.dataset = QStringLiteral("Lines");
    detail.add<TextObject>(QStringLiteral("Line"), QRectF(0, 0, 60, 6))->text =
        QStringLiteral("[Line] [Line#] [Lines.\"Item\"]");
    Band &summary = page.addBand(BandType::ReportSummary, QStringLiteral("S"), 6);
    summary.add<TextObject>(QStringLiteral("Count"), QRectF(0, 0, 60, 6))->text = QStringLiteral("[COUNT(D)]");

    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(Items(report), (QStringList{U("Invoice:1 الف"), U("Line:1 1 قلم ۱-۱"), U("Line:2 2 قلم ۱-۲"),
                                          U("Line:3 3 قلم ۱-۳"), U("Invoice:2 ب"), U("Invoice:3 ج"),
                                          U("Line:1 4 قلم ۳-۱"), U("Line:2 5 قلم ۳-۲"), U("Count:5")}));

    // Walked on its own, outside any master record, the detail dataset
    // follows the master's current record.
    invoices.first();
    int count = 0;
    for (lines.first(); !lines.eof(); lines.next())
        ++count;
    EXPECT_EQ(count, 3);
    lines.setMasterLink(nullptr, {}, {});
    count = 0;
    for (lines.first(); !lines.eof(); lines.next())
        ++count;
    EXPECT_EQ(count, int(kLines.size()));
}

INSTANTIATE_TEST_SUITE_P(Datasets, MasterDetail,
                         ::testing::Values(MasterDetailCase{"Memory", false}, MasterDetailCase{"Client", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// An empty cell reaches expressions and the script as null: printed alone it
// is empty, in arithmetic it counts as 0.
TEST(ReportScript, EmptyCellsAreNullInExpressions)
{
    MemoryDataset data(QStringLiteral("D"), {QStringLiteral("X")});
    data.appendRow({QVariant()});
    data.appendRow({4});
    Report report;
    report.addDataset(&data);
    ReportPage &page = report.addPage(QStringLiteral("P"));
    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("M"), 6);
    rows.dataset = QStringLiteral("D");
    rows.add<TextObject>(QStringLiteral("V"), QRectF(0, 0, 60, 6))->text =
        QStringLiteral("[<D.\"X\">]|[<D.\"X\"> + 1]|[<D.\"X\"> === null]");
    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(Items(report), (QStringList{QStringLiteral("V:|1|True"), QStringLiteral("V:4|5|False")}));
}

// The report script reads dataset fields with the templates' syntax: a
// group header's event builds the parts' file names from each group's
// region, and records the page it prints on.
TEST(ReportScript, ScriptReadsFieldsAndBandEventsReadTheirOwnPage)
{
    MemoryDataset data(QStringLiteral("D"), {QStringLiteral("Region"), QStringLiteral("N")});
    for (int i = 0; i < 12; ++i)
        data.appendRow({U("منطقه %1").arg(i / 3 + 1), i});
    Report report;
    report.addDataset(&data);
    report.script = QStringLiteral("var Names = '', Pages = '', Rows = '';\n"
                                   "// a comment that isn't code: <D.\"Region\"> stays as it is\n"
                                   "function Group(b) { Names = Names + <D.\"Region\"> + ','; "
                                   "Pages = Pages + <Page> + ','; }\n"
                                   "function Row(b) { Rows = Rows + Get('Page') + ','; }\n");
    // A header and three rows of 9 mm, and no room for the next header.
    ReportPage &page = ShortPage(report);
    Band &header = page.addBand(BandType::GroupHeader, QStringLiteral("G"), 9);
    header.condition = QStringLiteral("<D.\"Region\">");
    header.onBeforePrint = QStringLiteral("Group");
    header.add<TextObject>(QStringLiteral("H"), QRectF(0, 0, 60, 9))->text = QStringLiteral("[D.\"Region\"]");
    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("M"), 9);
    rows.dataset = QStringLiteral("D");
    rows.onBeforePrint = QStringLiteral("Row");
    rows.add<TextObject>(QStringLiteral("R"), QRectF(0, 0, 60, 9))->text = QStringLiteral("[D.\"N\"]");
    ASSERT_TRUE(report.prepare());

    // Where each band printed, read from the pages.
    QStringList headerPages, rowPages;
    for (int p = 0; p < report.prepared().pageCount(); ++p)
        for (const PreparedItem &item : report.prepared().pages[p].items)
            (item.name == u"H" ? headerPages : rowPages) << QString::number(p + 1);
    ASSERT_EQ(headerPages,
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    ASSERT_EQ(rowPages.size(), 12);
    EXPECT_EQ(report.variableText(QStringLiteral("Pages")), headerPages.join(u',') + u',');
    EXPECT_EQ(report.variableText(QStringLiteral("Rows")), rowPages.join(u',') + u',');
    EXPECT_EQ(report.variableText(QStringLiteral("Names")), U("منطقه 1,منطقه 2,منطقه 3,منطقه 4,"));
}

// A band that its own event hides at the bottom of a page takes no page
// break with it; a band that starts a new page reads the new page.
TEST(ReportScript, BandEventPagesWithHiddenBandsAndNewPages)
{
    MemoryDataset data(QStringLiteral("D"), {QStringLiteral("N")});
    for (int i = 1; i <= 5; ++i)
        data.appendRow({i});
    Report report;
    report.addDataset(&data);
    report.script = QStringLiteral("var Seen = '';\n"
                                   "function Row(b) { Seen = Seen + <D.\"N\"> + '@' + <Page> + ',';"
                                   " SetVisible('M', <D.\"N\"> != 5); }\n"
                                   "function Tail(b) { Seen = Seen + 'S@' + <Page>; }\n");
    ReportPage &page = ShortPage(report);
    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("M"), 9);
    rows.dataset = QStringLiteral("D");
    rows.onBeforePrint = QStringLiteral("Row");
    rows.add<TextObject>(QStringLiteral("R"), QRectF(0, 0, 60, 9))->text = QStringLiteral("[D.\"N\"]");
    Band &fits = page.addBand(BandType::ReportSummary, QStringLiteral("S1"), 4);
    fits.add<TextObject>(QStringLiteral("F"), QRectF(0, 0, 60, 4))->text = QStringLiteral("fits");
    Band &summary = page.addBand(BandType::ReportSummary, QStringLiteral("S2"), 9);
    summary.startNewPage = true;
    summary.onBeforePrint = QStringLiteral("Tail");
    summary.add<TextObject>(QStringLiteral("T"), QRectF(0, 0, 60, 9))->text = QStringLiteral("end");
    ASSERT_TRUE(report.prepare());
    // Rows 1 to 4 fill page 1 but for 4 mm; row 5 would start page 2 but
    // hides itself, so the first summary still fits on page 1; the second
    // starts page 2.
    EXPECT_EQ(report.variableText(QStringLiteral("Seen")), QStringLiteral("1@1,2@1,3@1,4@1,5@2,S@2"));
    ASSERT_EQ(report.prepared().pageCount(), 2);
    EXPECT_EQ(report.prepared().pageText(0), QStringLiteral("1\n2\n3\n4\nfits"));
    EXPECT_EQ(report.prepared().pageText(1), QStringLiteral("end"));
}

// With TotalPages the report is built twice; its progress counts the pages once.
TEST(ReportProgress, TotalPagesBuildCountsPagesOnce)
{
    MemoryDataset data(QStringLiteral("D"), {QStringLiteral("N")});
    for (int i = 1; i <= 9; ++i)
        data.appendRow({i});
    Report report;
    report.addDataset(&data);
    ReportPage &page = ShortPage(report);
    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("M"), 9);
    rows.dataset = QStringLiteral("D");
    rows.add<TextObject>(QStringLiteral("R"), QRectF(0, 0, 60, 9))->text = QStringLiteral("[Page] / [TotalPages]");
    QList<int> running;
    QObject::connect(&report, &Report::progress, [&](ProgressKind kind, int value) {
        if (kind == ProgressKind::Running)
            running << value;
    });
    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(running, (QList<int>{1, 2, 3})) << "the counting pass reports as Counting";
    EXPECT_EQ(report.prepared().pageText(2), QStringLiteral("3 / 3"));
}

} // namespace
