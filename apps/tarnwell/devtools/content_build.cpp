#include "content_build.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <zip.h>
#include <zlib.h>

#include "assets/manifest.h"
#include "assets/utility.h"
#include "content_install.h"
#include "engine/settings.h"

namespace Tarnwell::devtools {

namespace fs = std::filesystem;
using Strata::Utility;

namespace {

// 1980-01-01 00:00, the earliest zip time: the same in every time zone.
constexpr zip_uint16_t kFixedDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kFixedDosTime = 0;
// Regular file, read and write for the owner, read for others, in Unix mode bits; WriteBundle
// shifts it into the upper 16 bits of the zip attributes.
constexpr zip_uint32_t kFileMode = 0100644;
// zlib's own default: close to the smallest output at a fraction of level 9's time.
constexpr zip_int32_t kDeflateLevel = 6;
// An entry is stored as it is when deflating a sample of its start saves less
// than this share: audio, video, pictures and archives are compressed already.
constexpr std::size_t kCompressionSample = 64 * 1024;
// A full sample of 65536 bytes must shrink below 63569.92, so a file whose sample packs to 63569
// bytes is deflated and one at 63570 is stored.
constexpr double kMinimumSaving = 0.03;

struct FolderSpec {
  std::string from;
  std::string as;
};

struct BundlePlan {
  std::string name;
  std::vector<FolderSpec> folders;
  std::vector<std::string> deps;
};

struct GroupSpec {
  std::string name;
  std::vector<std::string> bundles;
};

struct BuildPlan {
  std::string manifest = "qv";
  int version = 1;
  std::string appVersion;
  bool binary = false;
  std::vector<BundlePlan> bundles;
  std::vector<GroupSpec> groups;
};

// A build problem; caught in BuildContent and reported as the result's error.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void RequireSafe(const std::string& name, const char* what) {
  if (!Utility::IsSafeRelativeName(name)) throw BuildError(fmt::format("{} \"{}\" would leave its folder", what, name));
}

FolderSpec ReadFolder(const nlohmann::json& entry) {
  FolderSpec folder;
  if (entry.is_string()) {
    folder.from = folder.as = entry.get<std::string>();
  } else {
    folder.from = entry.at("from").get<std::string>();
    folder.as = entry.value("as", folder.from);
  }
  RequireSafe(folder.from, "folder");
  RequireSafe(folder.as, "asset folder");
  return folder;
}

BuildPlan ReadBuildFile(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw BuildError(fmt::format("build file {} not found", file.string()));
  BuildPlan plan;
  // Parse errors, missing required keys and values of the wrong type all arrive as json exceptions
  // and become one BuildError naming the file. The BuildErrors ReadFolder throws are not json
  // exceptions and pass through unchanged.
  try {
    const nlohmann::json json = nlohmann::json::parse(in);
    plan.manifest = json.value("manifest", plan.manifest);
    plan.version = json.value("version", plan.version);
    plan.appVersion = json.value("appVersion", plan.appVersion);
    plan.binary = json.value("binary", plan.binary);
    for (const auto& b : json.at("bundles")) {
      BundlePlan bundle;
      bundle.name = b.at("name").get<std::string>();
      for (const auto& f : b.value("folders", nlohmann::json::array())) bundle.folders.push_back(ReadFolder(f));
      bundle.deps = b.value("deps", std::vector<std::string>{});
      plan.bundles.push_back(std::move(bundle));
    }
    for (const auto& g : json.value("groups", nlohmann::json::array())) {
      plan.groups.push_back({g.at("name").get<std::string>(), g.value("bundles", std::vector<std::string>{})});
    }
  } catch (const nlohmann::json::exception& e) {
    throw BuildError(fmt::format("build file {}: {}", file.string(), e.what()));
  }
  RequireSafe(plan.manifest, "manifest name");
  // FindPackedManifest reads digits after the last "_" as a CRC suffix and looks just at the top
  // of the packed folder, so the name itself may hold neither "_" nor "/". Taking unsigned char
  // keeps isupper defined for bytes above 127.
  if (plan.manifest.find('/') != std::string::npos || plan.manifest.find('_') != std::string::npos ||
      std::any_of(plan.manifest.begin(), plan.manifest.end(), [](unsigned char c) { return std::isupper(c); })) {
    throw BuildError(fmt::format("manifest name \"{}\" must be one lower-case name without \"_\"", plan.manifest));
  }
  // A bundle name may contain "/", and WriteBundle then creates the subfolder. PlanBundles
  // dereferences PathInside's result for these names, so this check has to come first.
  for (const BundlePlan& bundle : plan.bundles) RequireSafe(bundle.name, "bundle name");
  return plan;
}

// Links are not packed, neither inside a folder nor on the way to it: a
// linked folder would pack whatever it points to, inside SRC or not.
void RequireNoLinkOnTheWay(const fs::path& source, const std::string& from) {
  // For "a/b" this tests source/a and then source/a/b. The source folder itself is not tested, and
  // a missing step is no link, so CollectAssets reports it as not found.
  fs::path step = source;
  for (const fs::path& part : fs::path(from)) {
    step /= part;
    std::error_code ec;
    if (fs::is_symlink(step, ec)) throw BuildError(fmt::format("{} is a link; links are not packed", step.string()));
  }
}

// Asset path -> source file, sorted by asset path.
std::map<std::string, fs::path> CollectAssets(const fs::path& source, const BundlePlan& bundle) {
  // Within one bundle a later folder replaces an earlier one's file under the same asset path; the
  // same path in two bundles is refused by PlanBundles.
  std::map<std::string, fs::path> assets;
  for (const FolderSpec& folder : bundle.folders) {
    RequireNoLinkOnTheWay(source, folder.from);
    const fs::path root = source / folder.from;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) throw BuildError(fmt::format("folder {} not found", root.string()));
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // This has to precede the regular-file test, which follows links and would accept a link to
      // a file.
      if (it->is_symlink()) throw BuildError(fmt::format("{} is a link; links are not packed", it->path().string()));
      if (!it->is_regular_file()) continue;
      const std::string relative = fs::relative(it->path(), root).generic_string();
      if (relative.find(',') != std::string::npos) {
        throw BuildError(fmt::format("file name {} holds a \",\", which a manifest cannot list", relative));
      }
      // With from "scripts" and as "Assets/Lua", the file scripts/ui/a.lua is listed as
      // Assets/Lua/ui/a.lua; generic_string keeps the slashes forward on every platform.
      assets[folder.as + "/" + relative] = it->path();
    }
    if (ec) throw BuildError(fmt::format("cannot read {}: {}", root.string(), ec.message()));
  }
  return assets;
}

