// The server against clients that do not behave: frames built to exhaust it,
// clients that have not logged in, guessed passwords.

#include "ServerFixture.h"

#include "rpc/RpcErrors.h"

#include <gtest/gtest.h>

using harkel::rpc::RpcJson;
using harkel::test::RawClient;
using harkel::test::ServerFixture;
namespace rpc = harkel::rpc;
namespace ErrorCode = harkel::rpc::ErrorCode;

namespace {

QByteArray request(int id, const QByteArray &method, const QByteArray &paramsText)
{
    return "{\"jsonrpc\": \"2.0\", \"id\": " + QByteArray::number(id) + ", \"method\": \"" + method +
           "\", \"params\": " + paramsText + "}";
}

} // namespace

using HardeningTest = ServerFixture;

TEST_F(HardeningTest, DeepNestingIsRefusedAndTheServerServesOn)
{
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    struct Case {
        const char *what;
        QByteArray payload;
    };
    const Case cases[] = {
        {"params nested 100,000 deep", request(1, "TZTServerMethods.ReLogin", deep)},
        {"the same under another key",
         "{\"jsonrpc\": \"2.0\", \"id\": 2, \"method\": \"$ping\", \"extra\": " + deep + "}"},
        {"objects nested 100,000 deep",
         request(3, "$connect", QByteArray(100000, '{').replace("{", "{\"a\":") + "1" + QByteArray(100000, '}'))},
    };
    // No handshake first: the frame alone must not hurt the server.
    RawClient raw(server->port());
    ASSERT_TRUE(raw.encrypted);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        raw.send(rpc::encodeFrame(c.payload));
        const RpcJson reply = raw.receive();
        ASSERT_TRUE(reply.is_object() && reply.contains("error")) << reply.dump();
        EXPECT_EQ(reply.at("error").at("code"), ErrorCode::ParseError);
        raw.sendJson({{"jsonrpc", "2.0"}, {"id", 9}, {"method", "$ping"}});
        EXPECT_TRUE(raw.receive().contains("result"));
    }
    // Deep JSON inside a text parameter is only text.
    raw.sendJson({{"jsonrpc", "2.0"}, {"id", 10}, {"method", "$connect"}, {"params", {{"protocol", 1}}}});
    ASSERT_TRUE(raw.receive().contains("result"));
    raw.send(rpc::encodeFrame(request(11, "TZTServerMethods.ReLogin", "[\"" + deep + "\"]")));
    EXPECT_EQ(raw.receive().at("result").at("return"), false);
    expectServing();
}
