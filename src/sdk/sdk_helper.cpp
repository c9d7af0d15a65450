/*
 * Wraps the native library's dictionaries and ends the game. A NativeDictionary owns one native
 * handle and releases it once, since a move leaves the source with null. SDKHelper makes and fills
 * such dictionaries, or reads one back into a map.
 */
#include "sdk/sdk_helper.h"

#include <cstddef>
#include <cstdlib>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"

namespace Vrox {
namespace {

// A library whose iterator never ends must not hang the caller.
constexpr std::size_t kMaxDictionaryKeys = 1u << 20;

}  // namespace

NativeDictionary::~NativeDictionary() {
  if (m_handle) VROX_VOID(*m_library, CDictionaryRelease, m_handle);
}

NativeDictionary::NativeDictionary(NativeDictionary&& other) noexcept
    : m_library(other.m_library), m_handle(std::exchange(other.m_handle, nullptr)) {}

NativeDictionary& NativeDictionary::operator=(NativeDictionary&& other) noexcept {
  if (this != &other) {
    // The handle held so far is released before it is overwritten, or it would leak. The
    // self-check above keeps a self-move from releasing the handle it is about to keep.
    if (m_handle) VROX_VOID(*m_library, CDictionaryRelease, m_handle);
    m_library = other.m_library;
    m_handle = std::exchange(other.m_handle, nullptr);
  }
  return *this;
}

NativeDictionary SDKHelper::DictionaryMake(CoreLibrary& library) {
  return NativeDictionary(library, VROX_CALL(library, CDictionaryMake, VroxDictionary{}));
}

void SDKHelper::DictionaryAdd(NativeDictionary& dictionary, const std::string& key, const std::string& value) {
  // A dictionary without a handle ignores additions, so ToDictionary returns it still empty when
  // making one failed.
  if (!dictionary) return;
  VROX_CALL(dictionary.Library(), CDictionaryAdd, VroxDictionary{}, dictionary.Handle(), key.c_str(), value.c_str());
}

std::map<std::string, std::string> SDKHelper::ParseDictionary(const NativeDictionary& dictionary) {
  std::map<std::string, std::string> pairs;
  if (!dictionary) return pairs;
  CoreLibrary& library = dictionary.Library();
  VroxDictionary handle = dictionary.Handle();
  VroxKeyIterator keys = VROX_CALL(library, CDictionayAllKeys, VroxKeyIterator{}, handle);
  if (!keys) return pairs;
  for (std::size_t n = 0; VROX_BOOL(library, CDictionayHasNext, handle, keys); ++n) {
    void* key = VROX_CALL(library, CDictionayNextKey, static_cast<void*>(nullptr), handle, keys);
    // Leaving by break keeps the pairs read so far and still reaches the iterator's release below.
    // At most 1048576 keys are stored.
    if (!key || n == kMaxDictionaryKeys) break;
    std::string name = VROX_STRING(library, Safe2String, key);
    // The value is fetched with the raw key pointer, not the converted name. If a name repeats,
    // the later value replaces the earlier one.
    pairs[name] = VROX_STRING(library, CDictionayNextStringValue, handle, keys, key);
  }
  VROX_VOID(library, CDictionaryReleaseIterator, handle, keys);
  return pairs;
}

NativeDictionary SDKHelper::ToDictionary(const std::map<std::string, std::string>& pairs, CoreLibrary& library) {
  NativeDictionary dictionary = DictionaryMake(library);
  for (const auto& [key, value] : pairs) DictionaryAdd(dictionary, key, value);
  return dictionary;
}

void SDKHelper::ExitGame() {
  engine::Log::Info("===-VROX.SDKHelper ExitGame");
  if (engine::Engine* engine = engine::Engine::Current()) {
    // With an engine running this function returns to its caller; without one, std::exit ends the
    // process here.
    engine->Quit();
    return;
  }
  std::exit(0);
}

}  // namespace Vrox
