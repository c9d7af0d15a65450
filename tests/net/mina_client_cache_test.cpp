#include "net/mina_client_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "net_test_support.h"

namespace {

using Mina::MinaClientCache;
using net_test::ArrayTable;
using net_test::MapTable;

class ClientCache : public ::testing::Test {
 protected:
  void SetUp() override { MinaClientCache::ResetForTesting(); }
  void TearDown() override { MinaClientCache::ResetForTesting(); }

  // Declares request id -> completion ids.
  static void Declare(std::int32_t requestId, std::vector<Mina::ArgValue> completions) {
    MinaClientCache::SetLoadingNetEventMap(*MapTable({{double(requestId), ArrayTable(std::move(completions))}}));
  }
};

TEST_F(ClientCache, IndexAssignment) {
  Declare(1001, {0.0});
  const auto list = Mina::MakeArgList(std::string("a"), 1.0);
  EXPECT_EQ(MinaClientCache::AddCache(9998, list), 0);  // never cached
  EXPECT_EQ(MinaClientCache::AddCache(2000, list), 1);  // undeclared: fresh, not stored
  EXPECT_EQ(MinaClientCache::AddCache(2000, list), 2);
  EXPECT_EQ(MinaClientCache::AddCache(1001, list), 3);  // declared: stored
  EXPECT_EQ(MinaClientCache::AddCache(1001, list), 3);  // the very same list: same index
  EXPECT_EQ(MinaClientCache::AddCache(1001, Mina::MakeArgList(std::string("a"), 1.0)), 4);  // equal, not same
  const auto items = MinaClientCache::Snapshot();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].index, 3);
  EXPECT_EQ(items[1].index, 4);
  MinaClientCache::Clear();
  EXPECT_TRUE(MinaClientCache::Snapshot().empty());
  EXPECT_EQ(MinaClientCache::AddCache(2000, list), 5);  // the counter is never reset
}

TEST_F(ClientCache, CompletionLists) {
  struct Case {
    const char* name;
    std::vector<Mina::ArgValue> completions;
    std::int32_t replyEvent;
    std::int32_t expected;  // what RemoveLoadingIndex returns
  };
  const std::vector<Case> cases = {
      {"[0] and another event id", {0.0}, 1002, 0}, {"[0] and the request's own id", {0.0}, 1001, 1001},
      {"[-1] and any id", {-1.0}, 4321, 1001},      {"a listed id", {1002.0, 1003.0}, 1003, 1001},
      {"an unlisted id", {1002.0}, 1004, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MinaClientCache::ResetForTesting();
    Declare(1001, c.completions);
    const std::int32_t index = MinaClientCache::AddCache(1001, Mina::MakeArgList());
    EXPECT_EQ(MinaClientCache::RemoveLoadingIndex(index, c.replyEvent), c.expected);
    EXPECT_EQ(MinaClientCache::Snapshot().size(), c.expected == 0 ? 1u : 0u);
  }
  EXPECT_EQ(MinaClientCache::RemoveLoadingIndex(999, 1001), 0);  // not cached
  EXPECT_EQ(MinaClientCache::RemoveLoadingIndex(0, 1001), 0);
}

TEST_F(ClientCache, DuplicateFilter) {
  Declare(1001, {0.0});
  // First sight is delivered; again, not yet handled, it is delivered again.
  EXPECT_FALSE(MinaClientCache::IsRepeatedReply(1001, 5, 77));
  EXPECT_FALSE(MinaClientCache::IsRepeatedReply(1001, 5, 77));
  // Another index is delivered and is recorded on its own.
  EXPECT_FALSE(MinaClientCache::IsRepeatedReply(1001, 6, 78));
  // Once the scripts handled it, the identical reply is dropped ...
  MinaClientCache::RemoveLoadingIndex(5, 1001);
  EXPECT_TRUE(MinaClientCache::IsRepeatedReply(1001, 5, 77));
  // ... but not one with another id, nor the other index, nor undeclared ids.
  EXPECT_FALSE(MinaClientCache::IsRepeatedReply(1001, 5, 79));
  EXPECT_FALSE(MinaClientCache::IsRepeatedReply(1001, 6, 78));
  MinaClientCache::RemoveLoadingIndex(6, 1001);
  EXPECT_TRUE(MinaClientCache::IsRepeatedReply(1001, 6, 78));
  MinaClientCache::RemoveLoadingIndex(5, 2002);
  EXPECT_FALSE(MinaClientCache::IsRepeatedReply(2002, 5, 77));
  EXPECT_FALSE(MinaClientCache::IsRepeatedReply(2002, 5, 77));
}

TEST_F(ClientCache, RecordedRepliesAreEvictedOldestFirstBeyondFiftyOne) {
  for (const int others : {50, 51}) {
    SCOPED_TRACE(others);
    MinaClientCache::ResetForTesting();
    for (int id = 0; id <= others; ++id) Declare(10000 + id, {0.0});
    EXPECT_FALSE(MinaClientCache::IsRepeatedReply(10000, 1, 1));
    MinaClientCache::RemoveLoadingIndex(1, 10000);
    for (int id = 1; id <= others; ++id) EXPECT_FALSE(MinaClientCache::IsRepeatedReply(10000 + id, 1, 1));
    // With 51 recorded the first is still known; the 52nd evicted it.
    EXPECT_EQ(MinaClientCache::IsRepeatedReply(10000, 1, 1), others == 50);
  }
}

TEST_F(ClientCache, CheckCIsBackWhenTheCachedRequestsReplyWasSeen) {
  Declare(1001, {0.0});
  const std::int32_t index = MinaClientCache::AddCache(1001, Mina::MakeArgList());
  EXPECT_FALSE(MinaClientCache::CheckCIsBack(1001));
  MinaClientCache::IsRepeatedReply(1001, index + 1, 1);
  EXPECT_FALSE(MinaClientCache::CheckCIsBack(1001));
  MinaClientCache::IsRepeatedReply(1001, index, 1);
  EXPECT_TRUE(MinaClientCache::CheckCIsBack(1001));
}

TEST_F(ClientCache, DeclaringTwiceOrWithBadValuesThrows) {
  Declare(1001, {0.5, 1.5});  // rounded half to even: 0, 2
  const auto twice = MapTable({{1002.0, ArrayTable({0.0})}, {1001.0, ArrayTable({0.0})}, {1003.0, ArrayTable({0.0})}});
  EXPECT_THROW(MinaClientCache::SetLoadingNetEventMap(*twice), std::invalid_argument);
  EXPECT_TRUE(MinaClientCache::IsLoadingEvent(1002));   // before the bad pair: kept
  EXPECT_FALSE(MinaClientCache::IsLoadingEvent(1003));  // after it: not reached
  EXPECT_THROW(Declare(1004, {std::string("x")}), std::invalid_argument);
  EXPECT_THROW(MinaClientCache::SetLoadingNetEventMap(*MapTable({{1005.0, 3.0}})), std::invalid_argument);
  const std::int32_t index = MinaClientCache::AddCache(1001, Mina::MakeArgList());
  EXPECT_EQ(MinaClientCache::RemoveLoadingIndex(index, 2), 1001);
}

}  // namespace
