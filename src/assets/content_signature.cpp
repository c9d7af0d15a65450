/*
 * Signs a version file together with its manifest, and checks such signatures, using Ed25519 from
 * OpenSSL. Signing and checking both build their input with SignedMessage, so a change to its byte
 * layout makes existing signatures fail. Private keys enter as PEM through ReadPrivateKey, while
 * public keys and signatures travel as base64 and must decode to an exact length before OpenSSL
 * sees them. The functions keep no state of their own, but they share the thread's OpenSSL error
 * queue, which SetProblem reads for its message and VerifyWith empties when it has checked a key.
 */
#include "assets/content_signature.h"

#include <memory>

#include <nlohmann/json.hpp>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace Strata {

namespace {

constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;
// Longer texts are not keys or signatures; refused before decoding.
constexpr std::size_t kLongestEncoded = 256;
// Checked before the PEM size is cast to int for OpenSSL, so the cast cannot overflow.
constexpr std::size_t kLongestPem = 4096;
// Keeps a signature of this format from ever being taken for one of another.
constexpr std::string_view kDomain = "tarnwell content signature 1\n";

// These deleters let unique_ptr release the OpenSSL objects on every return path, including the
// early failures.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

void SetProblem(std::string* problem, std::string text) {
  if (!problem) return;
  // Takes the oldest queued error, which is usually the closest to the cause. Zero means the queue
  // is empty, and the text then stands alone.
  const unsigned long code = ERR_get_error();
  if (code != 0) {
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    text += std::string(" (") + reason + ")";
  }
  ERR_clear_error();
  *problem = std::move(text);
}

std::string Base64(const unsigned char* bytes, std::size_t length) {
  // Base64 writes four characters for every three bytes begun: a 32-byte key gives 44, a 64-byte
  // signature 88. EVP_EncodeBlock also writes a closing zero byte, which lands on the string's own
  // terminator.
  std::string text(4 * ((length + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(length));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

// Exactly `expected` bytes from base64 text, or nothing.
std::optional<std::string> FromBase64(std::string_view text, std::size_t expected) {
  // The decoder works on whole groups of four characters, so any other length is refused here.
  if (text.empty() || text.size() > kLongestEncoded || text.size() % 4 != 0) return std::nullopt;
  std::string bytes(text.size() / 4 * 3, '\0');
  const int decoded =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (decoded < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t length = static_cast<std::size_t>(decoded);
  // For a signature, 88 characters decode to 66 bytes and "==" takes off 2, leaving 64. For a key,
  // 44 characters decode to 33 and a single "=" leaves 32.
  if (text.ends_with("==")) {
    length -= 2;
  } else if (text.ends_with("=")) {
    length -= 1;
  }
  if (length != expected) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::string SignedMessage(std::string_view versionFile, std::string_view manifest) {
  // The version file's length keeps the boundary between the two fixed.
  std::string message(kDomain);
  // Version file "ab" with manifest "c" gives "2", a line break and "abc"; "a" with "bc" gives
  // "1", a line break and "abc". Without the length both would sign the same bytes.
  message += std::to_string(versionFile.size());
  message += '\n';
  message += versionFile;
  message += manifest;
  return message;
}

std::optional<std::string> RawPublicKey(EVP_PKEY* key, std::string* problem) {
  unsigned char raw[kPublicKeyBytes];
  std::size_t length = sizeof raw;
  // The length goes in as the buffer's size and comes back as the number of bytes written, so it
  // is checked as well as the result.
  if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1 || length != kPublicKeyBytes) {
    SetProblem(problem, "the public key cannot be read");
    return std::nullopt;
  }
  return Base64(raw, length);
}

Key ReadPrivateKey(std::string_view pem, std::string* problem) {
  if (pem.size() > kLongestPem) {
    SetProblem(problem, "the private key file is too long to be a key");
    return nullptr;
  }
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // The BIO reads the caller's text in place without copying it, so the text has to stay alive
  // until the key is parsed.
  Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // PEM can hold other kinds of key, such as RSA, which parse without error; the type check turns
  // them away here.
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    SetProblem(problem, "the private key is not an Ed25519 key in PEM form");
    return nullptr;
  }
  return key;
}

// A key pasted into the settings may carry the line break of its file.
std::string_view Trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // Text made only of white space ends up empty, which FromBase64 refuses.
  return text;
}

bool VerifyWith(std::string_view publicKey, const std::string& signature, const std::string& message) {
  const std::optional<std::string> raw = FromBase64(Trimmed(publicKey), kPublicKeyBytes);
  // A malformed entry counts as a key that does not match, so the caller goes on to the next one.
  if (!raw) return false;
  Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw->data()),
                                      raw->size()));
  std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  // Ed25519 does its own hashing, so no digest is named and the whole message goes in with one
  // call. Only a result of 1 means valid; the other values cover both a mismatch and an error.
  const bool valid =
      key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  // A mismatch is ordinary while several keys are tried, so its errors are dropped rather than
  // left to appear in a later SetProblem text.
  ERR_clear_error();
  return valid;
}

}  // namespace

