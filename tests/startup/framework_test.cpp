#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "scripthost/lua_manager.h"
#include "scripthost/thread_manager.h"
#include "startup/app_view.h"
#include "startup/commands.h"
#include "framework/controller.h"
#include "startup/app_facade.h"
#include "startup/game_manager.h"
#include "startup/instance_manager.h"
#include "framework/message.h"
#include "startup/placeholders.h"
#include "startup_fixture.h"
#include "video/video_manager.h"

namespace {

// What ran, in order, across the probes below.
std::vector<std::string> g_ran;

// Registered by class and not by instance, so a test has no object to inspect; the shared list is
// how a run becomes visible.
class ProbeCommand : public ControllerCommand {
 public:
  void Execute(const IMessage& message) override { g_ran.push_back("command " + message.Name()); }
};

class ProbeView : public View {
 public:
  using View::OnMessage;
  // The three parts are joined with single spaces. A message without a body ends in "null", while
  // a body with empty text leaves a trailing space, as in "view UpdateDownload ".
  void OnMessage(const IMessage& message) override {
    g_ran.push_back(GetObject().Name() + " " + message.Name() + " " + BodyText(message.Body()));
  }
};

class FrameworkTest : public startup_test::StartupTest {
 protected:
  // The list is a namespace variable and outlives a test. GoogleTest builds a new fixture for each
  // test, so clearing it here keeps one test's deliveries out of the next.
  FrameworkTest() { g_ran.clear(); }
  // The object's name is what the probe writes into the list, so give views of one test different
  // names to tell them apart.
  ProbeView& MakeView(const std::string& name) { return *E().CreateObject(name)->AddComponent<ProbeView>(); }
  Controller& Ctl() { return Controller::Instance(); }
};

TEST_F(FrameworkTest, MessageTextListsNameBodyAndType) {
  // A missing body and a missing type both print as "null", so the text has the same three parts
  // whatever was given.
  EXPECT_EQ(Message("A").ToString(), "Name: A, Body: null, Type: null");
  EXPECT_EQ(Message("A", std::string("x"), "t").ToString(), "Name: A, Body: x, Type: t");
  EXPECT_EQ(Message("A", 2.5).ToString(), "Name: A, Body: 2.5, Type: null");
  // Booleans print with a capital letter, "True", unlike the lower-case text that Lua gives.
  EXPECT_EQ(Message("A", true).ToString(), "Name: A, Body: True, Type: null");
}

TEST_F(FrameworkTest, AMessageWithACommandAndViewsRunsOnlyTheCommand) {
  ProbeView& view = MakeView("view");
  Ctl().RegisterViewCommand(view, {"Both", "ViewsOnly"});
  // "Both" now has a view and a command. The command takes the message and the view hears nothing
  // of it, while "ViewsOnly" has no command and goes to the view with its body, 2.
  Ctl().RegisterCommand("Both", CommandClass<ProbeCommand>());
  AppFacade::Instance().SendMessageCommand("Both", 1);
  AppFacade::Instance().SendMessageCommand("ViewsOnly", 2);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"command Both", "view ViewsOnly 2"}));
}

TEST_F(FrameworkTest, ViewsGetTheMessageInRegistrationOrderOnceEach) {
  ProbeView& first = MakeView("first");
  ProbeView& second = MakeView("second");
  Ctl().RegisterViewCommand(second, {"M"});
  // A name listed twice in one call must not give two deliveries. The next call repeats "M" for a
  // view that already has it, which must neither add a delivery nor move that view in the order.
  Ctl().RegisterViewCommand(first, {"M", "M"});
  Ctl().RegisterViewCommand(second, {"M", "Other"});
  AppFacade::Instance().SendMessageCommand("M");
  EXPECT_EQ(g_ran, (std::vector<std::string>{"second M null", "first M null"}));

  g_ran.clear();
  // Only the pair of this view and "M" is dropped: "M" now reaches just the first view, and
  // "Other" still reaches the second.
  Ctl().RemoveViewCommand(second, {"M"});
  AppFacade::Instance().SendMessageCommand("M");
  AppFacade::Instance().SendMessageCommand("Other");
  EXPECT_EQ(g_ran, (std::vector<std::string>{"first M null", "second Other null"}));
}

