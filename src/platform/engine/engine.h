#pragma once

// The engine stand-in: owns the objects, the frame loop and time, the stored
// settings, the device facts and the content sources. One per process in the
// executable; tests create as many as they like, one at a time or side by
// side, each on its own root folder. Everything here is main-thread only.
//
// One frame (Step):
//   1. time advances (clock delta, scaled by the time scale)
//   2. EarlyUpdate hooks          (queues drained by other subsystems)
//   3. OnStart of components not yet started
//   4. fixed updates, as many fixed steps as the scaled time allows, then OnUpdate
//   5. tasks resumed (next frame, seconds, conditions, operations)
//   6. Update hooks
//   7. OnLateUpdate, then LateUpdate hooks
//   8. end of frame: EndOfFrame tasks, EndOfFrame hooks, deferred destruction,
//      changed settings written

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/component.h"
#include "engine/device.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/task.h"
#include "engine/time.h"
#include "engine/tracked.h"
#include "engine/transform.h"

namespace engine {

class AudioOutput;
class DebugDraw;
class Input;
class Physics;
class Loading;
class SceneLoadOperation;

enum class ClockKind { Virtual, Real };

struct EngineOptions {
  std::filesystem::path root;  // holds package/, data/ and cache/
  ClockKind clock = ClockKind::Virtual;
  double virtualFrameSeconds = 1.0 / 60;  // what one virtual frame lasts
  // Named start arguments, as a phone hands its launch intent to the game
  // (e.g. "lua-dir" from `tarnwell run --lua-dir DIR`).
  std::map<std::string, std::string, std::less<>> launchArguments = {};
};

enum class FramePhase { EarlyUpdate, Update, LateUpdate, EndOfFrame };
using HookId = std::uint64_t;

class Engine {
 public:
  explicit Engine(EngineOptions options);
  ~Engine();  // Shutdown() if not done
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine most recently created and still alive, or null. For static
  // helpers that have no other way to reach it.
  static Engine* Current();

  const std::filesystem::path& Root() const { return options_.root; }
  // A start argument by name, or nothing.
  std::optional<std::string> LaunchArgument(std::string_view name) const;
  Time& GetTime() { return time_; }
  Settings& GetSettings() { return *settings_; }
  Device& GetDevice() { return *device_; }
  Random& GetRandom() { return random_; }
  // Lines and rays recorded for pictures (debug_draw.h).
  DebugDraw& GetDebugDraw() { return *debugDraw_; }
  // The virtual clock, or null on a real clock.
  VirtualClock* GetVirtualClock();

  // Objects. A new object is a root unless a parent is given.
  Object* CreateObject(std::string name, Transform* parent = nullptr);
  // By name (any depth) or by slash path from a root ("GameManager/Child";
  // a leading "/" is allowed). Only active objects unless asked; never
  // objects being destroyed.
  Object* Find(std::string_view nameOrPath, bool includeInactive = false) const;
  const std::vector<Object*>& Roots() const { return roots_; }
  std::vector<Object*> AllObjects() const;

  // Templates and scenes.
  Object* Instantiate(const Template& original, Transform* parent = nullptr);
  // Reads a template or scene through the content sources: the path as
  // given, then with ".prefab" / ".scene" appended. Problems are logged.
  std::optional<Template> LoadTemplate(std::string_view path);
  // Built-in resources: templates packed into the application itself, not
  // into bundles, below the package folder's "Resources/" (kBuiltInFolder),
  // named from there with or without ".prefab" ("UI/Stage" is
  // "Resources/UI/Stage.prefab"). A name leaving that folder finds nothing.
  // Problems are logged.
  static constexpr std::string_view kBuiltInFolder = "Resources";
  std::optional<Template> LoadBuiltInTemplate(std::string_view path);
  std::optional<SceneDescription> ReadScene(std::string_view path);
  // Single mode: every object not marked to survive is destroyed (at the end
  // of this frame), then the scene's roots are built and awoken; they start
  // before their first update. `path` is a scene's path or, for a source that
  // knows its scenes (a loaded bundle), its bare name. Returns false, changing
  // nothing, when the scene cannot be read.
  bool LoadScene(std::string_view path);
  void LoadScene(const SceneDescription& scene);
  // The same over frames (see scene_loading.h); null, changing nothing, when
  // the scene cannot be read.
  std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view path);
  // The scenes of the build, by build index (the game's build settings).
  void SetBuildScenes(std::vector<std::string> paths) { buildScenes_ = std::move(paths); }
  const std::vector<std::string>& BuildScenes() const { return buildScenes_; }
  // Loads the scene of that build index over frames beside the shown one:
  // its objects are added, nothing is destroyed and the active scene stays.
  // Null, changing nothing, for an index outside the build or an unreadable scene.
  std::shared_ptr<SceneLoadOperation> LoadSceneAsyncAdditive(int buildIndex);
  // Builds a scene's objects beside the shown ones at once.
  void AddScene(const SceneDescription& scene);
  const std::string& ActiveSceneName() const { return activeScene_; }
  // The scene's table of baked light maps that renderers index into
  // (Renderer::lightmapIndex).
  const std::vector<LightmapData>& Lightmaps() const { return lightmaps_; }
  void SetLightmaps(std::vector<LightmapData> table) { lightmaps_ = std::move(table); }
  // The object a field value {"ref": "Root/Child"} names (see scene.h): while
  // a template or scene is being built, among that file's objects first;
  // otherwise, or when the file has no such object, among the scene's. Null
  // for anything else.
  Object* ResolveReference(const nlohmann::json& value) const;
  // Sources are asked newest first; the package folder is always last.
  void AddContentSource(std::shared_ptr<ContentSource> source);
  void RemoveContentSource(const ContentSource* source);
  std::optional<std::string> ReadContent(std::string_view path) const;

