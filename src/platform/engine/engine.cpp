/*
 * Owns the objects and components of a running application and drives them frame by frame. Step
 * moves the clock, then runs hooks, component calls and scheduled tasks in a fixed order, and
 * frees destroyed things last, so raw pointers stay good within a frame. Templates and scenes take
 * one path: build the whole tree, apply the fields, then awake. Two lists carry the component
 * calls: components_ holds every registered one in order of registration, while callable_ holds
 * those that may be called now, unordered, with a change count that tells when its sorted copy is
 * stale.
 */
#include "engine/engine.h"

#include <algorithm>
#include <cmath>

#include "engine/audio.h"
#include "engine/debug_draw.h"
#include "engine/input.h"
#include "engine/loading.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/presentation.h"
#include "engine/task_scheduler.h"

namespace engine {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSettingsFile = "settings.json";
constexpr int kMaxDestroyRounds = 64;  // destroy hooks that destroy more, bounded

// Engines in order of creation; Current() gives the last one. A function-local static, so it is
// ready whenever the first engine is made.
std::vector<Engine*>& LiveEngines() {
  static std::vector<Engine*> engines;
  return engines;
}

void CreateFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) Log::Error("Cannot create folder " + folder + ": " + ec.message());
}

// Depth-first over a subtree, parents before children.
template <class Visit>
void ForEachInTree(Object& object, Visit& visit) {
  visit(object);
  // Copied, so a visit further down may change this object's child list without upsetting the
  // loop.
  const std::vector<Transform*> children = object.GetTransform().Children();
  for (Transform* child : children) ForEachInTree(child->GetObject(), visit);
}

Object* FindInTree(Object& object, std::string_view name, bool includeInactive) {
  // Testing the object's own flag is enough: the search never descends below an inactive parent,
  // so whatever it reaches has active ancestors.
  if (object.IsDestroying() || (!includeInactive && !object.ActiveSelf())) return nullptr;
  if (object.Name() == name) return &object;
  for (Transform* child : object.GetTransform().Children()) {
    if (Object* found = FindInTree(child->GetObject(), name, includeInactive)) return found;
  }
  return nullptr;
}

// The device's folders are absolute on a phone, and code that joins them with
// other paths or hands them to another process relies on it: a relative root
// would be resolved a second time against the folder it names.
EngineOptions WithAbsoluteRoot(EngineOptions options) {
  std::error_code ec;
  if (!options.root.empty()) {
    // If the path cannot be made absolute, the root stays as it was given. The normalising works
    // on the text alone and does not look at the disk.
    std::filesystem::path absolute = std::filesystem::absolute(options.root, ec);
    if (!ec) options.root = absolute.lexically_normal();
  }
  return options;
}

}  // namespace

Engine::Engine(EngineOptions options)
    : options_(WithAbsoluteRoot(std::move(options))),
      device_(std::make_unique<Device>(options_.root)),
      scheduler_(std::make_unique<TaskScheduler>(*this)),
      loading_(std::make_unique<Loading>()),
      debugDraw_(std::make_unique<DebugDraw>(time_)) {
  Log::SetMainThread();
  RegisterPresentationClasses();
  physics_ = std::make_unique<Physics>();
  input_ = std::make_unique<Input>();
  if (options_.clock == ClockKind::Real) {
    clock_ = std::make_unique<RealClock>();
  } else {
    clock_ = std::make_unique<VirtualClock>(options_.virtualFrameSeconds);
  }
  time_.clock_ = clock_.get();
  // Both readings start equal, so the first frame is measured from here and not from the clock's
  // own zero.
  time_.startClock_ = time_.lastClock_ = clock_->Now();
  // The settings file lies in the persistent folder, so the folder is made before Settings is
  // built on it.
  CreateFolder(device_->PersistentDataPath());
  CreateFolder(device_->TemporaryCachePath());
  if (!device_->LoadProblem().empty()) Log::Warning(device_->LoadProblem());
  settings_ = std::make_unique<Settings>(fs::path(device_->PersistentDataPath()) / kSettingsFile);
  if (!settings_->LoadProblem().empty()) Log::Error(settings_->LoadProblem());
  // The package folder must be the first source: lookups run from the back, which makes it the
  // fallback, and RemoveContentSource recognises it by its place at the front.
  sources_.push_back(std::make_shared<FolderSource>(device_->StreamingAssetsPath()));
  // The first hook, so finished loads are seen by everything else in the frame.
  AddFrameHook(FramePhase::EarlyUpdate, [this] { loading_->RunFrame(); });
  // Listed last, so Current() never hands out an engine whose constructor is still running.
  LiveEngines().push_back(this);
}

