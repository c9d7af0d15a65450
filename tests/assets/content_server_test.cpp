#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "asset_test_support.h"
#include "devtools/content_server.h"

using assets_test::TempFolder;
using assets_test::WriteFile;
using Tarnwell::devtools::ContentServer;
using Tarnwell::devtools::ContentServerOptions;

namespace {

struct Served {
  Served() : server(Options(folder)) { port = server.Start(0); }
  static ContentServerOptions Options(const TempFolder& folder) {
    WriteFile(folder / "content" / "qv.version", "12,345,678");
    WriteFile(folder / "content" / "a.bundle", "0123456789");
    WriteFile(folder / "secret", "outside");
    std::filesystem::create_symlink(folder / "secret", folder / "content" / "link");
    std::filesystem::create_directory_symlink(folder.Path(), folder / "content" / "up");
    std::filesystem::create_symlink(folder / "content" / "a.bundle", folder / "content" / "alias");
    ContentServerOptions options;
    options.contentDir = (folder / "content").string();
    return options;
  }
  TempFolder folder;
  ContentServer server;
  int port = 0;
};

}  // namespace

TEST(ContentServer, TheAccountEndpointNamesTheContentServer) {
  Served s;
  httplib::Client client("127.0.0.1", s.port);
  const auto reply = client.Post("/accsvr/urlConfig/getConfig", httplib::Params{{"action", "9"}, {"game_key", "66_1"}});
  ASSERT_TRUE(reply);
  const auto json = nlohmann::json::parse(reply->body);
  EXPECT_EQ(json["code"], 0);
  EXPECT_EQ(json["updateUrl"], s.server.BaseUrl());
  EXPECT_EQ(json["version_info"], "qv 12");
  EXPECT_EQ(s.server.BaseUrl(), "http://127.0.0.1:" + std::to_string(s.port) + "/");

  const auto wrong = client.Post("/accsvr/urlConfig/getConfig", httplib::Params{{"action", "1"}});
  ASSERT_TRUE(wrong);
  EXPECT_NE(nlohmann::json::parse(wrong->body)["code"], 0);
}

TEST(ContentServer, FilesAreServedUnderThePlatformFolderWithRanges) {
  Served s;
  httplib::Client client("127.0.0.1", s.port);
  struct Case {
    const char* path;
    const char* range;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"/Android/a.bundle", "", 200, "0123456789"},  {"/Android/a.bundle", "bytes=7-", 206, "789"},
      {"/iOS/a.bundle", "", 404, nullptr},           {"/Android/missing", "", 404, nullptr},
      {"/Android/..%2Fsecret", "", 404, nullptr},    {"/Android/../secret", "", 404, nullptr},
      {"/Android/link", "", 404, nullptr},        // a link to a file outside
      {"/Android/up/secret", "", 404, nullptr},   // through a linked folder
      {"/Android/alias", "", 200, "0123456789"},  // a link that stays inside
      {"/Android/a.bundle", "bytes=9-", 206, "9"},   {"/Android/a.bundle", "bytes=-3", 206, "789"},
      {"/Android/a.bundle", "bytes=10-", 416, ""},                                                // starts at the end
      {"/Android/a.bundle", "bytes=11-20", 416, ""}, {"/Android/a.bundle", "bytes=-0", 416, ""},  // the last no bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    httplib::Headers headers;
    if (*c.range) headers.emplace("Range", c.range);
    const auto reply = client.Get(c.path, headers);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << c.range;
    if (c.status == 416) {
      EXPECT_EQ(reply->get_header_value("Content-Range"), "bytes */10");
    }
    if (c.body) {
      EXPECT_EQ(reply->body, c.body);
    }
  }
  EXPECT_EQ(s.server.Requests().at(1).range, "bytes=7-");
}
