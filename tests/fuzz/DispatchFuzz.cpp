// Arbitrary bytes as what a client sends the server: once as one frame's
// payload and once as a stream cut into frames. Every request must get a
// JSON-RPC reply (a result or an error), and nothing may crash, hang or leak.

#include "ServerContext.h"
#include "rpc/RpcFrame.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace harkel;

namespace {

struct Fixture {
    int argc = 1;
    char name[16] = "dispatch_fuzz";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    std::unique_ptr<server::ServerContext> context;
    server::Session admitted;

    Fixture()
    {
        server::ServerOptions options;
        options.db = dir.filePath(QStringLiteral("fuzz.db"));
        // What is fuzzed is the handling of requests, not the pace of
        // password guesses: a throttled login would only wait.
        options.throttleLogins = false;
        context = std::make_unique<server::ServerContext>(options);
        context->database.initialise(true);
        server::registerServerMethods(context->dispatcher);
        admitted.connected = true;
        // The demo administrator, so the requests reach past the right checks.
        admitted.userId = QStringLiteral("{0F3C5B7A-1D2E-4C6B-8A9F-102030405060}");
        admitted.userName = server::Database::adminUserName();
        admitted.passport = context->passports.issue(admitted.userId, admitted.userName);
        admitted.validated = true;
    }
};

void check(const server::DispatchReply &reply)
{
    const rpc::RpcJson &m = reply.message;
    if (!reply.raw.isEmpty() || !m.is_object() || m.value("jsonrpc", rpc::RpcJson()) != "2.0" ||
        (m.contains("result") == m.contains("error"))) {
        std::fprintf(stderr, "not a JSON-RPC reply: %s\n", m.dump().c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Fixture fixture;
    const server::CallbackSender refuse = [](const rpc::RpcJson &) -> rpc::RpcJson { return false; };
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    server::Session session = fixture.admitted;
    check(fixture.context->dispatcher.handleFrame(session, bytes, refuse));

    rpc::FrameReader reader;
    reader.append(bytes);
    QByteArray payload;
    session = server::Session{};
    while (reader.next(payload) == rpc::FrameReader::Status::Frame)
        check(fixture.context->dispatcher.handleFrame(session, payload, refuse));
    return 0;
}
