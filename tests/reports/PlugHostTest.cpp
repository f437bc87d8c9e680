#include "reports/OrvelPlug.h"

#include "FakePrompter.h"
#include "report/ScriptEngine.h"
#include "report/ScriptRegistry.h"
#include "reports/OrvelFunctions.h"

#include <QDir>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

QString Packages()
{
    return QStringLiteral(HARKEL_TEST_PACKAGES);
}

QString Package(const char *name)
{
    return QDir(Packages()).filePath(QString::fromLatin1(name) + QStringLiteral(".ZTRep"));
}

// A presenter that records what it is given.
class RecordingGUI : public TCustomPlugInGUI {
public:
    void PresentPlugInAction(TPlugInAction *Action) override
    {
        TCustomPlugInGUI::PresentPlugInAction(Action);
        presented << Action->PlugInName;
        paths << GUIPath().join(QLatin1Char('|'));
    }
    QStringList presented;
    QStringList paths;
};

class PlugHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PluginManager->UnLoad();
        plug.SetActionManager(&actions);
        gui.SetPlug(&plug);
        plug.RegisterPlugInGUI(&gui);
    }
    void TearDown() override { PluginManager->UnLoad(); }

    TPlugInAction *ActionOf(const char *plugInName)
    {
        for (QAction *a : actions.Actions()) {
            auto *p = qobject_cast<TPlugInAction *>(a);
            if (p && p->PlugInName == QString::fromLatin1(plugInName))
                return p;
        }
        return nullptr;
    }

    QWidget form;
    TActionManager actions{&form};
    TPlug plug;
    RecordingGUI gui;
    test::FakePrompter prompter;
    ScopedPrompter scoped{prompter};
};

TEST_F(PlugHostTest, CaptionLimit)
{
    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("good")));
    const QString caption = QString::fromUtf8("تراز آزمایشی"); // 12 characters
    ASSERT_EQ(caption.size(), 12);
    const struct {
        int limit;
        QString text;
    } cases[] = {
        {-1, caption},
        {12, caption},
        {30, caption},
        {11, caption.left(7) + QStringLiteral(" ...")},
        {5, caption.left(1) + QStringLiteral(" ...")},
        {4, QString()},
        {3, QString()},
        {0, QString()},
    };
    for (const auto &c : cases) {
        plug.CaptionMaxLen = c.limit;
        TPlugInAction *action = plug.CreatePlugInAction(PluginManager->PlugInClass());
        EXPECT_EQ(action->text(), c.text) << c.limit;
        EXPECT_EQ(action->toolTip(), caption) << c.limit;
    }
}

TEST_F(PlugHostTest, ScanningAcceptsByKindAndGuid)
{
    const struct {
        const char *kind;
        QUuid guid;
        QStringList accepted; // plug-in names, in file-name order
    } cases[] = {
        {"",
         QUuid(),
         {QStringLiteral("RepBadGuid"), QStringLiteral("RepPlain"), QStringLiteral("RepGood"),
          QStringLiteral("RepSecond")}},
        {"aCC", QUuid(), {QStringLiteral("RepGood"), QStringLiteral("RepSecond")}},
        {"Other", QUuid(), {}},
        {"acc",
         QUuid(QStringLiteral("{A1B2C3D4-0000-1111-2222-333344445555}")),
         {QStringLiteral("RepGood"), QStringLiteral("RepSecond")}},
        {"acc", QUuid(QStringLiteral("{00000000-1111-1111-2222-333344445555}")), {QStringLiteral("RepSecond")}},
    };
    for (const auto &c : cases) {
        QWidget form;
        TActionManager actions(&form);
        TPlug plug;
        RecordingGUI gui;
        plug.SetActionManager(&actions);
        plug.RegisterPlugInGUI(&gui);
        plug.GUID = c.guid;
        plug.LoadFromFolder(Packages(), QStringLiteral("ztrep"), QString::fromLatin1(c.kind));
        EXPECT_EQ(gui.presented, c.accepted) << c.kind;
        EXPECT_EQ(plug.Count(), c.accepted.size()) << c.kind;
        PluginManager->UnLoad();
    }
}

