#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "asset_test_support.h"
#include "assets/bandwidth_throttle.h"
#include "assets/download.h"
#include "assets/download_versions.h"
#include "assets/updater.h"
#include "assets/utility.h"
#include "devtools/content_server.h"
#include "engine/engine.h"

using assets_test::Bytes;
using assets_test::LogCapture;
using assets_test::RawHttpServer;
using assets_test::ReadFile;
using assets_test::StepUntil;
using assets_test::TempFolder;
using assets_test::WriteFile;
using namespace Strata;
using Tarnwell::devtools::ContentFaults;
using Tarnwell::devtools::ContentServer;
using Tarnwell::devtools::ContentServerOptions;
namespace fs = std::filesystem;

namespace {

std::uint32_t Crc(const std::string& bytes) { return Utility::ComputeCRC32(std::string_view(bytes)); }

class DownloadTest : public testing::Test {
 protected:
  DownloadTest() : engine_({.root = dir_ / "root"}), server_(Options()) {
    Updater::EnsureCreated(engine_);
    server_.Start(0);
  }
  ~DownloadTest() override {
    Download::ClearAllDownloads();
    engine_.Shutdown();
  }

  ContentServerOptions Options() {
    ContentServerOptions options;
    options.contentDir = (dir_ / "content").string();
    fs::create_directories(options.contentDir);
    return options;
  }
  // Puts a file on the server and returns its URL.
  std::string Serve(const std::string& name, const std::string& bytes) {
    WriteFile(dir_ / "content" / name, bytes);
    return server_.FileUrl(name);
  }
  std::string SavePath(const std::string& name) { return (dir_ / "data" / name).string(); }
  bool Finish(const std::shared_ptr<Download>& d) {
    return StepUntil(engine_, [&] { return d->isDone(); });
  }
  ContentFaults& Faults() { return faults_; }
  void ApplyFaults() { server_.SetFaults(faults_); }
  std::vector<std::string> Ranges() {
    std::vector<std::string> ranges;
    for (const auto& r : server_.Requests()) ranges.push_back(r.range);
    return ranges;
  }

  // Short retry pauses; any setting a test changes goes back afterwards.
  ScopedDownloadSettings settings_{DownloadSettings{.retryPauseMilliseconds = 20}};
  TempFolder dir_;
  engine::Engine engine_;
  ContentServer server_;
  ContentFaults faults_;
};

// A scope puts every setting in force, the unnamed ones at their defaults,
// and afterwards exactly the settings that were there before, including one
// a test changed inside it.
TEST(DownloadSettingsTest, AScopeOwnsEverySettingAndPutsThePreviousBack) {
  const DownloadSettings outer{.maxDownloads = 2,
                               .maxBandwidth = 3,
                               .maxRetryTimes = 4,
                               .readBufferSize = 5000,
                               .ftpUserID = "user",
                               .ftpPassword = "secret",
                               .timeoutMilliseconds = 6,
                               .readTimeoutMilliseconds = 7,
                               .retryPauseMilliseconds = 8};
  ScopedDownloadSettings outside(outer);
  EXPECT_EQ(Download::Settings(), outer);
  {
    ScopedDownloadSettings inside(DownloadSettings{.maxRetryTimes = 0});
    DownloadSettings expected;
    expected.maxRetryTimes = 0;
    EXPECT_EQ(Download::Settings(), expected);
    Download::MaxBandwidth = 99;
  }
  EXPECT_EQ(Download::Settings(), outer);
  Download::SetSettings({});
  EXPECT_EQ(Download::Settings(), DownloadSettings{});
}

}  // namespace