Engine::~Engine() {
  // The engine stays listed while Shutdown runs, so quit and destroy hooks can still reach it
  // through Current() if it is the newest.
  Shutdown();
  std::erase(LiveEngines(), this);
}

std::optional<std::string> Engine::LaunchArgument(std::string_view name) const {
  const auto found = options_.launchArguments.find(name);
  if (found == options_.launchArguments.end()) return std::nullopt;
  return found->second;
}

Engine* Engine::Current() { return LiveEngines().empty() ? nullptr : LiveEngines().back(); }

// Null with the real clock. Step uses this to decide whether to advance time itself, and RunFrames
// to decide whether to wait.
VirtualClock* Engine::GetVirtualClock() { return dynamic_cast<VirtualClock*>(clock_.get()); }

// --- objects ---

Object* Engine::CreateObject(std::string name, Transform* parent) {
  auto object = std::unique_ptr<Object>(new Object(*this, std::move(name)));
  Object* raw = object.get();
  objects_.emplace(raw, std::move(object));
  // Entered as a root before a parent is tried. A parent that is refused costs only a warning; the
  // caller gets the object either way.
  roots_.push_back(raw);
  if (parent && !raw->GetTransform().SetParent(parent, false)) {
    Log::Warning("Object '" + raw->Name() + "' could not be placed under '" + parent->GetObject().Name() + "'");
  }
  return raw;
}

void Engine::MarkRoot(Object& object, bool isRoot) {
  if (isRoot) {
    // Guards against listing a root twice, which would make AllObjects return its whole tree
    // twice.
    if (std::find(roots_.begin(), roots_.end(), &object) == roots_.end()) roots_.push_back(&object);
  } else {
    std::erase(roots_, &object);
  }
}

int Engine::RootIndex(const Object& object) const {
  const auto found = std::find(roots_.begin(), roots_.end(), &object);
  return found == roots_.end() ? 0 : static_cast<int>(found - roots_.begin());
}

void Engine::MoveRoot(Object& object, int index) {
  // Taken out first, so the index counts among the remaining roots: with A, B, C, moving A to 2
  // gives B, C, A. Indexes out of range are clamped to the ends.
  std::erase(roots_, &object);
  const int at = std::clamp(index, 0, static_cast<int>(roots_.size()));
  roots_.insert(roots_.begin() + at, &object);
}

