#pragma once

// A scripted server for the main data module's tests: the connection and
// its channel in one, and a fixture with a data module on it whose profile
// points at "acc.example".

#include "TempDir.h"
#include "core/dmMain.h"
#include "rpc/RpcErrors.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace harkel::test {

using rpc::RpcJson;

inline const QString kRefused = QStringLiteral("Connection refused (scripted)");
inline const QString kSep = QStringLiteral("\n\r");
inline const QString kNoConnection = QStringLiteral("ارتباط با سرور برقرار نشد!");
inline const QString kReLoginFailed = QStringLiteral("خطا در کسب مجوز دسترسی کاربر به سرور!");

// A server method's answer: its result and its in-out values.
inline RpcJson Reply(RpcJson ret, RpcJson io = RpcJson::array())
{
    return RpcJson{{"return", std::move(ret)}, {"io", std::move(io)}};
}

// The server connection and its channel in one: Open can be refused, and
// each server method answers from a script (a missing one raises a server
// error).
class FakeServer : public IServerConnection, public rpc::IRpcChannel {
public:
    using Handler = std::function<RpcJson(const RpcJson &params)>;

    void Open(const TConnectionParams &Params) override
    {
        if (open)
            return;
        opened = Params;
        if (refuse)
            throw rpc::RpcConnectionError(kRefused);
        open = true;
    }
    void Close() override { open = false; }
    bool Connected() const override { return open; }
    rpc::IRpcChannel &Channel() override { return *this; }

    RpcJson request(const QString &method, const RpcJson &params, const rpc::RpcCallback &onCallback) override
    {
        callback = onCallback;
        EXPECT_TRUE(open) << "a call on a closed connection: " << method.toStdString();
        const QString name = method.section(QLatin1Char('.'), -1);
        calls << name;
        tokens << callToken();
        const auto it = methods.find(name);
        if (it == methods.end())
            throw rpc::RpcServerError(rpc::ErrorCode::ServerError, QStringLiteral("boom in ") + name);
        return it->second(params);
    }

    bool refuse = false;
    bool open = false;
    TConnectionParams opened;
    QStringList calls;
    QStringList tokens; // the call token of each call, empty without one
    std::map<QString, Handler> methods;
    rpc::RpcCallback callback; // of the call in progress
};

class DmMainFixture : public ::testing::Test {
protected:
    DmMainFixture() { MakeModule<TdmMain>(); }

    // Replaces the module by a new one of type Dm (a TdmMain) on a new
    // scripted server, and answers it.
    template <typename Dm>
    Dm &MakeModule()
    {
        dm.reset();
        auto fake = std::make_unique<FakeServer>();
        server = fake.get();
        auto module = std::make_unique<Dm>(std::move(fake), dir.filePath(QStringLiteral("fenwa.dat")));
        Dm &made = *module;
        dm = std::move(module);
        dm->SysInfo().SetHostName(QStringLiteral("acc.example"));
        dm->SysInfo().SetHostPort(5010);
        dm->SysInfo().SetHostUserName(QStringLiteral("ZTVer3"));
        dm->SysInfo().SetSysName(QStringLiteral("Demo"));
        reLogin(true);
        return made;
    }

    void reLogin(bool valid)
    {
        server->methods[QStringLiteral("ReLogin")] = [valid](const RpcJson &) { return Reply(valid); };
    }

    // Host, user and password entries gone and "Port" "0": the state after a closing operation.
    bool paramsCleared() const
    {
        const TConnectionParams &p = dm->Params();
        return !p.Contains(QStringLiteral("HostName")) && !p.Contains(QStringLiteral("DSAuthenticationUser")) &&
               !p.Contains(QStringLiteral("DSAuthenticationPassword")) && p.Value(QStringLiteral("Port")) == u"0";
    }
    bool paramsFromProfile() const
    {
        const TConnectionParams &p = dm->Params();
        return p.Value(QStringLiteral("HostName")) == u"acc.example" && p.Value(QStringLiteral("Port")) == u"5010" &&
               p.Contains(QStringLiteral("DSAuthenticationPassword"));
    }

    TempDir dir;
    FakeServer *server = nullptr;
    std::unique_ptr<TdmMain> dm;
};

} // namespace harkel::test
