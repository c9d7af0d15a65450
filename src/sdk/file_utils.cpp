#include "sdk/file_utils.h"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "sdk/path_check.h"

namespace Vrox {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kCopyPiece = 8192;

std::string Join(const std::string& folder, const std::string& name) {
  // An empty folder must not add a slash, or the relative name would become an absolute path.
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string StripLeadingSlashes(std::string path) {
  // "//a/b" becomes "a/b"; a path of slashes alone becomes empty, since a search that finds
  // nothing erases everything.
  path.erase(0, path.find_first_not_of('/'));
  return path;
}

FilePaths EnginePaths() {
  // Without an engine all three paths stay empty, and ResolveOnDisk then skips them and refuses
  // disk access.
  FilePaths paths;
  if (engine::Engine* current = engine::Engine::Current()) {
    const engine::Device& device = current->GetDevice();
    paths = {ForwardSlashes(device.DataPath()), ForwardSlashes(device.StreamingAssetsPath()),
             ForwardSlashes(device.PersistentDataPath())};
  }
  return paths;
}

bool SamePaths(const FilePaths& a, const FilePaths& b) {
  return a.dataPath == b.dataPath && a.streamingAssetsPath == b.streamingAssetsPath &&
         a.persistentDataPath == b.persistentDataPath;
}

// Streams `source` into a temporary file beside `target` and renames it into
// place, so a failed copy never leaves half a file under the target's name.
bool CopyStream(Tarnwell::PackageStream& source, const fs::path& target, std::string* problem) {
  std::error_code ec;
  // The error is not checked here: if the folder could not be made, opening the temporary file
  // fails and reports it.
  fs::create_directories(target.parent_path(), ec);
  fs::path temp = target;
  temp += ".copying";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      *problem = "cannot create " + temp.string();
      return false;
    }
    char piece[kCopyPiece];
    for (;;) {
      // Zero marks the end of the source and a negative count a read error; only a positive count
      // is written.
      std::int64_t n = source.Read(piece, sizeof piece);
      if (n == 0) break;
      if (n < 0 || !out.write(piece, n)) {
        *problem = "cannot copy to " + target.string();
        // The partial file is closed before it is removed. The removal's own error is ignored, so
        // the copy error stays the one reported.
        out.close();
        fs::remove(temp, ec);
        return false;
      }
    }
    // Small writes can sit in the stream's buffer, so a full disk may show only at this flush.
    // Without the check a short file would be renamed into place.
    out.flush();
    if (!out) {
      *problem = "cannot write " + temp.string();
      fs::remove(temp, ec);
      return false;
    }
  }
  // The inner block has ended, so the stream is closed before the rename. An empty answer means
  // success.
  if (std::string failure = engine::RenameDurably(temp, target); !failure.empty()) {
    *problem = std::move(failure);
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

// The default search path reads m_paths, which works because m_paths is declared before
// m_searchPathArray. An application folder "/app" gives "/app/ResSource".
FileUtils::FileUtils(FilePaths paths, std::shared_ptr<Tarnwell::ApkReader> package)
    : m_paths{ForwardSlashes(paths.dataPath), ForwardSlashes(paths.streamingAssetsPath),
              ForwardSlashes(paths.persistentDataPath)},
      m_package(std::move(package)),
      m_searchPathArray{Join(m_paths.dataPath, "ResSource")} {}

std::shared_ptr<FileUtils> FileUtils::Instance() {
  static std::shared_ptr<FileUtils> instance;
  FilePaths paths = EnginePaths();
  // A rebuilt object starts with an empty cache and only the default search path, so paths added
  // earlier must be added again. Callers holding the old pointer keep the old object.
  if (!instance || !SamePaths(instance->m_paths, paths))
    instance = std::make_shared<FileUtils>(paths, Tarnwell::ApkReader::Instance());
  return instance;
}

// Only the end being added to is compared, so a path may occur twice in the list. Names already
// cached keep their earlier result until the cache is purged.
void FileUtils::AddSearchPath(const std::string& path, bool front) {
  if (front) {
    if (m_searchPathArray.empty() || m_searchPathArray.front() != path)
      m_searchPathArray.insert(m_searchPathArray.begin(), path);
  } else if (m_searchPathArray.empty() || m_searchPathArray.back() != path) {
    m_searchPathArray.push_back(path);
  }
}

bool FileUtils::Accepts(const std::string& fullPath) {
  std::string path = ForwardSlashes(fullPath);
  if (IsBelow(path, m_paths.persistentDataPath)) {
    std::optional<std::string> file = ResolveOnDisk(path, Folder::Persistent, false, "reading");
    std::error_code ec;
    // A folder or a missing file is not accepted, only a regular file.
    return file && fs::is_regular_file(*file, ec);
  }
  return m_package->Contains(path);
}

// The first search path that has the file wins. With "/p/x" before "/app/ResSource", the name
// "ui/a.lua" is tried as "/p/x/ui/a.lua" first. Misses are not cached, so a file that appears
// later is found on the next call.
std::string FileUtils::FullPathForFilename(const std::string& name) {
  if (name.empty()) return {};
  std::string normal = ForwardSlashes(name);
  auto cached = m_cachedEntries.find(normal);
  if (cached != m_cachedEntries.end()) return cached->second;
  // A name that is already a full path is checked as it stands and never joined to a search path,
  // even when the check fails.
  if (fs::path(normal).is_absolute() || IsBelow(normal, m_paths.streamingAssetsPath)) {
    if (!Accepts(normal)) return {};
    m_cachedEntries[normal] = normal;
    return normal;
  }
  for (const std::string& searchPath : m_searchPathArray) {
    std::string candidate = Join(ForwardSlashes(searchPath), normal);
    if (Accepts(candidate)) {
      m_cachedEntries[normal] = candidate;
      return candidate;
    }
  }
  return {};
}

// Read from where Accepts found it: the disk below the persistent data folder,
// the package otherwise.
std::optional<std::string> FileUtils::GetDataFromFile(const std::string& name) {
  std::string full = FullPathForFilename(name);
  if (full.empty()) return std::nullopt;
  if (!IsBelow(full, m_paths.persistentDataPath)) return m_package->ReadAll(full);
  // The cached name may date from an earlier call, so the path is resolved again before the disk
  // is touched.
  std::optional<std::string> file = ResolveOnDisk(full, Folder::Persistent, false, "reading");
  if (!file) return std::nullopt;
  return engine::ReadWholeFile(*file);
}

std::optional<std::string> FileUtils::ResolveOnDisk(const std::string& path, Folder folder, bool allowFolderItself,
                                                    const char* operation) {
  std::string normal = ForwardSlashes(path);
  std::vector<const std::string*> roots{&m_paths.persistentDataPath};
  if (folder == Folder::PersistentOrPackage) roots.push_back(&m_paths.streamingAssetsPath);
  for (const std::string* root : roots) {
    if (root->empty()) continue;
    std::optional<std::string> relative = RelativeBelow(normal, *root);
    if (!relative) continue;
    if (relative->empty() && allowFolderItself) return *root;
    if (std::optional<fs::path> inside = ResolveInside(*root, *relative)) return inside->generic_string();
    break;
  }
  // Anything else that is not absolute is taken below the persistent data folder.
  if (!fs::path(normal).is_absolute() && !m_paths.persistentDataPath.empty()) {
    if (std::optional<fs::path> inside = ResolveInside(m_paths.persistentDataPath, normal))
      return inside->generic_string();
  }
  engine::Log::Warning(fmt::format("FileUtils refuses {} outside its folders : {}", operation, path));
  return std::nullopt;
}

bool FileUtils::IsDirectoryExists(const std::string& path) {
  std::optional<std::string> folder = ResolveOnDisk(path, Folder::PersistentOrPackage, true, "looking at");
  std::error_code ec;
  return folder && fs::is_directory(*folder, ec);
}

bool FileUtils::CreateDirectory(const std::string& path) {
  std::optional<std::string> folder = ResolveOnDisk(path, Folder::Persistent, true, "creating");
  if (!folder) return false;
  std::error_code ec;
  // An existing folder counts as success, so callers may ask for the same folder repeatedly.
  if (fs::is_directory(*folder, ec)) return true;
  fs::create_directories(*folder, ec);
  if (ec) engine::Log::Error(fmt::format("FileUtils cannot create {} : {}", *folder, ec.message()));
  return !ec;
}

bool FileUtils::CleanDirectory(const std::string& path) {
  std::optional<std::string> folder = ResolveOnDisk(path, Folder::Persistent, true, "cleaning");
  if (!folder) return false;
  std::error_code ec;
  fs::directory_iterator entries(*folder, ec);
  if (ec) {
    engine::Log::Error(fmt::format("FileUtils cannot clean {} : {}", *folder, ec.message()));
    return false;
  }
  // Each removal overwrites ec, so failures are gathered here; one stubborn entry does not stop
  // the others from being deleted. The folder itself stays.
  bool cleaned = true;
  for (const fs::directory_entry& entry : entries) {
    fs::remove_all(entry.path(), ec);  // a link is removed, never followed
    if (ec) {
      engine::Log::Error(fmt::format("FileUtils cannot delete {} : {}", entry.path().string(), ec.message()));
      cleaned = false;
    }
  }
  ForgetResolvedBelow(*folder);
  return cleaned;
}

bool FileUtils::DeleteDirectory(const std::string& path) {
  std::optional<std::string> folder = ResolveOnDisk(path, Folder::Persistent, false, "deleting");
  if (!folder) return false;
  std::error_code ec;
  fs::remove_all(*folder, ec);
  // Done even after an error, because remove_all may have deleted part of the tree before it
  // failed. A folder that was already missing is no error and answers true.
  ForgetResolvedBelow(*folder);
  if (ec) engine::Log::Error(fmt::format("FileUtils cannot delete {} : {}", *folder, ec.message()));
  return !ec;
}

bool FileUtils::Rename(const std::string& source, const std::string& destination) {
  // Both ends are resolved before either is tested, so two bad paths give two warnings. Unlike
  // Copy, the move does not create missing parent folders.
  std::optional<std::string> from = ResolveOnDisk(source, Folder::Persistent, false, "moving");
  std::optional<std::string> to = ResolveOnDisk(destination, Folder::Persistent, false, "moving");
  if (!from || !to) return false;
  std::error_code ec;
  fs::rename(*from, *to, ec);
  // Entries at both ends are dropped: the source's files have moved away, and the destination's
  // may have been replaced.
  ForgetResolvedBelow(*from);
  ForgetResolvedBelow(*to);
  if (ec) engine::Log::Error(fmt::format("FileUtils cannot move {} to {} : {}", *from, *to, ec.message()));
  return !ec;
}

bool FileUtils::Copy(const std::string& source, const std::string& destination) {
  if (source.empty() || destination.empty()) {
    engine::Log::Info("Source path or destination path can not null when copy");
    return false;
  }
  if (source == destination) {
    engine::Log::Info(fmt::format("Source path and destination path can not same when copy : {0}", source));
    return false;
  }
  std::string target = ForwardSlashes(destination);
  // A leading slash would make the target absolute and get it refused. "/maps/a.bin" becomes
  // "maps/a.bin" and lands below the persistent data folder.
  if (!IsBelow(target, m_paths.persistentDataPath)) target = StripLeadingSlashes(target);
  std::optional<std::string> to = ResolveOnDisk(target, Folder::Persistent, false, "copying");
  if (!to) return false;

  std::unique_ptr<Tarnwell::PackageStream> in;
  std::string from = ForwardSlashes(source);
  // The source's location picks the reader: the package's stream here, a file stream below.
  // CopyStream then treats both alike.
  if (!IsBelow(from, m_paths.persistentDataPath)) {
    in = m_package->GetInputStream(from);
    if (!in) {
      engine::Log::Info(fmt::format("Source file not exists in package : {0}", source));
      return false;
    }
  } else {
    std::optional<std::string> file = ResolveOnDisk(from, Folder::Persistent, false, "copying");
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec)) {
      engine::Log::Info(fmt::format("Source file not exists persistentDataPath : {0}", source));
      return false;
    }
    in = Tarnwell::OpenFileStream(*file);
    if (!in) return false;
  }
  std::string problem;
  if (!CopyStream(*in, *to, &problem)) {
    engine::Log::Error("FileUtils " + problem);
    return false;
  }
  return true;
}

std::string FileUtils::SubAndroidAssetsPath(const std::string& path) const {
  const std::string& prefix = m_paths.streamingAssetsPath;
  if (prefix.empty() || path.compare(0, prefix.size(), prefix) != 0) return path;
  // The slash after the prefix remains: with "/pkg/assets" in front, "/pkg/assets/ui/a" gives
  // "/ui/a".
  return path.substr(prefix.size());
}

void FileUtils::ForgetResolvedBelow(const std::string& path) {
  // Both sides are normalised as text alone, without asking the disk, so this still works once the
  // files are gone. "/p/a/../b" is compared as "/p/b".
  std::string gone = fs::path(path).lexically_normal().generic_string();
  for (auto it = m_cachedEntries.begin(); it != m_cachedEntries.end();) {
    std::string cached = fs::path(it->second).lexically_normal().generic_string();
    // Entries are judged by the resolved path, not by the name asked for. Erasing returns the next
    // iterator, which keeps the loop valid.
    it = IsBelow(cached, gone) ? m_cachedEntries.erase(it) : std::next(it);
  }
}

}  // namespace Vrox
