/*
 * Tests a client dataset that opens by sending a "$dataset.open" request through whatever channel
 * its remote-server callback returns, builds fields and rows from the reply, and exposes them
 * through a cursor and two Qt item models. Each test uses a fixture whose fake channel answers any
 * request with the fixture's current reply, so a test changes what the server returns by assigning
 * reply before calling Open. The tests cover parameter and field lookup, cursor movement,
 * rejection of replies that don't fit their columns, currency edge values, open and close hooks,
 * stored definitions, and how the models reset as the dataset opens and closes.
 */
#include "FakeChannel.h"
#include "dataset/ClientDataSet.h"
#include "dataset/DataSetColumnsModel.h"
#include "dataset/DataSetModel.h"
#include "rpc/RpcErrors.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>
#include <optional>

using harkel::Variant;
using harkel::dataset::ClientDataSet;
using harkel::dataset::DataSetColumnsModel;
using harkel::dataset::DataSetError;
using harkel::dataset::DataSetModel;
using harkel::dataset::TFieldType;
using harkel::rpc::RpcJson;
using harkel::test::FakeChannel;

namespace {

// Four fields and three rows; row 2 has a null UserName and a zero amount, and row 3 a null Done,
// which later tests rely on.
RpcJson LogReply()
{
    return RpcJson{{"fields",
                    {{{"name", "LogID"}, {"type", "integer"}, {"size", 0}},
                     {{"name", "UserName"}, {"type", "string"}, {"size", 50}},
                     {{"name", "Amount"}, {"type", "currency"}, {"size", 0}},
                     {{"name", "Done"}, {"type", "boolean"}, {"size", 0}}}},
                   {"rows", {{1, "مدیر", 12.5, true}, {2, nullptr, 0, false}, {3, "علی", 1.25, nullptr}}}};
}

// Members are built before the constructor body runs, so the lambdas can capture this and reach
// channel and reply safely.
struct DataSetFixture : ::testing::Test {
    DataSetFixture()
    {
        ds.SetProviderName(QStringLiteral("dspLog"));
        ds.SetRemoteServer([this] { return &channel; });
        // The reply is returned when the request arrives, not when the lambda is made, so tests
        // may replace it before each Open.
        channel.answer = [this](const FakeChannel::Request &) { return reply; };
    }
    FakeChannel channel;
    RpcJson reply = LogReply();
    ClientDataSet ds;
};

TEST_F(DataSetFixture, OpensThroughTheChannelWithItsParameters)
{
    ds.CreateParam(QStringLiteral("UserID"), TFieldType::ftString);
    ds.CreateParam(QStringLiteral("FromDate"), TFieldType::ftDateTime);
    ds.CreateParam(QStringLiteral("DoFromDate"), TFieldType::ftBoolean);
    // Looked up without regard to case; values take the parameter's type.
    ds.ParamByName(QStringLiteral("userid")).SetValue(Variant(QStringLiteral("7")));
    ds.ParamByName(QStringLiteral("DOFROMDATE")).SetValue(Variant(true));
    EXPECT_THROW(ds.ParamByName(QStringLiteral("Missing")), DataSetError);
    // Fails because names compare without regard to case, so this clashes with "UserID".
    EXPECT_THROW(ds.CreateParam(QStringLiteral("USERID"), TFieldType::ftString), DataSetError);

    ds.Open();
    ASSERT_EQ(channel.requests.size(), 1u);
    EXPECT_EQ(channel.requests[0].method, QStringLiteral("$dataset.open"));
    // FromDate was created but never set, so it goes out as null.
    EXPECT_EQ(
        channel.requests[0].params,
        (RpcJson{{"provider", "dspLog"}, {"params", {{"UserID", "7"}, {"FromDate", nullptr}, {"DoFromDate", true}}}}));
    EXPECT_TRUE(ds.Active());
    ASSERT_EQ(ds.Fields().size(), 4u);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("amount")).DataType(), TFieldType::ftCurrency);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("UserName")).Size(), 50);
    EXPECT_THROW(ds.FieldByName(QStringLiteral("Nope")), DataSetError);

    // A second open of an open dataset asks nothing.
    ds.Open();
    EXPECT_EQ(channel.requests.size(), 1u);
}

TEST_F(DataSetFixture, CursorWalksTheRecords)
{
    ds.Open();
    QStringList seen;
    // RecNo counts from 1 while the cursor stands on a record.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        seen << QStringLiteral("%1:%2:%3:%4")
                    .arg(ds.RecNo())
                    .arg(ds.FieldByName(QStringLiteral("LogID")).Value().toInt())
                    .arg(ds.FieldByName(QStringLiteral("UserName")).AsString())
                    .arg(ds.FieldByName(QStringLiteral("Amount")).Value().toCurrency().toString());
    }
    // Row 2's null UserName reads as an empty string through AsString, and its zero amount prints
    // as "0".
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("1:1:مدیر:12.5"), QStringLiteral("2:2::0"), QStringLiteral("3:3:علی:1.25")}));
    // When Next runs past the end, the cursor stays on the last record, whose Done is null.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("Done")).IsNull());
    ds.SetRecNo(2);
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("Done")).Value().toBool());
    // Only three records exist, so 4 is out of range.
    EXPECT_THROW(ds.SetRecNo(4), DataSetError);

    ds.Close();
    // With StoreDefs off, Close drops the fields and the cursor, and cursor moves then throw.
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_THROW(ds.First(), DataSetError);
    EXPECT_TRUE(ds.Fields().empty());
}

