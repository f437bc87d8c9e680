// Reading the protocol's JSON: nesting beyond the fixed limit is refused
// before anything recursive touches it.

#include "rpc/RpcJson.h"

#include <gtest/gtest.h>

using harkel::rpc::kMaxJsonDepth;
using harkel::rpc::nestsDeeperThan;
using harkel::rpc::parseJson;
using harkel::rpc::RpcJson;

namespace {

// depth opening brackets followed by depth closing ones; nested(2) gives [[]].
QByteArray nested(int depth, char open = '[', char close = ']')
{
    return QByteArray(depth, open) + QByteArray(depth, close);
}

// {"a":{"a":...1...}}
QByteArray nestedObjects(int depth)
{
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += '1';
    text += QByteArray(depth, '}');
    return text;
}

} // namespace

TEST(Json, NestingUpToTheLimitReads)
{
    struct Case {
        const char *what;
        QByteArray text;
        bool reads;
    };
    // In the escaped backslash case, the string holds one backslash, so the following quote ends
    // it. nested(kMaxJsonDepth) then sits inside the outer array and reaches kMaxJsonDepth + 1
    // levels.
    const Case cases[] = {
        {"arrays at the limit", nested(kMaxJsonDepth), true},
        {"arrays one beyond", nested(kMaxJsonDepth + 1), false},
        {"objects at the limit", nestedObjects(kMaxJsonDepth), true},
        {"objects one beyond", nestedObjects(kMaxJsonDepth + 1), false},
        {"arrays 100,000 deep", nested(100000), false},
        {"mixed, deep under a key", "{\"params\": " + nested(50000) + ", \"id\": 1}", false},
        // Brackets inside texts are characters, not nesting.
        {"brackets in a text", "[\"" + QByteArray(100000, '[') + "\"]", true},
        {"an escaped quote does not end the text", "[\"\\\"" + QByteArray(1000, '{') + "\"]", true},
        {"an escaped backslash does end it", "[\"\\\\\"," + nested(kMaxJsonDepth) + "]", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The value is preset so the test can show that a refused text leaves it untouched.
        RpcJson value = "untouched";
        EXPECT_EQ(parseJson(c.text, value), c.reads);
        // nestsDeeperThan must agree with parseJson in every case.
        EXPECT_EQ(nestsDeeperThan(c.text, kMaxJsonDepth), !c.reads);
        if (!c.reads) {
            EXPECT_EQ(value, RpcJson("untouched"));
        }
    }
}

TEST(Json, ValuesAreCountedWithoutReading)
{
    struct Case {
        const char *what;
        QByteArray text;
        qsizetype values; // the least count that is not "more than"
    };
    // Each expected count equals one plus every opening bracket and comma outside texts. [1,2,3]
    // gives 1 + 1 + 2 = 4, and {"a":1,"b":[]} gives 1 + 2 + 1 = 4.
    const Case cases[] = {
        {"a number", "1", 1},
        {"an empty array", "[]", 2},
        {"three elements", "[1,2,3]", 4},
        {"an object of two members", R"({"a":1,"b":[]})", 4},
        {"brackets and commas inside texts", R"(["[,{", "\"[,"])", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Checking both values - 1 and values pins the count as the exact least bound.
        EXPECT_FALSE(harkel::rpc::holdsMoreValuesThan(c.text, c.values));
        EXPECT_TRUE(harkel::rpc::holdsMoreValuesThan(c.text, c.values - 1));
    }
}
