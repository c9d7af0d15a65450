// FileUtils, FileUtilsLuaExtention and ApkReader for the scripts.
#include <memory>
#include <optional>
#include <string>

#include "lua/binding.h"
#include "sdk/apk_reader.h"
#include "sdk/file_utils.h"
#include "sdk/sdk_lua.h"

namespace Vrox {
namespace {

// Stands for the static helper class that carries LuaGetDataFromFile.
struct FileUtilsLuaExtention {};

// A nil name from a script reads as the empty name, which resolves nowhere.
std::string NameOf(const std::optional<std::string>& name) { return name.value_or(std::string()); }

// Members are bound directly where the C++ signature suits scripts, and through a lambda where it
// needs adapting. The name lookups take an optional and pass it through NameOf, so a script's nil
// becomes a failed lookup. AddSearchPath without its second argument appends at the back.
// SearchPathArray and GetWritablePath return copies from their lambdas, so changing the returned
// list leaves the search order alone.
void RegisterFileUtils(lua::State& state) {
  lua::ClassBuilder<FileUtils>(state, "FileUtils")
      .StaticProperty("Instance", &FileUtils::Instance)
      .Property("SearchPathArray", [](const FileUtils& f) { return f.SearchPathArray(); })
      .Method("AddSearchPath", [](FileUtils& f, const std::string& path,
                                  std::optional<bool> front) { f.AddSearchPath(path, front.value_or(false)); })
      .Method("FullPathForFilename",
              [](FileUtils& f, std::optional<std::string> name) { return f.FullPathForFilename(NameOf(name)); })
      .Method("IsFileExists",
              [](FileUtils& f, std::optional<std::string> name) { return f.IsFileExists(NameOf(name)); })
      .Static("IsFileInSearchPath", &FileUtils::IsFileInSearchPath)
      .Method("GetDataFromFile",
              [](FileUtils& f, std::optional<std::string> name) { return f.GetDataFromFile(NameOf(name)); })
      .Method("IsDirectoryExists", &FileUtils::IsDirectoryExists)
      .Method("CreateDirectory", &FileUtils::CreateDirectory)
      .Method("CleanDirectory", &FileUtils::CleanDirectory)
      .Method("DeleteDirectory", &FileUtils::DeleteDirectory)
      .Method("Rename", &FileUtils::Rename)
      .Method("Copy",
              [](FileUtils& f, std::optional<std::string> source, std::optional<std::string> destination) {
                // Both ends may be nil here, unlike in Rename, which is bound without NameOf.
                return f.Copy(NameOf(source), NameOf(destination));
              })
      .Method("PurgeCachedEntries", &FileUtils::PurgeCachedEntries)
      .Method("GetWritablePath", [](const FileUtils& f) { return f.GetWritablePath(); })
      .Method("SubAndroidAssetsPath", &FileUtils::SubAndroidAssetsPath);

  // The FileUtils object is an explicit first argument because this is a static function. It is
  // taken as a pointer so that a null one can be answered with no data.
  lua::ClassBuilder<FileUtilsLuaExtention>(state, "FileUtilsLuaExtention")
      .Static("LuaGetDataFromFile", [](FileUtils* files, std::optional<std::string> name) -> std::optional<lua::Bytes> {
        std::optional<std::string> data = files ? files->GetDataFromFile(NameOf(name)) : std::nullopt;
        if (!data) return std::nullopt;
        // Copying the whole range keeps zero bytes, so a three-byte file with a zero in the middle
        // arrives as three bytes. An empty file gives empty Bytes, distinct from the nullopt of a
        // failed read.
        return lua::Bytes(data->begin(), data->end());
      });
}

void RegisterApkReader(lua::State& state) {
  using Tarnwell::ApkReader;
  lua::ClassBuilder<ApkReader>(state, "ApkReader")
      .StaticProperty("Instance", &ApkReader::Instance)
      .Property("AssetsPath", &ApkReader::AssetsPath)
      .Method("Contains", &ApkReader::Contains)
      .Method("ReadAll", &ApkReader::ReadAll);
}

}  // namespace

// FileUtilsLuaExtention is registered along with FileUtils by the first call.
void RegisterFileUtilsLua(lua::State& state) {
  RegisterFileUtils(state);
  RegisterApkReader(state);
}

}  // namespace Vrox
