// Operation and InstantiateObject for the scripts.

#include <memory>
#include <optional>
#include <string>

#include "assets/asset.h"
#include "assets/assets_lua.h"
#include "assets/instantiate_object.h"
#include "assets/operation.h"
#include "lua/binding.h"

namespace Strata {

// Registers the base type ahead of the derived one, each with the members a script may reach.
void RegisterOperationLua(lua::State& state) {
  lua::RegisterEnum(state, "OperationStatus",
                    {{"Idle", OperationStatus::Idle},
                     {"Processing", OperationStatus::Processing},
                     {"Success", OperationStatus::Success},
                     {"Failed", OperationStatus::Failed}});

  // Only isIgnoreBusy has a setter; status, progress and error change through the methods. Finish
  // called without an argument passes an empty error and so ends in Success, while Finish("disk
  // full") ends in Failed.
  lua::ClassBuilder<Operation>(state, "Operation")
      .Property("status", [](const Operation& o) { return o.status; })
      .Property("progress", [](const Operation& o) { return o.progress; })
      .Property("error", [](const Operation& o) { return o.error; })
      .Property("isDone", &Operation::isDone)
      .Property(
          "isIgnoreBusy", [](const Operation& o) { return o.isIgnoreBusy; },
          [](Operation& o, bool ignore) { o.isIgnoreBusy = ignore; })
      .Method("Start", &Operation::Start)
      .Method("Finish", [](Operation& o, std::optional<std::string> error) { o.Finish(error.value_or("")); })
      .Method("Complete", &Operation::Complete)
      .Method("Cancel", &Operation::Cancel)
      .Method("AddCompleted", [](Operation& o, lua::FunctionRef completed) {
        // An empty function reference is dropped here, so the list holds no callback that could
        // not be called.
        if (!completed) return;
        // The callback captures the script function but not the operation, since a shared pointer
        // kept in the operation's own list would stop it from being freed. Being done is not
        // checked: a callback added after the end waits for another Complete.
        o.completed.push_back([completed](Operation& done) { completed.Call(done.shared_from_this()); });
      });

  lua::ClassBuilder<InstantiateObject>(state, "InstantiateObject")
      .Inherits<Operation>()
      .Static("InstantiateAsync", [](const std::string& path) { return InstantiateObject::InstantiateAsync(path); })
      .Property("path", [](const InstantiateObject& o) { return o.path; })
      .Property("asset", [](const InstantiateObject& o) { return o.asset; })
      .Property("result", [](const InstantiateObject& o) { return o.result; })
      .Method("Destroy", &InstantiateObject::Destroy);
}

}  // namespace Strata