std::optional<ContentKeyPair> GenerateContentKeyPair(std::string* problem) {
  std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* generated = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &generated) != 1) {
    SetProblem(problem, "cannot generate an Ed25519 key");
    return std::nullopt;
  }
  Key key(generated);
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // No cipher or passphrase is given, so the PEM is written unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    SetProblem(problem, "cannot write the private key");
    return std::nullopt;
  }
  char* pem = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &pem);
  ContentKeyPair pair;
  // The pointer refers to memory owned by the BIO, so the text is copied out before the BIO is
  // freed.
  pair.privateKeyPem.assign(pem, static_cast<std::size_t>(length));
  std::optional<std::string> publicKey = RawPublicKey(key.get(), problem);
  if (!publicKey) return std::nullopt;
  pair.publicKey = std::move(*publicKey);
  return pair;
}

std::optional<std::string> PublicKeyOf(std::string_view privateKeyPem, std::string* problem) {
  Key key = ReadPrivateKey(privateKeyPem, problem);
  if (!key) return std::nullopt;
  return RawPublicKey(key.get(), problem);
}

std::string SignatureFileName(std::string_view manifestName) { return std::string(manifestName) + ".sig"; }

std::optional<std::string> SignContent(std::string_view privateKeyPem, std::string_view versionFile,
                                       std::string_view manifest, std::string* problem) {
  Key key = ReadPrivateKey(privateKeyPem, problem);
  if (!key) return std::nullopt;
  // The key named in the file is derived from the signing key itself, so the two cannot disagree.
  const std::optional<std::string> publicKey = RawPublicKey(key.get(), problem);
  if (!publicKey) return std::nullopt;
  const std::string message = SignedMessage(versionFile, manifest);
  unsigned char signature[kSignatureBytes];
  std::size_t length = sizeof signature;
  std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1) {
    SetProblem(problem, "cannot sign");
    return std::nullopt;
  }
  const nlohmann::ordered_json file = {{"key", *publicKey}, {"signature", Base64(signature, length)}};
  return file.dump() + "\n";
}

std::string VerifyContent(const std::vector<std::string>& trustedKeys, std::string_view signatureFile,
                          std::string_view versionFile, std::string_view manifest) {
  // An empty list refuses all content instead of skipping the check.
  if (trustedKeys.empty()) return "no content key is set in the app's settings";
  // With exceptions off, malformed JSON gives a discarded value. That is not an object, so each
  // field reads as empty and the signature is refused below.
  const nlohmann::json file = nlohmann::json::parse(signatureFile, nullptr, /*allow_exceptions=*/false);
  const auto field = [&file](const char* name) -> std::string {
    if (!file.is_object()) return {};
    const auto found = file.find(name);
    return found != file.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const std::optional<std::string> signature = FromBase64(field("signature"), kSignatureBytes);
  if (!signature) return "the signature file is not a content signature";
  const std::string message = SignedMessage(versionFile, manifest);
  // Every key in the list is tried, whatever signer the file names, so the keys may be listed in
  // any order.
  for (const std::string& key : trustedKeys) {
    if (VerifyWith(key, *signature, message)) return {};
  }
  // The named signer is read only after every key has failed, and it only selects the error text.
  const std::string signer = field("key");
  for (const std::string& key : trustedKeys) {
    // The signer is trusted, so the files are not what it signed.
    if (Trimmed(key) == signer) return "the signature does not match the version file and manifest";
  }
  return "the content is not signed by a key in the app's settings";
}

}  // namespace Strata
