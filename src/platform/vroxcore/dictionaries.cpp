/*
 * Keeps dictionaries and key iterators alive behind opaque handles. A handle is the address of a
 * heap object owned by a map, and it is looked up in that map before use, so an unknown one is not
 * dereferenced. AllKeys copies the pairs into an iterator and registers the address of each key
 * and value string, which NextKey and ValuePointer hand out and Text resolves. Those addresses
 * last until ReleaseIterator; one mutex guards all three maps.
 */
#include "vroxcore/dictionaries.h"

namespace vroxcore {

void* Dictionaries::Make(Pairs pairs) {
  auto dictionary = std::make_unique<Dictionary>(Dictionary{std::move(pairs)});
  void* handle = dictionary.get();
  std::lock_guard lock(m_mutex);
  m_dictionaries.emplace(handle, std::move(dictionary));
  return handle;
}

bool Dictionaries::Add(void* dictionary, std::string key, std::string value) {
  std::lock_guard lock(m_mutex);
  auto it = m_dictionaries.find(dictionary);
  if (it == m_dictionaries.end()) return false;
  // Existing iterators do not see the new pair, as they walk their own snapshot.
  it->second->pairs.emplace_back(std::move(key), std::move(value));
  return true;
}

// Iterators made from this dictionary survive. Their owner field is only compared with the handle
// passed in, so a caller can finish iterating with the old handle and must still release them.
void Dictionaries::Release(void* dictionary) {
  std::lock_guard lock(m_mutex);
  m_dictionaries.erase(dictionary);
}

void* Dictionaries::AllKeys(void* dictionary) {
  std::lock_guard lock(m_mutex);
  auto it = m_dictionaries.find(dictionary);
  if (it == m_dictionaries.end()) return nullptr;
  auto iterator = std::make_unique<Iterator>(Iterator{dictionary, it->second->pairs});
  // Addresses are taken from the snapshot in its final heap place; moving the unique_ptr into the
  // map later does not move the strings. Two pairs register four pointers.
  for (const auto& [key, value] : iterator->snapshot) {
    m_texts.emplace(&key, &key);
    m_texts.emplace(&value, &value);
  }
  void* handle = iterator.get();
  m_iterators.emplace(handle, std::move(iterator));
  return handle;
}

// Call with m_mutex held. It takes no lock itself, because the mutex is not recursive and the
// public methods already own it.
Dictionaries::Iterator* Dictionaries::FindIterator(void* dictionary, void* iterator) {
  auto it = m_iterators.find(iterator);
  if (it == m_iterators.end() || it->second->owner != dictionary) return nullptr;
  return it->second.get();
}

bool Dictionaries::HasNext(void* dictionary, void* iterator) {
  std::lock_guard lock(m_mutex);
  Iterator* found = FindIterator(dictionary, iterator);
  return found && found->next < found->snapshot.size();
}

const void* Dictionaries::NextKey(void* dictionary, void* iterator) {
  std::lock_guard lock(m_mutex);
  Iterator* found = FindIterator(dictionary, iterator);
  if (!found || found->next >= found->snapshot.size()) return nullptr;
  // With two pairs, next goes from 0 to 1 to 2; the call after that returns null.
  return &found->snapshot[found->next++].first;
}

// Keys match by address, not by text, so duplicates stay apart: for a=1, a=2 the second key
// pointer finds 2. Needs m_mutex held, like FindIterator.
const std::string* Dictionaries::FindValue(void* dictionary, void* iterator, const void* key) {
  Iterator* found = FindIterator(dictionary, iterator);
  if (!found) return nullptr;
  for (const auto& pair : found->snapshot)
    if (&pair.first == key) return &pair.second;
  return nullptr;
}

std::optional<std::string> Dictionaries::ValueOf(void* dictionary, void* iterator, const void* key) {
  std::lock_guard lock(m_mutex);
  const std::string* value = FindValue(dictionary, iterator, key);
  if (!value) return std::nullopt;
  // Copied while the lock is held, so the result outlives a release of the iterator.
  return *value;
}

const void* Dictionaries::ValuePointer(void* dictionary, void* iterator, const void* key) {
  std::lock_guard lock(m_mutex);
  return FindValue(dictionary, iterator, key);
}

void Dictionaries::ReleaseIterator(void* iterator) {
  std::lock_guard lock(m_mutex);
  auto it = m_iterators.find(iterator);
  if (it == m_iterators.end()) return;
  // The text entries go first, while the snapshot still exists to supply their addresses; left
  // behind, they would dangle and Text would follow them.
  for (const auto& [key, value] : it->second->snapshot) {
    m_texts.erase(&key);
    m_texts.erase(&value);
  }
  m_iterators.erase(it);
}

std::optional<std::string> Dictionaries::Text(const void* pointer) {
  std::lock_guard lock(m_mutex);
  auto it = m_texts.find(pointer);
  if (it == m_texts.end()) return std::nullopt;
  return *it->second;
}

std::size_t Dictionaries::LiveCount() {
  std::lock_guard lock(m_mutex);
  return m_dictionaries.size() + m_iterators.size();
}

}  // namespace vroxcore
