// Dictionaries handed across the C ABI. Every handle and pointer given out is
// registered here, so a stale or foreign one is refused instead of followed.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vroxcore {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class Dictionaries {
 public:
  void* Make(Pairs pairs = {});
  bool Add(void* dictionary, std::string key, std::string value);
  void Release(void* dictionary);

  void* AllKeys(void* dictionary);
  bool HasNext(void* dictionary, void* iterator);
  const void* NextKey(void* dictionary, void* iterator);
  // The value paired with a key pointer that `iterator` gave out, or null.
  std::optional<std::string> ValueOf(void* dictionary, void* iterator, const void* key);
  // The pointer of that value, which Text() turns back into the value.
  const void* ValuePointer(void* dictionary, void* iterator, const void* key);
  void ReleaseIterator(void* iterator);

  // The text behind a key or value pointer of a live iterator, or null.
  std::optional<std::string> Text(const void* pointer);

  std::size_t LiveCount();

 private:
  struct Dictionary {
    Pairs pairs;
  };
  struct Iterator {
    void* owner;
    Pairs snapshot;  // fixed size: pointers into it stay valid
    std::size_t next = 0;
  };

  Iterator* FindIterator(void* dictionary, void* iterator);
  const std::string* FindValue(void* dictionary, void* iterator, const void* key);

  std::mutex m_mutex;
  std::unordered_map<void*, std::unique_ptr<Dictionary>> m_dictionaries;
  std::unordered_map<void*, std::unique_ptr<Iterator>> m_iterators;
  std::unordered_map<const void*, const std::string*> m_texts;
};

}  // namespace vroxcore