TEST_F(PlugHostTest, VetoesAndDuplicates)
{
    int connected = 0;
    plug.AfterConnect = [&](TCustomPlugInClass) { ++connected; };
    plug.BeforeConnect = [](TCustomPlugInClass cls, bool &allow) {
        allow = cls->PlugInName() != QStringLiteral("RepSecond");
    };
    plug.BeforeAddToGUI = [](TPlugInAction *action, bool &allow) {
        allow = action->PlugInName != QStringLiteral("RepBadGuid");
    };
    plug.Load(Package("second"), QString());
    EXPECT_EQ(plug.Count(), 0);
    EXPECT_TRUE(PluginManager->FileName().isEmpty()); // vetoed: unloaded
    plug.Load(Package("badguid"), QString());
    EXPECT_EQ(plug.Count(), 1);
    EXPECT_NE(ActionOf("RepBadGuid"), nullptr); // the action exists, but no presenter shows it
    EXPECT_TRUE(gui.presented.isEmpty());
    plug.Load(Package("good"), QString());
    QString upper = Package("good");
    upper.replace(QStringLiteral("good.ZTRep"), QStringLiteral("GOOD.ztrep"));
    plug.Load(upper, QString()); // the same file in other letters is listed once
    EXPECT_EQ(plug.Count(), 2);
    EXPECT_EQ(gui.presented, QStringList{QStringLiteral("RepGood")});
    EXPECT_EQ(connected, 2);
    EXPECT_EQ(gui.paths, QStringList{QStringLiteral("Reports/Tests")});
}

TEST_F(PlugHostTest, RunsKeepOrRenewTheInstance)
{
    plug.Load(Package("good"), QString());
    plug.Load(Package("second"), QString());
    TPlugInAction *a = ActionOf("RepGood");
    TPlugInAction *b = ActionOf("RepSecond");
    ASSERT_TRUE(a && b);
    int releases = 0;
    QObject::connect(&plug, &TPlug::releasePlugIn, [&] { ++releases; });

    plug.PlugInActionExecute(a);
    QPointer<TCustomPlugIn> first = plug.PlugIn();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Action(), a);
    EXPECT_EQ(plug.Params().Items(QStringLiteral("RanBy")), Variant("good"));
    plug.Params().Add(QStringLiteral("Filter"), 7);

    plug.PlugInActionExecute(a); // A again: same instance, same parameters
    EXPECT_EQ(plug.PlugIn(), first.data());
    EXPECT_EQ(plug.Params().Items(QStringLiteral("Filter")), Variant(7));

    plug.PlugInActionExecute(b); // B: A's instance is freed with its package
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(plug.Params().Items(QStringLiteral("RanBy")), Variant("second"));
    EXPECT_FALSE(plug.Params().ContainsKey(QStringLiteral("Filter")));

    plug.PlugInActionExecute(a); // A once more: a new instance and an empty bag before the run
    EXPECT_EQ(plug.Params().Keys(), QStringList{QStringLiteral("RanBy")});
    EXPECT_GE(releases, 2);
    EXPECT_TRUE(prompter.Messages().isEmpty());
}

// Held, the host runs nothing and frees nothing, and its actions are off;
// holds nest, and after the last one each action is as it was (one that
// the rights turned off stays off).
TEST_F(PlugHostTest, AHeldHostRunsNothingAndGivesItsActionsBack)
{
    plug.Load(Package("good"), QString());
    plug.Load(Package("second"), QString());
    TPlugInAction *a = ActionOf("RepGood");
    TPlugInAction *b = ActionOf("RepSecond");
    ASSERT_TRUE(a && b);
    b->setEnabled(false);
    plug.PlugInActionExecute(a);
    QPointer<TCustomPlugIn> running = plug.PlugIn();
    ASSERT_TRUE(running);
    int releases = 0;
    QObject::connect(&plug, &TPlug::releasePlugIn, [&] { ++releases; });

    plug.Hold();
    plug.Hold();
    EXPECT_TRUE(plug.Held());
    EXPECT_FALSE(a->isEnabled());
    plug.PlugInActionExecute(b);
    a->trigger();
    EXPECT_EQ(plug.PlugIn(), running.data());
    EXPECT_EQ(releases, 0);
    plug.EndHold();
    EXPECT_FALSE(a->isEnabled());
    plug.EndHold();
    EXPECT_FALSE(plug.Held());
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    plug.EndHold(); // one too many changes nothing
    EXPECT_TRUE(a->isEnabled());

    b->setEnabled(true);
    plug.PlugInActionExecute(b);
    EXPECT_TRUE(running.isNull());
    EXPECT_TRUE(prompter.Messages().isEmpty());
}

