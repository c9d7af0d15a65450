#pragma once

// Signatures of downloaded content. A content build signs each manifest
// together with its version file with an Ed25519 key; the signature lives in
// a file of its own beside them ("<manifest>.sig"), so neither format
// changes. The client accepts a downloaded version file and manifest only
// when that signature verifies with one of the public keys in the app's
// settings; the manifest's sizes and CRCs then vouch for every bundle.
//
// Keys as text: a public key is the base64 of its 32 raw bytes (one line, to
// paste into the app's settings); a private key is a PKCS#8 PEM block.
//
// Signature file: {"key": "<public key>", "signature": "<base64 of 64 bytes>"}.
// The key is there to name which key signed; trust comes only from the
// client's own list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Strata {

struct ContentKeyPair {
  std::string publicKey;      // base64 of the raw 32-byte key
  std::string privateKeyPem;  // PKCS#8 PEM; never logged
};

// A fresh key pair; nothing (with `problem` set) when the crypto library fails.
std::optional<ContentKeyPair> GenerateContentKeyPair(std::string* problem = nullptr);

// The public key of a private key in PEM form; nothing when it is not one.
std::optional<std::string> PublicKeyOf(std::string_view privateKeyPem, std::string* problem = nullptr);

// The name of the signature file of manifest `manifestName`.
std::string SignatureFileName(std::string_view manifestName);

// The signature file text for a version file and its manifest; nothing
// (with `problem` set) when the key cannot be read or used.
std::optional<std::string> SignContent(std::string_view privateKeyPem, std::string_view versionFile,
                                       std::string_view manifest, std::string* problem = nullptr);

// Empty when `signatureFile` is a valid signature of the version file and
// manifest by one of `trustedKeys`; otherwise why it is not.
std::string VerifyContent(const std::vector<std::string>& trustedKeys, std::string_view signatureFile,
                          std::string_view versionFile, std::string_view manifest);

}  // namespace Strata
