#include "FakeChannel.h"
#include "dataset/ClientDataSet.h"
#include "dataset/DataSetColumnsModel.h"
#include "dataset/DataSetModel.h"
#include "rpc/RpcErrors.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using harkel::Variant;
using harkel::dataset::ClientDataSet;
using harkel::dataset::DataSetColumnsModel;
using harkel::dataset::DataSetError;
using harkel::dataset::DataSetModel;
using harkel::dataset::TFieldType;
using harkel::rpc::RpcJson;
using harkel::test::FakeChannel;

namespace {

RpcJson LogReply()
{
    return RpcJson{{"fields",
                    {{{"name", "LogID"}, {"type", "integer"}, {"size", 0}},
                     {{"name", "UserName"}, {"type", "string"}, {"size", 50}},
                     {{"name", "Amount"}, {"type", "currency"}, {"size", 0}},
                     {{"name", "Done"}, {"type", "boolean"}, {"size", 0}}}},
                   {"rows", {{1, "مدیر", 12.5, true}, {2, nullptr, 0, false}, {3, "علی", 1.25, nullptr}}}};
}

struct DataSetFixture : ::testing::Test {
    DataSetFixture()
    {
        ds.SetProviderName(QStringLiteral("dspLog"));
        ds.SetRemoteServer([this] { return &channel; });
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
    EXPECT_THROW(ds.CreateParam(QStringLiteral("USERID"), TFieldType::ftString), DataSetError);

    ds.Open();
    ASSERT_EQ(channel.requests.size(), 1u);
    EXPECT_EQ(channel.requests[0].method, QStringLiteral("$dataset.open"));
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
    for (ds.First(); !ds.Eof(); ds.Next()) {
        seen << QStringLiteral("%1:%2:%3:%4")
                    .arg(ds.RecNo())
                    .arg(ds.FieldByName(QStringLiteral("LogID")).Value().toInt())
                    .arg(ds.FieldByName(QStringLiteral("UserName")).AsString())
                    .arg(ds.FieldByName(QStringLiteral("Amount")).Value().toCurrency().toString());
    }
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("1:1:مدیر:12.5"), QStringLiteral("2:2::0"), QStringLiteral("3:3:علی:1.25")}));
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("Done")).IsNull());
    ds.SetRecNo(2);
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("Done")).Value().toBool());
    EXPECT_THROW(ds.SetRecNo(4), DataSetError);

    ds.Close();
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_THROW(ds.First(), DataSetError);
    EXPECT_TRUE(ds.Fields().empty());
}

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
        EXPECT_FALSE(ds.Active());
        EXPECT_TRUE(ds.Fields().empty());
    }
    // Not a dataset at all: the channel's protocol error reaches the caller.
    reply = RpcJson{{"fields", 1}};
    EXPECT_THROW(ds.Open(), harkel::rpc::RpcProtocolError);
    EXPECT_FALSE(ds.Active());
}

TEST_F(DataSetFixture, HooksRunAroundOpenAndClose)
{
    QStringList events;
    bool connected = false;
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
    EXPECT_THROW(ds.Open(), DataSetError);
    EXPECT_FALSE(ds.Active());
}

TEST_F(DataSetFixture, StoredDefinitionsKeepTheirLabels)
{
    ds.SetStoreDefs(true);
    ds.Open();
    ds.FieldByName(QStringLiteral("UserName")).SetDisplayLabel(QStringLiteral("کاربر"));
    ds.Close();
    ASSERT_EQ(ds.Fields().size(), 4u);
    ds.Open();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("UserName")).DisplayLabel(), QStringLiteral("کاربر"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("LogID")).DisplayLabel(), QStringLiteral("LogID"));
}

TEST_F(DataSetFixture, ModelFollowsTheDataSet)
{
    DataSetModel model(&ds);
    EXPECT_EQ(model.rowCount(), 0);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    ds.Open();
    ds.FieldByName(QStringLiteral("UserName")).SetDisplayLabel(QStringLiteral("کاربر"));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("کاربر"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("مدیر"));
    EXPECT_FALSE(model.data(model.index(1, 1)).isValid()); // null
    EXPECT_EQ(model.data(model.index(2, 0), Qt::EditRole).toLongLong(), 3);
    ds.Close();
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DataSetFixture, ColumnsModelShowsChosenFieldsUnderTheirTitles)
{
    DataSetColumnsModel model(&ds, {{QStringLiteral("username"), QStringLiteral("کاربر")},
                                    {QStringLiteral("LogID"), QStringLiteral("شناسه")},
                                    {QStringLiteral("Missing"), QStringLiteral("؟")}});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3); // titles show while closed
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("کاربر"));
    ds.Open();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("مدیر"));
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("3"));
    EXPECT_FALSE(model.data(model.index(1, 0)).isValid()); // null
    EXPECT_FALSE(model.data(model.index(0, 2)).isValid()); // no such field

    model.SetDisplayText([](const QString &field, const Variant &value) {
        return field + u'=' + (value.isNull() ? QStringLiteral("null") : value.toString());
    });
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("username=null"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("LogID=2"));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.SetDataSet(nullptr); // detached
    EXPECT_EQ(model.rowCount(), 0);
    ds.Next(); // the cursor moves unseen
    model.SetDataSet(&ds);
    EXPECT_EQ(model.rowCount(), 3);
    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets.count(), 3);
}

} // namespace
