/*
 * Makes signing key pairs and signs packed manifests, leaving file reads, atomic writes and
 * cryptography to the Strata helpers. Problems travel back as text, and an empty string means
 * success. The private key takes a write path of its own because its permissions must be right
 * before its first byte reaches the disk; the public key and the signatures go through the
 * ordinary atomic write. Signing reads the files back from the packed folder, so it has to run
 * after the manifest and its version file are final.
 */
#include "content_signing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "assets/content_signature.h"
#include "assets/manifest.h"
#include "assets/utility.h"
#include "engine/settings.h"

namespace Tarnwell::devtools {

namespace fs = std::filesystem;
using Strata::Utility;

namespace {

constexpr mode_t kPrivateKeyMode = 0600;

// Creates `file` readable by its owner only, through a temporary file of the
// same mode, so the key is never visible to others even for a moment.
std::string WritePrivateFile(const fs::path& file, const std::string& bytes) {
  const fs::path temporary = Utility::TemporaryNameFor(file);
  // O_EXCL fails when the name already exists, so the key cannot land in an existing file with
  // wider permissions or go through a link.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateKeyMode);
  if (fd < 0) return fmt::format("cannot create {}: {}", temporary.string(), std::generic_category().message(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // The umask may have taken bits away, never added: set exactly 0600.
  const bool ok = written == bytes.size() && ::fchmod(fd, kPrivateKeyMode) == 0;
  // close comes first in the condition so the descriptor is released even when the write failed,
  // and its own error counts as a failed write.
  if (::close(fd) != 0 || !ok) {
    Utility::DeleteFile(temporary);
    return fmt::format("cannot write {}", temporary.string());
  }
  if (std::string failure = engine::RenameDurably(temporary, file); !failure.empty()) {
    Utility::DeleteFile(temporary);
    return failure;
  }
  return {};
}

// Appends instead of replacing an extension: "keys/app.v1" becomes "keys/app.v1.key", where
// replace_extension would give "keys/app.key".
fs::path WithSuffix(const fs::path& base, const char* suffix) {
  fs::path path = base;
  path += suffix;
  return path;
}

std::string SignOne(const fs::path& out, const std::string& name, const std::string& privateKey) {
  const auto version = Utility::ReadFile(out / Strata::Manifest::GetVersionFile(name));
  const auto manifest = Utility::ReadFile(out / name);
  if (!version || !manifest)
    return fmt::format("cannot sign {}: its manifest or version file is missing in {}", name, out.string());
  std::string problem;
  const std::optional<std::string> signature = Strata::SignContent(privateKey, *version, *manifest, &problem);
  if (!signature) return fmt::format("cannot sign {}: {}", name, problem);
  return Utility::WriteFileAtomically(out / Strata::SignatureFileName(name), *signature);
}

}  // namespace

KeyFiles GenerateKeyFiles(const fs::path& base, std::string& error) {
  KeyFiles files{WithSuffix(base, ".key"), WithSuffix(base, ".pub"), {}};
  std::error_code ec;
  if (fs::exists(files.privateKey, ec)) {
    error = fmt::format("{} already exists; a key is never overwritten", files.privateKey.string());
    return files;
  }
  // The error is not looked at here: without the folder, creating the key's temporary file fails
  // and reports it.
  if (base.has_parent_path()) fs::create_directories(base.parent_path(), ec);
  std::string problem;
  const std::optional<Strata::ContentKeyPair> pair = Strata::GenerateContentKeyPair(&problem);
  if (!pair) {
    error = problem;
    return files;
  }
  // The private key goes first, so a failure there leaves no new public key without its partner.
  error = WritePrivateFile(files.privateKey, pair->privateKeyPem);
  if (error.empty()) error = Utility::WriteFileAtomically(files.publicKey, pair->publicKey + "\n");
  files.publicKeyText = pair->publicKey;
  return files;
}

// `error` is written only on failure, so callers must pass it in empty or test the returned text.
std::string PublicKeyOfFile(const fs::path& privateKeyFile, std::string& error) {
  const std::optional<std::string> pem = Utility::ReadFile(privateKeyFile);
  if (!pem) {
    error = fmt::format("cannot read the key file {}", privateKeyFile.string());
    return {};
  }
  std::string problem;
  const std::optional<std::string> publicKey = Strata::PublicKeyOf(*pem, &problem);
  if (!publicKey) {
    error = fmt::format("{}: {}", privateKeyFile.string(), problem);
    return {};
  }
  return *publicKey;
}

std::string SignPackedContent(const fs::path& out, const std::string& manifestName, const std::string& suffixedName,
                              const fs::path& privateKeyFile) {
  const std::optional<std::string> privateKey = Utility::ReadFile(privateKeyFile);
  if (!privateKey) return fmt::format("cannot read the key file {}", privateKeyFile.string());
  std::string failure = SignOne(out, manifestName, *privateKey);
  // The copy is signed over its own version and manifest files, and only once the plain name has
  // succeeded.
  if (failure.empty() && !suffixedName.empty()) failure = SignOne(out, suffixedName, *privateKey);
  return failure;
}

}  // namespace Tarnwell::devtools
