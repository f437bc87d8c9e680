#pragma once

// What the shell's tests share: a data module over a scripted server
// connection, rights granted by item, a plug-in folder made of fixture
// packages, and the main window and about box the program would create.

#include "AboutU.h"
#include "FakePrompter.h"
#include "MainU.h"
#include "TempDir.h"
#include "core/dmMain.h"
#include "dmMainFixture.h"
#include "records/Serialize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace harkel::test {

// The core tests' scripted server, with the re-validation every operation
// starts with answered, and what the tool pages read when they open: a code
// type of two levels with three codes, two code types, no relations, one
// role with one user and no permission columns.
class ScriptedServer : public FakeServer {
public:
    ScriptedServer()
    {
        methods[QStringLiteral("ReLogin")] = [](const rpc::RpcJson &) { return Reply(true); };
        methods[QStringLiteral("GetCodePartitions")] = [](const rpc::RpcJson &) {
            return Reply(true, rpc::RpcJson::array({"حساب", "1,2", "1,1", ""}));
        };
        methods[QStringLiteral("GetCoding")] = [](const rpc::RpcJson &) {
            TCodingList codes;
            for (const char *num : {"10", "11", "20"}) {
                TCodingItem code;
                code.Num = QString::fromLatin1(num);
                code.Title = QStringLiteral("کد ") + code.Num;
                code.Active = code.SelfActive = true;
                codes.append(code);
            }
            QString error;
            return Reply(true, rpc::RpcJson::array({TSerialize().Marshall(codes, error).toStdString(), ""}));
        };
        methods[QStringLiteral("GetCodeTypes")] = [](const rpc::RpcJson &) {
            return Reply(nullptr, rpc::RpcJson::array({"1=حساب\r\n2=موضوع"}));
        };
        methods[QStringLiteral("GetRole_UserList")] = [](const rpc::RpcJson &) {
            TRole_UserList list;
            for (const bool isRole : {true, false}) {
                auto entry = std::make_unique<TRole_User>();
                entry->IsRole = isRole;
                entry->ID = isRole ? QStringLiteral("{4D5E6F70-8192-4A3B-8C4D-5E6F708192A4}")
                                   : QStringLiteral("{1A2B3C4D-5E6F-4708-9A1B-2C3D4E5F6071}");
                entry->Title_Name = isRole ? QStringLiteral("کارکنان") : QStringLiteral("حسابدار");
                entry->Parent = isRole ? QString() : QStringLiteral("{4D5E6F70-8192-4A3B-8C4D-5E6F708192A4}");
                list.push_back(std::move(entry));
            }
            QString error;
            return Reply(true, rpc::RpcJson::array({TSerialize().Marshall(list, error).toStdString(), ""}));
        };
        methods[QStringLiteral("GetAccessLevelStruct")] = [](const rpc::RpcJson &) {
            QString error;
            const std::string none = TSerialize().Marshall(TAccessLevelElementAry(), error).toStdString();
            return Reply(true, rpc::RpcJson::array({none, none, "", "1", "4", "حساب", ""}));
        };
        for (const char *name : {"GetRelations", "GetCodeRelations"})
            methods[QString::fromLatin1(name)] = [](const rpc::RpcJson &) {
                QString error;
                return Reply(nullptr,
                             rpc::RpcJson::array({TSerialize().Marshall(TStringsArray(), error).toStdString(), ""}));
            };
    }
    int CallCount(const QString &name) const { return int(calls.count(name)); }
};

inline QString FixturePackage(const char *dir, const char *name)
{
    return QDir(QString::fromUtf8(dir)).filePath(QString::fromLatin1(name) + QStringLiteral(".ZTRep"));
}

// A data module (registered as dmMain), the about box (frmAbout), the
// scripted prompter and a plug-in folder; the main window is made by
// MakeWindow once the test has granted rights and chosen packages.
class ShellFixture : public ::testing::Test {
protected:
    ShellFixture()
    {
        auto connection = std::make_unique<ScriptedServer>();
        server = connection.get();
        dm = std::make_unique<TdmMain>(std::move(connection), dir.filePath(QStringLiteral("fenwa.dat")));
        dm->SysInfo().SetHostName(QStringLiteral("acc.example"));
        dm->ClientSettings = std::make_unique<TClientSetting>();
        about = std::make_unique<TfrmAbout>();
        frmAbout = about.get();
        PluginManager->UnLoad();
    }
    ~ShellFixture() override
    {
        window.reset();
        PluginManager->UnLoad();
        about.reset();
        dm.reset();
    }

    void Grant(const QString &item, int level, const QString &action = QStringLiteral("Main"))
    {
        TPermission p;
        p.ItemName = item;
        p.ActionName = action;
        p.Permission = level;
        dm->AccessManager().Permissions.append(p);
    }
    void GrantAllTools()
    {
        for (const char *item : {"AccountManagement", "SubjectManagement", "UnitManagement", "MoneyKindManagement",
                                 "LogView", "ChangePassword", "UserManagement", "ExportDbTables", "CodeRelations"})
            Grant(QString::fromLatin1(item), 2);
    }
    // Copies a fixture package into the plug-in folder.
    void AddPackage(const QString &path)
    {
        ASSERT_TRUE(QFile::copy(path, reps.filePath(QFileInfo(path).fileName()))) << path.toStdString();
    }
    TfrmMain &MakeWindow()
    {
        window = std::make_unique<TfrmMain>();
        window->PlugInFolder = reps.path();
        return *window;
    }
    // LoadPlugins, then shown as the start page would leave it.
    TfrmMain &LoggedInWindow()
    {
        TfrmMain &w = MakeWindow();
        w.LoadPlugins();
        w.show();
        return w;
    }

    TempDir dir;
    TempDir reps;
    FakePrompter prompter;
    ScopedPrompter scoped{prompter};
    ScriptedServer *server = nullptr;
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TfrmAbout> about;
    std::unique_ptr<TfrmMain> window;
};

} // namespace harkel::test