// With no rows the fields are still defined, the cursor is at Eof with RecNo 0, and reading a
// field yields null.
TEST_F(DataSetFixture, EmptyProviderOpensWithItsFieldsAndNoRecords)
{
    reply["rows"] = RpcJson::array();
    ds.Open();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_EQ(ds.Fields().size(), 4u);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("LogID")).IsNull());
}

TEST_F(DataSetFixture, RepliesThatDoNotFitLeaveItClosed)
{
    const std::vector<std::pair<const char *, RpcJson>> cases = {
        {"text in an integer field",
         RpcJson{{"fields", {{{"name", "N"}, {"type", "integer"}, {"size", 0}}}}, {"rows", {{"x"}}}}},
        {"number in a text field",
         RpcJson{{"fields", {{{"name", "S"}, {"type", "string"}, {"size", 0}}}}, {"rows", {{1}}}}},
        {"duplicate field",
         RpcJson{{"fields",
                  {{{"name", "A"}, {"type", "string"}, {"size", 0}}, {{"name", "a"}, {"type", "string"}, {"size", 0}}}},
                 {"rows", RpcJson::array()}}},
    };
    for (const auto &[what, bad] : cases) {
        SCOPED_TRACE(what);
        reply = bad;
        EXPECT_THROW(ds.Open(), DataSetError);
        // A refused reply leaves no fields and an inactive dataset, so the next case's Open really
        // asks the channel again.
        EXPECT_FALSE(ds.Active());
        EXPECT_TRUE(ds.Fields().empty());
    }
    // Not a dataset at all: the channel's protocol error reaches the caller.
    reply = RpcJson{{"fields", 1}};
    EXPECT_THROW(ds.Open(), harkel::rpc::RpcProtocolError);
    EXPECT_FALSE(ds.Active());
}

// Amounts at and past the edge of the currency (±922,337,203,685,477 whole
// units and their ten-thousandths), as JSON integers, doubles and texts:
// each reads as exactly its figure, or the open is refused with a message
// that names the column and the value. None wraps into another figure.
TEST_F(DataSetFixture, AmountsAreExactOrRefused)
{
    using harkel::Currency;
    // Currency is held in ten-thousandths: 922337203685477 × 10000 = 9223372036854770000 still
    // fits under the signed 64-bit maximum 9223372036854775807, while one more whole unit does
    // not.
    constexpr qint64 kMax = 922337203685477;
    const struct {
        const char *what;
        const char *type;
        RpcJson cell;
        std::optional<Variant> expected; // none: refused
        const char *shown = "";          // the value as the refusal names it
    } cases[] = {
        {"largest whole amount", "currency", kMax, Variant(Currency::fromInteger(kMax))},
        {"largest whole amount as a double", "currency", double(kMax), Variant(Currency::fromInteger(kMax))},
        {"most negative whole amount", "currency", -kMax, Variant(Currency::fromInteger(-kMax))},
        {"most negative whole amount as a double", "currency", -double(kMax), Variant(Currency::fromInteger(-kMax))},
        {"a fraction of a large amount", "currency", 14073748835532.8125,
         Variant(Currency::fromScaled(140737488355328125))},
        {"a ten-thousandth", "currency", 0.0001, Variant(Currency::fromScaled(1))},
        {"one past the largest", "currency", kMax + 1, std::nullopt, "922337203685478"},
        {"one past the largest as a double", "currency", double(kMax + 1), std::nullopt, "922337203685478"},
        {"one past the most negative", "currency", -kMax - 1, std::nullopt, "-922337203685478"},
        {"past 2^53", "currency", qint64(9007199254740993), std::nullopt, "9007199254740993"},
        {"a huge double", "currency", 1e300, std::nullopt, "1e+300"},
        {"past the signed 64-bit range", "currency", std::numeric_limits<quint64>::max(), std::nullopt,
         "18446744073709551615"},
        {"a large integer past the signed 64-bit range", "largeint", std::numeric_limits<quint64>::max(), std::nullopt,
         "18446744073709551615"},
        {"a large integer at its edge", "largeint", std::numeric_limits<qint64>::max(),
         Variant(std::numeric_limits<qint64>::max())},
        {"an amount as text", "currency", "922337203685477", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reply = RpcJson{{"fields", {{{"name", "Debit"}, {"type", c.type}, {"size", 0}}}}, {"rows", {{c.cell}}}};
        // Without closing, Open on an already open dataset would send no request and the new reply
        // would never be read.
        ds.Close();
        try {
            ds.Open();
            // Reaching here means the cell was accepted; a case meant to be refused fails and
            // prints what was read.
            ASSERT_TRUE(c.expected.has_value())
                << "read as " << ds.FieldByName(QStringLiteral("Debit")).AsString().toStdString();
            const Variant got = ds.FieldByName(QStringLiteral("Debit")).Value();
            EXPECT_EQ(got, *c.expected) << got.toString().toStdString();
        } catch (const DataSetError &e) {
            EXPECT_FALSE(c.expected.has_value()) << e.message().toStdString();
            EXPECT_FALSE(ds.Active());
            EXPECT_TRUE(e.message().contains(QStringLiteral("«Debit»"))) << e.message().toStdString();
            // The refusal must quote the value as sent, for example "1e+300" for the huge double.
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.shown))) << e.message().toStdString();
        }
    }
}

