/*
 * Keeps running operations in one list and drives them frame by frame. Start adds an operation,
 * Finish only records its outcome, and UpdateOperations then takes it off the list and runs its
 * listeners. Code that finishes an operation from outside therefore sees the callbacks run on a
 * later sweep.
 */
#include "assets/operation.h"

#include "assets/instantiate_object.h"
#include "assets/updater.h"
#include "logging/logger.h"

namespace Strata {

const char* OperationStatusName(OperationStatus status) {
  switch (status) {
    case OperationStatus::Idle: return "Idle";
    case OperationStatus::Processing: return "Processing";
    case OperationStatus::Success: return "Success";
    case OperationStatus::Failed: return "Failed";
  }
  return "Unknown";
}

std::vector<std::shared_ptr<Operation>>& Operation::Processing() {
  static std::vector<std::shared_ptr<Operation>> processing;
  return processing;
}

void Operation::Start() {
  // Prevents a second entry in the list; a finished operation may be started again.
  if (status == OperationStatus::Processing) return;
  Updater::EnsureCreated();
  status = OperationStatus::Processing;
  Processing().push_back(shared_from_this());
}

void Operation::Finish(std::string errorText) {
  error = std::move(errorText);
  status = error.empty() ? OperationStatus::Success : OperationStatus::Failed;
  progress = 1;
}

void Operation::Cancel() { Finish("User Cancel."); }

void Operation::Complete() {
  // Listeners added while these run are kept for a later completion.
  std::vector<Callback> listeners = std::move(completed);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  completed.clear();
  for (Callback& listener : listeners) {
    if (listener) listener(*this);
  }
}

void Operation::UpdateOperations() {
  auto& processing = Processing();
  bool budgetSpent = false;
  for (std::size_t i = 0; i < processing.size();) {
    // This copy keeps the operation alive after its list entry is erased.
    std::shared_ptr<Operation> operation = processing[i];
    // Once the budget is spent, only operations that must not starve go on;
    // they are not held up by ordinary ones ahead of them in the list.
    if (!operation->isIgnoreBusy && Updater::busy()) {
      budgetSpent = true;
      ++i;
      continue;
    }
    // An operation cancelled between frames is already done, so it is completed without another
    // Update.
    if (!operation->isDone()) operation->Update();
    if (!operation->isDone()) {
      ++i;
      continue;
    }
    // Update may have changed the list, so the slot is checked before erasing. Erasing before
    // Complete lets a listener start the operation again.
    if (i < processing.size() && processing[i] == operation) processing.erase(processing.begin() + long(i));
    if (operation->status == OperationStatus::Failed) {
      Logger::E("Unable to complete {0} with error: {1}", operation->ClassName(), operation->error);
    }
    operation->Complete();
  }
  if (budgetSpent) return;
  InstantiateObject::UpdateObjects();
}

void Operation::ClearOperations() { Processing().clear(); }

}  // namespace Strata
