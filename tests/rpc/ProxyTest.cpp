/*
 * Tests TZTServerMethodsClient over FakeChannel. Each call sends "TZTServerMethods.<name>" with
 * its parameters as a positional array, and in-out parameters carry the caller's current values.
 * The reply is an object: "return" becomes the call's result, and the "io" array is written back
 * into the in-out arguments in order. A reply whose shape or types do not fit the signature raises
 * RpcProtocolError with the generic unreadable text, while the log receives the detail. A server
 * error thrown by the channel reaches the caller with the in-out arguments unchanged.
 */
#include "FakeChannel.h"
#include "LogCapture.h"
#include "core/ZTServerMethodsClient.h"
#include "rpc/RpcErrors.h"

#include <gtest/gtest.h>

using harkel::TZTServerMethodsClient;
using harkel::rpc::RpcJson;
using harkel::test::FakeChannel;
namespace rpc = harkel::rpc;

namespace {

// Builds the reply shape the client reads: a result under "return" and the in-out values under
// "io".
RpcJson reply(RpcJson ret, RpcJson io)
{
    return RpcJson{{"return", std::move(ret)}, {"io", std::move(io)}};
}

} // namespace

TEST(Proxy, ParametersGoInOrdinalOrderAndInOutValuesComeBack)
{
    FakeChannel channel;
    channel.answer = [](const FakeChannel::Request &) {
        // The result 1 << 40 needs 64 bits. The three io values land in order in docData, ztDocId
        // and errorMessage.
        return reply(RpcJson(std::int64_t(1) << 40), RpcJson::array({"{\"doc\":1}", std::int64_t(77), "warn"}));
    };
    TZTServerMethodsClient proxy(channel);
    QString docData = QStringLiteral("old");
    qint64 ztDocId = 5;
    QString errorMessage = QStringLiteral("before");
    const qint64 result = proxy.GetDoc(12, QStringLiteral("Voucher"), QStringLiteral("dcTemp"),
                                       QStringLiteral("naNext"), docData, ztDocId, errorMessage, true);

    ASSERT_EQ(channel.requests.size(), 1u);
    EXPECT_EQ(channel.requests[0].method, QStringLiteral("TZTServerMethods.GetDoc"));
    // In-out values travel with the caller's current value.
    EXPECT_EQ(channel.requests[0].params,
              RpcJson::parse(R"([12, "Voucher", "dcTemp", "naNext", "old", 5, "before", true])"));
    EXPECT_EQ(result, qint64(1) << 40);
    EXPECT_EQ(docData, QStringLiteral("{\"doc\":1}"));
    EXPECT_EQ(ztDocId, 77);
    EXPECT_EQ(errorMessage, QStringLiteral("warn"));
}

TEST(Proxy, ResultAtOrdinalZero)
{
    FakeChannel channel;
    // The explicit length of 8 keeps the NUL byte, which a plain C string would end at. The return
    // carries the bytes as base64 text, and the client must hand back the same bytes.
    const QByteArray logo("\x89PNG\r\n\x00\xff", 8);
    channel.answer = [&](const FakeChannel::Request &) {
        return reply(logo.toBase64().toStdString(), RpcJson::array());
    };
    TZTServerMethodsClient proxy(channel);
    EXPECT_EQ(proxy.GetOrganizationLogo(), logo);
    // A method with no parameters still sends an empty array.
    EXPECT_EQ(channel.requests[0].params, RpcJson::array());
}

TEST(Proxy, MethodWithoutResultReturnsThroughInOutOnly)
{
    FakeChannel channel;
    channel.answer = [](const FakeChannel::Request &) {
        // A null return with five io values, filling id, fields, allow, error and errorCode in
        // order. The false overwrites the caller's true.
        return reply(nullptr, RpcJson::array({"7", "{\"f\":1}", false, "", std::int64_t(3)}));
    };
    TZTServerMethodsClient proxy(channel);
    QString id, fields, error;
    bool allow = true;
    qint32 errorCode = 0;
    proxy.RelationUpdate(id, fields, allow, error, errorCode);
    EXPECT_EQ(id, QStringLiteral("7"));
    EXPECT_EQ(fields, QStringLiteral("{\"f\":1}"));
    EXPECT_FALSE(allow);
    EXPECT_EQ(errorCode, 3);
}