// A scheduler of its own runs under its own settings, beside the default
// one and without touching it, and cancels and joins what it still runs
// when it goes; a download kept past it can no longer be retried into it.
TEST_F(DownloadTest, AnOwnedSchedulerRunsUnderItsOwnSettingsAndStopsItsWorkersWhenItGoes) {
  Faults().bytesPerSecond = 4000;
  Faults().onlyFile = "slow.bundle";
  ApplyFaults();
  std::shared_ptr<Download> missing, slow;
  {
    DownloadScheduler own({.maxDownloads = 1, .maxRetryTimes = 0});
    const auto frameUntil = [&](const std::function<bool()>& done) {
      return StepUntil(engine_, [&] {
        own.Update(engine_.GetTime().RealtimeSinceStartupExact());
        return done();
      });
    };
    missing = own.Request({0, SavePath("missing.bundle"), 10, server_.FileUrl("missing.bundle")});
    slow = own.Request({0, SavePath("slow.bundle"), 200000, Serve("slow.bundle", Bytes(200000))});
    EXPECT_TRUE(Download::Cache().empty()) << "the default scheduler knows none of them";
    own.Update(engine_.GetTime().RealtimeSinceStartupExact());
    EXPECT_EQ(own.Progressing(), std::vector<std::shared_ptr<Download>>{missing});
    EXPECT_EQ(own.Prepared(), std::vector<std::shared_ptr<Download>>{slow});

    ASSERT_TRUE(frameUntil([&] { return missing->isDone(); }));
    EXPECT_EQ(missing->error(), "The server returned HTTP status 404");
    const auto requests = server_.Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const auto& r) { return r.path.ends_with("missing.bundle"); }),
              1)
        << "no retry";
    EXPECT_FALSE(Download::Working());
    ASSERT_TRUE(frameUntil([&] { return slow->downloadedBytes() > 0; }));
  }
  EXPECT_EQ(slow->status(), DownloadStatus::Failed);
  EXPECT_EQ(slow->error(), "User Cancel.");
  slow->Retry();
  EXPECT_EQ(slow->status(), DownloadStatus::Failed) << "nothing is left to run it";
}

TEST_F(DownloadTest, AWholeFileIsFetchedCheckedAndRenamedIntoPlace) {
  const std::string bytes = Bytes(500);
  const std::string url = Serve("a.bundle", bytes);
  std::vector<DownloadStatus> seen;
  auto d = Download::DownloadAsync(
      url, SavePath("a.bundle"), [&](Download& done) { seen.push_back(done.status()); }, 500, Crc(bytes));
  ASSERT_TRUE(Finish(d));
  EXPECT_EQ(d->status(), DownloadStatus::Success) << d->error();
  EXPECT_EQ(ReadFile(SavePath("a.bundle")), bytes);
  EXPECT_FALSE(fs::exists(SavePath("a.bundle") + ".part"));
  EXPECT_EQ(seen, std::vector<DownloadStatus>{DownloadStatus::Success});
  EXPECT_EQ(Ranges(), std::vector<std::string>{""});
  EXPECT_FLOAT_EQ(d->progress(), 1.0f);
}

TEST_F(DownloadTest, APartialFileResumesFromItsLastByte) {
  const std::string bytes = Bytes(500);
  const std::string url = Serve("a.bundle", bytes);
  WriteFile(SavePath("a.bundle"), bytes.substr(0, 100));
  auto d = Download::DownloadAsync(url, SavePath("a.bundle"), {}, 500, Crc(bytes));
  ASSERT_TRUE(Finish(d));
  EXPECT_EQ(d->status(), DownloadStatus::Success) << d->error();
  EXPECT_EQ(Ranges(), std::vector<std::string>{"bytes=99-"});
  EXPECT_EQ(ReadFile(SavePath("a.bundle")), bytes);
}

TEST_F(DownloadTest, AResumedFileWhoseKeptBytesAreWrongFailsItsCrcAndStartsOver) {
  const std::string bytes = Bytes(500);
  const std::string url = Serve("a.bundle", bytes);
  std::string kept = bytes.substr(0, 100);
  kept[3] = static_cast<char>(~kept[3]);
  WriteFile(SavePath("a.bundle"), kept);
  std::string resumed = bytes;
  resumed[3] = kept[3];
  auto d = Download::DownloadAsync(url, SavePath("a.bundle"), {}, 500, Crc(bytes));
  ASSERT_TRUE(Finish(d));
  EXPECT_EQ(d->status(), DownloadStatus::Success) << d->error();
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=99-", ""}));
  EXPECT_EQ(ReadFile(SavePath("a.bundle")), bytes);

  // With no retry left the kept bytes' fault is what the check reports.
  Download::MaxRetryTimes = 0;
  WriteFile(SavePath("b.bundle"), kept);
  auto b = Download::DownloadAsync(Serve("b.bundle", bytes), SavePath("b.bundle"), {}, 500, Crc(bytes));
  ASSERT_TRUE(Finish(b));
  EXPECT_EQ(b->error(), fmt::format("download crc {0} mismatch {1}", Crc(resumed), Crc(bytes)));
}

