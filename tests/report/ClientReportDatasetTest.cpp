/*
 * Tests a report dataset that wraps a client dataset: it reads the client dataset's typed values,
 * moves that dataset's own cursor, honours aliases, display labels and record ranges, feeds group
 * totals, and reports a closed or destroyed source as a ReportError. The fixture opens the client
 * dataset through a fake channel whose answer is the fixture's reply member, so a test can swap
 * reply and reopen to get other fields. show() rebuilds a one-band report on each call and returns
 * the first page's text, one line per record.
 */
#include "FakeChannel.h"

#include "dataset/ClientDataSet.h"
#include "report/ClientReportDataset.h"
#include "report/Report.h"
#include "report/ReportError.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

using namespace harkel;
using harkel::dataset::ClientDataSet;
using harkel::rpc::RpcJson;
using harkel::test::FakeChannel;

namespace {

// Turns a UTF-8 literal into a QString so the Persian texts compare as written.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// 46000 is 2025-12-09 (1404/09/18); .75 is 18:00.
RpcJson LogReply()
{
    // Six typed columns and four rows. The third row is null in every column but ID, and the
    // cursor and printing tests rely on that. Big is 2^53 + 1, the first integer a double cannot
    // hold exactly.
    return RpcJson{{"fields",
                    {{{"name", "ID"}, {"type", "integer"}, {"size", 0}},
                     {{"name", "LogTitle"}, {"type", "string"}, {"size", 100}},
                     {{"name", "Amount"}, {"type", "currency"}, {"size", 0}},
                     {{"name", "DATE"}, {"type", "datetime"}, {"size", 0}},
                     {{"name", "Big"}, {"type", "largeint"}, {"size", 0}},
                     {{"name", "Done"}, {"type", "boolean"}, {"size", 0}}}},
                   {"rows",
                    {{1, "ورود کاربر", 1250.5, 46000.75, 9007199254740993LL, true},
                     {2, "ذخیره سند", 100, 46001, 2, false},
                     {3, nullptr, nullptr, nullptr, nullptr, nullptr},
                     {4, "حذف سند", 7, 46002, 4, true}}}};
}

// A client dataset filled through a scripted channel, and a one-band report
// over it under the name the templates use.
struct ClientReportFixture : ::testing::Test {
    // The client dataset is opened before the report dataset wraps it. The report gets only a raw
    // pointer to the wrapper, which the fixture keeps owning.
    ClientReportFixture()
    {
        ds = std::make_unique<ClientDataSet>();
        ds->SetProviderName(QStringLiteral("dspLog"));
        // The getter yields the fixture's channel, which lives as long as the fixture.
        ds->SetRemoteServer([this] { return &channel; });
        // The answer returns reply as it is when called, so assigning reply later changes what the
        // next Open receives.
        channel.answer = [this](const FakeChannel::Request &) { return reply; };
        ds->Open();
        // The wrapper holds a plain pointer to ds; the unique_ptr lets a test destroy ds while the
        // wrapper lives on.
        data = std::make_unique<ClientReportDataset>(QStringLiteral("frxdbLog"), ds.get());
        report.addDataset(data.get());
    }

    // Builds a report whose data band shows text once per record.
    QString show(const QString &text)
    {
        // Clearing first lets show be called repeatedly in one test without pages piling up.
        report.clearPages();
        ReportPage &page = report.addPage(QStringLiteral("P"));
        Band &band = page.addBand(BandType::MasterData, QStringLiteral("M"), 6);
        band.dataset = QStringLiteral("frxdbLog");
        band.add<TextObject>(QStringLiteral("T"), QRectF(0, 0, 150, 6))->text = text;
        // This is EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(report.prepare());
        return report.prepared().pageText(0);
    }

