#pragma once

// The image loader of every UI loader the toolkit builds. It resolves three
// kinds of address:
//
//   "tex://Icons/star"      a sprite of the asset bundles, through the UI
//                           texture cache ("Assets/ResSource/" in front and
//                           ".png" behind unless the path has them)
//   "http://…", "https://…" a web image, downloaded once and kept in the
//                           persistent data folder under a name made from a
//                           hash of the whole address; progress and
//                           retries are reported to the scripts
//   anything else           a file of the package's streaming assets
//
// Package items named "i18n…" are swapped for their "cha…" variant when the
// package has one.
//
// The loader counts one reference on the texture it shows and gives it back
// when it lets go of it. A result that arrives for an address the loader no
// longer shows (it moved on, or was disposed) is given back, never shown.
//
// Downloads: a failed one is tried again on the same downloader while the
// loader's retries last (`nMaxDownCount`, 50), waiting longer after each
// failure; a 404 or a reply that is no image is not tried again. Main thread
// only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/task.h"
#include "engine/tracked.h"
#include "resources/ui_texture_manager.h"
#include "ui/object.h"

namespace Tarnwell {
class HTTPRequest;
}

namespace ResManager {

class ExLoader;

// The download of one web image, as a component on its own object.
class ExLoadCreateDownLoad final : public engine::Component {
 public:
  static constexpr const char* kObjectName = "ExLoadCreateDownLoad";
  using Finished = std::function<void(const UiTexture& texture)>;

  // Starts downloading `url` for `img` (replacing a download in progress);
  // `action` gets the texture when it arrived.
  void DownLoadImage(const std::string& url, engine::Handle<ExLoader> img, Finished action);
  void StopDownLoadImage();
  // Destroys the object it is on.
  void DestorySelf();
  bool Downloading() const { return task_.Running(); }

 protected:
  void OnDestroy() override;

 private:
  engine::Task Download(std::string url, engine::Handle<ExLoader> img, Finished action);

  engine::TaskHandle task_;
  std::shared_ptr<Tarnwell::HTTPRequest> request_;
  bool retrying_ = false;
};

class ExLoader : public ui::Loader {
 public:
  static constexpr std::string_view URL_PREFIX = "tex://";
  static constexpr std::string_view I18N_PREFIX = "i18n";
  static constexpr std::string_view URL_HTTPS = "https://";
  static constexpr std::string_view URL_HTTP = "http://";
  static constexpr std::string_view File_PREFIX = "file:";
  static constexpr std::string_view kPlaceholderFolder = "tex://UIDynamic/NetToLocal/";
  static constexpr std::string_view kWebImageFolder = "WebImages";
  static constexpr int kMaxDownCount = 50;
  // The wait before the first retry of a failed download; each further
  // retry waits twice as long, up to kMaxRetryWaitSeconds (real time).
  static constexpr double kFirstRetryWaitSeconds = 0.25;
  static constexpr double kMaxRetryWaitSeconds = 8;

  ExLoader();
  ~ExLoader() override;

  // ---- what the scripts set and read ----
  std::string URL_ROOT;   // the persistent data folder; not used by the loader
  bool isAsyn = true;     // load asset images over frames
  std::string mLastPath;  // asset path of the last "tex://" request
  std::string downPath;   // address of the current download
  UiTexture _Texture;     // shown, one count held
  engine::Handle<ExLoadCreateDownLoad> mExLoadCreateDownLoad;
  std::function<void()> StarDownFunc;
  std::function<void(int percent)> DownFunc;  // 0..99 while the body arrives
  std::function<void()> EndDownFunc;
  std::function<void(const std::string& error)> ErrorDownFunc;
  bool isMustDownLoad = true;  // retry failed downloads
  int nMaxDownCount = kMaxDownCount;

  // Runs the toolkit's disposal and gives back the texture still held.
  // Also done when the loader is destroyed; later results are given back.
  void Dispose();
  bool Disposed() const { return disposed_; }
  void StopDownImage();

  // A file read and decoded into a texture of its own (not cached); null on
  // any failure.
  static UiTexture GetNativeFile(const std::string& path);
  // "Assets/ResSource/" + path + ".png", each part added only when missing.
  static std::string GetFullPath(std::string_view path);
  // The asset image shown while a web image whose last segment is
  // "local@NAME" downloads ("tex://UIDynamic/NetToLocal/NAME"), else empty.
  static std::string GetNetToLocal(std::string_view url);
  // Where a web image is kept: the persistent data folder, "WebImages/",
  // the SHA-256 of the whole address in hex, ".png".
  static std::string WebImageCachePath(std::string_view url);

 protected:
  void LoadExternal() override;
  void FreeExternal(const std::shared_ptr<ui::Texture>& texture) override;
  void LoadFromPackage(const std::string& itemUrl) override;

 private:
  friend class ExLoadCreateDownLoad;
  void LoadAssetImage(const std::string& url);
  void LoadWebImage(const std::string& url);
  void LoadLocalImage(const std::string& url);
  void StartDownload(const std::string& url, const std::string& localPath);
  void OnDownloaded(const UiTexture& texture, const std::string& localPath, const std::string& placeholder);
  // Releases the texture shown and shows `texture` (null: nothing).
  void Show(UiTexture texture);
  // The asset path the current address asks for, or empty.
  std::string AssetPathOfUrl() const;
  // The wait before the next retry, counting it.
  double NextRetryWait();

  bool disposed_ = false;
  int retriesMade_ = 0;
};

}  // namespace ResManager