Object* Engine::Find(std::string_view nameOrPath, bool includeInactive) const {
  const bool isPath = nameOrPath.find('/') != std::string_view::npos;
  if (!isPath) {
    for (Object* root : roots_) {
      if (Object* found = FindInTree(*root, nameOrPath, includeInactive)) return found;
    }
    return nullptr;
  }
  while (!nameOrPath.empty() && nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
  // "/Canvas/Panel/Title" splits into the root name "Canvas" and the rest "Panel/Title". Several
  // roots may share a name, so a root without a match does not end the search.
  const std::size_t slash = nameOrPath.find('/');
  const std::string_view rootName = nameOrPath.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : nameOrPath.substr(slash + 1);
  for (Object* root : roots_) {
    if (root->Name() != rootName || root->IsDestroying()) continue;
    Transform* found = rest.empty() ? &root->GetTransform() : root->GetTransform().Find(rest);
    if (!found || found->GetObject().IsDestroying()) continue;
    if (includeInactive || found->GetObject().ActiveInHierarchy()) return &found->GetObject();
  }
  return nullptr;
}

std::vector<Object*> Engine::AllObjects() const {
  std::vector<Object*> all;
  auto collect = [&](Object& o) { all.push_back(&o); };
  // Inactive objects and those marked for destruction are included; callers that mind must filter.
  const std::vector<Object*> roots = roots_;
  for (Object* root : roots) ForEachInTree(*root, collect);
  return all;
}

void Engine::Register(Component& component) {
  // Numbers rise and components_ is only appended to here, so that list is sorted by sequence_.
  // ForEachCallable searches it by bisection and relies on this; removals must keep the order.
  component.sequence_ = ++nextSequence_;
  components_.push_back(&component);
  RefreshCallable(component);
}

// Brings callable_ into line with CallsAllowed(), and has to run after something that changes the
// answer. A call that finds no difference leaves callableChanges_ alone, so the sorted copy is not
// rebuilt for nothing.
void Engine::RefreshCallable(Component& component) {
  const bool callable = component.CallsAllowed();
  if (callable == component.listed_) return;
  if (!callable) {
    Unlist(component);
    return;
  }
  component.listedAt_ = callable_.size();
  callable_.push_back(&component);
  component.listed_ = true;
  ++callableChanges_;
}

// Removes in constant time by moving the last entry into the gap: taking B out of A, B, C, D
// leaves A, D, C, with D's listedAt_ now 1. It also works when the component is itself the last.
// The order is lost, which is why ForEachCallable sorts.
void Engine::Unlist(Component& component) {
  if (!component.listed_) return;
  Component* last = callable_.back();
  callable_[component.listedAt_] = last;
  last->listedAt_ = component.listedAt_;
  callable_.pop_back();
  component.listed_ = false;
  ++callableChanges_;
}

template <class Call>
void Engine::ForEachCallable(const Call& call) {
  // The list as the pass starts; `call` still checks each one, as a hook of
  // an earlier one may have changed it.
  if (callableSortedAt_ != callableChanges_) {
    callableInOrder_.assign(callable_.begin(), callable_.end());
    std::sort(callableInOrder_.begin(), callableInOrder_.end(),
              [](const Component* a, const Component* b) { return a->sequence_ < b->sequence_; });
    callableSortedAt_ = callableChanges_;
  }
  // Borrows the member's storage to save an allocation per pass. A pass started from inside a hook
  // finds the member empty and fills a vector of its own, so the outer list is not disturbed.
  std::vector<Component*> listed;
  listed.swap(callableSnapshot_);
  listed.assign(callableInOrder_.begin(), callableInOrder_.end());
  const std::size_t existing = components_.size();  // added during the pass: next pass
  const std::uint64_t changes = callableChanges_;
  for (Component* c : listed) {
    call(*c);
    // Say components 1 to 5 exist and only 2 and 4 are listed. If the hook of 2 makes 3 callable,
    // the pass leaves the list and offers 3, 4 and 5 to `call`, which skips those not allowed.
    if (callableChanges_ == changes) continue;
    // A hook changed which components may be called. The rest of the pass
    // looks at every component after this one, as a pass without the list
    // would, so one made callable now is still called in this frame.
    const auto after =
        std::upper_bound(components_.begin(), components_.begin() + static_cast<long>(existing), c->sequence_,
                         [](std::uint64_t sequence, const Component* other) { return sequence < other->sequence_; });
    // Walks by index, since a call may add components and so move the vector's storage.
    for (std::size_t i = static_cast<std::size_t>(after - components_.begin()); i < existing; ++i)
      call(*components_[i]);
    break;
  }
  listed.swap(callableSnapshot_);
}

void Engine::ReportHookFailure(Component& component, const char* hook, const char* what) {
  Log::Error(component.ClassName() + "." + hook + " on '" + component.GetObject().Name() + "' failed: " + what);
}

// --- templates and scenes ---

Object* Engine::BuildObject(const ObjectDescription& description, Transform* parent, std::vector<Component*>& toAwake) {
  // Builds the tree top down and leaves fields and awake hooks for later. toAwake receives a
  // parent's components before those of its children, in the order of the description.
  Object* object = CreateObject(description.name, parent);
  object->activeSelf_ = description.active;
  Object::HierarchyChanged();
  object->layer_ = description.layer;
  Transform& t = object->GetTransform();
  t.SetLocalPosition(description.position);
  t.SetLocalEulerAngles(description.rotation);
  t.SetLocalScale(description.scale);
  object->tag_ = description.tag;
  for (const ComponentDescription& c : description.components) {
    std::unique_ptr<Component> component = ComponentClasses::Create(c.className);
    if (!component) {
      Log::Warning("Unknown component class '" + c.className + "' on '" + description.name + "'");
      continue;
    }
    Component* raw = object->AttachOnly(std::move(component), c.className);
    raw->enabled_ = c.enabled;
    // Keeps a pointer into the description, not a copy, so the description must outlive the
    // ApplyBuiltFields call that follows.
    pendingFields_.emplace_back(raw, &c.fields);
    toAwake.push_back(raw);
  }
  for (const ObjectDescription& child : description.children) BuildObject(child, &t, toAwake);
  return object;
}

// Runs once all the trees stand, so a field may refer to an object described later than its own.
// `tops` must stay alive during the call, as ResolveReference searches it through buildingTops_.
void Engine::ApplyBuiltFields(const std::vector<Object*>& tops) {
  std::vector<std::pair<Handle<Component>, const nlohmann::json*>> pending;
  // Emptied before the first ApplyFields, so a nested Instantiate queues and applies only its own
  // fields. buildingTops_ is saved and put back for the same reason.
  pending.swap(pendingFields_);
  const std::vector<Object*>* outer = buildingTops_;
  buildingTops_ = &tops;
  for (auto& [component, fields] : pending) {
    if (component) Guarded(*component, "ApplyFields", [&] { component->ApplyFields(*fields); });
  }
  buildingTops_ = outer;
}

// Turns {"ref": "/Panel/Title"} into an object, or null if the value has another shape or the path
// is empty.
Object* Engine::ResolveReference(const nlohmann::json& value) const {
  if (!value.is_object() || !value.contains("ref") || !value["ref"].is_string()) return nullptr;
  std::string_view path = value["ref"].get_ref<const std::string&>();
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return nullptr;
  // The trees being built come first, so the second copy of a template refers to its own Title and
  // not to the first copy's.
  if (buildingTops_) {
    const std::size_t slash = path.find('/');
    const std::string_view top = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    for (Object* object : *buildingTops_) {
      if (object->Name() != top || object->IsDestroying()) continue;
      if (rest.empty()) return object;
      if (Transform* found = object->GetTransform().Find(rest)) return &found->GetObject();
    }
  }
  // A bare name would match any object anywhere; only a path is looked up.
  return Find(std::string("/") + std::string(path), true);
}

void Engine::AwakeBuilt(const std::vector<Component*>& components) {
  // Handles: an awake hook may destroy what comes after it.
  std::vector<Handle<Component>> list(components.begin(), components.end());
  for (const Handle<Component>& c : list) {
    // Each component is awoken and enabled before the next one is looked at. The handle is tested
    // again because RunAwake may have destroyed the component.
    if (c && c->GetObject().ActiveInHierarchy()) c->RunAwake();
    if (c) c->RunEnable();
  }
}

Object* Engine::Instantiate(const Template& original, Transform* parent) {
  std::vector<Component*> toAwake;
  Object* object = BuildObject(original.root, parent, toAwake);
  // An awake hook may destroy the new object, and then the caller gets null instead of a dangling
  // pointer.
  Handle<Object> alive(object);
  ApplyBuiltFields({object});
  AwakeBuilt(toAwake);
  return alive.Get();
}

std::optional<std::string> Engine::ReadContent(std::string_view path) const {
  // Newest source first, so content added later replaces files of the same path in the package.
  for (auto source = sources_.rbegin(); source != sources_.rend(); ++source) {
    if (auto bytes = (*source)->Read(path)) return bytes;
  }
  return std::nullopt;
}

void Engine::AddContentSource(std::shared_ptr<ContentSource> source) {
  if (source) sources_.push_back(std::move(source));
}

void Engine::RemoveContentSource(const ContentSource* source) {
  // The package folder (first) stays.
  if (!sources_.empty() && sources_.front().get() == source) return;
  std::erase_if(sources_, [&](const std::shared_ptr<ContentSource>& s) { return s.get() == source; });
}

namespace {
// Tells a missing file from a damaged one in the log; the caller sees an empty result for both and
// need not log again.
template <class Parsed>
std::optional<Parsed> ParseDescription(std::optional<std::string> bytes, std::string_view path, const char* kind) {
  if (!bytes) {
    Log::Error(std::string("Cannot find the ") + kind + " '" + std::string(path) + "'");
    return std::nullopt;
  }
  std::string problem;
  std::optional<Parsed> parsed = Parsed::Parse(*bytes, &problem);
  if (!parsed) Log::Error(std::string("The ") + kind + " '" + std::string(path) + "' is damaged: " + problem);
  return parsed;
}
}  // namespace

std::optional<Template> Engine::LoadTemplate(std::string_view path) {
  std::optional<std::string> bytes = ReadContent(path);
  // "ui/panel" is tried as it stands and then as "ui/panel.prefab". A failure is logged under the
  // path that was asked for.
  if (!bytes && !path.ends_with(".prefab")) bytes = ReadContent(std::string(path) + ".prefab");
  return ParseDescription<Template>(std::move(bytes), path, "template");
}

std::optional<Template> Engine::LoadBuiltInTemplate(std::string_view path) {
  // Reads the package's own folder directly, so sources added at run time cannot replace a
  // built-in template.
  FolderSource builtIn(fs::path(device_->StreamingAssetsPath()) / kBuiltInFolder);
  std::optional<std::string> bytes = builtIn.Read(path);
  if (!bytes && !path.ends_with(".prefab")) bytes = builtIn.Read(std::string(path) + ".prefab");
  return ParseDescription<Template>(std::move(bytes), path, "built-in template");
}

std::optional<SceneDescription> Engine::ReadScene(std::string_view path) {
  std::optional<SceneFile> file;
  for (auto source = sources_.rbegin(); source != sources_.rend() && !file; ++source) {
    file = (*source)->ReadScene(path);
  }
  // No source had the scene: passing no bytes makes ParseDescription log it as not found.
  if (!file) return ParseDescription<SceneDescription>(std::nullopt, path, "scene");
  auto scene = ParseDescription<SceneDescription>(std::move(file->bytes), path, "scene");
  if (scene && scene->name.empty()) scene->name = SceneNameOfPath(file->path);
  return scene;
}

bool Engine::LoadScene(std::string_view path) {
  // Read and parsed before anything is destroyed, so a missing or damaged scene leaves the current
  // one running.
  std::optional<SceneDescription> scene = ReadScene(path);
  if (!scene) return false;
  LoadScene(*scene);
  return true;
}

void Engine::LoadScene(const SceneDescription& scene) {
  // A copy, because destroying and building change roots_ while the loop runs.
  const std::vector<Object*> roots = roots_;
  for (Object* root : roots) {
    if (!root->SurvivesSceneLoads()) root->Destroy();
  }
  // Set before building, so awake hooks already see the new scene's name.
  activeScene_ = scene.name;
  std::vector<Component*> toAwake;
  std::vector<Object*> tops;
  for (const ObjectDescription& object : scene.objects) tops.push_back(BuildObject(object, nullptr, toAwake));
  ApplyBuiltFields(tops);
  AwakeBuilt(toAwake);
  // Listeners run after the awake hooks but before OnStart, which waits for the next RunStarts.
  // One removed by an earlier listener is still called this time.
  const auto listeners = sceneLoadedListeners_;  // a listener may add or remove listeners
  for (const auto& [id, listener] : listeners) listener(scene.name);
}

// Adds to what is there: existing objects stay, activeScene_ keeps its name and the scene
// listeners are not called.
void Engine::AddScene(const SceneDescription& scene) {
  std::vector<Component*> toAwake;
  std::vector<Object*> tops;
  for (const ObjectDescription& object : scene.objects) tops.push_back(BuildObject(object, nullptr, toAwake));
  ApplyBuiltFields(tops);
  AwakeBuilt(toAwake);
}

HookId Engine::AddSceneLoadedListener(std::function<void(const std::string& sceneName)> listener) {
  // Frame hooks draw from the same counter, so an id is never shared between the two kinds.
  const HookId id = nextHook_++;
  sceneLoadedListeners_.emplace_back(id, std::move(listener));
  return id;
}

void Engine::RemoveSceneLoadedListener(HookId id) {
  std::erase_if(sceneLoadedListeners_, [id](const auto& entry) { return entry.first == id; });
}

AudioOutput& Engine::GetAudio() {
  if (!audio_) {
    audio_ = std::make_unique<AudioOutput>();
    // Created on first use, so an engine that never asks for audio has no such hook. Unscaled time
    // keeps sound at its own pace when game time is slowed or stopped.
    AddFrameHook(FramePhase::EndOfFrame, [this] { audio_->Advance(time_.UnscaledDeltaTime()); });
  }
  return *audio_;
}

// --- the frame ---

HookId Engine::AddFrameHook(FramePhase phase, std::function<void()> hook) {
  const HookId id = nextHook_++;
  hooks_.push_back({id, phase, std::move(hook)});
  return id;
}

void Engine::RemoveFrameHook(HookId id) {
  for (Hook& hook : hooks_) {
    // Only marked: RunHooks may be in the middle of its loop, and erasing here would shift the
    // entries it has yet to reach. The sweep at its end removes them.
    if (hook.id == id) hook.removed = true;
  }
}

void Engine::RunHooks(FramePhase phase) {
  // By index: a hook may add hooks (they run from the next frame).
  const std::size_t count = hooks_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (hooks_[i].phase != phase || hooks_[i].removed) continue;
    std::function<void()> run = hooks_[i].run;  // the vector may grow while it runs
    // One failing hook is logged and the others still run; it stays registered and is tried again
    // next frame.
    try {
      run();
    } catch (const std::exception& e) {
      Log::Error(std::string("A frame hook failed: ") + e.what());
    } catch (...) {
      Log::Error("A frame hook failed");
    }
  }
  std::erase_if(hooks_, [](const Hook& hook) { return hook.removed; });
}

