#pragma once

// The error record handed to the account callbacks.

#include <string>

namespace Vrox {

class Error {
 public:
  // Errors this bridge builds from a native code: domain 1, code = native code.
  static constexpr int BridgeDomain = 1;
  static Error FromNative(int code, std::string description) {
    Error error;
    error.m_domain = BridgeDomain;
    error.m_code = code;
    error.m_nativeCode = code;
    error.m_description = std::move(description);
    return error;
  }

  int Domain() const { return m_domain; }
  void SetDomain(int value) { m_domain = value; }
  int Code() const { return m_code; }
  void SetCode(int value) { m_code = value; }
  int NativeCode() const { return m_nativeCode; }
  void SetNativeCode(int value) { m_nativeCode = value; }
  const std::string& Description() const { return m_description; }
  void SetDescription(std::string value) { m_description = std::move(value); }

  int m_domain = 0;
  int m_code = 0;
  int m_nativeCode = 0;
  std::string m_description;
};

}  // namespace Vrox