// The reason is copied into a string first because zip_discard frees the archive and the text it
// owns. Discarding drops the pending entries without writing them.
void ThrowZipError(zip_t* archive, const std::string& what) {
  const std::string reason = archive ? zip_strerror(archive) : "cannot open";
  if (archive) zip_discard(archive);
  throw BuildError(fmt::format("{}: {}", what, reason));
}

// Whether deflating the file is worth its time: decided by deflating a sample
// of its start quickly, so the choice depends on the bytes alone and the
// output stays the same from run to run.
bool WorthCompressing(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string sample(kCompressionSample, '\0');
  in.read(sample.data(), static_cast<std::streamsize>(sample.size()));
  sample.resize(static_cast<std::size_t>(in.gcount()));
  if (sample.size() < 256) return true;  // too little to judge; costs nothing either way
  // compressBound is the worst case for this size, so the output buffer cannot be too small.
  // packedSize goes in as the capacity and comes back as the packed length.
  uLongf packedSize = compressBound(static_cast<uLong>(sample.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(sample.data()),
                static_cast<uLong>(sample.size()), 1) != Z_OK) {
    return true;
  }
  return static_cast<double>(packedSize) < static_cast<double>(sample.size()) * (1.0 - kMinimumSaving);
}

// Writes the bundle as a zip with fixed times and attributes, then renames it
// into place.
void WriteBundle(const fs::path& file, const std::map<std::string, fs::path>& assets) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const fs::path temporary = Utility::TemporaryNameFor(file);
  int zipError = 0;
  zip_t* archive = zip_open(temporary.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, zipError);
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw BuildError(fmt::format("cannot create {}: {}", temporary.string(), reason));
  }
  for (const auto& [assetPath, sourceFile] : assets) {
    zip_source_t* source = zip_source_file(archive, sourceFile.string().c_str(), 0, -1);
    if (!source) ThrowZipError(archive, sourceFile.string());
    const zip_int64_t index = zip_file_add(archive, assetPath.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      ThrowZipError(archive, assetPath);
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_file_set_dostime(archive, entry, kFixedDosTime, kFixedDosDate, 0) != 0 ||
        zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, kFileMode << 16) != 0 ||
        (WorthCompressing(sourceFile) ? zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, kDeflateLevel)
                                      : zip_set_file_compression(archive, entry, ZIP_CM_STORE, 0)) != 0) {
      ThrowZipError(archive, assetPath);
    }
  }
  if (zip_close(archive) != 0) ThrowZipError(archive, file.string());
  // An archive without entries is not written by libzip; a bundle still needs its file.
  if (!fs::exists(temporary)) {
    const std::string emptyZip = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (const std::string failure = Utility::WriteFileAtomically(file, emptyZip); !failure.empty()) {
      throw BuildError(failure);
    }
    return;
  }
  if (const std::string failure = engine::RenameDurably(temporary, file); !failure.empty()) {
    throw BuildError(fmt::format("cannot replace {}: {}", file.string(), failure));
  }
}

