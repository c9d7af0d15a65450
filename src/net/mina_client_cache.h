#pragma once

// What the game-server client remembers so the scripts can reconnect without
// losing or repeating work:
// - the loading cache: requests of event ids the scripts declared as loading
//   requests get a cache index ("k" on the wire) and stay cached until the
//   reply that completes them is reported, so they can be resent;
// - the duplicate filter: replies already seen and already handled, so a
//   reply the server sends a second time (after a resend) is dropped.
//
// The replies are recorded per (reply event id, cache index): a resend
// repeats its request's index, so a duplicate of any answered request is
// recognised, not only of the first reply ever seen for an event id.
//
// All state is process-wide and survives the client. One lock guards all of
// it: the read thread filters replies while the main thread caches requests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "net/net_value.h"

namespace Mina {

using CompletionList = std::shared_ptr<const std::vector<std::int32_t>>;

// One cached loading request.
struct MinaClientCacheItem {
  MinaClientCacheItem(std::int32_t index_, std::int32_t loadingId_, CompletionList removeIdList_, ArgListPtr arguments_)
      : loadingId(loadingId_),
        index(index_),
        removeIdList(std::move(removeIdList_)),
        arguments(std::move(arguments_)) {}

  std::int32_t loadingId;       // the request event id
  std::int32_t index;           // its cache index
  CompletionList removeIdList;  // reply ids that complete it: -1 any, 0 its own event id
  ArgListPtr arguments;         // shared, not copied
};

// The first reply recorded for a (reply event id, cache index).
struct BackMessageStruck {
  BackMessageStruck(std::int32_t index_, std::int32_t eventId_, std::int64_t indexId_)
      : eventId(eventId_), index(index_), indexId(indexId_) {}

  std::int32_t eventId;
  std::int32_t index;    // the reply's "k"
  std::int64_t indexId;  // the reply's "id"
};

class MinaClientCache {
 public:
  // Event ids that are never cached.
  static constexpr std::array<std::int32_t, 11> OnlySendArray{-1, 0, 1, 2, 3, 4, 5, 15, 29, 9998, 9999};
  // Each reply table holds at most one entry more than this.
  static constexpr std::size_t MAX_BACK_ENTRIES = 50;

  // Declares loading requests: request event id -> completion ids (numbers,
  // rounded half to even). A key declared before, a key or element that is
  // not a number, or a value that is not a table throws std::invalid_argument;
  // the pairs before it stay declared.
  static void SetLoadingNetEventMap(const ArgTable& table);
  static bool IsLoadingEvent(std::int32_t eventId);

  // The cache index for a request sent with index 0: 0 for OnlySendArray ids,
  // a fresh unstored index for undeclared ids, the index of the same cached
  // request (same event id, same argument objects), or a fresh stored one.
  static std::int32_t AddCache(std::int32_t eventId, const ArgListPtr& arguments);
  static std::optional<MinaClientCacheItem> CheckIsSame(std::int32_t eventId, const ArgListPtr& arguments);

  // Reply filter, step 1: whether the reply equals the one first recorded for
  // its (event id, index); records it when none is. Only declared event ids.
  static bool CheckIsBack(std::int32_t eventId, std::int32_t index, std::int64_t indexId);
  // Reply filter, step 2 (and the record of a handled reply when caAdd):
  // whether the reply id equals the one recorded as handled.
  static bool CheckIsBackLua(std::int32_t eventId, std::int32_t index, std::int64_t indexId, bool caAdd);
  // Both steps, as the client applies them to a received reply: true = drop it.
  static bool IsRepeatedReply(std::int32_t eventId, std::int32_t index, std::int64_t indexId);

  // The request event id the reply completes at that index, or 0.
  static std::int32_t GetRemoveEventId(std::int32_t eventId, std::int32_t index);
  // Records the reply as handled; if it completes the cached request at that
  // index, removes it and returns its event id; else 0.
  static std::int32_t RemoveLoadingIndex(std::int32_t index, std::int32_t eventId);
  // Whether a cached request of that event id has the index of a reply
  // recorded for that event id.
  static bool CheckCIsBack(std::int32_t eventId);

  // The cached loading requests in insertion order (a copy).
  static std::vector<MinaClientCacheItem> Snapshot();
  static std::int32_t CacheIndex();

  // Empties the loading cache; the index counter, declarations and reply
  // tables stay.
  static void Clear();
  // Empties both reply tables.
  static void ClearBack();

  // Back to the state at process start, for tests only.
  static void ResetForTesting();
};

}  // namespace Mina