// What the rights do to an action while the host is held counts once the
// hold ends: an action turned off meanwhile stays off, one turned on
// meanwhile stays off until the hold ends, and an action added meanwhile is
// off with the others. After the hold each action is as it would be had
// there been none.
TEST_F(PlugHostTest, AfterAHoldAnActionIsOnOnlyIfItWouldBeWithoutIt)
{
    plug.Load(Package("good"), QString());
    TPlugInAction *a = ActionOf("RepGood");
    ASSERT_TRUE(a);
    a->setEnabled(true);

    plug.Hold();
    a->setEnabled(false); // the rights turn it off during the hold
    plug.EndHold();
    EXPECT_FALSE(a->isEnabled());

    plug.Hold();
    a->setEnabled(true); // and on again, still during a hold
    EXPECT_FALSE(a->isEnabled());
    plug.Load(Package("second"), QString());
    TPlugInAction *b = ActionOf("RepSecond");
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isEnabled());
    b->trigger();
    EXPECT_EQ(plug.PlugIn(), nullptr);
    plug.EndHold();
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(b->isEnabled());
}

TEST_F(PlugHostTest, FailuresEndTheRunAndLeaveTheHostReady)
{
    plug.Load(Package("good"), QString());
    TPlugInAction *a = ActionOf("RepGood");
    ASSERT_NE(a, nullptr);

    // A click while a plug-in runs is ignored.
    int starts = 0;
    plug.OnStartActionExec = [&](TCustomPlugIn *, TVariantDictionary &) {
        ++starts;
        plug.PlugInActionExecute(a);
    };
    plug.PlugInActionExecute(a);
    EXPECT_EQ(starts, 1);

    // A failing Exec reaches the caller; the next run is possible.
    int finished = 0;
    plug.OnFinishActionExec = [&](TCustomPlugIn *, TVariantDictionary &) { ++finished; };
    plug.Params().Add(QStringLiteral("Fail"), true);
    EXPECT_THROW(plug.PlugInActionExecute(a), Error);
    EXPECT_FALSE(plug.IsRunning());
    EXPECT_EQ(finished, 0);
    plug.Params().Remove(QStringLiteral("Fail"));
    plug.PlugInActionExecute(a);
    EXPECT_EQ(finished, 1);

    // BeforeChange may refuse.
    plug.BeforeChange = [](TCustomPlugIn *, const QString &, bool &allow) { allow = false; };
    plug.PlugInActionExecute(a);
    EXPECT_EQ(finished, 1);
    plug.BeforeChange = nullptr;

    // A package whose name no longer matches the action is refused.
    TPlugInAction stale(nullptr, TButtonSize::bsLarge, 0, a->PlugInGUID, QStringLiteral("RepOther"), QString(),
                        Package("second"));
    plug.PlugInActionExecute(&stale);
    ASSERT_EQ(prompter.Messages().size(), 1);
    EXPECT_EQ(prompter.Calls().back().kind, test::FakePrompter::Kind::PlainMessage);
    EXPECT_EQ(prompter.Messages().last(), QString::fromUtf8("خطای بارگذاری افزونه\r\nعدم سازگاری اطلاعات فایل"));
    TPlugInAction missing(nullptr, TButtonSize::bsLarge, 0, QUuid(), QStringLiteral("X"), QString(),
                          Package("missing"));
    plug.PlugInActionExecute(&missing);
    ASSERT_EQ(prompter.Messages().size(), 2);
    EXPECT_TRUE(prompter.Messages().last().startsWith(QString::fromUtf8("خطای بارگذاری افزونه\r\n")));
    EXPECT_FALSE(plug.IsRunning());
}