TEST_F(FrameworkTest, ADestroyedViewIsSkipped) {
  ProbeView& gone = MakeView("gone");
  ProbeView& kept = MakeView("kept");
  Ctl().RegisterViewCommand(gone, {"M"});
  Ctl().RegisterViewCommand(kept, {"M"});
  // The view is destroyed without being taken out of the controller, so the send below has to cope
  // with a registration whose view is gone.
  gone.GetObject().Destroy();
  StepFrames(1);
  AppFacade::Instance().SendMessageCommand("M");
  EXPECT_EQ(g_ran, (std::vector<std::string>{"kept M null"}));
}

TEST_F(FrameworkTest, CommandsAreReplacedRemovedAndRegisteredInBulk) {
  AppFacade& facade = AppFacade::Instance();
  facade.RegisterMultiCommand<ProbeCommand>({"A", "B"});
  EXPECT_TRUE(facade.HasCommand("A"));
  EXPECT_TRUE(facade.HasCommand("B"));
  // A name without a registration may stand in the list; the others are still removed.
  facade.RemoveMultiCommand({"A", "B", "never registered"});
  EXPECT_FALSE(facade.HasCommand("A"));
  // With neither a command nor a view for the name, sending does nothing.
  facade.SendMessageCommand("A");
  EXPECT_TRUE(g_ran.empty());
}

TEST_F(FrameworkTest, StartUpTwiceAddsTheManagersOnceInOrder) {
  // The host object has to exist before StartUp, since the managers are added to it as components.
  Host();
  AppFacade::Instance().StartUp();
  const std::vector<std::string> names = Facade::ManagerNames();
  std::vector<std::string> expected;
  // The order is given as string views, and the copies make a vector of the same type as the
  // registry's names, so the two compare directly.
  for (std::string_view name : StartUpCommand::ManagerOrder()) expected.emplace_back(name);
  EXPECT_EQ(names, expected);
  const std::size_t components = Host().Components().size();
  // The command that performed the start is gone afterwards, while the one for socket messages
  // stays registered.
  EXPECT_FALSE(AppFacade::Instance().HasCommand("StartUp"));
  EXPECT_TRUE(AppFacade::Instance().HasCommand("DispatchMessage"));

  AppFacade::Instance().StartUp();
  EXPECT_EQ(Facade::ManagerNames(), expected);
  // The component count is compared as well as the names, because a duplicate component could sit
  // on the host without showing in the name list.
  EXPECT_EQ(Host().Components().size(), components);
  // The managers' creation hooks ran as they were added.
  auto* lua = AppFacade::Instance().GetManager<Tarnwell::LuaManager>("LuaManager");
  ASSERT_NE(lua, nullptr);
  EXPECT_NE(lua->State(), nullptr);
  // StartUp leaves the script host with an open state but does not start the scripts.
  EXPECT_FALSE(lua->IsStarted());
  EXPECT_TRUE(Host().SurvivesSceneLoads());
}

TEST_F(FrameworkTest, AddManagerWithAKnownNameReturnsTheRegisteredComponent) {
  // The component is made by hand and registered by pointer, so the test knows which address the
  // later lookups must return.
  auto* other = Host().AddComponent<Tarnwell::DebugManager>();
  AppFacade& facade = AppFacade::Instance();
  facade.AddManager("DebugManager", other);
  const std::size_t components = Host().Components().size();
  EXPECT_EQ(facade.AddManager<Tarnwell::DebugManager>("DebugManager"), other);
  // Of another class: none, and still nothing added.
  EXPECT_EQ(facade.AddManager<Tarnwell::GameManager>("DebugManager"), nullptr);
  EXPECT_EQ(Host().Components().size(), components);
  // A second registration under the name is ignored.
  facade.AddManager("DebugManager", Host().AddComponent<Tarnwell::DebugManager>());
  EXPECT_EQ(facade.GetManager<Tarnwell::DebugManager>("DebugManager"), other);
}

TEST_F(FrameworkTest, AddManagerWithoutAHostObjectFailsWithAnError) {
  // This makes an engine but no host object. Calling Host() here would create "GameManager" and
  // the add would succeed.
  E();
  EXPECT_EQ(AppFacade::Instance().AddManager<Tarnwell::DebugManager>("DebugManager"), nullptr);
  ASSERT_EQ(log_.Errors().size(), 1u);
  EXPECT_NE(log_.Errors()[0].message.find("GameManager"), std::string::npos);
}

