#pragma once

// Operations: the asset package's asynchronous jobs (initialise, update,
// size, download, clear, unpack, instantiate). Started once, updated every
// frame by the driver until they succeed or fail, then their completion
// callbacks run once. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/task.h"

namespace Strata {

enum class OperationStatus { Idle = 0, Processing = 1, Success = 2, Failed = 3 };
const char* OperationStatusName(OperationStatus status);

class Operation : public engine::AsyncOperation, public std::enable_shared_from_this<Operation> {
 public:
  using Callback = std::function<void(Operation&)>;

  // Running operations, in start order.
  static std::vector<std::shared_ptr<Operation>>& Processing();

  ~Operation() override = default;

  std::vector<Callback> completed;  // each runs once, when the operation ends
  OperationStatus status = OperationStatus::Idle;
  // Keep updating this operation even when the frame budget is spent.
  bool isIgnoreBusy = false;
  float progress = 0;
  std::string error;

  bool isDone() const { return status == OperationStatus::Success || status == OperationStatus::Failed; }
  bool IsDone() const override { return isDone(); }
  // Waitable as a sequence: advancing succeeds while not done.
  bool MoveNext() const { return !isDone(); }
  std::nullptr_t Current() const { return nullptr; }
  void Reset() {}

  // Enters processing; subclasses start their work and then call this base.
  virtual void Start();
  // Once per frame while processing.
  virtual void Update() {}
  // Success with an empty error, failure otherwise; progress 1.
  void Finish(std::string errorText = {});
  // Fails with "User Cancel."; subclasses also stop their work.
  virtual void Cancel();
  // Runs the completion callbacks registered so far, once each.
  void Complete();

  // The name used in log lines.
  virtual std::string_view ClassName() const { return "Operation"; }

  // Once per frame from the driver.
  static void UpdateOperations();
  // Drops every running operation without completing it (driver gone).
  static void ClearOperations();
};

}  // namespace Strata