TEST_F(DownloadTest, ACompleteFileFinishesWithoutATransfer) {
  const std::string bytes = Bytes(500);
  const std::string url = Serve("a.bundle", bytes);
  WriteFile(SavePath("a.bundle"), bytes);
  auto d = Download::DownloadAsync(url, SavePath("a.bundle"), {}, 500, Crc(bytes));
  ASSERT_TRUE(Finish(d));
  EXPECT_EQ(d->status(), DownloadStatus::Success);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloadTest, AWrongCrcIsFetchedFourTimesThenFailsLeavingNoFile) {
  const std::string bytes = Bytes(500);
  const std::string url = Serve("a.bundle", bytes);
  Faults().wrongByteAt = 10;
  ApplyFaults();
  std::string corrupted = bytes;
  corrupted[10] = static_cast<char>(~corrupted[10]);
  auto d = Download::DownloadAsync(url, SavePath("a.bundle"), {}, 500, Crc(bytes));
  ASSERT_TRUE(Finish(d));
  EXPECT_EQ(d->status(), DownloadStatus::Failed);
  EXPECT_EQ(d->error(), fmt::format("download crc {0} mismatch {1}", Crc(corrupted), Crc(bytes)));
  EXPECT_EQ(Ranges(), std::vector<std::string>(4, ""));
  EXPECT_FALSE(fs::exists(SavePath("a.bundle")));
  EXPECT_FALSE(fs::exists(SavePath("a.bundle") + ".part"));
}

TEST_F(DownloadTest, WithoutSizeAndCrcTheAnnouncedLengthIsAccepted) {
  const std::string bytes = Bytes(321);
  auto d = Download::DownloadAsync(Serve("qv.version", bytes), SavePath("qv.version"));
  ASSERT_TRUE(Finish(d));
  EXPECT_EQ(d->status(), DownloadStatus::Success) << d->error();
  EXPECT_EQ(d->info().size, 321u);
  EXPECT_EQ(ReadFile(SavePath("qv.version")), bytes);
}

TEST_F(DownloadTest, SizeFaultsFailWithTheSizeText) {
  struct Case {
    const char* name;
    std::size_t served;
    std::uint64_t expected;
  };
  const Case cases[] = {{"shorter on the server", 500, 600}, {"longer on the server", 500, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Download::MaxRetryTimes = 1;
    server_.ClearRequests();
    const std::string file = fmt::format("size{}.bundle", c.expected);
    auto d = Download::DownloadAsync(Serve(file, Bytes(c.served)), SavePath(file), {}, c.expected, 0);
    ASSERT_TRUE(Finish(d));
    EXPECT_EQ(d->status(), DownloadStatus::Failed);
    EXPECT_TRUE(d->error().starts_with("download size ")) << d->error();
    EXPECT_TRUE(d->error().ends_with(fmt::format(" mismatch {}", c.expected))) << d->error();
    EXPECT_EQ(server_.Requests().size(), 2u);
    // Never a file longer than the manifest says.
    EXPECT_FALSE(fs::exists(SavePath(file)));
    EXPECT_LE(Utility::FileLength(SavePath(file) + ".part").value_or(0), c.expected);
  }
}

TEST_F(DownloadTest, ACutTransferResumesOnEachRetryUntilComplete) {
  const std::string bytes = Bytes(500);
  const std::string url = Serve("a.bundle", bytes);
  Faults().cutAfterBytes = 200;
  ApplyFaults();
  auto d = Download::DownloadAsync(url, SavePath("a.bundle"), {}, 500, Crc(bytes));
  ASSERT_TRUE(Finish(d));
  EXPECT_EQ(d->status(), DownloadStatus::Success) << d->error();
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"", "bytes=199-", "bytes=398-"}));
  EXPECT_EQ(ReadFile(SavePath("a.bundle")), bytes);
  EXPECT_EQ(d->retryTimes(), 2);
}

