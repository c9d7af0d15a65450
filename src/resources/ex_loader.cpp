/*
 * Loads the image behind a loader's address and keeps one reference on the texture it shows.
 * LoadExternal sends the address to the asset cache, the web path or the local files, and a
 * texture that is accepted ends in Show. A web image comes from its kept file if that decodes;
 * otherwise a downloader component on its own object fetches it over several frames, and the
 * result is saved before the loader is told. Because the loader may change address or go away
 * meanwhile, late results come back through handles and are checked against the current address.
 */
#include "resources/ex_loader.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "engine/engine.h"
#include "engine/log.h"
#include "net/http_data.h"
#include "net/http_request.h"
#include "resources/ex_ui_package.h"
#include "resources/resource_mgr_ex.h"
#include "sdk/file_utils.h"
#include "ui/toolkit.h"

namespace ResManager {
namespace {

namespace fs = std::filesystem;

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

bool IsWebUrl(std::string_view url) {
  return url.starts_with(ExLoader::URL_HTTP) || url.starts_with(ExLoader::URL_HTTPS);
}

// Whole percent of the body received, 0..99: 100 is the end, which the end
// callback tells.
int PercentOf(std::int64_t received, std::int64_t expected) {
  // A length that is unknown or zero counts as 0 percent, which also avoids dividing by zero. 512
  // of 2048 bytes give 25, and 2048 of 2048 give 100, cut to 99.
  if (received <= 0 || expected <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>(99, received * 100 / expected));
}

}  // namespace

// ---- the downloader ---------------------------------------------------------------------

void ExLoadCreateDownLoad::DownLoadImage(const std::string& url, engine::Handle<ExLoader> img, Finished action) {
  // A retry starts from within the running download, which ends right after.
  if (!retrying_) StopDownLoadImage();
  task_ = StartTask(Download(url, std::move(img), std::move(action)));
}

void ExLoadCreateDownLoad::StopDownLoadImage() {
  if (request_) request_->Clear();
  request_.reset();
  StopTask(task_);
}

void ExLoadCreateDownLoad::DestorySelf() { GetObject().Destroy(); }

void ExLoadCreateDownLoad::OnDestroy() {
  if (request_) request_->Clear();
  request_.reset();
}

engine::Task ExLoadCreateDownLoad::Download(std::string url, engine::Handle<ExLoader> img, Finished action) {
  // Shared with the request's callback, so the callback still has a valid place to write if this
  // task is stopped and its frame is gone.
  auto outcome = std::make_shared<std::optional<Tarnwell::HTTPResponse>>();
  auto data = std::make_shared<Tarnwell::HttpData>(url);
  data->set_method("GET");
  data->set_retryCount(0);  // the loader decides about retries
  request_ = Tarnwell::HTTPRequest::Create(data, [outcome](const Tarnwell::HTTPResponse& r) { *outcome = r; });
  request_->Start();
  while (!*outcome) {
    // The loader is checked on each frame because it may go away during the transfer; the download
    // then continues without it, so the file can still be kept.
    if (img && img->DownFunc) img->DownFunc(PercentOf(request_->BytesReceived(), request_->BytesExpected()));
    co_await engine::NextFrame();
  }
  request_.reset();
  const Tarnwell::HTTPResponse response = std::move(**outcome);
  std::string error = response.error.value_or("");
  bool notAnImage = false;
  UiTexture texture;
  if (error.empty()) {
    std::string problem;
    // Decoding decides whether the reply is an image. The flag keeps this failure apart from a
    // failed transfer, which can be retried below.
    texture = ui::Texture::FromPng(response.responseStr, &problem);
    if (!texture) {
      error = "error: the reply is no image (" + problem + ")";
      notAnImage = true;
    }
  }
  if (error.empty()) {
    if (action) action(texture);
  } else if (img && img->ErrorDownFunc) {
    img->ErrorDownFunc(error);
  }
  if (img && img->EndDownFunc) img->EndDownFunc();

  if (!error.empty() && img && img->isMustDownLoad) {
    const bool notFound = response.statusCode == 404 || error.find("404") != std::string::npos;
    if (notFound) {
      engine::Log::Error("----------DownLoadImageEx error : " + error + " url = " + url);
    } else if (!notAnImage) {
      co_await engine::WaitRealSeconds(img->NextRetryWait());
      // A loader gone, out of retries, or showing something else now gets none.
      const bool stillWanted = img && !img->Disposed() && img->downPath == url &&
                               (img->Url() == url || img->Url() == ExLoader::GetNetToLocal(url));
      if (stillWanted && img->nMaxDownCount > 0) {
        --img->nMaxDownCount;
        // Setting the address leads back through LoadWebImage and StartDownload to DownLoadImage
        // on this component. The flag makes it skip StopDownLoadImage, which would stop the task
        // that is running this very code. The early return then leaves out DestorySelf, since the
        // new attempt lives on the same object.
        retrying_ = true;
        img->SetIcon("");
        img->SetIcon(url);  // starts the next attempt on this downloader
        retrying_ = false;
        co_return;
      }
    }
  }
  DestorySelf();
}

// ---- the loader -------------------------------------------------------------------------

ExLoader::ExLoader() {
  if (engine::Engine* engine = engine::Engine::Current()) URL_ROOT = engine->GetDevice().PersistentDataPath();
}

ExLoader::~ExLoader() { Dispose(); }

void ExLoader::Dispose() {
  // A second call does nothing, such as the destructor's after a script's, so the reference is
  // given back once. A running download is not stopped here: its image is still saved, but the
  // callbacks see the flag and do not show it.
  if (disposed_) return;
  disposed_ = true;
  if (_Texture) UiTextureManager::Instance().RealeaseTextureRef(_Texture);
  _Texture.reset();
  OnExternalLoadFailure();
}

void ExLoader::StopDownImage() {
  if (mExLoadCreateDownLoad) mExLoadCreateDownLoad->StopDownLoadImage();
}

std::string ExLoader::GetFullPath(std::string_view path) {
  std::string full(path);
  if (full.find(ResourcePaths::kRoot) == std::string::npos) full = std::string(ResourcePaths::kRoot) + full;
  if (full.find(".png") == std::string::npos) full += ".png";
  return full;
}

std::string ExLoader::GetNetToLocal(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
  const std::size_t at = last.find('@');
  if (at == std::string_view::npos || last.substr(0, at) != "local") return {};
  std::string_view name = last.substr(at + 1);
  name = name.substr(0, name.find('@'));
  if (name.empty()) return {};
  return std::string(kPlaceholderFolder) + std::string(name);
}

// The hash covers the query as well, so addresses that differ only there have separate files.
// Empty without an engine or a hash, and LoadWebImage then reports failure.
std::string ExLoader::WebImageCachePath(std::string_view url) {
  engine::Engine* engine = engine::Engine::Current();
  const std::string hash = Sha256Hex(url);
  if (engine == nullptr || hash.empty()) return {};
  return (fs::path(engine->GetDevice().PersistentDataPath()) / kWebImageFolder / (hash + ".png")).generic_string();
}

UiTexture ExLoader::GetNativeFile(const std::string& path) {
  const std::shared_ptr<Vrox::FileUtils> files = Vrox::FileUtils::Instance();
  const std::optional<std::string> bytes = files ? files->GetDataFromFile(path) : std::nullopt;
  if (!bytes) return nullptr;
  UiTexture texture = ui::Texture::FromPng(*bytes);
  if (texture) texture->SetSourcePath(path);
  return texture;
}

std::string ExLoader::AssetPathOfUrl() const {
  if (!Url().starts_with(URL_PREFIX) || Url().size() == URL_PREFIX.size()) return {};
  return GetFullPath(std::string_view(Url()).substr(URL_PREFIX.size()));
}

double ExLoader::NextRetryWait() {
  // Waits 0.25, 0.5, 1, 2 and 4 seconds, then 8 from the sixth call on. The exponent stops at 16
  // to keep the power bounded however many retries are made; 0.25 * 65536 is cut to 8 anyway.
  const double wait = kFirstRetryWaitSeconds * std::pow(2.0, std::min(retriesMade_, 16));
  ++retriesMade_;
  return std::min(wait, kMaxRetryWaitSeconds);
}

void ExLoader::LoadExternal() {
  const std::string url = Url();
  // By scheme at the front: a web address may carry "tex://" in its query.
  if (url.starts_with(URL_PREFIX)) {
    LoadAssetImage(url);
  } else if (IsWebUrl(url)) {
    LoadWebImage(url);
  } else {
    LoadLocalImage(url);
  }
}

void ExLoader::LoadAssetImage(const std::string& url) {
  const std::string path = url.substr(URL_PREFIX.size());
  if (path.empty()) return;
  mLastPath = GetFullPath(path);
  const engine::Handle<ExLoader> self(this);
  const bool requested = UiTextureManager::Instance().GetNTexture(
      mLastPath,
      [self](const UiTexture& texture, const std::string& arrivedFor) {
        const bool current =
            self && !self->disposed_ && arrivedFor == self->mLastPath && arrivedFor == self->AssetPathOfUrl();
        if (!current) return;  // never counted, never shown: the sweep may take it
        if (!texture) {
          self->OnExternalLoadFailure();
          return;
        }
        self->Show(texture);
      },
      isAsyn);
  if (!requested) {
    engine::Log::Error("can not find : " + url);
    OnExternalLoadFailure();
  }
}

void ExLoader::LoadWebImage(const std::string& url) {
  const std::string localPath = WebImageCachePath(url);
  if (localPath.empty()) return OnExternalLoadFailure();
  std::error_code ec;
  if (fs::is_regular_file(localPath, ec)) {
    if (UiTexture texture = UiTextureManager::Instance().GetNativeFile(localPath)) return Show(texture);
    // A damaged copy is never shown: fetch the image again.
    engine::Log::Warning("ExLoader: the kept copy of " + url + " is damaged; downloading it again");
    // The damaged copy must go before the download: OnDownloaded takes a file at this path as
    // proof that the new image was saved.
    fs::remove(localPath, ec);
  }
  StartDownload(url, localPath);
}

void ExLoader::StartDownload(const std::string& url, const std::string& localPath) {
  if (!mExLoadCreateDownLoad || mExLoadCreateDownLoad->IsDestroying()) {
    engine::Engine* engine = engine::Engine::Current();
    if (engine == nullptr) return OnExternalLoadFailure();
    engine::Object* holder = engine->CreateObject(ExLoadCreateDownLoad::kObjectName);
    mExLoadCreateDownLoad = holder->AddComponent<ExLoadCreateDownLoad>();
  }
  if (StarDownFunc) StarDownFunc();
  // Set before the placeholder changes Url(), so that OnDownloaded still knows which web address
  // to go back to.
  downPath = url;
  const std::string placeholder = GetNetToLocal(url);
  const engine::Handle<ExLoader> self(this);
  mExLoadCreateDownLoad->DownLoadImage(url, self, [self, localPath, placeholder](const UiTexture& texture) {
    // Kept for the next time also when nobody waits for it any more.
    if (ResourceMgrEx* resources = ResourceMgrEx::Instance()) resources->SaveFile(texture->EncodePng(), localPath);
    if (self && !self->disposed_) self->OnDownloaded(texture, localPath, placeholder);
  });
  if (!placeholder.empty()) SetIcon(placeholder);
}

void ExLoader::OnDownloaded(const UiTexture& texture, const std::string& localPath, const std::string& placeholder) {
  // The downloader destroys itself once this returns, so the handle is dropped first; a load
  // started below that needs a download gets a fresh one.
  mExLoadCreateDownLoad = {};
  if (!placeholder.empty()) {
    // The placeholder gives way to the image, now loaded from its file (or,
    // when it could not be kept, shown as it came).
    if (Url() != placeholder) return;
    std::error_code ec;
    // Setting the address again runs LoadWebImage, which finds the saved file and shows it through
    // the cache, and leaves Url() at the web address instead of the placeholder.
    if (fs::is_regular_file(localPath, ec)) return SetIcon(downPath);
    texture->SetSourcePath(localPath);
    return Show(texture);
  }
  if (Url() != downPath) return;  // moved on meanwhile: the file stays for next time
  texture->SetSourcePath(localPath);
  Show(texture);
}

void ExLoader::LoadLocalImage(const std::string& url) {
  static constexpr std::string_view kLocalRes = "LocalRes/";
  if (const std::size_t at = url.find(kLocalRes); at != std::string::npos) {
    std::string plain = url;
    // a/LocalRes/b.png becomes a/b.png. SetUrl comes back here, and each pass removes one
    // occurrence, so this ends with an address without the folder.
    plain.erase(at, kLocalRes.size());
    return SetUrl(plain);  // which loads it
  }
  Show(UiTextureManager::Instance().GetLocalRes(url));
}

void ExLoader::Show(UiTexture texture) {
  // The old reference goes back even when the new texture is null. A texture put into _Texture
  // gets one AddRef here, matched by one release here, in FreeExternal or in Dispose.
  if (_Texture) UiTextureManager::Instance().RealeaseTextureRef(_Texture);
  _Texture = std::move(texture);
  if (!_Texture) return OnExternalLoadFailure();
  _Texture->AddRef();
  OnExternalLoadSuccess(_Texture);
}

void ExLoader::FreeExternal(const std::shared_ptr<ui::Texture>& texture) {
  if (!texture) return;
  if (texture != _Texture) {
    // Not this loader's count to give back: lowering it would let the sweep
    // dispose a texture its owner still shows.
    engine::Log::Error("FreeExternal no isSelf , texture.GetExPath() = " + texture->SourcePath());
    return;
  }
  UiTextureManager::Instance().RealeaseTextureRef(_Texture);
  _Texture.reset();
}

void ExLoader::LoadFromPackage(const std::string& itemUrl) {
  static constexpr std::string_view kScheme = "ui://";
  std::string chosen = itemUrl;
  const std::string_view rest = std::string_view(itemUrl).substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    const std::string packageName(rest.substr(0, slash));
    const std::string item(rest.substr(slash + 1));
    ui::Toolkit& kit = ui::Toolkit::Default();
    const ui::Package* package = kit.GetPackageByName(packageName);
    if (package == nullptr) package = kit.GetPackageById(packageName);
    if (package != nullptr && item.starts_with(I18N_PREFIX) && package->HasItem(item)) {
      const std::string localised = ReplaceAll(item, I18N_PREFIX, "cha");
      if (package->HasItem(localised)) chosen = ExUIPackage::CreateExtensionUrl(package->Name(), localised);
    }
  }
  LoadPackageItem(chosen);
}

}  // namespace ResManager