TEST(Proxy, IdsAbove32BitsCrossExactly)
{
    FakeChannel channel;
    channel.answer = [](const FakeChannel::Request &) { return reply(std::int64_t(0), RpcJson::array({"done"})); };
    TZTServerMethodsClient proxy(channel);
    QString report;
    // 2^40 + 1 needs more than 32 bits. The sent parameter is read back as int64 to show it went
    // out as exactly that integer.
    const qint64 bigId = (qint64(1) << 40) + 1;
    proxy.NTTDelete(bigId, report);
    EXPECT_EQ(channel.requests[0].params.at(0).get<std::int64_t>(), bigId);
    EXPECT_EQ(report, QStringLiteral("done"));
}

TEST(Proxy, ServerErrorBecomesExceptionAndLeavesVariablesAlone)
{
    FakeChannel channel;
    channel.answer = [](const FakeChannel::Request &) -> RpcJson {
        throw rpc::RpcServerError(rpc::ErrorCode::ServerError, QStringLiteral("خطای سرور"));
    };
    TZTServerMethodsClient proxy(channel);
    QString error = QStringLiteral("mine");
    try {
        proxy.DeleteDoc(1, QStringLiteral("Voucher"), error);
        FAIL() << "no exception";
    } catch (const rpc::RpcServerError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("خطای سرور"));
        EXPECT_EQ(e.code(), rpc::ErrorCode::ServerError);
    }
    // The in-out variable stays "mine" because the exception left the call before any reply was
    // applied.
    EXPECT_EQ(error, QStringLiteral("mine"));
}

TEST(Proxy, RepliesThatDoNotFitTheSignatureAreRefused)
{
    struct Case {
        const char *what;
        RpcJson result;
        const char *logged; // what the log holds of it
    };
    // DeleteDoc: one in-out text, a Boolean result.
    const Case cases[] = {
        {"too few in-out values", reply(true, RpcJson::array()), "0 in-out values for DeleteDoc, expected 1"},
        {"too many in-out values", reply(true, RpcJson::array({"", ""})), "2 in-out values"},
        {"in-out of the wrong type", reply(true, RpcJson::array({1234})), "1234"},
        {"result of the wrong type", reply("true", RpcJson::array({""})), "\"true\""},
        {"missing io", RpcJson{{"return", true}}, "{\"return\":true}"},
        {"not an object", RpcJson::array({"[x]"}), "[\"[x]\"]"},
    };
    // Each reply breaks DeleteDoc's shape differently. The log must hold the offending detail: the
    // in-out count, the wrong value, or the whole reply.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        harkel::test::LogCapture log("harkel.rpc");
        FakeChannel channel;
        // c is captured by reference; the lambda runs only within this iteration, while c is
        // alive.
        channel.answer = [&](const FakeChannel::Request &) { return c.result; };
        TZTServerMethodsClient proxy(channel);
        QString error;
        try {
            proxy.DeleteDoc(1, QStringLiteral("Voucher"), error);
            ADD_FAILURE() << "no exception";
        } catch (const rpc::RpcProtocolError &e) {
            // The user reads that the reply could not be read; the log holds it.
            EXPECT_EQ(e.message(), rpc::unreadableReplyText());
        }
        EXPECT_TRUE(log.Text().contains(QString::fromUtf8(c.logged))) << log.Text().toStdString();
    }

    FakeChannel channel;
    // Two io values fit GetDocList's two in-out texts, so the refusal comes from the true result
    // given to a method that returns none.
    channel.answer = [](const FakeChannel::Request &) { return reply(true, RpcJson::array({"", ""})); };
    TZTServerMethodsClient proxy(channel);
    QString a, b;
    EXPECT_THROW(proxy.GetDocList(QString(), QString(), QString(), a, b), rpc::RpcProtocolError)
        << "a result for a method without one";
}

TEST(Proxy, I32OutOfRangeIsRefused)
{
    FakeChannel channel;
    channel.answer = [](const FakeChannel::Request &) {
        // The two io values fit the two in-out texts, so the refusal rests on the result 1 << 33
        // (8,589,934,592), which lies past any 32-bit integer.
        return reply(std::int64_t(1) << 33, RpcJson::array({"", ""}));
    };
    TZTServerMethodsClient proxy(channel);
    QString name, error;
    EXPECT_THROW(proxy.CheckDocRepReg(QStringLiteral("DocX"), name, error), rpc::RpcProtocolError);
}
