#include <gtest/gtest.h>

#include "asset_test_support.h"
#include "devtools/content_server.h"
#include "engine/web_request.h"

using assets_test::Bytes;
using assets_test::ReadFile;
using assets_test::TempFolder;
using assets_test::WriteFile;
namespace fs = std::filesystem;

namespace {

Tarnwell::devtools::ContentServerOptions ServeFolder(const fs::path& folder) {
  Tarnwell::devtools::ContentServerOptions options;
  options.contentDir = folder.string();
  return options;
}

bool AwaitDone(const engine::WebRequest& request) {
  for (int i = 0; i < 5000 && !request.IsDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return request.IsDone();
}

}  // namespace

TEST(WebRequest, CopiesAUrlOrAPlainPathIntoAFile) {
  TempFolder dir;
  const std::string bytes = Bytes(70000);
  WriteFile(dir / "served" / "a b.bin", bytes);
  Tarnwell::devtools::ContentServer server(ServeFolder(dir / "served"));
  server.Start(0);

  struct Case {
    const char* name;
    std::string source;
  };
  const Case cases[] = {{"http", server.FileUrl("a%20b.bin")}, {"plain path", (dir / "served" / "a b.bin").string()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir / "copies" / c.name;
    auto request = engine::WebRequest::CopyToFile(c.source, target);
    ASSERT_TRUE(AwaitDone(*request));
    EXPECT_EQ(request->Error(), "");
    EXPECT_FLOAT_EQ(request->Progress(), 1.0f);
    EXPECT_EQ(ReadFile(target), bytes);
  }
}

TEST(WebRequest, AFailedCopyLeavesNoFileAndSaysWhy) {
  TempFolder dir;
  Tarnwell::devtools::ContentServer server(ServeFolder(dir.Path()));
  server.Start(0);
  WriteFile(dir / "old", "previous");
  auto missing = engine::WebRequest::CopyToFile(server.FileUrl("missing"), dir / "old");
  ASSERT_TRUE(AwaitDone(*missing));
  EXPECT_EQ(missing->Error(), "HTTP error 404");
  EXPECT_EQ(ReadFile(dir / "old"), "previous");

  auto noFile = engine::WebRequest::CopyToFile((dir / "nothing here").string(), dir / "copy");
  ASSERT_TRUE(AwaitDone(*noFile));
  EXPECT_FALSE(noFile->Error().empty());
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST(WebRequest, AbortStopsASlowTransfer) {
  TempFolder dir;
  WriteFile(dir / "big", Bytes(100000));
  Tarnwell::devtools::ContentServer server(ServeFolder(dir.Path()));
  server.Start(0);
  Tarnwell::devtools::ContentFaults slow;
  slow.bytesPerSecond = 1000;
  server.SetFaults(slow);
  auto request = engine::WebRequest::CopyToFile(server.FileUrl("big"), dir / "copy");
  request->Abort();
  ASSERT_TRUE(AwaitDone(*request));
  EXPECT_EQ(request->Error(), "Aborted");
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST(WebRequest, UrlsLoseTheirCredentialsInLogLines) {
  struct Case {
    const char* url;
    const char* redacted;
  };
  const Case cases[] = {
      {"ftp://user:secret@host/path/a.bundle", "ftp://host/path/a.bundle"},
      {"http://host/a@b", "http://host/a@b"},
      {"https://u@host:8080/x", "https://host:8080/x"},
      {"plain/path", "plain/path"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::RedactUrl(c.url), c.redacted);
  EXPECT_EQ(engine::ToUrl("/a b/c#d"), "file:///a%20b/c%23d");
  EXPECT_EQ(engine::ToUrl("http://x/y"), "http://x/y");
}

namespace {

// Records whether a transfer got as far as an answer.
struct RecordingSink final : engine::TransferSink {
  bool answered = false;
  bool OnResponse(const engine::TransferResponse&) override { return answered = true; }
  bool OnData(std::string_view) override { return true; }
};

}  // namespace

TEST(WebRequest, ARequestWhoseMethodOrHeaderWouldBreakItsLinesIsNotSent) {
  TempFolder dir;
  WriteFile(dir / "a", "a");
  Tarnwell::devtools::ContentServer server(ServeFolder(dir.Path()));
  server.Start(0);
  struct Case {
    const char* method;
    std::vector<std::string> headers;
    const char* error;
  };
  const Case cases[] = {
      {"GET\r\nX-Injected: 1", {}, "invalid request method"},
      {"get", {}, "invalid request method"},
      {"POST", {"Content-Type: text/plain\r\nX-Injected: 1"}, "invalid request header"},
      {"POST", {"X-Note: a\nb"}, "invalid request header"},
      {"POST", {"Content-Type: text/plain"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    engine::TransferOptions options;
    options.url = server.FileUrl("a");
    options.method = c.method;
    options.headers = c.headers;
    RecordingSink sink;
    const engine::TransferResult result = engine::RunTransfer(options, sink);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(sink.answered, std::string(c.error).empty());
  }
}