TEST_F(DownloadTest, AtMostTenRunAtOnce) {
  Faults().bytesPerSecond = 2000;
  ApplyFaults();
  std::vector<std::shared_ptr<Download>> downloads;
  for (int i = 0; i < 12; ++i) {
    const std::string name = fmt::format("f{}.bundle", i);
    downloads.push_back(Download::DownloadAsync(Serve(name, Bytes(100000, i)), SavePath(name)));
  }
  EXPECT_EQ(Download::Prepared().size(), 12u);
  engine_.Step();
  EXPECT_EQ(Download::Progressing().size(), 10u);
  EXPECT_EQ(Download::Prepared().size(), 2u);
  EXPECT_TRUE(Download::Working());
  EXPECT_EQ(Download::Cache().size(), 12u);
}

TEST_F(DownloadTest, TheBandwidthLimitIsSharedByTheRunningDownloads) {
  Faults().bytesPerSecond = 2000;
  ApplyFaults();
  EXPECT_EQ(Download::BandwidthShare(), 0u);
  Download::MaxBandwidth = 1000;
  Download::DownloadAsync(Serve("a.bundle", Bytes(50000)), SavePath("a.bundle"));
  engine_.Step();
  EXPECT_EQ(Download::BandwidthShare(), 1000u);
  auto second = Download::DownloadAsync(Serve("b.bundle", Bytes(50000, 2)), SavePath("b.bundle"));
  engine_.Step();
  EXPECT_EQ(Download::BandwidthShare(), 500u);
  second->Cancel();
  engine_.Step();
  EXPECT_EQ(Download::BandwidthShare(), 1000u);
}

TEST_F(DownloadTest, CancelFailsAtOnceAndClearStopsEveryWorker) {
  Faults().bytesPerSecond = 4000;
  ApplyFaults();
  auto running = Download::DownloadAsync(Serve("slow.bundle", Bytes(200000)), SavePath("slow.bundle"), {}, 200000);
  auto other = Download::DownloadAsync(Serve("other.bundle", Bytes(200000, 2)), SavePath("other.bundle"));
  std::string reported;
  running->completed.push_back([&](Download& d) { reported = d.error(); });
  ASSERT_TRUE(StepUntil(engine_, [&] { return running->downloadedBytes() > 0; }));
  running->Cancel();
  EXPECT_EQ(running->status(), DownloadStatus::Failed);
  EXPECT_EQ(running->error(), "User Cancel.");
  engine_.Step();
  EXPECT_EQ(reported, "User Cancel.");

  Download::ClearAllDownloads();
  EXPECT_EQ(other->status(), DownloadStatus::Failed);
  EXPECT_EQ(other->error(), "User Cancel.");
  EXPECT_TRUE(Download::Progressing().empty());
  EXPECT_TRUE(Download::Cache().empty());
  EXPECT_FALSE(fs::exists(SavePath("slow.bundle")));
}

TEST_F(DownloadTest, ACancelDuringThePauseBeforeARetryStaysCancelled) {
  Download::RetryPauseMilliseconds = 300;
  auto d = Download::DownloadAsync(server_.FileUrl("missing.bundle"), SavePath("missing.bundle"), {}, 10);
  ASSERT_TRUE(StepUntil(engine_, [&] { return !server_.Requests().empty(); }));
  d->Cancel();
  engine_.Step();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  engine_.Step();
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(d->error(), "User Cancel.");
}

TEST_F(DownloadTest, OneUrlRequestedTwiceIsOneTransferWithBothCallbacks) {
  LogCapture log;
  const std::string url = Serve("a.bundle", Bytes(500));
  int calls = 0;
  auto first = Download::DownloadAsync(url, SavePath("a.bundle"), [&](Download&) { ++calls; });
  auto second = Download::DownloadAsync(url, SavePath("a.bundle"), [&](Download&) { ++calls; });
  EXPECT_EQ(first, second);
  ASSERT_TRUE(Finish(first));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_TRUE(log.Contains(fmt::format("Download url {} already exist.", url)));
}

