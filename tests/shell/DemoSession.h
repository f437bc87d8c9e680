#pragma once

// A demo user logged in to a real ztserver as the start page leaves him,
// with the main window shown over a plug-in folder; a package's action found
// by its plug-in name and run with a filter text in the parameter bag, as a
// test plan gives it.

#include "FakePrompter.h"
#include "ServerFixture.h"

#include "Database.h"
#include "MainU.h"
#include "core/dmMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSize>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace harkel::test {

struct DemoSession {
    // A call time-out in milliseconds other than 0 replaces the program's.
    DemoSession(quint16 port, const QString &settings, const QString &reps, const QString &user, const QSize &size = {},
                int callTimeoutMs = 0)
    {
        dm = SignedInModule(port, settings, user, callTimeoutMs);
        QString message;
        EXPECT_TRUE(dm->InitClientSettings(message)) << message.toStdString();
        window = std::make_unique<TfrmMain>();
        window->PlugInFolder = reps;
        window->LoadPlugins();
        if (size.isValid())
            window->resize(size);
        window->show();
    }
    ~DemoSession()
    {
        window.reset();
        PluginManager->UnLoad();
        dm.reset();
    }
    DemoSession(const DemoSession &) = delete;
    DemoSession &operator=(const DemoSession &) = delete;

    TPlugInAction *PlugInAction(const QString &plugInName) const
    {
        for (QAction *a : window->findChildren<QAction *>())
            if (auto *p = qobject_cast<TPlugInAction *>(a); p && p->PlugInName == plugInName)
                return p;
        return nullptr;
    }
    // Runs the package's action with the filter text in the parameter bag.
    void RunWithFilter(const QString &plugInName, const QString &filter)
    {
        TPlug *plug = window->Plug();
        const auto start = plug->OnStartActionExec;
        plug->OnStartActionExec = [start, filter](TCustomPlugIn *plugIn, TVariantDictionary &params) {
            start(plugIn, params);
            params.AddOrSetValue(QStringLiteral("Filter"), Variant(filter));
        };
        if (TPlugInAction *action = PlugInAction(plugInName))
            action->trigger();
        plug->OnStartActionExec = start;
    }

    FakePrompter prompter;
    ScopedPrompter scoped{prompter};
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TfrmMain> window;
};

// A server and a plug-in folder holding the program's packages named (from
// HARKEL_REPS_DIR), copied in before each test with no package loaded.
class PackagesFixture : public ServerFixture {
protected:
    explicit PackagesFixture(std::initializer_list<const char *> packages) : m_packages(packages) {}

    void SetUp() override
    {
        ServerFixture::SetUp();
        PluginManager->UnLoad();
        for (const char *name : m_packages) {
            const QString package = QDir(QStringLiteral(HARKEL_REPS_DIR)).filePath(QString::fromLatin1(name));
            ASSERT_TRUE(QFile::copy(package, reps.filePath(QString::fromLatin1(name))));
        }
    }

    TempDir reps;

private:
    std::vector<const char *> m_packages;
};

} // namespace harkel::test
