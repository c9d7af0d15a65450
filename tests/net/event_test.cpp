#include "net/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/event_manager.h"
#include "net_test_support.h"

namespace {

using Mina::Event;
using Mina::MakeEventArgs;

// A listener that writes "<name>:<handler>:<value>" for every call.
class Probe : public Mina::EventListener {
 public:
  // The list is held by reference and shared between probes, which is what makes the order across
  // listeners visible. It must outlive the probe.
  Probe(std::string name, std::vector<std::string>& calls) : name_(std::move(name)), calls_(calls) {}

  // Maps the names used when registering to member functions. The table is built once for the
  // class and holds no object, so all probes share it; a new handler can be registered only after
  // it has an Add line here.
  const Mina::EventHandlerTable& EventHandlers() const override {
    static const Mina::EventHandlerTable table = Mina::EventHandlerTable()
                                                     .Add("onValue", &Probe::onValue)
                                                     .Add("onOther", &Probe::onOther)
                                                     .Add("onThrow", &Probe::onThrow)
                                                     .Add("onClear", &Probe::onClear)
                                                     .Add("onFireAgain", &Probe::onFireAgain);
    return table;
  }
  // This text ends up in the bus's log messages, as the "Probe(first)" expected in
  // RegistrationTable.
  std::string EventListenerText() const override { return "Probe(" + name_ + ")"; }

  void onValue(int value) { calls_.push_back(name_ + ":onValue:" + std::to_string(value)); }
  void onOther(const std::string& text) { calls_.push_back(name_ + ":onOther:" + text); }
  // Records the call before throwing, so a test can tell a handler that ran and failed from one
  // that was not reached.
  void onThrow(int value) {
    calls_.push_back(name_ + ":onThrow:" + std::to_string(value));
    throw std::runtime_error("handler failed on purpose");
  }
  // Empties the queue from inside a running pass, the case in which the pass loses the events it
  // is working through.
  void onClear(int value) {
    calls_.push_back(name_ + ":onClear:" + std::to_string(value));
    Event::clearFiredEvents();
  }
  // Fires from inside a pass, with the value raised by one so that the follow-up call can be told
  // apart.
  void onFireAgain(int value) {
    calls_.push_back(name_ + ":onFireAgain:" + std::to_string(value));
    Event::fireOut("value", MakeEventArgs(value + 1));
  }

 private:
  std::string name_;
  std::vector<std::string>& calls_;
};

// Bus state is static and would carry over between tests, so it is cleared before and after each
// one. The clear in TearDown runs while the fixture's probes still exist.
class EventBus : public ::testing::Test {
 protected:
  void SetUp() override { Event::clear(); }
  void TearDown() override { Event::clear(); }