// Walks all components, disabled and inactive ones too, unlike ForEachCallable. The notifications
// need this and make their own checks in `call`.
template <class Call>
void Engine::ForEachComponent(const Call& call) {
  // Components added during the pass wait for the next one; destroyed ones
  // stay in memory until the end of the frame, so the pointers stay good.
  // The snapshot's room is kept from frame to frame.
  std::vector<Component*> snapshot;
  snapshot.swap(componentSnapshot_);
  snapshot.assign(components_.begin(), components_.end());
  for (Component* c : snapshot) call(*c);
  snapshot.swap(componentSnapshot_);
}

// Runs as many steps as the elapsed time holds, which may be none. Physics steps after the hooks,
// so it sees what they set in the same step.
void Engine::RunFixedUpdates() {
  while (time_.NextFixedStep()) {
    ForEachCallable([this](Component& c) {
      if (c.CallsAllowed() && c.started_) Guarded(c, "OnFixedUpdate", [&] { c.OnFixedUpdate(); });
    });
    physics_->Step();
  }
}

void Engine::RunStarts() {
  ForEachCallable([this](Component& c) {
    if (c.CallsAllowed() && !c.started_) {
      // Set before the call, so an OnStart that fails is not tried again each frame. The other
      // frame calls require started_, so a component that becomes callable after this pass gets
      // none of them until the next frame.
      c.started_ = true;
      Guarded(c, "OnStart", [&] { c.OnStart(); });
    }
  });
}

