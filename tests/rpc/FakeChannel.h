#pragma once

// A channel that records each request and answers from a script, for tests
// of code that talks to the server.

#include "rpc/RpcChannel.h"

#include <functional>
#include <vector>

namespace harkel::test {

class FakeChannel : public rpc::IRpcChannel {
public:
    struct Request {
        QString method;
        rpc::RpcJson params;
        bool hadCallback;
    };

    // Answers a request: returns the JSON-RPC result or throws.
    std::function<rpc::RpcJson(const Request &)> answer = [](const Request &) {
        return rpc::RpcJson{{"return", nullptr}, {"io", rpc::RpcJson::array()}};
    };
    std::vector<Request> requests;

    rpc::RpcJson request(const QString &method, const rpc::RpcJson &params, const rpc::RpcCallback &onCallback) override
    {
        requests.push_back({method, params, static_cast<bool>(onCallback)});
        return answer(requests.back());
    }
};

} // namespace harkel::test