TEST_F(DataSetFixture, HooksRunAroundOpenAndClose)
{
    QStringList events;
    bool connected = false;
    // A channel is handed out only while the hook-managed flag is set.
    ds.SetRemoteServer([&]() -> harkel::rpc::IRpcChannel * { return connected ? &channel : nullptr; });
    ds.SetBeforeOpen([&](ClientDataSet &) {
        events << QStringLiteral("before");
        connected = true; // the hook connects, as the data module's does
    });
    ds.SetAfterClose([&](ClientDataSet &) {
        events << QStringLiteral("after");
        connected = false;
    });
    ds.Open();
    ds.Close();
    ds.Close(); // a closed dataset runs no hook
    EXPECT_EQ(events, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));

    // Without a channel after the hook the open fails and the dataset stays closed.
    ds.SetBeforeOpen({});
    // With no BeforeOpen hook, connected stays false after the earlier AfterClose, the callback
    // gives null, and Open throws.
    EXPECT_THROW(ds.Open(), DataSetError);
    EXPECT_FALSE(ds.Active());
}

TEST_F(DataSetFixture, StoredDefinitionsKeepTheirLabels)
{
    // With StoreDefs on, Close keeps the field definitions and any labels set on them.
    ds.SetStoreDefs(true);
    ds.Open();
    ds.FieldByName(QStringLiteral("UserName")).SetDisplayLabel(QStringLiteral("کاربر"));
    ds.Close();
    ASSERT_EQ(ds.Fields().size(), 4u);
    ds.Open();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("UserName")).DisplayLabel(), QStringLiteral("کاربر"));
    // A field whose label was never set shows its name.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("LogID")).DisplayLabel(), QStringLiteral("LogID"));
}

TEST_F(DataSetFixture, ModelFollowsTheDataSet)
{
    DataSetModel model(&ds);
    EXPECT_EQ(model.rowCount(), 0);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    ds.Open();
    ds.FieldByName(QStringLiteral("UserName")).SetDisplayLabel(QStringLiteral("کاربر"));
    // Only the open resets the model; changing a label does not, yet the header below reads the
    // new label.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("کاربر"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("مدیر"));
    // A null cell gives an invalid QVariant rather than an empty string.
    EXPECT_FALSE(model.data(model.index(1, 1)).isValid()); // null
    // EditRole returns the raw value, here a number, rather than display text.
    EXPECT_EQ(model.data(model.index(2, 0), Qt::EditRole).toLongLong(), 3);
    ds.Close();
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DataSetFixture, ColumnsModelShowsChosenFieldsUnderTheirTitles)
{
    // Each entry pairs a field name, matched without regard to case, with a column title; a name
    // with no field is kept as a column.
    DataSetColumnsModel model(&ds, {{QStringLiteral("username"), QStringLiteral("کاربر")},
                                    {QStringLiteral("LogID"), QStringLiteral("شناسه")},
                                    {QStringLiteral("Missing"), QStringLiteral("؟")}});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3); // titles show while closed
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("کاربر"));
    ds.Open();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("مدیر"));
    // DisplayRole shows the integer LogID as text.
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("3"));
    EXPECT_FALSE(model.data(model.index(1, 0)).isValid()); // null
    EXPECT_FALSE(model.data(model.index(0, 2)).isValid()); // no such field

    // The callback gets the field name as written in the column list, so "username" keeps its
    // lowercase spelling.
    model.SetDisplayText([](const QString &field, const Variant &value) {
        return field + u'=' + (value.isNull() ? QStringLiteral("null") : value.toString());
    });
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("username=null"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("LogID=2"));

    // The spy starts after the open, so it counts only the detach, the reattach and the close.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.SetDataSet(nullptr); // detached
    EXPECT_EQ(model.rowCount(), 0);
    ds.Next(); // the cursor moves unseen
    model.SetDataSet(&ds);
    // Row count comes from the dataset's records, not from the cursor, so moving it while detached
    // changes nothing.
    EXPECT_EQ(model.rowCount(), 3);
    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets.count(), 3);
}

} // namespace