void Engine::RunUpdates() {
  ForEachCallable([this](Component& c) {
    if (c.CallsAllowed() && c.started_) Guarded(c, "OnUpdate", [&] { c.OnUpdate(); });
  });
}

void Engine::Step() {
  if (shutDown_) return;
  // A virtual clock moves only here, by one fixed frame, and must do so before BeginFrame reads
  // it. The real clock moves by itself.
  if (VirtualClock* virtualClock = GetVirtualClock()) virtualClock->Advance(virtualClock->FrameSeconds());
  time_.BeginFrame(clock_->Now());
  input_->BeginFrame(time_.UnscaledTime());
  Log::DrainMainThreadLines();
  RunHooks(FramePhase::EarlyUpdate);
  // Starts come before fixed and normal updates, so a component ready by now gets its first
  // updates in this same frame.
  RunStarts();
  RunFixedUpdates();
  RunUpdates();
  scheduler_->ResumeDue(false);
  RunHooks(FramePhase::Update);
  ForEachCallable([this](Component& c) {
    if (c.CallsAllowed() && c.started_) Guarded(c, "OnLateUpdate", [&] { c.OnLateUpdate(); });
  });
  RunHooks(FramePhase::LateUpdate);
  scheduler_->ResumeDue(true);
  RunHooks(FramePhase::EndOfFrame);
  // After the last hook, since snapshots taken during the frame hold raw pointers. Settings are
  // saved after it, so changes made in destroy hooks are included.
  FlushDestroyed();
  ReportSettingsProblems();
}