    // Members are destroyed in reverse order, so report and data go before ds, and ds goes before
    // the channel its getter points to.
    FakeChannel channel;
    RpcJson reply = LogReply();
    std::unique_ptr<ClientDataSet> ds;
    std::unique_ptr<ClientReportDataset> data;
    Report report;
};

TEST_F(ClientReportFixture, ReadsTypedValuesOnTheClientDataSetsCursor)
{
    data->first();
    EXPECT_EQ(data->fieldNames(),
              (QStringList{QStringLiteral("ID"), QStringLiteral("LogTitle"), QStringLiteral("Amount"),
                           QStringLiteral("DATE"), QStringLiteral("Big"), QStringLiteral("Done")}));
    // Lower-case "id" finds the field named ID, and "Date" below finds DATE, so lookups ignore
    // case.
    const QVariant id = data->value(QStringLiteral("id"));
    EXPECT_EQ(id.typeId(), QMetaType::Int);
    EXPECT_EQ(id.toInt(), 1);
    EXPECT_EQ(data->value(QStringLiteral("LogTitle")), QVariant(U("ورود کاربر")));
    EXPECT_EQ(data->value(QStringLiteral("Amount")), QVariant(1250.5));
    const QVariant date = data->value(QStringLiteral("Date"));
    ASSERT_EQ(date.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(date.toDateTime(), QDateTime(QDate(2025, 12, 9), QTime(18, 0)));
    // A 64-bit integer beyond a double's exact range stays exact.
    const QVariant big = data->value(QStringLiteral("Big"));
    // It is kept as LongLong rather than double; a double would round 9007199254740993 to
    // 9007199254740992.
    EXPECT_EQ(big.typeId(), QMetaType::LongLong);
    EXPECT_EQ(big.toLongLong(), 9007199254740993LL);
    EXPECT_EQ(data->value(QStringLiteral("Done")), QVariant(true));

    // The report moves the client dataset's own cursor.
    data->next();
    data->next();
    // RecNo counts from 1, so first plus two nexts lands on the third, all-null record.
    EXPECT_EQ(ds->RecNo(), 3);
    // Null cells come back as invalid QVariants, not as empty strings or zeros.
    for (const char *field : {"LogTitle", "Amount", "DATE", "Big", "Done"})
        EXPECT_FALSE(data->value(QString::fromLatin1(field)).isValid()) << field;
    data->next();
    data->next();
    // Two more nexts pass the fourth and last record, so the wrapper and the client dataset both
    // report end of data.
    EXPECT_TRUE(data->eof());
    EXPECT_TRUE(ds->Eof());
    EXPECT_THROW(data->value(QStringLiteral("NoSuchField")), ReportError);

    // Numbers stay numbers (+ adds, it does not join texts) in expressions;
    // empty cells print nothing.
    data->setRangeEndCount(2);
    // With the range cut to two records, 1250.5 + 1 = 1251.5 and 100 + 1 = 101, one line each.
    EXPECT_EQ(show(QStringLiteral("[<frxdbLog.\"Amount\"> + 1]")), QStringLiteral("1251.5\n101"));
    // -1 lifts the limit so all four records print; the null third record prints only the
    // separator.
    data->setRangeEndCount(-1);
    EXPECT_EQ(show(QStringLiteral("[frxdbLog.\"DATE\"]|[frxdbLog.\"Big\"]")),
              QStringLiteral("2025/12/09 18:00:00|9007199254740993\n2025/12/10|2\n|\n2025/12/11|4"));
}

TEST_F(ClientReportFixture, AliasesDisplayLabelsAndTheRecordRange)
{
    ds->FieldByName(QStringLiteral("Amount")).SetDisplayLabel(U("مبلغ"));
    ds->FieldByName(QStringLiteral("DATE")).SetDisplayLabel(U("تاریخ"));
    data->setFieldAlias(QStringLiteral("LogTitle"), U("موضوع"));
    // An alias given to the report dataset goes before a display label.
    data->setFieldAlias(QStringLiteral("ID"), U("تاریخ"));
    data->setRangeEndCount(2);
    const QString text = U("[frxdbLog.\"موضوع\"] [frxdbLog.\"مبلغ\"] [frxdbLog.\"تاریخ\"] [Line]");
    // [Line] numbers the printed records, so here it matches ID.
    EXPECT_EQ(show(text), U("ورود کاربر 1250.5 1 1\nذخیره سند 100 2 2"));

    auto *object = report.findObjectAs<TextObject>(QStringLiteral("T"));
    object->text = QStringLiteral("[frxdbLog.\"DATE\"]");
    object->format = DisplayFormat::Date;
    // The jalali mask with the Date format prints only the date part of DATE; the null third
    // record prints no line.
    object->formatMask = QStringLiteral("jalali");
    data->setRangeEndCount(-1);
    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(report.prepared().pageText(0), QStringLiteral("1404/09/18\n1404/09/19\n1404/09/20"));
}

// A group header over the client dataset shows the totals of its group.
TEST_F(ClientReportFixture, GroupTotalsOverAClientDataSet)
{
    report.clearPages();
    ReportPage &page = report.addPage(QStringLiteral("P"));
    Band &header = page.addBand(BandType::GroupHeader, QStringLiteral("GH"), 6);
    // A new group starts whenever Done changes: true, false, null, true gives four groups of one
    // record each.
    header.condition = QStringLiteral("<frxdbLog.\"Done\">");
    header.add<TextObject>(QStringLiteral("Head"), QRectF(0, 0, 150, 6))->text =
        QStringLiteral("[frxdbLog.\"Done\"]: [SUM(<frxdbLog.\"Amount\">)] [COUNT(M)]");
    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("M"), 6);
    rows.dataset = QStringLiteral("frxdbLog");
    // Added last but printed first, the title totals band M as 1250.5 + 100 + 0 + 7 = 1357.5; the
    // null amount's group sums to 0.
    Band &title = page.addBand(BandType::ReportTitle, QStringLiteral("T"), 6);
    title.add<TextObject>(QStringLiteral("Total"), QRectF(0, 0, 150, 6))->text =
        QStringLiteral("[SUM(<frxdbLog.\"Amount\">, M)]");
    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(report.prepared().pageText(0), QStringLiteral("1357.5\nTrue: 1250.5 1\nFalse: 100 1\n: 0 1\nTrue: 7 1"));
}

TEST_F(ClientReportFixture, ClosedReopenedAndDestroyedClientDataSets)
{
    const QString text = QStringLiteral("[frxdbLog.\"LogTitle\"]");
    ASSERT_EQ(show(text), U("ورود کاربر\nذخیره سند\nحذف سند"));

    // Closed between builds: a Persian error naming the dataset, no pages.
    ds->Close();
    // try/catch rather than EXPECT_THROW lets the message be checked, and ADD_FAILURE marks a
    // prepare that returned without throwing.
    try {
        report.prepare();
        ADD_FAILURE();
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(U("«frxdbLog» بسته است"))) << e.message().toStdString();
    }