TEST_F(PlugHostTest, AClickShowsWhateverEscapesTheRunAndLeavesTheHostReady)
{
    // What the host's own handlers raise during a run never leaves the
    // action's slot: an error of ours, a standard exception and anything
    // else are each shown, and the next click runs again.
    plug.Load(Package("good"), QString());
    TPlugInAction *a = ActionOf("RepGood");
    ASSERT_NE(a, nullptr);
    const std::function<void()> raises[] = {
        [] { throw Error(QStringLiteral("خطای شروع")); },
        [] { throw std::runtime_error("runtime"); },
        [] { throw 42; },
    };
    for (const auto &raise : raises) {
        plug.OnStartActionExec = [&](TCustomPlugIn *, TVariantDictionary &) { raise(); };
        a->trigger();
        EXPECT_FALSE(plug.IsRunning());
    }
    ASSERT_EQ(prompter.Messages().size(), 3);
    EXPECT_EQ(prompter.Messages().at(0), QStringLiteral("خطای شروع"));
    EXPECT_EQ(prompter.Messages().at(1), QStringLiteral("runtime"));
    EXPECT_EQ(prompter.Messages().at(2), QStringLiteral("خطای ناشناخته"));
    int finished = 0;
    plug.OnStartActionExec = nullptr;
    plug.OnFinishActionExec = [&](TCustomPlugIn *, TVariantDictionary &) { ++finished; };
    a->trigger();
    EXPECT_EQ(finished, 1);
}

TEST_F(PlugHostTest, AnUnloadFromOutsideReleasesThePlugIn)
{
    plug.Load(Package("good"), QString());
    plug.PlugInActionExecute(ActionOf("RepGood"));
    ASSERT_NE(plug.PlugIn(), nullptr);
    int releases = 0;
    QObject::connect(&plug, &TPlug::releasePlugIn, [&] {
        ++releases;
        EXPECT_NE(plug.PlugIn(), nullptr); // still there to let go of
    });
    PluginManager->UnLoad(); // as the main window does when it closes
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(plug.PlugIn(), nullptr);
    plug.PlugInActionExecute(ActionOf("RepGood")); // and the next run loads it again
    EXPECT_NE(plug.PlugIn(), nullptr);
}

TEST_F(PlugHostTest, ImagesAndStructure)
{
    plug.Load(Package("good"), QString());
    TPlugInAction *a = ActionOf("RepGood");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(plug.GetImages()->Count(), 1);
    // The red 16-pixel image, its bottom-left colour made transparent.
    const QImage small = a->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(qAlpha(small.pixel(0, 15)), 0);
    EXPECT_EQ(qAlpha(small.pixel(5, 5)), 255);
    const QImage large = a->icon().pixmap(32, 32).toImage();
    EXPECT_EQ(large.size(), QSize(32, 32));

    plug.LoadStructure({QStringLiteral("Tab\\Group"), QStringLiteral("  "), QStringLiteral("Tab\\Other\\")});
    EXPECT_EQ(gui.paths.mid(1), (QStringList{QStringLiteral("Tab|Group"), QStringLiteral("Tab|Other")}));
}

// Script functions that a package registers go with the package, before
// its code is unloaded; the program's own stay.
TEST_F(PlugHostTest, ScriptFunctionsOfAPackageGoWithIt)
{
    RegisterScriptFunctions();
    plug.Load(QDir(QStringLiteral(HARKEL_SCRIPT_PACKAGES)).filePath(QStringLiteral("scriptfns.ZTRep")), QString());
    ASSERT_TRUE(ScriptFunctionRegistry::isRegistered(QStringLiteral("PackageFunctions")));
    {
        ScriptEngine engine;
        EXPECT_EQ(engine.evaluate(QStringLiteral("PackageTwice(2)")).toInt(), 4);
    }
    PluginManager->UnLoad();
    EXPECT_FALSE(ScriptFunctionRegistry::isRegistered(QStringLiteral("PackageFunctions")));
    EXPECT_TRUE(ScriptFunctionRegistry::isRegistered(TFunctions::moduleName()));
    UnregisterScriptFunctions();
}

} // namespace
