#pragma once

// Analytics events through the native library: stage key/value pairs, then
// commit them as one event. The kind of event is the value of
// "AnalysisParamCommitType".

#include <string>

#include "sdk/core_library.h"

namespace Vrox {

class GameAnalysis {
 public:
  static constexpr const char* VROXCoreDLL = CoreDLLName::VROXCoreDLL;

  explicit GameAnalysis(CoreLibrary& library = CoreLibrary::Shared()) : m_library(library) {}
  virtual ~GameAnalysis() = default;

  virtual void Prepare();
  virtual std::string GetOtherInfo(const std::string& key);
  virtual void SetOtherInfo(const std::string& key, const std::string& value);
  virtual void Commit();

 private:
  CoreLibrary& m_library;
};

}  // namespace Vrox
