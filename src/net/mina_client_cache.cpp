/*
 * Keeps, behind one mutex, the requests waiting for a completing reply and two bounded records of
 * replies: first seen and handled. A request enters through AddCache and leaves through
 * RemoveLoadingIndex once a reply completes it; that call also copies the reply's id from the
 * first record into the second. Public methods take the lock themselves and work through the
 * Locked helpers, which expect it held. SetLoadingNetEventMap has to declare an event id before
 * AddCache stores requests for it.
 */
#include "net/mina_client_cache.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace Mina {

namespace {

using ReplyKey = std::pair<std::int32_t, std::int32_t>;  // (reply event id, cache index)

struct CacheState {
  std::mutex o;
  std::int32_t CacheIndex = 0;
  // Keyed by index; indexes only grow, so this is also insertion order.
  std::map<std::int32_t, MinaClientCacheItem> messageIndexDic;
  // First reply recorded per key. The deque below repeats the keys in arrival order so that
  // eviction finds the oldest; map and deque must change together.
  std::map<ReplyKey, BackMessageStruck> messageBackDic;
  std::deque<ReplyKey> messageBackList;
  std::map<ReplyKey, std::int64_t> messageBackDic2;
  std::deque<ReplyKey> messageBack2List;
  std::map<std::int32_t, CompletionList> LoadingNetEventMap;
};

CacheState& State() {
  static CacheState state;
  return state;
}

bool IsOnlySend(std::int32_t eventId) {
  const auto& ids = MinaClientCache::OnlySendArray;
  return std::find(ids.begin(), ids.end(), eventId) != ids.end();
}

// Called before an insert, so a table peaks at 51 entries: with 51 present the oldest goes and the
// insert makes it 51 again.
template <class Table>
void EvictOldestWhenFull(Table& table, std::deque<ReplyKey>& order) {
  if (table.size() <= MinaClientCache::MAX_BACK_ENTRIES || order.empty()) return;
  table.erase(order.front());
  order.pop_front();
}

std::optional<MinaClientCacheItem> FindSameLocked(CacheState& state, std::int32_t eventId,
                                                  const ArgListPtr& arguments) {
  for (const auto& [index, item] : state.messageIndexDic) {
    if (item.loadingId == eventId && SameArgumentObjects(item.arguments, arguments)) return item;
  }
  return std::nullopt;
}

// For a known key the answer is whether the ids match, and the recorded id stays as it was even
// with caAdd. For a new key the answer is false, and only caAdd stores it.
bool CheckIsBackLuaLocked(CacheState& state, const ReplyKey& key, std::int64_t indexId, bool caAdd) {
  const auto handled = state.messageBackDic2.find(key);
  if (handled != state.messageBackDic2.end()) return handled->second == indexId;
  EvictOldestWhenFull(state.messageBackDic2, state.messageBack2List);
  if (caAdd) {
    state.messageBackDic2.emplace(key, indexId);
    state.messageBack2List.push_back(key);
  }
  return false;
}

// An undeclared event id is neither recorded nor reported as a repeat. A recorded key keeps its
// first id: after id 12, a reply with id 13 under the same key yields false and 12 stays.
bool CheckIsBackLocked(CacheState& state, std::int32_t eventId, std::int32_t index, std::int64_t indexId) {
  if (!state.LoadingNetEventMap.contains(eventId)) return false;
  const ReplyKey key{eventId, index};
  const auto seen = state.messageBackDic.find(key);
  if (seen != state.messageBackDic.end()) return seen->second.index == index && seen->second.indexId == indexId;
  EvictOldestWhenFull(state.messageBackDic, state.messageBackList);
  state.messageBackDic.emplace(key, BackMessageStruck(index, eventId, indexId));
  state.messageBackList.push_back(key);
  return false;
}

// Request 811 with completion ids {0, 812} is completed by reply 811, through the 0, and by reply
// 812; both return 811, while reply 813 returns 0.
std::int32_t GetRemoveEventIdLocked(CacheState& state, std::int32_t eventId, std::int32_t index) {
  const auto found = state.messageIndexDic.find(index);
  if (found == state.messageIndexDic.end() || !found->second.removeIdList) return 0;
  const MinaClientCacheItem& item = found->second;
  for (const std::int32_t id : *item.removeIdList) {
    if (id == -1 || id == eventId || (id == 0 && eventId == item.loadingId)) return item.loadingId;
  }
  return 0;
}

std::int32_t NumberToInt32(const ArgValue& value, const char* what) {
  if (const auto* number = std::get_if<double>(&value)) return ToInt32Even(*number);
  throw std::invalid_argument(std::string(what) + " must be a number, not " + ArgTypeName(value));
}

CompletionList CompletionListOf(const ArgValue& value) {
  const auto* table = std::get_if<ArgTablePtr>(&value);
  if (!table || !*table) throw std::invalid_argument("a completion list must be a table, not " + ArgTypeName(value));
  auto ids = std::make_shared<std::vector<std::int32_t>>();
  for (const auto& element : (*table)->array) ids->push_back(NumberToInt32(element, "a completion id"));
  return ids;
}

}  // namespace

