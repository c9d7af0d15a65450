// ExLoader and the UI texture cache as the scripts use them: every loader of
// a UI component is an `ExLoader`; a script may also make one of its own
// (`ExLoader.New()`) and set its `Url`. `UiTextureManager.Instance()` reports
// and sweeps the cache (`Util.RemoveUnusedTexture()` sweeps too).

#include <memory>
#include <string>

#include "lua/binding.h"
#include "resources/ex_loader.h"
#include "resources/resources_lua.h"
#include "resources/ui_texture_manager.h"

namespace ResManager {
namespace {

// A script callback kept by the loader until replaced; calls into a dead
// state do nothing.
template <class... A>
std::function<void(A...)> CallbackOf(lua::FunctionRef function) {
  if (!function) return {};
  return [function = std::move(function)](A... args) { function(args...); };
}

UiTextureManager& Textures() { return UiTextureManager::Instance(); }

}  // namespace

void RegisterExLoaderLua(lua::State& state) {
  lua::ClassBuilder<ui::Texture>(state, "NTexture")
      .Property("width", &ui::Texture::Width)
      .Property("height", &ui::Texture::Height)
      .Property("refCount", &ui::Texture::RefCount)
      .Property("disposed", &ui::Texture::Disposed)
      .Method("GetExPath", [](const ui::Texture& t) { return t.SourcePath(); });
  lua::ClassBuilder<ExLoader>(state, "ExLoader")
      .Inherits<ui::Loader>()
      .Static("New", [] { return std::make_shared<ExLoader>(); })
      .Property("URL_PREFIX", [](const ExLoader&) { return std::string(ExLoader::URL_PREFIX); })
      .Property("I18N_PREFIX", [](const ExLoader&) { return std::string(ExLoader::I18N_PREFIX); })
      .Property("URL_HTTPS", [](const ExLoader&) { return std::string(ExLoader::URL_HTTPS); })
      .Property("URL_HTTP", [](const ExLoader&) { return std::string(ExLoader::URL_HTTP); })
      .Property("File_PREFIX", [](const ExLoader&) { return std::string(ExLoader::File_PREFIX); })
      .Property("URL_ROOT", [](const ExLoader& l) { return l.URL_ROOT; })
      .Property(
          "isAsyn", [](const ExLoader& l) { return l.isAsyn; }, [](ExLoader& l, bool v) { l.isAsyn = v; })
      .Property("mLastPath", [](const ExLoader& l) { return l.mLastPath; })
      .Property("downPath", [](const ExLoader& l) { return l.downPath; })
      .Property("_Texture", [](const ExLoader& l) { return l._Texture; })
      .Property(
          "isMustDownLoad", [](const ExLoader& l) { return l.isMustDownLoad; },
          [](ExLoader& l, bool v) { l.isMustDownLoad = v; })
      .Property(
          "nMaxDownCount", [](const ExLoader& l) { return l.nMaxDownCount; },
          [](ExLoader& l, int v) { l.nMaxDownCount = v; })
      .Property(
          "StarDownFunc", [](const ExLoader&) { return lua::FunctionRef(); },
          [](ExLoader& l, lua::FunctionRef f) { l.StarDownFunc = CallbackOf<>(std::move(f)); })
      .Property(
          "DownFunc", [](const ExLoader&) { return lua::FunctionRef(); },
          [](ExLoader& l, lua::FunctionRef f) { l.DownFunc = CallbackOf<int>(std::move(f)); })
      .Property(
          "EndDownFunc", [](const ExLoader&) { return lua::FunctionRef(); },
          [](ExLoader& l, lua::FunctionRef f) { l.EndDownFunc = CallbackOf<>(std::move(f)); })
      .Property(
          "ErrorDownFunc", [](const ExLoader&) { return lua::FunctionRef(); },
          [](ExLoader& l, lua::FunctionRef f) { l.ErrorDownFunc = CallbackOf<const std::string&>(std::move(f)); })
      .Method("StopDownImage", &ExLoader::StopDownImage)
      .Method("Dispose", &ExLoader::Dispose)
      .Method("GetFullPath", [](const ExLoader&, const std::string& path) { return ExLoader::GetFullPath(path); })
      .Method("GetNetToLocal", [](const ExLoader&, const std::string& url) { return ExLoader::GetNetToLocal(url); })
      .Method("GetNativeFile", [](const ExLoader&, const std::string& path) { return ExLoader::GetNativeFile(path); });
  // Statics over the current engine's cache, so a script never keeps a
  // cache that a new engine replaced.
  lua::ClassBuilder<UiTextureManager>(state, "UiTextureManager")
      .Static("RemoveUnusedTexture", [] { return Textures().RemoveUnusedTexture(); })
      .Static("RealeaseTextureRef", [](const UiTexture& t) { Textures().RealeaseTextureRef(t); })
      .Static("GetNativeFile", [](const std::string& path) { return Textures().GetNativeFile(path); })
      .Static("GetLocalRes", [](const std::string& path) { return Textures().GetLocalRes(path); })
      .Static("CachedCount", [] { return static_cast<int>(Textures().CachedCount()); });
}

}  // namespace ResManager
