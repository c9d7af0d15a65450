#pragma once

// Seams for subsystems that have not landed yet. Each class here stands in
// for the class of the same name in its own subsystem, with no behaviour (or
// the least the start-up needs), so the start-up can already add every
// manager in order and walk all its stages. They live in their own namespace
// so the real classes can land beside them; the subsystem that lands
// replaces the placeholder where the start-up names it (commands.cpp,
// main.cpp, base.h) and deletes it here.

#include "engine/component.h"
#include "framework/base.h"

namespace Tarnwell::Placeholder {

// Scene levels ("LevelManager").
class LevelManager : public Manager {
 public:
  // Ends the loading screen; there is none yet.
  void UnDoLoading() {}
};

// The legacy resource manager ("ResourceManager").
class ResourceManager : public Manager {};

// The login scene's update screen ("DownloadView"). Until the hot update
// lands it finds nothing to update and hands over to the scripts at once
// when it starts: the script host starts the scripts and the Lua function
// `GlobalFunc.GoToLoginUI` is called, then `GlobalFunc.UpdateFlag(false)`.
class DownloadView : public engine::Component {
 public:
  void LoadMainUI();

 protected:
  void OnStart() override { LoadMainUI(); }

 private:
  bool isDownNewFile = false;
};

// Registers the component placeholders under the names of the classes they
// stand in for, unless a real class has already taken the name (a real
// class registered later replaces them).
void RegisterPlaceholderComponents();

}  // namespace Tarnwell::Placeholder
