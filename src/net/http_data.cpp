#include "net/http_data.h"

#include <algorithm>
#include <cctype>

namespace Tarnwell {

HttpData::HttpData(std::string url) { m_urlList.push_back(std::move(url)); }

void HttpData::set_retryCount(int count) {
  m_maxRetryCount = count;
  m_restRetryCount = count;
}

void HttpData::set_method(std::string_view method) {
  m_method.assign(method);
  std::transform(m_method.begin(), m_method.end(), m_method.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
}

std::string HttpData::body() const {
  if (!m_formData.empty()) return m_formData;
  return m_jsonData.is_null() ? std::string() : m_jsonData.dump();
}

void HttpData::AddFormData(std::string_view key, std::string_view value) {
  if (m_formData.empty()) m_contentType = FORM_CONTENT_TYPE;
  if (!m_formData.empty()) m_formData += '&';
  m_formData += UrlEncode(key) + "=" + UrlEncode(value);
}

// Descends through nested objects, making each missing (or non-object) level
// an empty object, and sets the last key.
void HttpData::SetPostValue(std::initializer_list<const std::string*> keys, const std::string& value) {
  if (!m_jsonData.is_object()) m_jsonData = nlohmann::ordered_json::object();
  nlohmann::ordered_json* level = &m_jsonData;
  const std::string* const* last = keys.end() - 1;
  for (const std::string* const* key = keys.begin(); key != last; ++key) {
    nlohmann::ordered_json& next = (*level)[**key];
    if (!next.is_object()) next = nlohmann::ordered_json::object();
    level = &next;
  }
  (*level)[**last] = value;
}

void HttpData::AddPostData(const std::string& key, const std::string& value) { SetPostValue({&key}, value); }

void HttpData::AddPostData(const std::string& key1, const std::string& key2, const std::string& value) {
  SetPostValue({&key1, &key2}, value);
}

void HttpData::AddPostData(const std::string& key1, const std::string& key2, const std::string& key3,
                           const std::string& value) {
  SetPostValue({&key1, &key2, &key3}, value);
}

void HttpData::AddGetData(std::string_view key, std::string_view value) {
  m_getSB += m_getSB.empty() ? '?' : '&';
  m_getSB += key;
  m_getSB += '=';
  m_getSB += UrlEncode(value);
}

void HttpData::AddCandidateUrl(std::string url) { m_urlList.push_back(std::move(url)); }

// Letters and digits are encoded too, which every server decodes the same way.
// Always two digits: a single-digit form ("%a" for a newline) is not valid
// percent-encoding and servers reject or mis-read it.
std::string HttpData::UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  for (unsigned char byte : text) {
    encoded += '%';
    encoded += kHex[byte >> 4];
    encoded += kHex[byte & 0x0F];
  }
  return encoded;
}

bool HttpData::CheckRetryUrl() {
  --m_restRetryCount;
  if (m_restRetryCount >= 0) return true;
  // Giving up keeps the last URL current, so a later Retry has a URL to use.
  if (m_urlIndex + 1 >= m_urlList.size()) return false;
  ++m_urlIndex;
  m_restRetryCount = m_maxRetryCount;
  return true;
}

}  // namespace Tarnwell
