#include "assets/manifest_file.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "assets/content_signature.h"
#include "assets/download.h"
#include "assets/updater.h"
#include "assets/utility.h"
#include "assets/versions.h"
#include "engine/web_request.h"
#include "logging/logger.h"

namespace Strata {

namespace {

// The version file takes the first fifth of the progress bar: half of it fetched shows as 0.5 *
// 0.2 = 0.1.
constexpr float kVersionShare = 0.2f;

std::string LowerCase(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // plain char can give for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool Exists(const std::string& path) { return Utility::FileLength(path).has_value(); }

bool HasCrc(const std::string& path, std::uint32_t crc) { return Exists(path) && Utility::ComputeCRC32(path) == crc; }

// Adds the name of the stage the loader was in, so the error tells where the request went missing.
std::string RequestMissing(const char* nullText, LoadableStatus status) {
  return std::string(nullText) + LoadableStatusName(status);
}

}  // namespace

// ---- ManifestFile --------------------------------------------------------------

std::vector<std::shared_ptr<ManifestFile>>& ManifestFile::Unused() {
  // Built on first use and shared by both kinds of loader.
  static std::vector<std::shared_ptr<ManifestFile>> unused;
  return unused;
}

std::shared_ptr<ManifestFile> ManifestFile::LoadAsync(const std::string& name, bool builtin) {
  // Lower case is applied here and not in Create, so a direct call to Create keeps the name as
  // given. The factory may return null, which is passed on to the caller.
  std::shared_ptr<ManifestFile> loader = Versions::CreateManifest(LowerCase(name), builtin);
  if (loader) loader->Load();
  return loader;
}

std::shared_ptr<ManifestFile> ManifestFile::Create(const std::string& name, bool builtin) {
  std::shared_ptr<ManifestFile> loader;
  if (builtin) {
    loader = std::make_shared<BuiltinManifestFile>();
  } else {
    loader = std::make_shared<DownloadManifestFile>();
  }
  loader->name = name;
  // A placeholder: OnLoad replaces it with the real URL once the name has passed CheckName.
  loader->pathOrURL = name;
  return loader;
}

void ManifestFile::UpdateUnused() {
  WalkWithinBudget(Unused(), [](const std::shared_ptr<ManifestFile>& loader) {
    // A loader still at work stays in the list; unloading waits until it has finished.
    if (!loader->isDone()) return false;
    loader->Unload();
    return true;
  });
}

// Compares against the first registered manifest whose name occurs inside this loader's name, so a
// loader "data_12" is measured against a registered "data". Registered version 4 and fetched
// version 5 give true; equal versions give false, even when their CRCs differ. With no registered
// match the fetched manifest counts as new.
bool ManifestFile::changed() const {
  if (!hasVersionFile) return false;
  for (const auto& manifest : Versions::Manifests) {
    if (name.find(manifest->name) != std::string::npos) return manifest->version < versionFile.version;
  }
  return true;
}

void ManifestFile::OnLoad() {
  // The subclasses call this before CheckName, so target is non-null even on a loader that fails
  // for its name.
  target = std::make_shared<Manifest>();
  target->name = name;
  target->onReadAsset = Versions::OnReadAsset;
}

// shared_from_this needs an owning shared_ptr, which Create provides through make_shared.
void ManifestFile::OnUnused() { Unused().push_back(std::static_pointer_cast<ManifestFile>(shared_from_this())); }

bool ManifestFile::CheckName() {
  // The name becomes file names in the package, temporary and download folders.
  if (Utility::IsSafeRelativeName(name) && name.find('/') == std::string::npos) return true;
  // Finishing with a text ends the loader as failed; callers must return at once and start no
  // request.
  Finish(fmt::format("invalid manifest name \"{}\"", name));
  return false;
}

void ManifestFile::ReadVersionFile(const std::string& path) {
  versionFile = ManifestVersionFile::Load(path);
  // Set even when the file was missing or malformed; version and CRC are then both 0.
  hasVersionFile = true;
  Logger::I("Read {0} with version {1} crc {2}", path, versionFile.version, versionFile.crc);
}

std::string ManifestFile::TemporaryFile(const std::string& kind, const std::string& file) const {
  return Versions::GetTemporaryPath(kind + "/" + file);
}

// ---- BuiltinManifestFile ---------------------------------------------------------

std::string BuiltinManifestFile::TemporaryVersionFile() const {
  return TemporaryFile("Builtin", Manifest::GetVersionFile(name));
}
std::string BuiltinManifestFile::TemporaryManifest() const { return TemporaryFile("Builtin", name); }

// Starts the copy of the version file out of the package. The manifest itself is not requested
// until CheckVersion has seen the CRC.
void BuiltinManifestFile::OnLoad() {
  ManifestFile::OnLoad();
  if (!CheckName()) return;
  pathOrURL = Versions::GetPlayerDataURL(name);
  const std::string url = Versions::GetPlayerDataURL(Manifest::GetVersionFile(name));
  const std::string saveTo = TemporaryVersionFile();
  // An old version file must go first, otherwise the existence test in CheckVersion could pass on
  // a leftover from an earlier run.
  Utility::DeleteFile(saveTo);
  Logger::I("Download {0} and save to {1}", url, saveTo);
  request = engine::WebRequest::CopyToFile(url, saveTo);
  status = LoadableStatus::CheckVersion;
}

void BuiltinManifestFile::OnUpdate() {
  switch (status) {
    case LoadableStatus::CheckVersion: CheckVersion(); break;
    case LoadableStatus::Downloading: Downloading(); break;
    // Nothing is parsed here: the loader finishes with the manifest still on disk, and Override
    // reads it.
    case LoadableStatus::Loading: Finish(); break;
    default: break;
  }
}

// Polled each frame until the version file has arrived, then decides whether the manifest copy in
// the temporary folder can be reused.
void BuiltinManifestFile::CheckVersion() {
  if (!request) {
    Finish(RequestMissing("request == null with ", status));
    return;
  }
  progress = request->Progress() * kVersionShare;
  if (!request->IsDone()) return;
  if (const std::string failure = request->Error(); !failure.empty()) {
    Finish(failure);
    return;
  }
  // A request can end without an error and still leave no file, so the result is checked on disk
  // as well.
  if (!Exists(TemporaryVersionFile())) {
    Finish("version not exist.");
    return;
  }
  ReadVersionFile(TemporaryVersionFile());
  // The same member carries the manifest request next, so the finished one is released first.
  request.reset();
  const std::string manifestCopy = TemporaryManifest();
  if (HasCrc(manifestCopy, versionFile.crc)) {
    Logger::I("Skip to download {0}, because nothing to update.", manifestCopy);
    status = LoadableStatus::Loading;
    return;
  }
  Utility::DeleteFile(manifestCopy);
  request = engine::WebRequest::CopyToFile(pathOrURL, manifestCopy);
  status = LoadableStatus::Downloading;
}

void BuiltinManifestFile::Downloading() {
  if (!request) {
    Finish(RequestMissing("request == nul with ", status));
    return;
  }
  // Continues from the version file's share and is capped: 0.5 shows as 0.7, and from 0.8 of the
  // transfer on the bar stays at 1.
  progress = std::min(1.0f, request->Progress() + kVersionShare);
  if (!request->IsDone()) return;
  if (const std::string failure = request->Error(); !failure.empty()) {
    Finish(failure);
    return;
  }
  request.reset();
  status = LoadableStatus::Loading;
}

void BuiltinManifestFile::OnUnload() { request.reset(); }

void BuiltinManifestFile::Override() {
  if (!hasVersionFile) return;
  Versions::Override(target);
  const ManifestVersionFile downloaded =
      ManifestVersionFile::Load(Versions::GetDownloadDataPath(Manifest::GetVersionFile(name)));
  const std::string downloadedManifest = Versions::GetDownloadDataPath(name);
  const bool downloadedIsNewer = versionFile.version < downloaded.version ||
                                 (versionFile.version == downloaded.version && versionFile.crc != downloaded.crc);
  const std::string source = downloadedIsNewer && HasCrc(downloadedManifest, downloaded.crc) && IsTrustedDownload()
                                 ? downloadedManifest
                                 : TemporaryManifest();
  if (const std::string failure = target->Load(source); !failure.empty()) {
    Logger::E("Unable to read manifest {0}: {1}", source, failure);
  }
}

// The download folder is the app's own, but not only the runtime writes
// there: a kept manifest is taken over only with the signature it came with.
bool BuiltinManifestFile::IsTrustedDownload() const {
  if (Versions::AcceptUnsignedContent) return true;
  const auto read = [](const std::string& file) { return Utility::ReadFile(Versions::GetDownloadDataPath(file)); };
  const auto signature = read(SignatureFileName(name));
  const auto version = read(Manifest::GetVersionFile(name));
  const auto manifest = read(name);
  // All three files are needed, as the signature is checked against the version file and the
  // manifest together.
  const std::string problem = signature && version && manifest
                                  ? VerifyContent(Versions::ContentKeys, *signature, *version, *manifest)
                                  : std::string("its signature is missing");
  if (problem.empty()) return true;
  Logger::W("The downloaded manifest {0} is not taken over ({1}); the package's copy is used", name, problem);
  return false;
}

// ---- DownloadManifestFile --------------------------------------------------------

std::string DownloadManifestFile::TemporaryVersionFile() const { return TemporaryFile("Download", versionName); }
std::string DownloadManifestFile::TemporaryManifest() const { return TemporaryFile("Download", name); }
std::string DownloadManifestFile::TemporarySignature() const {
  return TemporaryFile("Download", SignatureFileName(name));
}

// "data_12" gives "data". Without an underscore find returns npos, and substr then yields the
// whole name.
std::string DownloadManifestFile::SavedName() const { return name.substr(0, name.find('_')); }

// Starts the version file and, when signatures are required, the signature side by side. The
// signature is not waited for until ReadManifest, so it does not delay the manifest download.
void DownloadManifestFile::OnLoad() {
  ManifestFile::OnLoad();
  if (!CheckName()) return;
  pathOrURL = Versions::GetDownloadURL(name);
  versionName = Manifest::GetVersionFile(name);
  const std::string saveTo = TemporaryVersionFile();
  // Removed so that CheckVersion cannot mistake a leftover for the file now being fetched.
  Utility::DeleteFile(saveTo);
  download = Download::DownloadAsync(Versions::GetDownloadURL(versionName), saveTo);
  if (!Versions::AcceptUnsignedContent) {
    // An earlier signature must not be read in place of one that fails to arrive this time.
    Utility::DeleteFile(TemporarySignature());
    signatureDownload =
        Download::DownloadAsync(Versions::GetDownloadURL(SignatureFileName(name)), TemporarySignature());
  }
  status = LoadableStatus::CheckVersion;
}

void DownloadManifestFile::OnUpdate() {
  switch (status) {
    case LoadableStatus::CheckVersion: CheckVersion(); break;
    case LoadableStatus::Downloading: Downloading(); break;
    case LoadableStatus::Loading: ReadManifest(); break;
    default: break;
  }
}

void DownloadManifestFile::CheckVersion() {
  if (!download) {
    Finish(RequestMissing("request == null with ", status));
    return;
  }
  const std::uint64_t size = download->size();
  // The size can still be 0 before it is known, so the division is guarded. 50 of 200 bytes give
  // 0.25 * 0.2 = 0.05.
  progress = size > 0 ? float(double(download->downloadedBytes()) / double(size)) * kVersionShare : 0.0f;
  if (!download->isDone()) return;
  if (download->status() == DownloadStatus::Failed) {
    Finish(download->error());
    return;
  }
  download.reset();
  if (!Exists(TemporaryVersionFile())) {
    Finish("version not exist.");
    return;
  }
  ReadVersionFile(TemporaryVersionFile());
  // Without a CRC the manifest could never be checked, and an unchecked
  // manifest may decide which downloaded bundles are deleted.
  if (versionFile.crc == 0) {
    Finish(fmt::format("version file {0} holds no crc", versionName));
    return;
  }
  const std::string manifestCopy = TemporaryManifest();
  // A manifest left in the temporary folder by an earlier run is reused when its CRC matches; its
  // signature is still checked in ReadManifest.
  if (HasCrc(manifestCopy, versionFile.crc)) {
    Logger::I("Skip to download {0}, because nothing to update.", manifestCopy);
    crcChecked_ = true;
    status = LoadableStatus::Loading;
    return;
  }
  Utility::DeleteFile(manifestCopy);
  // The downloader checks the CRC, so a damaged copy is fetched again.
  download = Download::DownloadAsync(pathOrURL, manifestCopy, {}, 0, versionFile.crc);
  status = LoadableStatus::Downloading;
}

void DownloadManifestFile::Downloading() {
  if (!download) {
    Finish(RequestMissing("request == nul with ", status));
    return;
  }
  const std::uint64_t size = download->size();
  progress =
      std::min(1.0f, (size > 0 ? float(double(download->downloadedBytes()) / double(size)) : 0.0f) + kVersionShare);
  if (!download->isDone()) return;
  if (download->status() == DownloadStatus::Failed) {
    Finish(download->error());
    return;
  }
  download.reset();
  crcChecked_ = true;
  status = LoadableStatus::Loading;
}

// Last stage, entered each frame until the signature download has ended. Returning without a
// status change is what keeps the loader waiting.
void DownloadManifestFile::ReadManifest() {
  // The signature may still be on its way.
  if (signatureDownload && !signatureDownload->isDone()) return;
  const std::string manifestCopy = TemporaryManifest();
  // Loaded only when it matches its version file, so a truncated or stale
  // manifest is never registered.
  if (!crcChecked_) {
    const std::uint32_t actual = Utility::ComputeCRC32(manifestCopy);
    if (actual != versionFile.crc) {
      Finish(fmt::format("manifest crc {0} mismatch {1}", actual, versionFile.crc));
      return;
    }
  }
  // Must stay ahead of target->Load, so that a refused manifest is never parsed.
  if (const std::string refused = CheckSignature(); !refused.empty()) {
    Logger::E("{0}", refused);
    Finish(refused);
    return;
  }
  // Load returns an empty text on success, so its result serves directly as the outcome of the
  // loader.
  Finish(target->Load(manifestCopy));
}

std::string DownloadManifestFile::CheckSignature() const {
  if (!signatureDownload) return {};
  const auto refused = [this](const std::string& why) {
    return fmt::format("downloaded manifest {0} is refused: {1}", name, why);
  };
  if (signatureDownload->status() == DownloadStatus::Failed) {
    return refused(
        fmt::format("its signature {0} could not be fetched ({1}); unsigned content is accepted only in "
                    "development mode",
                    SignatureFileName(name), signatureDownload->error()));
  }
  const std::optional<std::string> signature = Utility::ReadFile(TemporarySignature());
  const std::optional<std::string> version = Utility::ReadFile(TemporaryVersionFile());
  const std::optional<std::string> manifest = Utility::ReadFile(TemporaryManifest());
  if (!signature || !version || !manifest) return refused("its files cannot be read back");
  const std::string problem = VerifyContent(Versions::ContentKeys, *signature, *version, *manifest);
  return problem.empty() ? std::string() : refused(problem);
}

void DownloadManifestFile::OnUnload() {
  // Dropping the reference is not relied on to stop a transfer, so one still running is cancelled
  // first.
  if (download && !download->isDone()) download->Cancel();
  download.reset();
  if (signatureDownload && !signatureDownload->isDone()) signatureDownload->Cancel();
  signatureDownload.reset();
}

void DownloadManifestFile::Override() {
  // The registry must see the short name: a loader named "data_12" registers as "data", replacing
  // the manifest of that name.
  target->name = SavedName();
  Versions::Override(target);
}

void DownloadManifestFile::SaveVersion() {
  // Set here too, so saving does not depend on Override having been called first.
  target->name = SavedName();
  // The manifest first and its version file last: a version file on disk
  // always describes a manifest that is complete. The signature goes with
  // them, so the next start can check what it takes over.
  const std::pair<std::string, std::string> copies[] = {
      {TemporaryManifest(), Versions::GetDownloadDataPath(target->name)},
      {TemporarySignature(), Versions::GetDownloadDataPath(SignatureFileName(target->name))},
      {TemporaryVersionFile(), Versions::GetDownloadDataPath(Manifest::GetVersionFile(target->name))},
  };
  for (const auto& [from, to] : copies) {
    if (!Exists(from)) {
      // No stale signature may stand beside a manifest it did not sign.
      if (from == TemporarySignature()) Utility::DeleteFile(to);
      continue;
    }
    if (const std::string failure = Utility::CopyFileAtomically(from, to); !failure.empty()) {
      Logger::E("{0}", failure);
      continue;
    }
    Logger::I("Copy {0} to {1}.", from, to);
  }
}

}  // namespace Strata
