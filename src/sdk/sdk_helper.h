#pragma once

// Native string dictionaries and leaving the application.

#include <map>
#include <string>

#include "sdk/core_library.h"

namespace Vrox {

// A dictionary handle of the native library. The owner releases it
// (CDictionaryRelease) when it goes; moving hands the ownership on.
class NativeDictionary {
 public:
  NativeDictionary(CoreLibrary& library, VroxDictionary handle) : m_library(&library), m_handle(handle) {}
  ~NativeDictionary();
  NativeDictionary(NativeDictionary&& other) noexcept;
  NativeDictionary& operator=(NativeDictionary&& other) noexcept;
  NativeDictionary(const NativeDictionary&) = delete;
  NativeDictionary& operator=(const NativeDictionary&) = delete;

  VroxDictionary Handle() const { return m_handle; }
  CoreLibrary& Library() const { return *m_library; }
  explicit operator bool() const { return m_handle != nullptr; }

 private:
  CoreLibrary* m_library;
  VroxDictionary m_handle;
};

class SDKHelper {
 public:
  static constexpr const char* VROXCoreDLL = CoreDLLName::VROXCoreDLL;

  static NativeDictionary DictionaryMake(CoreLibrary& library = CoreLibrary::Shared());
  static void DictionaryAdd(NativeDictionary& dictionary, const std::string& key, const std::string& value);
  // Every (key, value) of the dictionary; a repeated key keeps its last value.
  static std::map<std::string, std::string> ParseDictionary(const NativeDictionary& dictionary);
  static NativeDictionary ToDictionary(const std::map<std::string, std::string>& pairs,
                                       CoreLibrary& library = CoreLibrary::Shared());

  // Asks the application to quit; it ends with exit code 0.
  static void ExitGame();
};

}  // namespace Vrox