TEST_F(FrameworkTest, RemovedAndDestroyedManagersCountAsUnregistered) {
  Host();
  AppFacade& facade = AppFacade::Instance();
  ASSERT_NE(facade.AddManager<Tarnwell::DebugManager>("DebugManager"), nullptr);
  EXPECT_TRUE(facade.ContainManager("DebugManager"));
  facade.RemoveManager("DebugManager");
  EXPECT_FALSE(facade.ContainManager("DebugManager"));
  StepFrames(1);
  EXPECT_EQ(Host().GetComponent<Tarnwell::DebugManager>(), nullptr);

  auto* video = facade.AddManager<Tarnwell::VideoManager>("VideoManager");
  video->Destroy();
  StepFrames(1);
  EXPECT_FALSE(facade.ContainManager("VideoManager"));
  EXPECT_NE(facade.AddManager<Tarnwell::VideoManager>("VideoManager"), nullptr);
}

TEST_F(FrameworkTest, InstanceManagerAddsOnceAndFindsAfterwards) {
  Host();
  Tarnwell::LuaManager* lua = Tarnwell::InstanceManager::Lua();
  ASSERT_NE(lua, nullptr);
  EXPECT_EQ(Tarnwell::InstanceManager::Lua(), lua);
  ASSERT_NE(Tarnwell::InstanceManager::Loom(), nullptr);
  EXPECT_EQ(Tarnwell::InstanceManager::Loom(), Tarnwell::InstanceManager::Loom());
  EXPECT_NE(Tarnwell::InstanceManager::Url(), nullptr);
  // Names stand in the order of first use, and the repeated calls above added no second entry.
  EXPECT_EQ(Facade::ManagerNames(), (std::vector<std::string>{"LuaManager", "Loom", "Url"}));
}

TEST_F(FrameworkTest, TheDebugViewGoesOnGlobalGeneratorAndKeepsTheUpdateText) {
  Host();
  // The object is made before StartUp, so that the view can be put on it during the start.
  engine::Object* generator = E().CreateObject("GlobalGenerator");
  AppFacade::Instance().StartUp();
  auto* view = generator->GetComponent<AppView>();
  ASSERT_NE(view, nullptr);
  AppFacade::Instance().SendMessageCommand("UpdateProgress", std::string("12.50 kb/s"));
  EXPECT_EQ(view->Label(), "12.50 kb/s");
  // A body that is not a string is shown as its text, so the number 3 becomes the label "3".
  AppFacade::Instance().SendMessageCommand("UpdateMessage", 3);
  EXPECT_EQ(view->Label(), "3");
}

TEST_F(FrameworkTest, TheBackgroundWorkersReportsBecomeFrameworkMessages) {
  ProbeView& view = MakeView("view");
  Ctl().RegisterViewCommand(view, {"UpdateDownload"});
  Host();
  AppFacade::Instance().StartUp();
  auto* worker = AppFacade::Instance().GetManager<Tarnwell::ThreadManager>("ThreadManager");
  ASSERT_NE(worker, nullptr);
  worker->AddEvent({"UpdateExtract", {"a.zip"}}, {});
  // The worker is a real thread: wait for its report, bounded in real time.
  testsupport::StepUntil(
      E(), [] { return !g_ran.empty(); }, std::chrono::seconds(5));
  EXPECT_EQ(g_ran, (std::vector<std::string>{"view UpdateDownload "}));
}

TEST_F(FrameworkTest, SocketMessagesReachNetworkOnSocket) {
  WriteScript("Main.lua.txt", "");
  Host();
  AppFacade::Instance().StartUp();
  lua::State& lua = Lua();
  ASSERT_TRUE(lua.DoString(
      "got = {} Network = {OnSocket = function(k, v) got[#got + 1] = tostring(k) .. '=' .. tostring(v) end}"));
  log_.Clear();
  AppFacade& facade = AppFacade::Instance();
  facade.SendMessageCommand("DispatchMessage", SocketMessageBody{7, std::string("hello")});
  facade.SendMessageCommand("DispatchMessage", SocketMessageBody{8, 1.5});
  facade.SendMessageCommand("DispatchMessage", SocketMessageBody{9, {}});
  facade.SendMessageCommand("DispatchMessage");     // no body: nothing
  facade.SendMessageCommand("DispatchMessage", 5);  // not a pair: a warning
  EXPECT_EQ(lua.DoString<std::string>("return table.concat(got, ',')").value_or("?"), "7=hello,8=1.5,9=nil");
  EXPECT_EQ(log_.Of(engine::LogType::Warning).size(), 1u);
}

}  // namespace
