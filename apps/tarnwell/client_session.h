#pragma once

// One run of the client on an installed root, shared by `tarnwell run` and
// `tarnwell demo`: the runtime's component classes are registered, the
// process-wide start-up state is reset (a run is a fresh application), an
// engine is made on the root, and Start() loads the built-in start-up scene
// and delivers the start-up message the way the phone's platform layer
// would. The destructor shuts the engine down and puts the engine log's
// switch back as it was before the run.

#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"

namespace Tarnwell::app {

inline constexpr const char* kStartUpScene = "StartUp.scene";
inline constexpr const char* kStartUpMessage = "GameStartUp";

struct ClientOptions {
  std::string root;
  std::optional<std::string> luaDir;  // served as the scripts' folder when given
  engine::ClockKind clock = engine::ClockKind::Real;
  // Development mode: downloaded manifests are taken without a valid
  // signature, for authors iterating on content.
  bool development = false;
};

class ClientSession {
 public:
  explicit ClientSession(const ClientOptions& options);
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  engine::Engine& Engine() { return *engine_; }

  // Loads package/StartUp.scene and sends "GameStartUp" to every object of
  // it; false (changing nothing) when the scene cannot be loaded.
  bool Start();

 private:
  bool logWasEnabled_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace Tarnwell::app