void Engine::ReportSettingsProblems() {
  // Read before saving, because the save may change it. The first failed write is logged; failures
  // in the following frames stay quiet while that problem stands, so a full disk does not flood
  // the log.
  const bool hadProblem = !settings_->LastWriteProblem().empty();
  if (!settings_->SaveIfChanged() && !hadProblem)
    Log::Error("Stored settings not saved: " + settings_->LastWriteProblem());
}

// Returns the number of frames run, which is below the request after a quit or shutdown. The frame
// rate is read again each frame, so a change takes effect at once.
std::int64_t Engine::RunFrames(std::int64_t frames) {
  std::int64_t run = 0;
  double nextFrame = clock_->Now();
  while (run < frames && !quitRequested_ && !shutDown_) {
    Step();
    ++run;
    const int fps = device_->TargetFrameRate();
    if (fps > 0 && !GetVirtualClock()) {
      // Deadlines add up from the last deadline, not from now, so small delays do not accumulate.
      // At 30 fps a deadline of 10.033 with the clock at 10.200 is more than a frame late, so the
      // next frame is counted from 10.200.
      nextFrame += 1.0 / fps;
      // After a long frame, start the cadence again rather than rush to catch up.
      if (nextFrame < clock_->Now() - 1.0 / fps) nextFrame = clock_->Now();
      clock_->WaitUntil(nextFrame);
    }
  }
  return run;
}

