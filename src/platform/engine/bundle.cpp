#include "engine/bundle.h"

#include <exception>
#include <system_error>

#include "engine/asset_decoding.h"
#include "engine/asset_paths.h"
#include "engine/engine.h"
#include "engine/loading.h"
#include "engine/log.h"
#include "engine/zip_archive.h"

namespace engine {
namespace fs = std::filesystem;
namespace {

// How much of one asset a request reads per frame.
constexpr std::uint64_t kAsyncReadBytesPerFrame = 1ull << 20;

std::string OpenFailure(const fs::path& file, std::string_view problem) {
  return "Cannot open the bundle " + file.string() + ": " + std::string(problem);
}

}  // namespace

// An asset located in the archive, and the kind it loads as.
struct Bundle::Wanted {
  // The entry is a copy, so a request can keep it over frames without holding a pointer into the
  // archive. The type is the kind found from the stored name, not the one asked for, so a load as
  // Any and a load as the exact kind share one cache key.
  ArchiveEntry entry;
  AssetType type;
  std::pair<std::string, AssetType> key;
};

// --- bundle ---

Bundle::Bundle(std::string name, std::unique_ptr<ZipArchive> archive)
    : name_(std::move(name)), archive_(std::move(archive)) {}

// Destroys the cached objects too. After an earlier Unload the call returns at once, and objects
// still held here go with the members.
Bundle::~Bundle() { Unload(true); }

// Failure is logged and gives null. The result must be owned by a shared_ptr, since LoadAssetAsync
// hands requests a weak pointer to the bundle.
std::shared_ptr<Bundle> Bundle::LoadFromFile(const fs::path& file) {
  std::string problem;
  std::unique_ptr<ZipArchive> archive = ZipArchive::Open(file, &problem);
  if (!archive) {
    Log::Error(OpenFailure(file, problem));
    return nullptr;
  }
  return std::shared_ptr<Bundle>(new Bundle(file.filename().string(), std::move(archive)));
}

// The archive pointer doubles as the loaded flag: bundles are only made with an archive, and
// Unload resets it.
bool Bundle::IsLoaded() const { return archive_ != nullptr; }

bool Bundle::Contains(std::string_view assetPath) const { return archive_ && archive_->Find(assetPath); }

std::vector<std::string> Bundle::AllAssetNames() const {
  std::vector<std::string> names;
  if (!archive_) return names;
  for (const ArchiveEntry& entry : archive_->Entries()) names.push_back(entry.name);
  return names;
}

std::vector<std::string> Bundle::AllScenePaths() const {
  std::vector<std::string> paths = AllAssetNames();
  std::erase_if(paths, [](const std::string& path) { return AssetTypeOfPath(path) != AssetType::Scene; });
  return paths;
}

// An empty result has two meanings, told apart by `problem`: left untouched, the path is not in
// the archive or the bundle is unloaded; filled in, the asset exists but is of another kind.
// Callers must pass an empty string and test it afterwards.
std::optional<Bundle::Wanted> Bundle::Find(std::string_view assetPath, AssetType type, std::string* problem) const {
  const ArchiveEntry* entry = archive_ ? archive_->Find(assetPath) : nullptr;
  if (!entry) return std::nullopt;
  const AssetType kind = AssetTypeOfPath(entry->name);
  if (type != AssetType::Any && type != kind) {
    *problem = std::string("it is ") + AssetTypeName(kind) + ", not " + AssetTypeName(type);
    return std::nullopt;
  }
  return Wanted{*entry, kind, {AssetPathKey(entry->name), kind}};
}

AssetObject* Bundle::Cached(const Wanted& wanted) const {
  const auto found = objects_.find(wanted.key);
  return found == objects_.end() ? nullptr : found->second.get();
}

// The cache is checked again because a request reads over several frames, and a direct LoadAsset
// may have made the same object meanwhile. Storing a second one under the key would destroy the
// first while handles to it are in use.
Handle<AssetObject> Bundle::Decode(const Wanted& wanted, std::string bytes) {
  // A load that finished in the meantime made the object already.
  if (AssetObject* cached = Cached(wanted)) return cached;
  std::string problem;
  std::unique_ptr<AssetObject> object = DecodeAsset(wanted.entry.name, wanted.type, std::move(bytes), &problem);
  if (!object) {
    LogProblem(wanted.entry.name, problem);
    return nullptr;
  }
  AssetObject* raw = object.get();
  objects_[wanted.key] = std::move(object);
  return raw;
}

void Bundle::LogProblem(std::string_view assetPath, std::string_view problem) const {
  Log::Error("Cannot load " + std::string(assetPath) + " from the bundle " + name_ + ": " + std::string(problem));
}

// A path that is not in the bundle gives null without a log line, so callers can probe for it; a
// wrong kind, a failed read or a failed decode is logged. A cached object is returned without
// touching the archive.
Handle<AssetObject> Bundle::LoadAsset(std::string_view assetPath, AssetType type) {
  if (!archive_) {
    Log::Warning("The bundle " + name_ + " is unloaded; " + std::string(assetPath) + " cannot be loaded from it");
    return nullptr;
  }
  std::string problem;
  const std::optional<Wanted> wanted = Find(assetPath, type, &problem);
  if (!wanted) {
    if (!problem.empty()) LogProblem(assetPath, problem);
    return nullptr;
  }
  if (AssetObject* cached = Cached(*wanted)) return cached;
  std::optional<std::string> bytes = archive_->ReadEntry(wanted->entry, &problem);
  if (!bytes) {
    LogProblem(assetPath, problem);
    return nullptr;
  }
  return Decode(*wanted, std::move(*bytes));
}

// Gives the stored content without decoding or caching it, so each call reads the archive again.
std::optional<std::string> Bundle::ReadBytes(std::string_view assetPath) {
  const ArchiveEntry* entry = archive_ ? archive_->Find(assetPath) : nullptr;
  if (!entry) return std::nullopt;
  std::string problem;
  std::optional<std::string> bytes = archive_->ReadEntry(*entry, &problem);
  if (!bytes) LogProblem(assetPath, problem);
  return bytes;
}

// The caller holds the only strong reference to an unfinished request. The pending list and the
// loading step keep weak ones, so dropping the request cancels the load: the next step finds it
// gone and reports that it is done. Without an engine the request comes back already finished,
// with an error.
std::shared_ptr<AssetRequest> Bundle::LoadAssetAsync(std::string_view assetPath, AssetType type) {
  std::shared_ptr<AssetRequest> request(new AssetRequest(weak_from_this(), std::string(assetPath), type));
  Engine* engine = Engine::Current();
  if (!engine) {
    request->Finish(nullptr, "no engine is running to load it");
    return request;
  }
  std::erase_if(pending_, [](const std::weak_ptr<AssetRequest>& r) { return r.expired(); });
  pending_.push_back(request);
  engine->GetLoading().AddStep([weak = std::weak_ptr<AssetRequest>(request)] {
    const std::shared_ptr<AssetRequest> alive = weak.lock();
    if (!alive) return true;
    try {
      return alive->Step();
    } catch (const std::exception& e) {  // out of memory, at worst: the request fails, the frame goes on
      alive->Finish(nullptr, e.what());
      return true;
    }
  });
  return request;
}

// Only the first call has an effect. With false, live handles stay valid because the loading takes
// over the objects; with true, the objects are destroyed here.
void Bundle::Unload(bool unloadAllLoadedObjects) {
  if (!archive_) return;
  // Readers first: none may outlive the archive.
  std::vector<std::weak_ptr<AssetRequest>> pending;
  // The list is emptied before the loop, which then walks a local copy. Finish drops each
  // request's reader, so the archive can be closed after it.
  pending.swap(pending_);
  for (const auto& weak : pending) {
    if (auto request = weak.lock()) request->Finish(nullptr, "the bundle " + name_ + " was unloaded");
  }
  archive_.reset();
  if (unloadAllLoadedObjects) {
    objects_.clear();
    return;
  }
  // Without an engine they stay with this object.
  if (Engine* engine = Engine::Current()) {
    std::vector<std::unique_ptr<AssetObject>> kept;
    for (auto& [key, object] : objects_) kept.push_back(std::move(object));
    objects_.clear();
    engine->GetLoading().KeepObjects(std::move(kept));
  }
}

// --- opening over frames ---

struct BundleRequest::Outcome {
  std::unique_ptr<ZipArchive> archive;
  std::string problem;
};

std::shared_ptr<BundleRequest> Bundle::LoadFromFileAsync(const fs::path& file) {
  std::shared_ptr<BundleRequest> request(new BundleRequest(file));
  request->Start(request);
  return request;
}

void BundleRequest::Start(std::weak_ptr<BundleRequest> self) {
  Engine* engine = Engine::Current();
  if (!engine) {
    Outcome none{nullptr, "no engine is running to finish the load"};
    Finish(none);
    return;
  }
  finished_ = engine->GetLoading().Finished();
  worker_ = engine->GetLoading().Worker();
  std::string problem;
  job_ = worker_->Queue([this, self = std::move(self), queue = finished_] { OpenOnWorker(self, *queue); }, &problem);
  if (!job_) {
    Outcome none{nullptr, problem};
    Finish(none);
  }
}

// The worker reaches only the file, the progress and the queue (the request
// outlives the job: its destructor withdraws it); the result crosses to the
// main thread through the queue. Nothing leaves it by throwing.
void BundleRequest::OpenOnWorker(const std::weak_ptr<BundleRequest>& self, FinishedLoads& queue) {
  try {
    auto outcome = std::make_shared<Outcome>();
    // An exception while opening becomes the problem text, so the request still finishes, with an
    // error. The outer handler is left with failures to allocate or post the outcome.
    try {
      outcome->archive = ZipArchive::Open(file_, &outcome->problem, &progress_);
    } catch (const std::exception& e) {
      outcome->problem = e.what();
    }
    // The request is not finished on the worker, as its result and done flag have no lock; that
    // waits until the queue is run. If the request is gone by then, the archive is freed with the
    // outcome.
    queue.Post([self, outcome] {
      if (auto request = self.lock()) request->Finish(*outcome);
    });
  } catch (...) {
    // Out of memory before the result was posted: the open never finishes.
  }
}

BundleRequest::~BundleRequest() {
  if (job_) worker_->Withdraw(*job_);
}

// Moves the archive out of the outcome into the new bundle. The first call decides the result;
// later ones do nothing.
void BundleRequest::Finish(Outcome& outcome) {
  if (done_) return;
  if (outcome.archive) {
    result_ = std::shared_ptr<Bundle>(new Bundle(file_.filename().string(), std::move(outcome.archive)));
  } else {
    error_ = OpenFailure(file_, outcome.problem);
    Log::Error(error_);
  }
  done_ = true;
}

const std::shared_ptr<Bundle>& BundleRequest::Complete() {
  if (done_) return result_;
  // An open the worker has not reached yet runs here rather than be waited for.
  if (job_) worker_->RunOrWait(*job_);
  // The result waits in the queue; finishing it now also finishes any other
  // open that is ready, which would happen next frame anyway.
  if (finished_) finished_->RunAll();
  return result_;
}

// --- assets over frames ---

AssetRequest::AssetRequest(std::weak_ptr<Bundle> bundle, std::string path, AssetType type)
    : bundle_(std::move(bundle)), path_(std::move(path)), type_(type) {}

// Defined here because deleting the kept Wanted needs its full type, which only this file has.
AssetRequest::~AssetRequest() = default;

float AssetRequest::Progress() const {
  if (done_) return 1.0f;
  return reader_ ? reader_->Fraction() : 0.0f;
}

// The first outcome stands, so a request failed by Unload keeps that error. Dropping the reader
// here is what lets Unload close the archive afterwards.
void AssetRequest::Finish(Handle<AssetObject> result, std::string error) {
  if (done_) return;
  reader_.reset();
  wanted_.reset();
  result_ = std::move(result);
  error_ = std::move(error);
  done_ = true;
}

// Returns true when no further step is needed, after success or failure alike. The first step
// looks the asset up, opens it and already reads the first part; with 1 << 20 bytes a step, an
// asset of 2.5 MiB needs three steps.
bool AssetRequest::Step() {
  if (done_) return true;
  const std::shared_ptr<Bundle> bundle = bundle_.lock();
  if (!bundle || !bundle->IsLoaded()) {
    Finish(nullptr, "the bundle was unloaded");
    return true;
  }
  if (!wanted_) {
    std::string problem;
    std::optional<Bundle::Wanted> wanted = bundle->Find(path_, type_, &problem);
    if (!wanted) {
      Finish(nullptr, problem.empty() ? "the bundle " + bundle->Name() + " has no " + path_ : problem);
      return true;
    }
    if (AssetObject* cached = bundle->Cached(*wanted)) {
      Finish(cached, {});
      return true;
    }
    reader_ = bundle->archive_->OpenEntry(wanted->entry, &problem);
    if (!reader_) {
      bundle->LogProblem(path_, problem);
      Finish(nullptr, problem);
      return true;
    }
    // Set only once the reader is open, so on later steps a filled wanted_ means that reader_ is
    // there as well.
    wanted_ = std::make_unique<Bundle::Wanted>(std::move(*wanted));
  }
  if (!reader_->ReadMore(kAsyncReadBytesPerFrame)) {
    // Copied, because Finish destroys the reader that holds the text.
    const std::string problem = reader_->Problem();
    bundle->LogProblem(path_, problem);
    Finish(nullptr, problem);
    return true;
  }
  if (!reader_->Finished()) return false;
  Handle<AssetObject> object = bundle->Decode(*wanted_, reader_->TakeBytes());
  Finish(object, object ? std::string() : "the asset is damaged");
  return true;
}

// --- content source ---

std::optional<std::string> BundleSource::Read(std::string_view path) {
  const std::shared_ptr<Bundle> bundle = bundle_.lock();
  if (!bundle) return std::nullopt;
  return bundle->ReadBytes(path);
}

// Tries the path as given, then with ".scene" added, and last the bare scene name against all
// scenes in the bundle. When several scenes share a name, the first in archive order wins.
std::optional<SceneFile> BundleSource::ReadScene(std::string_view nameOrPath) {
  const std::shared_ptr<Bundle> bundle = bundle_.lock();
  if (!bundle) return std::nullopt;
  // By path, named as the bundle stores it.
  const std::string asked(nameOrPath);
  for (const std::string& candidate : {asked, asked + ".scene"}) {
    if (const ArchiveEntry* entry = bundle->archive_ ? bundle->archive_->Find(candidate) : nullptr) {
      return ReadSceneEntry(*bundle, entry->name);
    }
  }
  // By bare name.
  if (nameOrPath.find('/') != std::string_view::npos) return std::nullopt;
  const std::string wanted = AssetPathKey(nameOrPath);
  for (const std::string& path : bundle->AllScenePaths()) {
    if (AssetPathKey(SceneNameOfPath(path)) == wanted) return ReadSceneEntry(*bundle, path);
  }
  return std::nullopt;
}

// The scene carries the path stored in the bundle, not the spelling that was asked for.
std::optional<SceneFile> BundleSource::ReadSceneEntry(Bundle& bundle, const std::string& path) {
  std::optional<std::string> bytes = bundle.ReadBytes(path);
  if (!bytes) return std::nullopt;
  return SceneFile{path, std::move(*bytes)};
}

}  // namespace engine
