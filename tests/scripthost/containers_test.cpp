/*
 * Pins down two small containers: a last-in, first-out object pool with optional callbacks, and
 * wrappers that carry lists and maps through JSON. The pool tests follow the counts and the error
 * lines it logs, and the serialization tests compare exact JSON text in one direction and rebuilt
 * containers in the other.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "script_host_support.h"
#include "scripthost/object_pool.h"
#include "scripthost/serialization.h"

namespace {

using Tarnwell::ObjectPool;
using Tarnwell::Serialization;

TEST(ObjectPool, GetTakesTheLastReleasedAndRunsTheCallbacks) {
  std::vector<std::string> seen;
  ObjectPool<int> pool([&](int& v) { seen.push_back("get " + std::to_string(v)); },
                       [&](int& v) { seen.push_back("release " + std::to_string(v)); });
  // Values the pool never handed out can be released into it, which is how a pool without a create
  // function gets its content.
  pool.Release(1);
  pool.Release(2);
  EXPECT_EQ(pool.countInactive(), 2);
  EXPECT_EQ(pool.Get(), 2);
  EXPECT_EQ(pool.Get(), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"release 1", "release 2", "get 2", "get 1"}));
}

TEST(ObjectPool, AnEmptyPoolWithoutCreateFailsAndOneWithCreateMakesAndCounts) {
  scripthost_test::LogRecorder log;
  ObjectPool<int> bare(nullptr, nullptr);
  EXPECT_EQ(bare.Get(), std::nullopt);
  EXPECT_EQ(log.Messages(engine::LogType::Error), (std::vector<std::string>{"ObjectPool.Get: the pool is empty"}));

  int made = 0;
  // The create function yields 10, then 20. Both count as active until one is released, which
  // leaves 2 - 1 = 1 active.
  ObjectPool<int> making(nullptr, nullptr, [&] { return ++made * 10; });
  EXPECT_EQ(making.Get(), 10);
  EXPECT_EQ(making.Get(), 20);
  EXPECT_EQ(making.countAll(), 2);
  EXPECT_EQ(making.countActive(), 2);
  making.Release(10);
  EXPECT_EQ(making.countActive(), 1);
  EXPECT_EQ(making.countInactive(), 1);
}

TEST(ObjectPool, ReleasingTheTopAgainIsReportedButStillPushed) {
  scripthost_test::LogRecorder log;
  ObjectPool<int> pool(nullptr, nullptr);
  pool.Release(7);
  // The pool compares by value, so a second 7 matches the one on top. The error is only a report,
  // and the pool then holds two entries.
  pool.Release(7);
  EXPECT_EQ(pool.countInactive(), 2);
  EXPECT_EQ(log.Messages(engine::LogType::Error),
            (std::vector<std::string>{"Internal error. Trying to destroy object that is already released to pool."}));
}

TEST(Serialization, AListRoundTripsThroughItsTargetMember) {
  Serialization<std::string> list({"a", "b"});
  EXPECT_EQ(list.ToJson(), R"({"target":["a","b"]})");
  auto read = Serialization<std::string>::FromJson(R"({"target":["x","y","z"]})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->ToList(), (std::vector<std::string>{"x", "y", "z"}));
  // The root is not an object, the text is not JSON, and the elements have the wrong type.
  const std::vector<const char*> refused = {"[1,2]", "not json", R"({"target":[1,2]})"};
  for (const char* text : refused) EXPECT_FALSE(Serialization<std::string>::FromJson(text)) << text;
}

TEST(Serialization, AMapTravelsAsKeysAndValuesAndRebuildsFromThePairsBothHave) {
  Serialization<std::string, int> map(std::map<std::string, int>{{"one", 1}, {"two", 2}});
  EXPECT_EQ(map.ToJson(), R"({"keys":["one","two"],"values":[1,2]})");
  // Pairs are formed up to the shorter array, so three keys with two values give two entries. For
  // a repeated key the first value stays, and an object without either array reads as an empty map
  // instead of failing.
  const std::vector<std::pair<std::string, std::map<std::string, int>>> cases = {
      {R"({"keys":["a","b"],"values":[1,2]})", {{"a", 1}, {"b", 2}}},
      {R"({"keys":["a","b","c"],"values":[1,2]})", {{"a", 1}, {"b", 2}}},
      {R"({"keys":["a"],"values":[1,2]})", {{"a", 1}}},
      {R"({"keys":["a","a"],"values":[1,2]})", {{"a", 1}}},
      {R"({})", {}},
  };
  for (const auto& [text, expected] : cases) {
    auto read = Serialization<std::string, int>::FromJson(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->ToDictionary(), expected) << text;
  }
}

}  // namespace