int BundleId(const Strata::Manifest& manifest, const std::string& name, const std::string& user) {
  const Strata::BundleInfo* bundle = manifest.GetBundle(name);
  if (!bundle) throw BuildError(fmt::format("{} names unknown bundle \"{}\"", user, name));
  return bundle->id;
}

// One bundle of the plan: what goes in, where it goes, what came out.
struct PlannedBundle {
  // Points into BuildPlan::bundles, so the plan must outlive this struct and its vector must not
  // grow meanwhile.
  const BundlePlan* plan = nullptr;
  std::map<std::string, fs::path> assets;
  fs::path file;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// Collects every bundle's files and checks the plan before anything is written.
std::vector<PlannedBundle> PlanBundles(const fs::path& source, const fs::path& out, const BuildPlan& plan) {
  std::vector<PlannedBundle> planned;
  // The first set catches repeated bundle names, which would write the same file twice. The second
  // spans all bundles, so an asset path belongs to at most one of them.
  std::set<std::string> names, seen;
  for (const BundlePlan& entry : plan.bundles) {
    if (!names.insert(entry.name).second) throw BuildError(fmt::format("bundle \"{}\" is listed twice", entry.name));
    PlannedBundle bundle{&entry, CollectAssets(source, entry), *Utility::PathInside(out, entry.name)};
    for (const auto& [assetPath, sourceFile] : bundle.assets) {
      if (!seen.insert(assetPath).second) throw BuildError(fmt::format("asset {} is in two bundles", assetPath));
    }
    planned.push_back(std::move(bundle));
  }
  return planned;
}

// libzip fills in a table of the source abilities a writable archive needs
// on its first open in the process, without a lock. Two first opens side by
// side can see the table half filled in, take the new file for read-only and
// refuse ZIP_TRUNCATE with "Read-only archive". One open on an in-memory
// source, before any bundle thread starts, fills it in for all of them.
void PrepareZipForThreads() {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    zip_error_t error;
    zip_error_init(&error);
    if (zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error)) {
      if (zip_t* archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error)) {
        zip_discard(archive);
      } else {
        zip_source_free(source);
      }
    }
    zip_error_fini(&error);
  });
}