// Ten frames of 0.1 s sum to slightly under 1.0 in doubles; without the slack an eleventh would
// run. The quit test is needed here too, as RunFrames then returns 0 and the clock might never
// reach the end.
std::int64_t Engine::RunSeconds(double seconds) {
  const double start = clock_->Now();
  std::int64_t run = 0;
  // A little slack so a virtual clock's summed frame times end on the frame they should.
  while (clock_->Now() - start < seconds - 1e-9 && !quitRequested_ && !shutDown_) run += RunFrames(1);
  return run;
}

// --- destruction ---

void Engine::FlushDestroyed() {
  for (int round = 0; round < kMaxDestroyRounds; ++round) {
    if (pendingComponents_.empty() && pendingObjects_.empty()) break;
    std::vector<Handle<Component>> components;
    std::vector<Handle<Object>> objects;
    // The queues are swapped out first, so whatever destroy hooks add waits for the next round.
    // Handles skip entries that are already gone, such as a child freed with its parent or an
    // object queued twice.
    components.swap(pendingComponents_);
    objects.swap(pendingObjects_);
    for (const Handle<Component>& c : components) {
      if (c) DestroyNow(*c);
    }
    for (const Handle<Object>& o : objects) {
      if (o) DestroyNow(*o);
    }
  }
  if (!pendingComponents_.empty() || !pendingObjects_.empty()) {
    Log::Warning("Destroy hooks keep destroying more; the rest waits for the next frame");
  }
}

