#pragma once

// Signing packed content, a step of its own after the content build has
// written its files (`tarnwell pack --sign KEY`), and making the key pair it
// signs with (`tarnwell pack --keygen BASE`).
//
// Key files: BASE.key holds the private key (PKCS#8 PEM, created with
// permissions 0600, never printed or logged); BASE.pub holds the public key
// as one base64 line, the text the app's settings list under "contentKeys".

#include <filesystem>
#include <string>

namespace Tarnwell::devtools {

struct KeyFiles {
  std::filesystem::path privateKey;  // BASE.key
  std::filesystem::path publicKey;   // BASE.pub
  std::string publicKeyText;         // what BASE.pub holds, without the newline
};

// Makes a new key pair into BASE.key and BASE.pub. Refuses to replace an
// existing private key. Returns the problem in `error`, empty on success.
KeyFiles GenerateKeyFiles(const std::filesystem::path& base, std::string& error);

// The public key text of a private key file; empty with `error` set when it
// cannot be read.
std::string PublicKeyOfFile(const std::filesystem::path& privateKeyFile, std::string& error);

// Signs manifest `manifestName` of packed folder `out` with its version file,
// and every CRC-suffixed copy `suffixedName` (may be empty) the same way:
// writes "<name>.sig" beside each. Returns the problem, empty on success.
std::string SignPackedContent(const std::filesystem::path& out, const std::string& manifestName,
                              const std::string& suffixedName, const std::filesystem::path& privateKeyFile);

}  // namespace Tarnwell::devtools
