/*
 * Runs ThreadManager's background jobs and steps frames until their reports arrive. A test queues
 * an event through Add, whose callback collects reports in received_, while the static message
 * sink collects their names in messages_, so the two can be compared. Downloads come from a
 * loopback HTTP server started by the test. The waiting loops end at NETWORK_BOUND, so a report
 * that does not come fails the test instead of hanging it.
 */
#include "scripthost/thread_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_test_support.h"
#include "script_host_support.h"

namespace {

namespace fs = std::filesystem;
using Tarnwell::NotiData;
using Tarnwell::ThreadEvent;
using Tarnwell::ThreadManager;

// A report together with the thread its callback ran on, which shows whether it was handed over to
// the main thread.
struct Received {
  NotiData data;
  std::thread::id thread;
};

class ThreadManagerTest : public scripthost_test::ScriptHostTest {
 protected:
  // The sink is static and its lambda holds `this`, so it is taken away before messages_ is
  // destroyed; a later report would otherwise write into a dead fixture.
  ~ThreadManagerTest() override { ThreadManager::SetMessageSink({}); }

  ThreadManager& Worker() {
    // The first call builds the manager and steps a frame; later calls return the same one without
    // stepping.
    if (worker_ == nullptr) {
      worker_ = &AddManager<ThreadManager>(Tarnwell::ManagerName::Thread);
      // After the facade's set-up, which points the sink at its messages.
      ThreadManager::SetMessageSink([this](const NotiData& data) { messages_.push_back(data.evName); });
      StepFrames(1);  // starts the thread
    }
    return *worker_;
  }
  // The first Add also creates the manager. The callback appends without a lock, which relies on
  // reports being delivered on the main thread.
  void Add(std::string key, std::vector<std::string> params) {
    Worker().AddEvent(ThreadEvent{std::move(key), std::move(params)}, [this](const NotiData& data) {
      received_.push_back({data, std::this_thread::get_id()});
    });
  }
  // Steps frames until a report named `name` arrived, within the bound.
  bool StepUntilReport(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + http_test::NETWORK_BOUND;
    while (std::chrono::steady_clock::now() < deadline) {
      StepFrames(1);
      // Scans all reports collected so far, so an old one of the same name ends the wait at once.
      // A test that waits more than once for a name has to clear received_ in between.
      for (const Received& r : received_) {
        if (r.data.evName == name) return true;
      }
      // Leaves the worker and the server some time instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Received& r : received_) names.push_back(r.data.evName);
    return names;
  }

  ThreadManager* worker_ = nullptr;
  std::vector<Received> received_;
  std::vector<std::string> messages_;
};

// An UpdateExtract event is answered by a report named UpdateDownload. Waiting for the event's own
// key would run into the bound.
TEST_F(ThreadManagerTest, ExtractLogsItsParametersAndReportsOnTheMainThread) {
  Add("UpdateExtract", {"a.zip", "out"});
  ASSERT_TRUE(StepUntilReport("UpdateDownload"));
  EXPECT_EQ(received_[0].thread, std::this_thread::get_id());
  EXPECT_EQ(messages_, (std::vector<std::string>{"UpdateDownload"}));
  const auto warnings = log_.Messages(engine::LogType::Warning);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Thread evParams: >>a.zip, out"), warnings.end());
}

TEST_F(ThreadManagerTest, DownloadReportsSpeedThenTheFinishedFile) {
  http_test::LoopbackServer server;
  const std::string body(512 * 1024, 'x');
  server.Routes().Get("/big.bin", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(body, "application/octet-stream");
  });
  server.Start();
  const std::string file = (root_.Path() / "data" / "downloads" / "big.bin").string();
  Add("UpdateDownload", {server.Url("/big.bin"), file});
  ASSERT_TRUE(StepUntilReport("UpdateDownload"));
  EXPECT_EQ(enginetest::ReadFile(file), body);
  EXPECT_FALSE(fs::exists(file + ".part"));
  // At least one progress report and the final one.
  ASSERT_GE(received_.size(), 2u);
  const std::regex speed(R"(\d+\.\d\d kb/s)");
  // Leaves out the last report, which is the finished file: of three reports, 0 and 1 must be
  // progress. Writing `i + 1 <` avoids subtracting from an unsigned size.
  for (std::size_t i = 0; i + 1 < received_.size(); ++i) {
    EXPECT_EQ(received_[i].data.evName, "UpdateProgress");
    EXPECT_TRUE(std::regex_match(received_[i].data.evParam, speed)) << received_[i].data.evParam;
  }
  EXPECT_EQ(received_.back().data.evParam, file);
  EXPECT_EQ(messages_, Names());  // the framework hears every report after the callback
}

TEST_F(ThreadManagerTest, DownloadsOutsideTheDataFoldersOrThatFailWriteNothing) {
  http_test::LoopbackServer server;
  server.Routes().Get("/ok.bin",
                      [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
  server.Start();
  struct Case {
    std::string url;
    fs::path file;
  };
  // The second path begins with the data folder but climbs two levels, to a file beside the root,
  // so it has to be judged after the dots are resolved.
  const std::vector<Case> cases = {
      {server.Url("/ok.bin"), root_.Path() / "package" / "ok.bin"},  // not a writable folder
      {server.Url("/ok.bin"), root_.Path() / "data" / ".." / ".." / "ok.bin"},
      {server.Url("/missing.bin"), root_.Path() / "data" / "missing.bin"},  // 404
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    log_.Clear();
    Add("UpdateDownload", {c.url, c.file.string()});
    // The next event is handled after this one: its report marks the end.
    Add("UpdateExtract", {});
    ASSERT_TRUE(StepUntilReport("UpdateDownload"));
    // One report for two events: it belongs to the extract, so the failed download sends none. Its
    // empty parameter also sets it apart from a finished download, which carries the file's path.
    EXPECT_EQ(Names(), (std::vector<std::string>{"UpdateDownload"}));
    EXPECT_EQ(received_[0].data.evParam, "");
    EXPECT_FALSE(fs::exists(c.file));
    EXPECT_FALSE(fs::exists(c.file.string() + ".part"));
    EXPECT_EQ(log_.Errors().size(), 1u);
    // Otherwise the next case's wait would be met by this case's report.
    received_.clear();
  }
}

TEST_F(ThreadManagerTest, ScriptsAddEventsWithACallback) {
  WriteScript("Main.lua.txt", R"lua(
function Main()
  local event = ThreadEvent.New()
  event.Key = 'UpdateExtract'
  event.evParams = {'x'}
  Object.Find('GameManager'):GetComponent('ThreadManager'):AddEvent(event, function(data) got = data.evName end)
end
)lua");
  // Main looks up the ThreadManager component when it runs, so the manager must exist before
  // InitStart.
  Worker();
  Lua().InitStart(false);
  // The callback assigns `got` without `local`, which makes it a Lua global that can be polled
  // from here; it stays unset until the report arrives.
  const auto deadline = std::chrono::steady_clock::now() + http_test::NETWORK_BOUND;
  while (!Global<std::string>("got") && std::chrono::steady_clock::now() < deadline) StepFrames(1);
  EXPECT_EQ(Global<std::string>("got"), "UpdateDownload");
}

TEST_F(ThreadManagerTest, DestroyingTheManagerEndsTheThread) {
  Add("UpdateExtract", {});
  Worker().Destroy();
  StepFrames(1);  // joins the thread; no report is delivered any more
  // The worker may or may not have handled the event before Destroy, so none and one are both
  // right.
  EXPECT_TRUE(received_.empty() || received_.size() == 1u);
}

}  // namespace