// The order matters: hooks run while the component is still listed and owned, then the lists let
// go of it, and the last line frees it. `component` must not be touched after that.
void Engine::DestroyNow(Component& component) {
  component.RunDisable();
  scheduler_->StopOwnedBy(component);
  if (component.awoken_) Guarded(component, "OnDestroy", [&] { component.OnDestroy(); });
  Unlist(component);
  std::erase(components_, &component);
  auto& owned = component.object_->components_;
  std::erase_if(owned, [&](const std::unique_ptr<Component>& c) { return c.get() == &component; });
}

void Engine::DestroyNow(Object& object) {
  // Hooks first, for every component of the subtree, until a pass finds no
  // component it has not yet called (hooks may add objects to the subtree).
  std::vector<Handle<Component>> called;
  bool more = true;
  while (more) {
    more = false;
    std::vector<Component*> found;
    auto collect = [&](Object& o) {
      // Repeated on each pass, so objects that hooks added to the subtree are marked as well.
      Object::MarkDestroying(o);
      for (const auto& c : o.components_) found.push_back(c.get());
    };
    ForEachInTree(object, collect);
    for (Component* c : found) {
      if (std::find(called.begin(), called.end(), Handle<Component>(c)) != called.end()) continue;
      called.emplace_back(c);
      more = true;
      // Marked before its hooks run, so `called` and this flag both stand even if a hook asks for
      // the same destruction again.
      c->destroying_ = true;
      RefreshCallable(*c);
      c->RunDisable();
      scheduler_->StopOwnedBy(*c);
      if (c->awoken_) Guarded(*c, "OnDestroy", [&] { c->OnDestroy(); });
    }
  }
  // Collected afresh after the hooks, so it includes objects they added.
  std::vector<Object*> doomed;
  auto collect = [&](Object& o) { doomed.push_back(&o); };
  ForEachInTree(object, collect);
  // Detached before freeing, so the surviving parent keeps no pointer to it.
  object.GetTransform().DetachFromParent();
  // Drops the raw pointers from components_ and callable_ while the components still exist, as
  // Unlist reads their fields. The objects are freed afterwards: P with children A and B is freed
  // as B, A, P.
  std::erase_if(components_, [&](Component* c) {
    const bool gone = std::find(doomed.begin(), doomed.end(), &c->GetObject()) != doomed.end();
    if (gone) Unlist(*c);
    return gone;
  });
  // Children first, so no object outlives the transforms it points at.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) objects_.erase(*it);
}

// --- notifications and shutdown ---

void Engine::NotifyPause(bool paused) {
  ForEachComponent([&](Component& c) {
    // Enabled or not makes no difference here: a disabled component on an active object is told as
    // well.
    if (c.awoken_ && !c.destroying_ && c.GetObject().ActiveInHierarchy()) {
      Guarded(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
    }
  });
}

void Engine::NotifyLowMemory() {
  ForEachComponent([&](Component& c) {
    // Components on inactive objects are told too, as they may hold memory all the same.
    if (c.awoken_ && !c.destroying_) Guarded(c, "OnLowMemory", [&] { c.OnLowMemory(); });
  });
}

void Engine::Shutdown() {
  if (shutDown_) return;
  ForEachComponent([&](Component& c) {
    if (c.awoken_ && !c.destroying_) Guarded(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); });
  });
  // Set after the quit hooks and before the destruction, so a Step called from a destroy hook does
  // nothing.
  shutDown_ = true;
  // Destroy hooks may create new roots, so this repeats until none are left, up to the bound;
  // objects_.clear() frees what remains.
  for (int round = 0; round < kMaxDestroyRounds && !roots_.empty(); ++round) {
    const std::vector<Object*> roots = roots_;
    for (Object* root : roots) root->Destroy();
    FlushDestroyed();
  }
  scheduler_->StopAll();
  objects_.clear();
  components_.clear();
  callable_.clear();
  callableInOrder_.clear();
  // Saved last, so values stored by quit and destroy hooks reach the file.
  if (!settings_->SaveIfChanged()) Log::Error("Stored settings not saved: " + settings_->LastWriteProblem());
}

}  // namespace engine