// Bundles are independent of each other, so they are written side by side.
// Each one's bytes depend on its files alone; when several fail, the first
// in plan order is reported, as a one-by-one build would.
void WriteBundles(std::vector<PlannedBundle>& planned) {
  PrepareZipForThreads();
  std::vector<std::exception_ptr> failures(planned.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < planned.size(); i = next++) {
      try {
        PlannedBundle& bundle = planned[i];
        WriteBundle(bundle.file, bundle.assets);
        bundle.size = Utility::FileLength(bundle.file).value_or(0);
        bundle.crc = Utility::ComputeCRC32(bundle.file.string());
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  const std::size_t workers = std::min<std::size_t>(planned.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

void Build(const fs::path& source, const fs::path& out, bool forceBinary, ContentBuildResult& result) {
  const BuildPlan plan = ReadBuildFile(source / kBuildFileName);
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) throw BuildError(fmt::format("cannot create {}: {}", out.string(), ec.message()));

  Strata::Manifest manifest;
  manifest.name = plan.manifest;
  manifest.version = plan.version;
  manifest.appVersion = plan.appVersion;
  manifest.useBinary = plan.binary || forceBinary;
  std::vector<PlannedBundle> planned = PlanBundles(source, out, plan);
  WriteBundles(planned);
  for (const PlannedBundle& written : planned) {
    Strata::BundleInfo& bundle = manifest.AddBundle(written.plan->name);
    bundle.size = written.size;
    bundle.crc = written.crc;
    const int bundleId = bundle.id;
    std::vector<int> assetIds;
    for (const auto& [assetPath, sourceFile] : written.assets) {
      const std::size_t record = manifest.AddAsset(assetPath, bundleId);
      assetIds.push_back(manifest.assets[record].id);
    }
    manifest.bundles[static_cast<std::size_t>(bundleId)].assets = std::move(assetIds);
    result.bundles.push_back({written.plan->name, written.size, written.crc, written.assets.size()});
  }
  for (std::size_t i = 0; i < plan.bundles.size(); ++i) {
    for (const std::string& dep : plan.bundles[i].deps) {
      manifest.bundles[i].deps.push_back(BundleId(manifest, dep, "bundle \"" + plan.bundles[i].name + "\""));
    }
  }
  for (const GroupSpec& group : plan.groups) {
    std::vector<int> ids;
    for (const std::string& name : group.bundles)
      ids.push_back(BundleId(manifest, name, "group \"" + group.name + "\""));
    if (!manifest.AddGroup(group.name, std::move(ids)))
      throw BuildError(fmt::format("group \"{}\" is listed twice", group.name));
  }

  const fs::path manifestFile = out / plan.manifest;
  std::string failure;
  result.suffixedName = manifest.Save(manifestFile.string(), &failure);
  if (result.suffixedName.empty()) throw BuildError(failure);
  result.manifestName = plan.manifest;
  result.version = plan.version;
  result.binary = manifest.useBinary;
  result.manifestSize = Utility::FileLength(manifestFile).value_or(0);
  result.manifestCrc = Utility::ComputeCRC32(manifestFile.string());
}

}  // namespace

ContentBuildResult BuildContent(const std::string& sourceDir, const std::string& outDir, bool forceBinary) {
  // Build fills this as it goes, so after a failure it may hold part of the data; the error field
  // has to be looked at first.
  ContentBuildResult result;
  try {
    Build(sourceDir, outDir, forceBinary, result);
    // The package files travel with the bundles, so `tarnwell install` can
    // lay out a root from the packed folder alone.
    const fs::path package = fs::path(sourceDir) / kPackageFolder;
    // A source without package files still builds, though InstallPacked refuses a packed folder
    // without them. The skip callback returns false, so no file is left out. CopyTree returns its
    // problem rather than throwing.
    if (std::error_code ec; fs::is_directory(package, ec)) {
      result.error = CopyTree(package, fs::path(outDir) / kPackageFolder, [](const std::string&) { return false; });
    }
  } catch (const BuildError& e) {
    result.error = e.what();
  } catch (const std::exception& e) {
    result.error = fmt::format("content build failed: {}", e.what());
  }
  return result;
}

std::string SummaryTable(const ContentBuildResult& result) {
  // Six is the length of the heading "bundle"; a longer bundle name widens the column.
  std::size_t width = 6;
  for (const BuiltBundle& bundle : result.bundles) width = std::max(width, bundle.name.size());
  std::string table = fmt::format("{:<{}}  {:>12}  {:>10}  {:>6}\n", "bundle", width, "bytes", "crc", "assets");
  for (const BuiltBundle& bundle : result.bundles) {
    table += fmt::format("{:<{}}  {:>12}  {:>10}  {:>6}\n", bundle.name, width, bundle.size, bundle.crc, bundle.assets);
  }
  table += fmt::format("manifest {} version {}: {} bytes, crc {} -> {}{}\n", result.manifestName, result.version,
                       result.manifestSize, result.manifestCrc, result.suffixedName,
                       result.binary ? fmt::format(", pack {}.bin", result.manifestName) : "");
  return table;
}

}  // namespace Tarnwell::devtools