  // Declared ahead of the probes, which bind to it on construction and are destroyed before it.
  std::vector<std::string> calls;
  Probe first{"first", calls};
  Probe second{"second", calls};
  net_test::LogLines log;
};

using Calls = std::vector<std::string>;

TEST_F(EventBus, DeliversOnTheNextPassNotWhenFired) {
  // Delivery goes to listeners known at the time of the fire, so the later registration does not
  // bring this value back; the result holds 2 but not 1.
  Event::fireOut("value", MakeEventArgs(1));  // before any listener: lost
  ASSERT_TRUE(Event::registerOut("value", first, "onValue"));
  Event::fireOut("value", MakeEventArgs(2));
  EXPECT_TRUE(calls.empty());
  Event::processOutEvents();
  EXPECT_EQ(calls, Calls{"first:onValue:2"});
}

TEST_F(EventBus, RegistrationTable) {
  struct Case {
    const char* name;
    std::function<void(Probe&)> steps;
    Calls expected;
    bool hasEntry;
  };
  const std::vector<Case> cases = {
      {"the same triple twice is one registration",
       [](Probe& p) {
         Event::registerOut("value", p, "onValue");
         Event::registerOut("value", p, "onValue");
       },
       {"first:onValue:7"},
       true},
      {"deregistering the triple removes it, the entry stays",
       [](Probe& p) {
         Event::registerOut("value", p, "onValue");
         EXPECT_TRUE(Event::deregisterOut("value", p, "onValue"));
         EXPECT_FALSE(Event::deregisterOut("value", p, "onValue"));
       },
       {},
       true},
      {"deregistering the object removes every name of that direction only",
       [](Probe& p) {
         Event::registerOut("value", p, "onValue");
         Event::registerOut("other", p, "onValue");
         Event::registerIn("value", p, "onValue");
         EXPECT_TRUE(Event::deregisterOut(p));
       },
       {"first:onValue:7"},
       true},
      {"an unknown handler name registers nothing",
       [](Probe& p) { EXPECT_FALSE(Event::registerOut("value", p, "noSuchHandler")); },
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Event::clear();
    calls.clear();
    c.steps(first);
    Event::fireAll("value", MakeEventArgs(7));
    Event::fireOut("other", MakeEventArgs(8));
    Event::processOutEvents();
    Event::processInEvents();
    EXPECT_EQ(calls, c.expected);
    EXPECT_EQ(Event::hasRegisterOut("value"), c.hasEntry);
  }
  EXPECT_EQ(log.Count("Event::register: Probe(first) not found method[noSuchHandler]"), 1u);
}

// The listener set is fixed when an event is fired: a registration removed
// afterwards still gets the call (its registration must outlive the removal),
// one added afterwards does not.
TEST_F(EventBus, ARegistrationRemovedAfterTheFireStillGetsItsCall) {
  struct Case {
    const char* name;
    std::function<void()> remove;
    // Lets a pass run while paused, between the fire and the removal. The event has to survive
    // that pass together with its registration.
    bool pausedAcrossAPass;
  };
  // In the third case the same triple is registered again instead of removed. The old registration
  // gives way to a new one, and the queued event must still produce one call, not zero or two.
  const std::vector<Case> cases = {
      {"the triple", [&] { Event::deregisterOut("value", first, "onValue"); }, false},
      {"the object", [&] { Event::deregisterOut(first); }, false},
      {"replaced by registering the triple again", [&] { Event::registerOut("value", first, "onValue"); }, false},
      {"the triple, with a paused pass between", [&] { Event::deregisterOut("value", first, "onValue"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Event::clear();
    calls.clear();
    Event::registerOut("value", first, "onValue");
    Event::fireOut("value", MakeEventArgs(1));
    if (c.pausedAcrossAPass) {
      Event::pause();
      Event::processOutEvents();
    }
    c.remove();
    // Added after the fire, so it must not appear in the result.
    Event::registerOut("value", second, "onValue");
    Event::fireOut("other", MakeEventArgs(0));  // a later fire, and passes that free what they may
    // Delivers the call in the unpaused cases. In the paused case it does nothing yet, and the
    // call comes from the pass after resume.
    Event::processOutEvents();
    Event::resume();
    Event::processOutEvents();
    // One more pass, to show that the call is not repeated.
    Event::processOutEvents();
    EXPECT_EQ(calls, Calls{"first:onValue:1"});
  }
}

TEST_F(EventBus, BackgroundFiresArriveInOrderOnTheMainThread) {
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::thread::id> handlerThreads;
  // Records the thread a handler runs on instead of the value it gets.
  struct ThreadProbe : Mina::EventListener {
    explicit ThreadProbe(std::vector<std::thread::id>& seen) : seen(seen) {}
    const Mina::EventHandlerTable& EventHandlers() const override {
      static const Mina::EventHandlerTable table = Mina::EventHandlerTable().Add("onValue", &ThreadProbe::onValue);
      return table;
    }
    void onValue(int) { seen.push_back(std::this_thread::get_id()); }
    std::vector<std::thread::id>& seen;
  } threadProbe(handlerThreads);

  Event::registerOut("value", first, "onValue");
  Event::registerOut("value", second, "onValue");
  Event::registerOut("value", threadProbe, "onValue");
  std::thread producer([] {
    Event::fireOut("value", MakeEventArgs(1));
    Event::fireOut("value", MakeEventArgs(2));
  });
  // Joining first means both events are queued before the pass starts, so the expected order does
  // not depend on timing.
  producer.join();
  Event::processOutEvents();
  // Events keep the order in which they were fired, and within one event the listeners run in
  // registration order.
  EXPECT_EQ(calls, (Calls{"first:onValue:1", "second:onValue:1", "first:onValue:2", "second:onValue:2"}));
  EXPECT_EQ(handlerThreads, (std::vector<std::thread::id>{mainThread, mainThread}));
}

TEST_F(EventBus, ManyThreadsLoseNothing) {
  std::atomic<int> total{0};
  struct Counter : Mina::EventListener {
    explicit Counter(std::atomic<int>& total) : total(total) {}
    const Mina::EventHandlerTable& EventHandlers() const override {
      static const Mina::EventHandlerTable table = Mina::EventHandlerTable().Add("onValue", &Counter::onValue);
      return table;
    }
    // Runs on the test's own thread, inside the passes below; the producers only queue events.
    void onValue(int value) { total += value; }
    std::atomic<int>& total;
  } counter(total);
  Event::registerOut("value", counter, "onValue");
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([] {
      for (int i = 0; i < kEach; ++i) Event::fireOut("value", MakeEventArgs(1));
    });
  }
  // Passes overlap with the fires on purpose. Each event adds 1, so the loop ends once 4 * 2000 =
  // 8000 have been counted.
  while (total < kThreads * kEach) {
    Event::processOutEvents();
    std::this_thread::yield();
  }
  for (auto& producer : producers) producer.join();
  // With the producers finished, a last pass would push the total above 8000 if some event were
  // still queued or delivered twice.
  Event::processOutEvents();
  EXPECT_EQ(total, kThreads * kEach);
}

TEST_F(EventBus, AHandlersOwnFireRunsOnTheNextPass) {
  Event::registerOut("again", first, "onFireAgain");
  Event::registerOut("value", second, "onValue");
  Event::fireOut("again", MakeEventArgs(1));
  // The fire made by the handler joins the queue for the next pass. If it ran in the same pass, a
  // handler that fires its own event would keep that pass from ending.
  Event::processOutEvents();
  EXPECT_EQ(calls, Calls{"first:onFireAgain:1"});
  Event::processOutEvents();
  EXPECT_EQ(calls, (Calls{"first:onFireAgain:1", "second:onValue:2"}));
}

// Pausing holds back the out direction alone. Value 2 therefore arrives first although it was
// fired second, and after resume 1 and 3 follow in the order they were fired.
TEST_F(EventBus, PausedOutAccumulatesWhileInStillRuns) {
  Event::registerOut("value", first, "onValue");
  Event::registerIn("value", second, "onValue");
  Event::pause();
  EXPECT_TRUE(Event::isPause());
  Event::fireOut("value", MakeEventArgs(1));
  Event::fireIn("value", MakeEventArgs(2));
  Event::fireOut("value", MakeEventArgs(3));
  Event::processInEvents();
  Event::processOutEvents();
  EXPECT_EQ(calls, Calls{"second:onValue:2"});
  Event::resume();
  Event::processOutEvents();
  EXPECT_EQ(calls, (Calls{"second:onValue:2", "first:onValue:1", "first:onValue:3"}));
}

TEST_F(EventBus, HandlerErrorsAreLoggedAndThePassGoesOn) {
  Event::registerOut("value", first, "onThrow");
  Event::registerOut("value", second, "onValue");
  Event::registerOut("text", first, "onValue");  // wrong argument type
  Event::fireOut("value", MakeEventArgs(1));
  Event::fireOut("text", MakeEventArgs("not a number"));
  Event::fireOut("value", MakeEventArgs(2, 3));  // wrong argument count
  Event::processOutEvents();
  EXPECT_EQ(calls, (Calls{"first:onThrow:1", "second:onValue:1"}));
  // The event= part of the message carries the handler's name, onThrow, and not the fired name
  // "value".
  EXPECT_EQ(log.Count("Event::processOutEvents: event=onThrow\nhandler failed on purpose"), 1u);
  EXPECT_EQ(log.Count("Event::processOutEvents: event=onValue\nargument 1 of the event does not match"), 1u);
  // Arguments are checked before the call, so onThrow logs this without running; that is why the
  // calls above hold no second onThrow entry.
  EXPECT_EQ(log.Count("Event::processOutEvents: event=onThrow\nhandler onThrow takes 1 arguments"), 1u);
}

TEST_F(EventBus, AHandlerThatClearsEndsThePass) {
  Event::registerOut("clear", first, "onClear");
  Event::registerOut("value", second, "onValue");
  Event::fireOut("value", MakeEventArgs(1));
  Event::fireOut("clear", MakeEventArgs(2));
  Event::fireOut("value", MakeEventArgs(3));
  Event::processOutEvents();
  // The second pass shows that value 3 was dropped, not merely postponed.
  Event::processOutEvents();
  EXPECT_EQ(calls, (Calls{"second:onValue:1", "first:onClear:2"}));
  // Ending a pass early this way is normal and must not be logged as an error.
  EXPECT_EQ(log.Count("Event::processOutEvents"), 0u);
}

TEST_F(EventBus, ClearFiredEventsKeepsRegistrationsAndClearDropsThem) {
  Event::registerOut("value", first, "onValue");
  Event::pause();
  Event::fireOut("value", MakeEventArgs(1));
  Event::clearFiredEvents();
  // Clearing the queue also lifts the pause, so the passes below run without a call to resume.
  EXPECT_FALSE(Event::isPause());
  Event::processOutEvents();
  EXPECT_TRUE(calls.empty());
  Event::fireOut("value", MakeEventArgs(2));
  Event::processOutEvents();
  EXPECT_EQ(calls, Calls{"first:onValue:2"});
  Event::clear();
  EXPECT_FALSE(Event::hasRegisterOut("value"));
}

TEST_F(EventBus, ADestroyedListenerIsNeverCalled) {
  auto shortLived = std::make_unique<Probe>("gone", calls);
  Event::registerOut("value", *shortLived, "onValue");
  Event::registerOut("value", first, "onValue");
  Event::fireOut("value", MakeEventArgs(1));
  // Destroyed while its call is still queued. The pass must skip that call and still make the one
  // for the other listener of the same event.
  shortLived.reset();
  Event::processOutEvents();
  EXPECT_EQ(calls, Calls{"first:onValue:1"});
}

TEST_F(EventBus, MonitorIsReentrantAndExcludesOtherThreads) {
  int guarded = 0;
  Event::monitor_Enter(&guarded);
  // The second entry by the same thread must not block, and it needs an exit of its own.
  Event::monitor_Enter(&guarded);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    Event::monitor_Enter(&guarded);
    entered = true;
    guarded = 2;
    Event::monitor_Exit(&guarded);
  });
  Event::monitor_Exit(&guarded);
  // One of the two entries is still held here, so the other thread cannot be inside and this write
  // is protected.
  guarded = 1;
  EXPECT_FALSE(entered);
  Event::monitor_Exit(&guarded);
  other.join();
  // The other thread writes after the last exit, so its 2 replaces the 1.
  EXPECT_EQ(guarded, 2);
  // An exit without a matching entry is logged and otherwise ignored.
  Event::monitor_Exit(&guarded);  // not held any more
  EXPECT_EQ(log.Count("Event::monitor_Exit: the calling thread does not hold the lock"), 1u);
}

TEST(EventManager, SendsInOrderAndRemovesTheLastOccurrence) {
  Mina::EventManager manager;
  std::vector<std::string> seen;
  const auto a = Mina::MakeEventDelegate<Mina::NetMessageEvent>(
      [&](Mina::NetMessageEvent& e) { seen.push_back("a" + std::to_string(e.m_Retcode)); });
  const auto b = Mina::MakeEventDelegate<Mina::NetMessageEvent>(
      [&](Mina::NetMessageEvent& e) { seen.push_back("b" + std::to_string(e.m_Retcode)); });
  manager.AddListener(1001, a);
  manager.AddListener(1001, b);
  // The same delegate may be listed twice and is then called twice.
  manager.AddListener(1001, a);
  manager.Send(1001, std::make_shared<Mina::NetMessageEvent>(1001, 7, nullptr));
  EXPECT_EQ(seen, (std::vector<std::string>{"a7", "b7", "a7"}));
  seen.clear();
  // Takes out the later of the two entries for a, leaving a, b. Removing the first would leave b,
  // a and reverse the expected result.
  manager.RemoveListener(1001, a);
  manager.Send(1001, std::make_shared<Mina::NetMessageEvent>(1001, 8, nullptr));
  manager.Send(1002, std::make_shared<Mina::NetMessageEvent>(1002, 9, nullptr));  // no listeners
  EXPECT_EQ(seen, (std::vector<std::string>{"a8", "b8"}));
  EXPECT_THROW(manager.Send(1001, std::shared_ptr<Mina::NetMessageEvent>()), std::invalid_argument);
}

}  // namespace
