#pragma once

// Unpacks a binary pack of bundles (written by Manifest::Pack) into the
// pack's folder on its own thread, skipping files that already match, at a
// limited rate, and deletes the pack once everything is in place.
//
// Pack record, per bundle in manifest order: the name's UTF-8 byte count as
// a 7-bit-group varint (low groups first) and its bytes, the CRC-32 as
// uint32 little-endian, the size as uint64 little-endian, then the bytes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "assets/operation.h"

namespace Strata {

class UnpackBinary final : public Operation {
 public:
  static inline std::atomic<std::int64_t> MaxBandwidth{10485760};  // bytes written per second

  explicit UnpackBinary(std::string packPath) : name(std::move(packPath)) {}
  ~UnpackBinary() override;  // stops the worker and waits for it

  std::string name;  // path of the pack
  // Every frame a new file was begun: (its name, progress).
  std::function<void(const std::string&, float)> updated;
  std::string message() const;  // the file being unpacked

  void Start() override;
  void Update() override;
  void Cancel() override;
  std::string_view ClassName() const override { return "UnpackBinary"; }

 private:
  void Run();  // worker thread
  std::string UnpackAll();
  void Stop();

  std::atomic<std::shared_ptr<const std::string>> message_{std::make_shared<const std::string>()};
  std::atomic<float> progress_{0};
  std::atomic<bool> dirty_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::string outcomeError_;  // written by the worker before `finished_`
  std::thread thread_;
};

}  // namespace Strata