  // Frame loop.
  void Step();
  // Steps `frames` frames, or for `seconds` of clock time, pacing the real
  // clock to the device's target frame rate; stops early when Quit() was
  // called. Returns the number of frames run.
  std::int64_t RunFrames(std::int64_t frames);
  std::int64_t RunSeconds(double seconds);
  void Quit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  // Per-frame hooks for subsystems that are not components (downloads, web
  // requests, audio). Hooks run in the order they were added within their
  // phase; removing one (even from inside a hook) stops it before its next call.
  HookId AddFrameHook(FramePhase phase, std::function<void()> hook);
  void RemoveFrameHook(HookId id);

  // Bundle opens, asset reads and scene loads in flight (see loading.h); the
  // engine advances them at the start of every frame.
  Loading& GetLoading() { return *loading_; }

  // The sound mixer (see audio.h), made on first use; it renders each
  // frame's unscaled time at the end of the frame.
  AudioOutput& GetAudio();

  // Colliders and their trigger contacts, checked after every fixed step
  // (physics.h); the pointer, fed by tests and tools (input.h).
  Physics& GetPhysics() { return *physics_; }
  Input& GetInput() { return *input_; }

  // Called after every scene load in single mode, once the scene's objects
  // are built and awoken, with the scene's name.
  HookId AddSceneLoadedListener(std::function<void(const std::string& sceneName)> listener);
  void RemoveSceneLoadedListener(HookId id);

  // Application notifications to every awoken component.
  void NotifyPause(bool paused);
  void NotifyLowMemory();
  // Quit notification, then every object destroyed and settings saved.
  // Idempotent; the destructor calls it.
  void Shutdown();

 private:
  friend class Object;
  friend class Component;
  friend class Transform;
  friend class TaskScheduler;
  struct Hook {
    HookId id;
    FramePhase phase;
    std::function<void()> run;
    bool removed = false;
  };

  Object* BuildObject(const ObjectDescription& description, Transform* parent, std::vector<Component*>& toAwake);
  void AwakeBuilt(const std::vector<Component*>& components);
  // Field values are applied once the whole file is built, so references to
  // objects later in the file resolve.
  void ApplyBuiltFields(const std::vector<Object*>& tops);
  void RunHooks(FramePhase phase);
  template <class Call>
  void ForEachComponent(const Call& call);  // defined in engine.cpp, its only user
  // The frame's calls reach only the components that may be called; see
  // RefreshCallable.
  template <class Call>
  void ForEachCallable(const Call& call);
  // Lists or unlists the component after anything that decides whether it
  // may be called changed: its flags, its object's, the hierarchy's.
  void RefreshCallable(Component& component);
  void Unlist(Component& component);
  void RunFixedUpdates();
  void RunStarts();
  void RunUpdates();
  void FlushDestroyed();
  void DestroyNow(Object& object);
  void DestroyNow(Component& component);
  void Register(Component& component);
  void MarkRoot(Object& object, bool isRoot);
  int RootIndex(const Object& object) const;
  void MoveRoot(Object& object, int index);
  void ReportSettingsProblems();
  TaskScheduler& Scheduler() { return *scheduler_; }
  // Runs one hook of a component; an exception is logged, never passed on.
  template <class F>
  void Guarded(Component& component, const char* hook, F&& call) {
    try {
      call();
    } catch (const std::exception& e) {
      ReportHookFailure(component, hook, e.what());
    } catch (...) {
      ReportHookFailure(component, hook, "unknown exception");
    }
  }
  void ReportHookFailure(Component& component, const char* hook, const char* what);

  EngineOptions options_;
  std::unique_ptr<Clock> clock_;
  Time time_;
  Random random_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<TaskScheduler> scheduler_;
  std::unique_ptr<Loading> loading_;
  std::unique_ptr<AudioOutput> audio_;  // outlives the objects, whose sources use it
  std::unique_ptr<Physics> physics_;    // outlives the objects, whose colliders it lists
  std::unique_ptr<Input> input_;
  std::vector<std::pair<HookId, std::function<void(const std::string&)>>> sceneLoadedListeners_;
  std::unique_ptr<DebugDraw> debugDraw_;
  std::unordered_map<Object*, std::unique_ptr<Object>> objects_;  // owner of every object
  std::vector<Object*> roots_;
  std::vector<Component*> components_;         // creation order, for the frame calls
  std::vector<Component*> componentSnapshot_;  // room for the frame passes' snapshots
  // The components that may be called, in no order (so listing and
  // unlisting cost the same whatever the count), and the same sorted by
  // creation order, redone only after a change: inactive pooled objects,
  // disabled and destroyed components cost the frame nothing.
  std::vector<Component*> callable_;
  std::vector<Component*> callableInOrder_;
  std::uint64_t callableChanges_ = 0;
  std::uint64_t callableSortedAt_ = 0;
  std::uint64_t nextSequence_ = 0;
  std::vector<Component*> callableSnapshot_;
  std::vector<Handle<Object>> pendingObjects_;  // destroyed at the end of the frame
  std::vector<Handle<Component>> pendingComponents_;
  std::vector<std::shared_ptr<ContentSource>> sources_;
  std::vector<Hook> hooks_;
  HookId nextHook_ = 1;
  std::string activeScene_;
  std::vector<std::string> buildScenes_;
  std::vector<LightmapData> lightmaps_;
  std::vector<std::pair<Handle<Component>, const nlohmann::json*>> pendingFields_;
  const std::vector<Object*>* buildingTops_ = nullptr;
  bool quitRequested_ = false;
  bool shutDown_ = false;
};

}  // namespace engine
