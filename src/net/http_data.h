#pragma once

// What one web request asks for: candidate URLs tried in order, the method,
// GET parameters or a JSON POST body, the time-out of one attempt and how many
// extra attempts each URL gets.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tarnwell {

class HttpData {
 public:
  static constexpr int DEFAULT_TIMEOUT_MS = 5000;
  static constexpr int DEFAULT_RETRY_COUNT = 2;
  static constexpr const char* DEFAULT_CONTENT_TYPE = "application/json;charset=UTF-8";

  explicit HttpData(std::string url);

  int timeout() const { return m_timeout; }
  void set_timeout(int milliseconds) { m_timeout = milliseconds; }
  const std::string& contentType() const { return m_contentType; }
  void set_contentType(std::string value) { m_contentType = std::move(value); }
  // Extra attempts per URL; sets the count for the URL being tried as well.
  void set_retryCount(int count);
  // Stored upper-cased; empty until set.
  const std::string& method() const { return m_method; }
  void set_method(std::string_view method);
  bool IsPost() const { return m_method == "POST"; }
  // The POST body as compact JSON text, or empty when nothing was added.
  std::string body() const;

  void AddPostData(const std::string& key, const std::string& value);
  void AddPostData(const std::string& key1, const std::string& key2, const std::string& value);
  void AddPostData(const std::string& key1, const std::string& key2, const std::string& key3, const std::string& value);
  void AddGetData(std::string_view key, std::string_view value);
  // A form field of the POST body, which then is a form
  // ("application/x-www-form-urlencoded") in place of the JSON text.
  void AddFormData(std::string_view key, std::string_view value);
  static constexpr const char* FORM_CONTENT_TYPE = "application/x-www-form-urlencoded";
  void AddCandidateUrl(std::string url);

  // Every byte as "%" and two lower-case hex digits.
  static std::string UrlEncode(std::string_view text);

  // After a failed attempt: true when another attempt should follow, with the
  // same URL while its extra attempts last, then with the next candidate.
  bool CheckRetryUrl();
  const std::string& GetCurUrl() const { return m_urlList[m_urlIndex]; }
  const std::string& GetSB() const { return m_getSB; }

  int maxRetryCount() const { return m_maxRetryCount; }
  int restRetryCount() const { return m_restRetryCount; }
  std::size_t urlIndex() const { return m_urlIndex; }
  const std::vector<std::string>& urlList() const { return m_urlList; }

 private:
  void SetPostValue(std::initializer_list<const std::string*> keys, const std::string& value);

  int m_timeout = DEFAULT_TIMEOUT_MS;
  std::string m_contentType = DEFAULT_CONTENT_TYPE;
  int m_maxRetryCount = DEFAULT_RETRY_COUNT;
  std::string m_method;
  // Member order is kept: servers and logs see the fields in the order added.
  nlohmann::ordered_json m_jsonData;  // null until the first AddPostData
  int m_restRetryCount = DEFAULT_RETRY_COUNT;
  std::string m_getSB;
  std::string m_formData;  // "key=value&..." once a form field is added
  std::size_t m_urlIndex = 0;
  std::vector<std::string> m_urlList;
};

}  // namespace Tarnwell