TEST_F(DownloadTest, ALateRequestForAFinishedDownloadCompletesOnTheNextFrame) {
  Faults().bytesPerSecond = 2000;
  Faults().onlyFile = "slow.bundle";
  ApplyFaults();
  auto slow = Download::DownloadAsync(Serve("slow.bundle", Bytes(100000)), SavePath("slow.bundle"));
  const std::string url = Serve("a.bundle", Bytes(500));
  auto quick = Download::DownloadAsync(url, SavePath("a.bundle"));
  ASSERT_TRUE(Finish(quick));
  ASSERT_FALSE(slow->isDone());
  int calls = 0;
  auto again = Download::DownloadAsync(url, SavePath("a.bundle"), [&](Download& d) {
    ++calls;
    EXPECT_EQ(d.status(), DownloadStatus::Success);
  });
  EXPECT_EQ(again, quick);
  EXPECT_EQ(calls, 0);
  engine_.Step();
  EXPECT_EQ(calls, 1);
  engine_.Step();
  EXPECT_EQ(calls, 1);
}

TEST_F(DownloadTest, ErrorStatusesAreReportedAfterTheRetries) {
  Download::MaxRetryTimes = 0;
  auto d = Download::DownloadAsync(server_.FileUrl("missing.bundle"), SavePath("missing.bundle"));
  ASSERT_TRUE(Finish(d));
  EXPECT_EQ(d->error(), "The server returned HTTP status 404");
}

TEST_F(DownloadTest, AFreedSlotIsRefilledInTheFrameItFreesUp) {
  Download::MaxDownloads = 1;
  auto first = Download::DownloadAsync(Serve("a.bundle", Bytes(500)), SavePath("a.bundle"));
  auto second = Download::DownloadAsync(Serve("b.bundle", Bytes(500, 2)), SavePath("b.bundle"));
  ASSERT_TRUE(Finish(first));
  EXPECT_TRUE(Download::Prepared().empty());
  ASSERT_EQ(Download::Progressing().size(), 1u);
  EXPECT_EQ(Download::Progressing().front(), second);
}

namespace {

// What the update's download step looked like on each frame it reported.
struct UpdateTrace {
  std::vector<std::size_t> filesLeft;
  std::vector<float> progress;
  std::size_t mostRunning = 0;

  void Watch(DownloadVersions& operation) {
    operation.updated.push_back([this](DownloadVersions& o) {
      filesLeft.push_back(o.groups.size());
      progress.push_back(o.progress);
      mostRunning = std::max(mostRunning, Download::Progressing().size());
    });
  }
  bool ProgressNeverFallsNorPassesOne() const {
    return std::is_sorted(progress.begin(), progress.end()) && (progress.empty() || progress.back() <= 1.0f);
  }
};

}  // namespace

TEST_F(DownloadTest, TheUpdateDownloadRunsFilesSideBySideButTakesThemInListOrder) {
  // The first file is slow; the others are done long before it.
  Faults().bytesPerSecond = 20000;
  Faults().onlyFile = "s0.bundle";
  ApplyFaults();
  std::vector<DownloadInfo> infos;
  std::uint64_t total = 0;
  for (int i = 0; i < 4; ++i) {
    const std::string name = fmt::format("s{}.bundle", i);
    const std::string bytes = Bytes(i == 0 ? 8000 : 1000 * (i + 1), i);
    infos.push_back({Crc(bytes), SavePath(name), bytes.size(), Serve(name, bytes)});
    total += bytes.size();
  }
  auto operation = std::make_shared<DownloadVersions>(infos);
  UpdateTrace trace;
  trace.Watch(*operation);
  operation->Start();
  EXPECT_EQ(operation->totalSize, total);
  ASSERT_TRUE(StepUntil(engine_, [&] { return fs::exists(SavePath("s3.bundle")); }));
  engine_.Step();
  // The later files are in place, yet the slow first one is still current.
  EXPECT_FALSE(operation->isDone());
  EXPECT_EQ(operation->groups.size(), 4u);
  EXPECT_EQ(operation->download->info().url, infos[0].url);

  ASSERT_TRUE(StepUntil(engine_, [&] { return operation->isDone(); }));
  EXPECT_EQ(operation->status, OperationStatus::Success) << operation->error;
  EXPECT_GT(trace.mostRunning, 1u);
  EXPECT_TRUE(std::is_sorted(trace.filesLeft.rbegin(), trace.filesLeft.rend()));
  EXPECT_TRUE(trace.ProgressNeverFallsNorPassesOne());
  EXPECT_EQ(operation->downloadedBytes, total);
  EXPECT_FLOAT_EQ(operation->progress, 1.0f);
  for (const DownloadInfo& info : infos) EXPECT_EQ(Utility::FileLength(info.savePath), info.size);

  auto empty = std::make_shared<DownloadVersions>(std::vector<DownloadInfo>{});
  empty->Start();
  EXPECT_EQ(empty->status, OperationStatus::Success);
  EXPECT_FLOAT_EQ(empty->progress, 1.0f);
}