void MinaClientCache::SetLoadingNetEventMap(const ArgTable& table) {
  for (const auto& [key, value] : table.entries) {
    const std::int32_t eventId = NumberToInt32(key, "a loading event id");
    CompletionList ids = CompletionListOf(value);
    CacheState& state = State();
    std::lock_guard guard(state.o);
    if (!state.LoadingNetEventMap.emplace(eventId, std::move(ids)).second) {
      throw std::invalid_argument("An item with the same key has already been added. Key: " + std::to_string(eventId));
    }
  }
}

bool MinaClientCache::IsLoadingEvent(std::int32_t eventId) {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  return state.LoadingNetEventMap.contains(eventId);
}

// With the counter at 7, an undeclared request gets 8 and stores nothing, a declared one gets 9
// and is stored, and repeating that one returns 9 again. Search and insert share one lock, so two
// callers cannot store the same request twice.
std::int32_t MinaClientCache::AddCache(std::int32_t eventId, const ArgListPtr& arguments) {
  if (IsOnlySend(eventId)) return 0;
  CacheState& state = State();
  std::lock_guard guard(state.o);
  const auto declared = state.LoadingNetEventMap.find(eventId);
  if (declared == state.LoadingNetEventMap.end()) return ++state.CacheIndex;
  if (const auto same = FindSameLocked(state, eventId, arguments)) return same->index;
  const std::int32_t index = ++state.CacheIndex;
  state.messageIndexDic.emplace(index, MinaClientCacheItem(index, eventId, declared->second, arguments));
  return index;
}

std::optional<MinaClientCacheItem> MinaClientCache::CheckIsSame(std::int32_t eventId, const ArgListPtr& arguments) {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  return FindSameLocked(state, eventId, arguments);
}

bool MinaClientCache::CheckIsBack(std::int32_t eventId, std::int32_t index, std::int64_t indexId) {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  return CheckIsBackLocked(state, eventId, index, indexId);
}

bool MinaClientCache::CheckIsBackLua(std::int32_t eventId, std::int32_t index, std::int64_t indexId, bool caAdd) {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  return CheckIsBackLuaLocked(state, ReplyKey{eventId, index}, indexId, caAdd);
}

// The first arrival of a reply is recorded by the left check and passes, as && then skips the
// right one. A second arrival with the same id still passes until RemoveLoadingIndex has marked
// the reply handled; after that it is dropped while both records last.
bool MinaClientCache::IsRepeatedReply(std::int32_t eventId, std::int32_t index, std::int64_t indexId) {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  return CheckIsBackLocked(state, eventId, index, indexId) &&
         CheckIsBackLuaLocked(state, ReplyKey{eventId, index}, indexId, false);
}

std::int32_t MinaClientCache::GetRemoveEventId(std::int32_t eventId, std::int32_t index) {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  return GetRemoveEventIdLocked(state, eventId, index);
}

std::int32_t MinaClientCache::RemoveLoadingIndex(std::int32_t index, std::int32_t eventId) {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  const ReplyKey key{eventId, index};
  // The handled mark comes first, so it is set even when the index is zero or the reply completes
  // no request. The id is that of the first recorded reply; without such a record nothing is
  // marked.
  if (const auto seen = state.messageBackDic.find(key); seen != state.messageBackDic.end()) {
    CheckIsBackLuaLocked(state, key, seen->second.indexId, true);
  }
  if (index <= 0) return 0;
  const std::int32_t requestId = GetRemoveEventIdLocked(state, eventId, index);
  if (requestId <= 0) return 0;
  state.messageIndexDic.erase(index);
  return requestId;
}

bool MinaClientCache::CheckCIsBack(std::int32_t eventId) {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  for (const auto& [index, item] : state.messageIndexDic) {
    if (item.loadingId == eventId && state.messageBackDic.contains(ReplyKey{eventId, index})) return true;
  }
  return false;
}

std::vector<MinaClientCacheItem> MinaClientCache::Snapshot() {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  std::vector<MinaClientCacheItem> items;
  items.reserve(state.messageIndexDic.size());
  for (const auto& [index, item] : state.messageIndexDic) items.push_back(item);
  return items;
}

std::int32_t MinaClientCache::CacheIndex() {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  return state.CacheIndex;
}

// The counter keeps running, so a late reply to a cleared request carries an index that no newer
// request gets.
void MinaClientCache::Clear() {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  state.messageIndexDic.clear();
}

// Each deque is emptied with its map; leftover keys would make later evictions erase nothing and
// let the map outgrow its limit.
void MinaClientCache::ClearBack() {
  CacheState& state = State();
  std::lock_guard guard(state.o);
  state.messageBackDic.clear();
  state.messageBackList.clear();
  state.messageBackDic2.clear();
  state.messageBack2List.clear();
}

// ClearBack locks the mutex itself and std::mutex is not recursive, so it has to return before the
// guard here is taken.
void MinaClientCache::ResetForTesting() {
  ClearBack();
  CacheState& state = State();
  std::lock_guard guard(state.o);
  state.messageIndexDic.clear();
  state.LoadingNetEventMap.clear();
  state.CacheIndex = 0;
}

}  // namespace Mina
