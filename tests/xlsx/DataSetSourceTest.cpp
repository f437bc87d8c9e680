// The table writer fed by a client dataset, filled in process through a
// scripted channel, and the workbook read back.

#include "XlsxFixtures.h"

#include "FakeChannel.h"
#include "TempDir.h"
#include "dataset/ClientDataSet.h"
#include "xlsx/DataSetTableSource.h"
#include "xlsx/TableWriter.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace harkel;
using namespace harkel::test;
using namespace harkel::xlsx;
using dataset::ClientDataSet;
using dataset::DataSetError;
using rpc::RpcJson;

namespace {

QString U(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// Every type a field can have, with nulls and Persian text.
RpcJson TableReply()
{
    // Eight fields of each type. 9007199254740993 is 2^53 + 1, which a double cannot hold exactly.
    // The second row is mostly nulls and an empty text, and the third has a literal "_x0041_" that
    // must come back unchanged.
    return RpcJson{{"fields",
                    {{{"name", "ID"}, {"type", "integer"}, {"size", 0}},
                     {{"name", "Serial"}, {"type", "largeint"}, {"size", 0}},
                     {{"name", "Title"}, {"type", "string"}, {"size", 50}},
                     {{"name", "Rate"}, {"type", "float"}, {"size", 0}},
                     {{"name", "Amount"}, {"type", "currency"}, {"size", 0}},
                     {{"name", "Done"}, {"type", "boolean"}, {"size", 0}},
                     {{"name", "Stamp"}, {"type", "datetime"}, {"size", 0}},
                     {{"name", "Note"}, {"type", "memo"}, {"size", 0}}}},
                   {"rows",
                    {{1, 9007199254740993LL, "سند فروش", 2.5, 1234.5, true, 45371.75, "a\nb"},
                     {2, nullptr, nullptr, nullptr, nullptr, false, 45371, ""},
                     {3, 7, "_x0041_", -0.125, 0, nullptr, nullptr, nullptr}}}};
}

// The dataset fetches through FakeChannel, whose answer returns the fixture's reply, so a test can
// change reply before Open.
struct DataSetSourceTest : ::testing::Test {
    DataSetSourceTest()
    {
        ds.SetProviderName(QStringLiteral("dspTable4Export"));
        ds.SetRemoteServer([this] { return &channel; });
        // Reads reply when called, not when the fixture is built.
        channel.answer = [this](const FakeChannel::Request &) { return reply; };
    }

    // Writes the source to table.xlsx on sheet "Accounts", keeps the writer's row count in
    // written, and reads every row back.
    QList<Row> writeAndRead(TableSource &source, TableWriterOptions options = {})
    {
        options.fileName = dir.filePath(QStringLiteral("table.xlsx"));
        options.sheetName = QStringLiteral("Accounts");
        written = TableWriter(options).write(source);
        WorkbookReader reader(options.fileName);
        EXPECT_EQ(reader.sheetNames(), QStringList{QStringLiteral("Accounts")});
        return ReadRows(reader);
    }

    // Formats each cell as "letter:text", adding "date " for date cells. Blank cells are not in
    // the row, so a missing letter shows a cell left empty.
    static QStringList Texts(const Row &row)
    {
        QStringList out;
        for (const Cell &c : row.cells)
            out.append(QStringLiteral("%1:%2%3").arg(ColumnLetters(c.column),
                                                     c.isDate ? QStringLiteral("date ") : QString(), c.text));
        return out;
    }

    TempDir dir;
    FakeChannel channel;
    RpcJson reply = TableReply();
    ClientDataSet ds;
    qint64 written = 0;
};

TEST_F(DataSetSourceTest, FieldsBecomeTypedColumnsCaptionedWithTheirLabels)
{
    ds.Open();
    ds.FieldByName(QStringLiteral("Title")).SetDisplayLabel(U(u"عنوان"));
    // The cursor sits on the last record, yet all three rows are expected below.
    ds.SetRecNo(3); // the source starts from the first record wherever the cursor is
    DataSetTableSource source(ds);
    const QList<TableColumn> columns = source.columns();
    ASSERT_EQ(columns.size(), 8);
    EXPECT_EQ(columns[2].name, QStringLiteral("Title"));
    EXPECT_EQ(columns[2].caption, U(u"عنوان"));
    // integer and largeint both give BigInt, datetime gives DateTime, and memo gives String.
    const QList<ColumnType> types = {ColumnType::BigInt,   ColumnType::BigInt,   ColumnType::String,
                                     ColumnType::Float,    ColumnType::Currency, ColumnType::Boolean,
                                     ColumnType::DateTime, ColumnType::String};
    for (int i = 0; i < columns.size(); ++i)
        EXPECT_EQ(columns[i].type, types[i]) << i;

    QList<qint64> progress;
    TableWriterOptions options;
    options.progress = [&](qint64 n) { progress.append(n); };
    const QList<Row> rows = writeAndRead(source, options);
    EXPECT_EQ(written, 3);
    // Called once per row with the running count.
    EXPECT_EQ(progress, (QList<qint64>{1, 2, 3}));
    EXPECT_TRUE(ds.Eof());
    // The caption row plus three records.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(Texts(rows[0]),
              (QStringList{QStringLiteral("A:ID"), QStringLiteral("B:Serial"), QStringLiteral("C:") + U(u"عنوان"),
                           QStringLiteral("D:Rate"), QStringLiteral("E:Amount"), QStringLiteral("F:Done"),
                           QStringLiteral("G:Stamp"), QStringLiteral("H:Note")}));
    // An integer past 2^53 is kept whole as text.
    EXPECT_EQ(Texts(rows[1]), (QStringList{QStringLiteral("A:1"), QStringLiteral("B:9007199254740993"),
                                           QStringLiteral("C:") + U(u"سند فروش"), QStringLiteral("D:2.5"),
                                           QStringLiteral("E:1234.5"), QStringLiteral("F:True"),
                                           QStringLiteral("G:date 2024/03/20 18:00:00"), QStringLiteral("H:a\nb")}));
    // The big integer is stored as text, the currency as a number.
    EXPECT_EQ(rows[1].cells[1].kind, CellKind::Text);
    EXPECT_EQ(rows[1].cells[4].kind, CellKind::Number);
    // Nulls and empty texts leave their cells blank.
    EXPECT_EQ(Texts(rows[2]),
              (QStringList{QStringLiteral("A:2"), QStringLiteral("F:False"), QStringLiteral("G:date 2024/03/20")}));
    // Zero is written as "0", because only null leaves a cell empty.
    EXPECT_EQ(Texts(rows[3]), (QStringList{QStringLiteral("A:3"), QStringLiteral("B:7"), QStringLiteral("C:_x0041_"),
                                           QStringLiteral("D:-0.125"), QStringLiteral("E:0")}));
}

TEST_F(DataSetSourceTest, EmptyDatasetGivesTheCaptionsAndClosedOneIsRefused)
{
    // An empty rows array gives an open dataset with fields but no records.
    reply["rows"] = RpcJson::array();
    ds.Open();
    DataSetTableSource source(ds);
    const QList<Row> rows = writeAndRead(source);
    EXPECT_EQ(written, 0);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].cells.size(), 8);

    ds.Close();
    // A closed dataset is refused when the source is built, not later when it is written.
    EXPECT_THROW(DataSetTableSource{ds}, DataSetError);
}

TEST_F(DataSetSourceTest, ChosenFieldsAreWrittenInTheirOrder)
{
    ds.Open();
    DataSetTableSource source(ds);
    TableWriterOptions options;
    // Names match regardless of case ("stamp" finds Stamp), and their order sets the column order.
    options.exportedFields = {QStringLiteral("stamp"), QStringLiteral("ID")};
    const QList<Row> rows = writeAndRead(source, options);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(Texts(rows[0]), (QStringList{QStringLiteral("A:Stamp"), QStringLiteral("B:ID")}));
    // Stamp is null in the third record, so only column B holds a value.
    EXPECT_EQ(Texts(rows[3]), (QStringList{QStringLiteral("B:3")}));
}

} // namespace