TEST_F(DownloadTest, TheUpdateDownloadEndsWithTheFirstFailureInListOrderAndStopsTheRest) {
  Download::MaxRetryTimes = 0;
  // Every file crawls, so the last one is still running when the failure is taken.
  Faults().bytesPerSecond = 20000;
  ApplyFaults();
  const std::string slow = Bytes(8000, 1), late = Bytes(200000, 3);
  const std::string lateUrl = Serve("late.bundle", late);
  const std::vector<DownloadInfo> infos = {
      {Crc(slow), SavePath("slow.bundle"), slow.size(), Serve("slow.bundle", slow)},
      {0, SavePath("missing.bundle"), 10, server_.FileUrl("missing.bundle")},
      {Crc(late), SavePath("late.bundle"), late.size(), lateUrl},
  };
  auto operation = std::make_shared<DownloadVersions>(infos);
  UpdateTrace trace;
  trace.Watch(*operation);
  operation->Start();
  ASSERT_TRUE(StepUntil(engine_, [&] { return operation->isDone(); }));
  EXPECT_EQ(operation->status, OperationStatus::Failed);
  EXPECT_EQ(operation->error, "The server returned HTTP status 404");
  // The file before the failure was still fetched whole, as one after
  // another would have done; the one behind it was stopped.
  EXPECT_EQ(ReadFile(SavePath("slow.bundle")), slow);
  EXPECT_EQ(operation->download->info().url, infos[1].url);
  EXPECT_FALSE(fs::exists(SavePath("late.bundle")));
  engine_.Step();
  EXPECT_FALSE(Download::Working());
  EXPECT_TRUE(trace.ProgressNeverFallsNorPassesOne());
}

// ---- replies a well-behaved server does not send -------------------------------

namespace {

std::string Reply(const std::string& statusLine, const std::string& headers, const std::string& body) {
  return "HTTP/1.0 " + statusLine + "\r\n" + headers + "\r\n" + body;
}

}  // namespace