    // Reopened with other fields in another order: read afresh by name.
    reply = RpcJson{{"fields",
                     {{{"name", "Extra"}, {"type", "integer"}, {"size", 0}},
                      {{"name", "LogTitle"}, {"type", "string"}, {"size", 100}}}},
                    {"rows", {{5, "تازه"}}}};
    ds->Open();
    // LogTitle has moved and Extra is new, yet both print, so the wrapper finds fields by name
    // after each reopen.
    EXPECT_EQ(show(text), U("تازه"));
    EXPECT_EQ(show(QStringLiteral("[frxdbLog.\"Extra\"]")), QStringLiteral("5"));

    // Closed while the report is being built.
    reply = LogReply();
    // Close then Open reloads the original six fields for the next build.
    ds->Close();
    ds->Open();
    report.clearPages();
    ReportPage &page = report.addPage(QStringLiteral("P"));
    // The small page spreads four records over more than one page, so progress fires while records
    // remain and the close lands mid-build.
    page.paperWidth = page.paperHeight = 40; // three records a page
    Band &band = page.addBand(BandType::MasterData, QStringLiteral("M"), 6);
    band.dataset = QStringLiteral("frxdbLog");
    band.add<TextObject>(QStringLiteral("T"), QRectF(0, 0, 20, 6))->text = text;
    // ds is the connection's context, so the connection ends when ds is destroyed below and the
    // later prepare no longer closes anything.
    QObject::connect(&report, &Report::progress, ds.get(), [this] { ds->Close(); });
    EXPECT_THROW(report.prepare(), ReportError);

    // Destroyed: the report dataset lets go of it.
    ds.reset();
    // The wrapper clears its pointer when ds is destroyed; the next build then fails with a
    // ReportError naming frxdbLog.
    EXPECT_EQ(data->source(), nullptr);
    try {
        report.prepare();
        ADD_FAILURE();
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(U("«frxdbLog»"))) << e.message().toStdString();
    }
}

} // namespace
