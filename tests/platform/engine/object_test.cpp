/*
 * Follows objects and components through their life: the order of hooks, activation through the
 * hierarchy, deferred destruction, handles, messages and frame hooks. Recorder components append
 * what they receive to one static list, and the tests compare slices of it taken with TakeCalls(),
 * which empties the list at the same time. That list outlives a single test, so the fixture clears
 * it before each one. Some hooks come straight from the call that causes them and others wait for
 * E().Step(), so where a test takes the list matters as much as what it expects.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace {

// Writes every hook it gets into a shared list, as "<object>.<hook>".
class Recorder : public engine::Component {
 public:
  // One list serves all recorders, so the order of hooks across different objects can be compared
  // too.
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  // Returning false tells the sender that the message was not handled. The argument has to hold
  // exactly a std::string: any_cast throws for another type, a string literal's const char*
  // included. A message without an argument is noted as "-".
  bool OnMessage(std::string_view name, const std::any& argument) override {
    if (name != "Greet") return false;
    Note("Greet:" + (argument.has_value() ? std::any_cast<std::string>(argument) : std::string("-")));
    return true;
  }

 protected:
  void OnAwake() override { Note("Awake"); }
  void OnEnable() override { Note("Enable"); }
  void OnStart() override { Note("Start"); }
  void OnUpdate() override { Note("Update"); }
  void OnLateUpdate() override { Note("LateUpdate"); }
  void OnFixedUpdate() override { Note("FixedUpdate"); }
  void OnDisable() override { Note("Disable"); }
  void OnDestroy() override { Note("Destroy"); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
  void OnApplicationQuit() override { Note("Quit"); }
  void OnLowMemory() override { Note("LowMemory"); }

 private:
  // Reads the object's name at the time of the hook, so the object must still be intact while
  // OnDisable and OnDestroy run.
  void Note(const std::string& what) { Calls().push_back(GetObject().Name() + "." + what); }
};

class ObjectTest : public enginetest::EngineTest {
 protected:
  // Registering the class by name lets templates and AddComponent("Recorder") create it.
  ObjectTest() {
    Recorder::Calls().clear();
    engine::ComponentClasses::Register<Recorder>("Recorder");
  }
  // Swapping with an empty vector hands over the calls and resets the shared list in one step, so
  // the next take holds only what happened since.
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> calls;
    calls.swap(Recorder::Calls());
    return calls;
  }
  using Calls = std::vector<std::string>;
};

TEST_F(ObjectTest, LifecycleRunsInOrder) {
  E().GetVirtualClock()->SetFrameSeconds(0.04);  // one fixed step (0.033 s) in each frame
  engine::Object* o = E().CreateObject("A");
  o->AddComponent<Recorder>();
  EXPECT_EQ(TakeCalls(), (Calls{"A.Awake", "A.Enable"}));
  E().Step();
  EXPECT_EQ(TakeCalls(), (Calls{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"}));
  E().Step();
  EXPECT_EQ(TakeCalls(), (Calls{"A.FixedUpdate", "A.Update", "A.LateUpdate"}));
  E().NotifyPause(true);
  E().NotifyPause(false);
  E().NotifyLowMemory();
  EXPECT_EQ(TakeCalls(), (Calls{"A.Pause", "A.Resume", "A.LowMemory"}));
  o->Destroy();
  EXPECT_EQ(TakeCalls(), Calls{});  // deferred to the end of the frame
  // This frame only carries out the destruction: the component gets no further FixedUpdate, Update
  // or LateUpdate, just Disable and then Destroy.
  E().Step();
  EXPECT_EQ(TakeCalls(), (Calls{"A.Disable", "A.Destroy"}));
}

TEST_F(ObjectTest, InactiveObjectsWakeWhenActivated) {
  engine::Object* parent = E().CreateObject("P");
  engine::Object* child = E().CreateObject("C", &parent->GetTransform());
  parent->SetActive(false);
  // A component added below an inactive parent gets no hook at all, not even Awake. Awake and
  // Enable are made up for inside parent->SetActive(true), without waiting for a frame.
  child->AddComponent<Recorder>();
  E().Step();
  EXPECT_EQ(TakeCalls(), Calls{});
  parent->SetActive(true);
  EXPECT_EQ(TakeCalls(), (Calls{"C.Awake", "C.Enable"}));
  parent->SetActive(false);
  EXPECT_EQ(TakeCalls(), Calls{"C.Disable"});
  child->GetComponent<Recorder>()->SetEnabled(false);
  parent->SetActive(true);  // disabled: no enable
  // The empty list covers both calls above: disabling a component on an inactive object sends no
  // second Disable, and activating the parent again does not repeat Awake.
  EXPECT_EQ(TakeCalls(), Calls{});
  EXPECT_FALSE(child->GetComponent<Recorder>()->IsActiveAndEnabled());
}

// The answer is remembered between changes; every kind of change must reach
// the whole subtree, also right after a frame has asked for it.
TEST_F(ObjectTest, ActiveInHierarchyFollowsEveryFlagAndParentChange) {
  engine::Object* root = E().CreateObject("R");
  engine::Object* middle = E().CreateObject("M", &root->GetTransform());
  engine::Object* leaf = E().CreateObject("L", &middle->GetTransform());
  engine::Object* other = E().CreateObject("O");
  leaf->AddComponent<Recorder>();
  E().Step();
  TakeCalls();
  struct Step {
    const char* change;
    std::function<void()> apply;
    bool leafActive;
  };
  // The rows build on each other: each change starts from the state the row before it left, so
  // they can't be reordered or run alone. The leaf's own flag stays on throughout, and its answer
  // follows from its ancestors only.
  const Step steps[] = {
      {"the root goes off", [&] { root->SetActive(false); }, false},
      {"the middle goes off under an inactive root", [&] { middle->SetActive(false); }, false},
      {"the root comes back, the middle stays off", [&] { root->SetActive(true); }, false},
      {"the middle comes back", [&] { middle->SetActive(true); }, true},
      {"moved under an inactive object",
       [&] {
         other->SetActive(false);
         leaf->GetTransform().SetParent(&other->GetTransform());
       },
       false},
      {"its new parent comes back", [&] { other->SetActive(true); }, true},
      {"moved to the top while its old parent is off",
       [&] {
         other->SetActive(false);
         // With no parent left, only the leaf's own flag counts, so it is active although the
         // object it came from has just gone off.
         leaf->GetTransform().SetParent(nullptr);
       },
       true},
      {"moved back under the inactive one", [&] { leaf->GetTransform().SetParent(&other->GetTransform()); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    EXPECT_EQ(leaf->ActiveInHierarchy(), step.leafActive);
    TakeCalls();
    // The frame has to agree with the flag, so Update is expected exactly when the leaf is active.
    // The step also makes the engine use its answer before the next row changes it.
    E().Step();
    const Calls calls = TakeCalls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "L.Update") != calls.end(), step.leafActive);
  }
  // An inactive object of a template keeps its subtree inactive from the start.
  std::string problem;
  const auto unit = engine::Template::Parse(
      R"({"name": "U", "active": false, "children": [{"name": "Child", "components": [{"class": "Recorder"}]}]})",
      &problem);
  ASSERT_TRUE(unit) << problem;
  engine::Object* built = E().Instantiate(*unit);
  ASSERT_NE(built, nullptr);
  EXPECT_FALSE(built->GetTransform().GetChild(0)->GetObject().ActiveInHierarchy());
  E().Step();
  // The child has no flag of its own in the template and is held back by its parent, so not even
  // Awake is noted. The last row above left the leaf inactive; otherwise its updates would show up
  // here.
  EXPECT_EQ(TakeCalls(), Calls{});
}

namespace {

// Runs a change from its own OnUpdate, once.
class Switcher : public engine::Component {
 public:
  std::function<void()> change;

 protected:
  void OnUpdate() override {
    // The member is emptied before the function runs, so later frames do nothing until a test sets
    // a new change.
    if (change) std::exchange(change, nullptr)();
  }
};

}  // namespace

// What one component's update switches on or off takes effect for the
// components after it in the same frame, as it always has.
TEST_F(ObjectTest, AnUpdateThatSwitchesALaterComponentReachesItInTheSameFrame) {
  // The switcher's object is created first so that its update comes before the recorder's. The
  // test depends on this order, because a change made after the recorder's turn could not affect
  // the same frame.
  engine::Object* first = E().CreateObject("S");
  auto* switcher = first->AddComponent<Switcher>();
  engine::Object* later = E().CreateObject("L");
  auto* recorder = later->AddComponent<Recorder>();
  E().Step();  // both started
  struct Case {
    const char* change;
    std::function<void()> off;  // before the frame
    std::function<void()> on;   // from the switcher's update
    bool updated;
  };
  // The first two rows take the recorder out for a frame and bring it back in mid-frame; the other
  // two remove it in mid-frame. Destroying the component has to stay last, since no row could use
  // the recorder after it.
  const Case cases[] = {
      {"object switched on", [&] { later->SetActive(false); }, [&] { later->SetActive(true); }, true},
      {"component enabled", [&] { recorder->SetEnabled(false); }, [&] { recorder->SetEnabled(true); }, true},
      {"object switched off", [] {}, [&] { later->SetActive(false); }, false},
      {"component destroyed", [] {}, [&] { recorder->Destroy(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Undoes the "object switched off" row. The component's own enabled flag needs no reset,
    // because the second row leaves it on.
    later->SetActive(true);
    c.off();
    E().Step();  // a frame without it, so the frame's list no longer holds it
    TakeCalls();
    switcher->change = c.on;
    E().Step();
    const Calls calls = TakeCalls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "L.Update") != calls.end(), c.updated);
  }
}

TEST_F(ObjectTest, DestructionIsDeferredAndHandlesDieWithTheObject) {
  engine::Object* parent = E().CreateObject("P");
  engine::Object* child = E().CreateObject("C", &parent->GetTransform());
  Recorder* recorder = child->AddComponent<Recorder>();
  // The handles cover an object, its parent, a component and a transform, so each kind of target
  // is seen to expire. After the step the raw pointers must not be followed; only the handles can
  // tell that the targets are gone.
  engine::Handle<engine::Object> parentHandle = parent, childHandle = child;
  engine::Handle<engine::Component> componentHandle = recorder;
  engine::Handle<engine::Transform> transformHandle = &child->GetTransform();
  TakeCalls();

  parent->Destroy();
  // Still there for the rest of the frame, but no longer found by name.
  EXPECT_TRUE(parentHandle && childHandle && componentHandle && transformHandle);
  // Only the parent was told to go; the child is marked through it in the same call.
  EXPECT_TRUE(parent->IsDestroying() && child->IsDestroying());
  EXPECT_EQ(E().Find("P"), nullptr);
  EXPECT_EQ(E().Find("C"), nullptr);
  E().Step();
  EXPECT_FALSE(parentHandle);
  EXPECT_FALSE(childHandle);
  EXPECT_FALSE(componentHandle);
  EXPECT_FALSE(transformHandle);
  EXPECT_EQ(childHandle.Get(), nullptr);
  EXPECT_EQ(TakeCalls(), (Calls{"C.Disable", "C.Destroy"}));  // never started: destroyed the same frame
  EXPECT_TRUE(E().Roots().empty());
}

TEST_F(ObjectTest, DestroyingAComponentKeepsItsObject) {
  engine::Object* o = E().CreateObject("A");
  engine::Handle<Recorder> handle = o->AddComponent<Recorder>();
  handle->Destroy();
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);  // gone for lookups at once
  E().Step();
  EXPECT_FALSE(handle);
  EXPECT_EQ(E().Find("A"), o);
  EXPECT_TRUE(o->Components().empty());
}

TEST_F(ObjectTest, HandlesCompareByTargetAndCast) {
  engine::Object* o = E().CreateObject("A");
  Recorder* r = o->AddComponent<Recorder>();
  engine::Handle<engine::Component> asComponent = r;
  EXPECT_EQ(asComponent.As<Recorder>().Get(), r);
  // A cast to a type the target doesn't have gives an empty handle.
  EXPECT_FALSE(asComponent.As<engine::Object>());
  EXPECT_TRUE(asComponent == engine::Handle<engine::Component>(r));
  EXPECT_FALSE(engine::Handle<engine::Object>());
}

TEST_F(ObjectTest, MessagesReachComponentsByName) {
  engine::Object* o = E().CreateObject("A");
  o->AddComponent<Recorder>();
  TakeCalls();
  EXPECT_TRUE(o->SendMessage("Greet", std::string("hi")));
  EXPECT_TRUE(o->SendMessage("Greet"));
  EXPECT_FALSE(o->SendMessage("Unknown"));
  o->SetActive(false);
  // An inactive object doesn't pass the message on: the call returns false, and the list below
  // holds only the two earlier greetings.
  EXPECT_FALSE(o->SendMessage("Greet"));
  EXPECT_EQ(TakeCalls(), (Calls{"A.Greet:hi", "A.Greet:-", "A.Disable"}));
}

TEST_F(ObjectTest, ComponentsByClassName) {
  engine::Object* o = E().CreateObject("A");
  // The second argument becomes the component's fields, which can be read back through Fields().
  // An unknown class name gives null instead of a component.
  engine::Component* added = o->AddComponent("Recorder", {{"speed", 2}});
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->ClassName(), "Recorder");
  EXPECT_EQ(added->Fields()["speed"], 2);
  EXPECT_EQ(o->GetComponent("Recorder"), added);
  EXPECT_EQ(o->AddComponent("NoSuchClass"), nullptr);
  EXPECT_EQ(o->AddComponent<Recorder>()->ClassName(), "Recorder");  // registered type keeps its name
}

class Throws : public engine::Component {
 protected:
  void OnUpdate() override { throw std::runtime_error("boom"); }
};

TEST_F(ObjectTest, AFailingHookIsLoggedAndTheFrameGoesOn) {
  std::vector<std::string> errors;
  const auto id = engine::Log::AddMainThreadListener([&](const engine::LogLine& line) {
    if (line.type == engine::LogType::Error) errors.push_back(line.message);
  });
  engine::Object* o = E().CreateObject("A");
  o->AddComponent<Throws>();
  // The recorder sits behind the throwing component on the same object, so its Update and
  // LateUpdate show that the exception stopped neither the object nor the frame.
  o->AddComponent<Recorder>();
  TakeCalls();
  E().Step();
  // The listener writes to a local vector, so it has to be removed before the test returns. It
  // goes before the ASSERT below, which leaves the function when it fails.
  engine::Log::RemoveListener(id);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
  EXPECT_EQ(TakeCalls(), (Calls{"A.Start", "A.Update", "A.LateUpdate"}));
}

TEST_F(ObjectTest, ShutdownSendsQuitThenDestroysEverything) {
  engine::Object* o = E().CreateObject("A");
  // Surviving scene loads doesn't protect an object from Shutdown().
  o->SetSurvivesSceneLoads(true);
  o->AddComponent<Recorder>();
  TakeCalls();
  E().Shutdown();
  // No frame was ever run, so the component never started, yet it still gets Quit before Disable
  // and Destroy.
  EXPECT_EQ(TakeCalls(), (Calls{"A.Quit", "A.Disable", "A.Destroy"}));
  EXPECT_TRUE(E().Roots().empty());
}

TEST_F(ObjectTest, FrameHooksRunInTheirPhaseAndCanBeRemoved) {
  std::vector<std::string> order;
  engine::Object* o = E().CreateObject("A");
  o->AddComponent<Recorder>();
  engine::HookId early = 0;
  // The id is declared beforehand and captured by reference, because the hook needs it to remove
  // itself and it is known only once AddFrameHook returns. Removing a hook while it runs must
  // leave the other hooks of that frame in place.
  early = E().AddFrameHook(engine::FramePhase::EarlyUpdate, [&] {
    order.push_back("early");
    E().RemoveFrameHook(early);
  });
  E().AddFrameHook(engine::FramePhase::Update, [&] { order.push_back("update"); });
  E().AddFrameHook(engine::FramePhase::EndOfFrame, [&] { order.push_back("end"); });
  E().Step();
  E().Step();
  EXPECT_EQ(order, (std::vector<std::string>{"early", "update", "end", "update", "end"}));
}

}  // namespace