TEST_F(DownloadTest, RawRepliesAreJudgedOnlyAfterTheSizeAndCrcChecks) {
  const std::string bytes = Bytes(500);
  const std::string length = "Content-Length: 500\r\n";
  struct Case {
    const char* name;
    std::string reply;
    std::string partial;         // file left from before, at the save path ("" = none)
    bool partialIsOurs = false;  // left as the downloader's own partial file
    std::uint64_t size;
    DownloadStatus status;
    std::string error;
    std::string range;  // the Range header sent, "" for none
  };
  const Case cases[] = {
      {"no length announced, right size", Reply("200 OK", "", bytes), "", false, 500, DownloadStatus::Success, "", ""},
      {"no length announced, too short", Reply("200 OK", "", bytes), "", false, 600, DownloadStatus::Failed,
       "download size 500 mismatch 600", ""},
      {"empty reply for a known size", Reply("200 OK", "Content-Length: 0\r\n", ""), "", false, 500,
       DownloadStatus::Failed, "download size 0 mismatch 500", ""},
      {"range ignored: the file restarts from zero", Reply("200 OK", length, bytes), bytes.substr(0, 100), false, 500,
       DownloadStatus::Success, "", "bytes=99-"},
      {"range refused for a file already complete", Reply("416 Range Not Satisfiable", "", ""), bytes, true, 500,
       DownloadStatus::Success, "", "bytes=499-"},
      {"range refused for a wrong file", Reply("416 Range Not Satisfiable", "", ""), Bytes(500, 9), true, 500,
       DownloadStatus::Failed, "The server returned HTTP status 416", "bytes=499-"},
  };
  Download::MaxRetryTimes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer raw([&](const std::string&) { return RawHttpServer::Reply{c.reply}; });
    const std::string save = SavePath(fmt::format("raw{}.bundle", raw.Port()));
    if (!c.partial.empty()) WriteFile(c.partialIsOurs ? save + ".part" : save, c.partial);
    auto d = Download::DownloadAsync(raw.Url("/Android/a.bundle"), save, {}, c.size, Crc(bytes));
    ASSERT_TRUE(Finish(d));
    EXPECT_EQ(d->status(), c.status);
    EXPECT_EQ(d->error(), c.error);
    if (c.status == DownloadStatus::Success) {
      EXPECT_EQ(ReadFile(save), bytes);
    }
    const std::string request = raw.Requests().at(0);
    EXPECT_EQ(request.find("Range: ") != std::string::npos, !c.range.empty()) << request;
    if (!c.range.empty()) {
      EXPECT_NE(request.find("Range: " + c.range + "\r\n"), std::string::npos) << request;
    }
    Download::ClearAllDownloads();
  }
}

TEST_F(DownloadTest, AServerThatNeverAnswersTimesOut) {
  Download::MaxRetryTimes = 0;
  Download::TimeoutMilliseconds = 200;
  RawHttpServer silent([](const std::string&) { return RawHttpServer::Reply{"", std::chrono::milliseconds(3000)}; });
  auto d = Download::DownloadAsync(silent.Url("/Android/a.bundle"), SavePath("a.bundle"), {}, 10);
  ASSERT_TRUE(Finish(d));
  EXPECT_EQ(d->error(), "no response within 200 ms");
}

TEST_F(DownloadTest, RequestsAreHttp10) {
  RawHttpServer raw([](const std::string&) { return RawHttpServer::Reply{Reply("200 OK", "", "x")}; });
  auto d = Download::DownloadAsync(raw.Url("/Android/a"), SavePath("a"));
  ASSERT_TRUE(Finish(d));
  EXPECT_NE(raw.Requests().at(0).find("GET /Android/a HTTP/1.0\r\n"), std::string::npos);
}

TEST(BandwidthThrottle, SleepsForTheRestOfTheSecondOnceTheAllowanceIsUsed) {
  using std::chrono::milliseconds;
  struct Case {
    std::uint64_t bytes;
    int elapsedMs;
    std::uint64_t allowance;
    int pauseMs;
  };
  const Case cases[] = {
      {500, 100, 0, 0},      // unlimited
      {499, 100, 500, 0},    // allowance not reached
      {500, 100, 500, 33},   // reached: at most 33 ms at a time
      {500, 990, 500, 10},   // the rest of the second
      {500, 999, 500, 1},    // at least 1 ms
      {5000, 1000, 500, 0},  // a new second starts a new sample
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes after " << c.elapsedMs << " ms");
    const auto start = BandwidthThrottle::Clock::now();
    BandwidthThrottle throttle(start);
    throttle.Add(c.bytes);
    EXPECT_EQ(throttle.NextPause(c.allowance, start + milliseconds(c.elapsedMs)), milliseconds(c.pauseMs));
  }
  // Two downloads running under one limit: each stops at its half.
  const auto start = BandwidthThrottle::Clock::now();
  BandwidthThrottle each(start);
  each.Add(500);
  EXPECT_EQ(each.NextPause(1000 / 2, start + milliseconds(10)), milliseconds(33));
  EXPECT_EQ(each.NextPause(1000 / 1, start + milliseconds(10)), milliseconds(0));
}
