/*
 * Checks how the game server loads its canned replies from a JSON file and plays them to a real
 * client. The first test feeds malformed files to the loader and looks for the matching problem in
 * the error. The second loads a good file, connects a client, and compares the events it receives
 * and the server's log with what the file says. Client events are process-wide, so they are
 * cleared before and after.
 */
#include "devtools/game_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/mina_client.h"
#include "net/mina_client_cache.h"
#include "net_test_support.h"
#include "support/temp_folder.h"

namespace {

using Tarnwell::devtools::GameServer;

// A replies file in the test's own folder.
std::filesystem::path WriteReplies(const testsupport::TempFolder& folder, const std::string& text) {
  folder.Write("replies.json", text);
  return folder / "replies.json";
}

TEST(GameServerRepliesFile, RefusesMalformedFiles) {
  struct Case {
    const char* name;
    const char* text;
    // A piece of the error text that must appear; the rest of the message is free to change.
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{", "is not JSON"},
      {"not an object", "[]", "must be a JSON object"},
      {"replies not an object", R"({"replies": []})", "must map event ids"},
      {"a key that is no event id", R"({"replies": {"abc": []}})", "is not an event id"},
      {"entries not a list", R"({"replies": {"1": {}}})", "must be a list"},
      {"an entry not an object", R"({"replies": {"1": [3]}})", "not an object"},
      {"a body that is not text", R"({"onConnect": [{"body": 1}]})", "\"body\" must be text"},
  };
  const testsupport::TempFolder folder("tw_replies");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round overwrites the same replies.json, so only the current case is on disk.
    const auto path = WriteReplies(folder, c.text);
    try {
      GameServer::LoadRepliesFile(path.string());
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
    }
  }
  EXPECT_THROW(GameServer::LoadRepliesFile("/nonexistent/replies.json"), std::runtime_error);
  // The runner turns the loader's exception into exit code 2 instead of letting it escape.
  EXPECT_EQ(Tarnwell::devtools::RunGameServer(0, "/nonexistent/replies.json"), 2);
}

TEST(GameServerRepliesFile, ServesWhatTheFileSaysAndLogsWhatItReceived) {
  Mina::Event::clear();
  Mina::MinaClientCache::ResetForTesting();
  const testsupport::TempFolder folder("tw_replies");
  const auto path = WriteReplies(folder, R"({"replies": {"1001": [{"r": 3, "p": {"ok": true}}]},
                                  "onConnect": [{"e": 5, "p": "hello"}]})");
  // The log callback may run on a server thread, so lines is guarded. Both are declared before the
  // server and therefore outlive it.
  std::mutex lock;
  std::vector<std::string> lines;
  GameServer server(GameServer::LoadRepliesFile(path.string()), [&](const std::string& line) {
    std::lock_guard guard(lock);
    lines.push_back(line);
  });
  server.Start();
  {
    net_test::ClientEvents events;
    auto client = Mina::MinaClient::CreateOwned();
    client->ConnectServer("127.0.0.1", server.Port());
    // Waiting for the onConnect event before calling fixes the order of the two events.
    ASSERT_TRUE(net_test::PumpUntil([&] { return events.events.size() == 1; }));
    client->SendClientCall(0, 1001, Mina::MakeArgList());
    ASSERT_TRUE(net_test::PumpUntil([&] { return events.events.size() == 2; }));
    // The onConnect entry has no "r", which arrives as 0. The reply entry below has no "e" and
    // arrives under 1001, the id it is filed under.
    EXPECT_EQ(events.events[0], (net_test::ServerEvent{0, 5, 0, "\"hello\""}));
    EXPECT_EQ(events.events[1], (net_test::ServerEvent{1, 1001, 3, R"({"ok":true})"}));
    client->destroy();
  }
  server.Stop();
  // Taken after Stop, so that a log call made during shutdown never waits for a lock held here.
  std::lock_guard guard(lock);
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"(game server: received {"e":1001,"c":1,"k":1})"), lines.end());
  Mina::Event::clear();
}

}  // namespace
