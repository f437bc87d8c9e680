// The plain-data export of a report dataset opened from a real ztserver: the
// "Balance" report's lines as a right-to-left workbook with a caption row.

#include "FakePrompter.h"
#include "ServerFixture.h"
#include "TempDir.h"

#include "dataset/ClientDataSet.h"
#include "reports/ExportManager.h"
#include "xlsx/WorkbookReader.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::dataset::ClientDataSet;
using harkel::dataset::TFieldType;

namespace {

// U lets the non-Latin display labels be written as UTF-8 literals.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The fixture signs in to a server, points the balance dataset at the "dspRep" provider over the
// fixture's channel with the report code and empty filter parameters, and records every export
// event.
class PlainExportTest : public test::SignedInFixture {
protected:
    void SetUp() override
    {
        test::SignedInFixture::SetUp();
        balance.SetProviderName(QStringLiteral("dspRep"));
        rpc::IRpcChannel *c = channel.get();
        // The lambda holds the raw channel pointer, so the channel has to outlive every fetch made
        // by the dataset.
        balance.SetRemoteServer([c] { return c; });
        balance.CreateParam(QStringLiteral("RepCode"), TFieldType::ftString)
            .SetValue(Variant(QStringLiteral("Balance")));
        for (const char *name : {"FromDate", "ToDate"})
            balance.CreateParam(QString::fromLatin1(name), TFieldType::ftDateTime);
        for (const char *name : {"AccountNo", "Description"})
            balance.CreateParam(QString::fromLatin1(name), TFieldType::ftString);
        // Start and stop are kept as text and positions as numbers, so the whole sequence can be
        // compared at once.
        manager.OnExportProgressStart = [this](QObject *, int min, int max) {
            events << QStringLiteral("start %1 %2").arg(min).arg(max);
        };
        manager.OnExportProgress = [this](QObject *, int position) { positions << position; };
        manager.OnExportProgressStop = [this](QObject *, int min, int max) {
            events << QStringLiteral("stop %1 %2").arg(min).arg(max);
        };
    }

    QList<xlsx::Row> Rows(const QString &file)
    {
        QList<xlsx::Row> rows;
        xlsx::WorkbookReader reader(file);
        // Returning true keeps the reader going, so every row of the first sheet is collected.
        reader.readSheet(0, [&](const xlsx::Row &row) {
            rows << row;
            return true;
        });
        return rows;
    }

    ClientDataSet balance;
    TExportManager manager;
    test::FakePrompter prompter;
    ScopedPrompter scoped{prompter};
    test::TempDir dir;
    QStringList events;
    QList<int> positions;
};

TEST_F(PlainExportTest, ChosenFieldsWithTheirLabelsOneEventPerRecord)
{
    const QString file = dir.filePath(QStringLiteral("balance.xlsx"));
    manager.ExportToPlain(file, nullptr); // no dataset: nothing written, no event
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(events.isEmpty());

    manager.SetDataset4PlainExport(&balance);
    balance.Open();
    // Display labels become the caption row, in place of the field names.
    balance.FieldByName(QStringLiteral("Debit")).SetDisplayLabel(U("بدهکار"));
    balance.FieldByName(QStringLiteral("AccountNo")).SetDisplayLabel(U("شماره حساب"));
    const int records = balance.RecordCount();
    ASSERT_GT(records, 10);

    const QStringList fields{QStringLiteral("AccountNo"), QStringLiteral("Debit")};
    // Only the listed fields are written, in the order listed.
    manager.ExportToPlain(file, &fields);
    EXPECT_TRUE(balance.Active()) << "open before, open after";
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("start 0 %1").arg(records), QStringLiteral("stop 0 %1").arg(records)}));
    ASSERT_EQ(positions.size(), records);
    EXPECT_EQ(positions.first(), 1);
    EXPECT_EQ(positions.last(), records);
    EXPECT_EQ(manager.CurrentExportLabel(), file);
    const QList<xlsx::Row> rows = Rows(file);
    // One caption row plus one row for each record.
    ASSERT_EQ(rows.size(), records + 1);
    ASSERT_EQ(rows[0].cells.size(), 2);
    EXPECT_EQ(rows[0].cells[0].text, U("شماره حساب"));
    EXPECT_EQ(rows[0].cells[1].text, U("بدهکار"));
    EXPECT_EQ(rows[1].cells[0].text, QStringLiteral("1101"));

    // Closed before, closed after; every field without a list.
    balance.Close();
    positions.clear();
    // With no list every field is written, six columns; a dataset that was closed before is closed
    // again afterwards.
    manager.ExportToPlain(file, nullptr);
    EXPECT_FALSE(balance.Active());
    EXPECT_EQ(positions.size(), records);
    EXPECT_EQ(Rows(file)[0].cells.size(), 6);

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral(
                      "import sys, openpyxl; print(openpyxl.load_workbook(sys.argv[1]).active.sheet_view.rightToLeft)"),
                  file});
    // The right-to-left check runs only when python3 with openpyxl finishes within 60 seconds and
    // exits with 0, so a missing interpreter or module does not fail the test.
    if (python.waitForFinished(60000) && python.exitCode() == 0) {
        EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("True"));
    }
}

} // namespace
