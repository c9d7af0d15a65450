// What the rehearsal file "vroxcore.json" can set. Every field has a default,
// so a missing file or a missing key behaves like a plain successful device.
// Every member is optional:
//   {"account":  {"name": "Ada", "id": "10001", "session_id": "s1", "gender": "", "locale": "en_US",
//                 "email": "", "profile_image": "", "channel_id": "1", "channel_name": "local",
//                 "app_id": "tarnwell", "app_key": ""},
//    "features": {"is_default": true, "user_center": true, "service_center": true, "exit_window": false},
//    "init":     {"code": 0, "delay_ms": 0},
//    "login":    {"result": "success" | "failure" | "cancel", "delay_ms": 0,
//                 "error_code": 0, "error_text": "..."},      (a failure without text passes NULL)
//    "logout":   {"from": 0, "switch_from": 1, "delay_ms": 0},
//    "binding":  {"code": 0, "result": "bound", "delay_ms": 0},
//    "comment":  {"code": 0}, "share": {"code": 0},   (CallFunction "Share" / "Comment"; a "code"
//                                                      function parameter overrides the code)
//    "other_info": {"key": "value"},
//    "device":   {"notch": false, "notch_width": 0, "notch_height": 0, "app_version": "1.0.0",
//                 "app_build": "1", "obb_path": "", "android_id": "0000000000000000"}}
#pragma once

#include <map>
#include <string>

namespace vroxcore {

enum class LoginOutcome { Success, Failure, Cancel };

struct AccountFacts {
  std::string name = "Player";
  std::string id = "10001";
  std::string sessionId = "session-10001";
  std::string gender = "";
  std::string locale = "en_US";
  std::string email = "";
  std::string profileImage = "";
  std::string channelId = "1";
  std::string channelName = "local";
  std::string appId = "tarnwell";
  std::string appKey = "";
};

struct Features {
  bool isDefault = true;
  bool userCenter = true;
  bool serviceCenter = true;
  bool exitWindow = false;
};

struct LoginRehearsal {
  LoginOutcome outcome = LoginOutcome::Success;
  int delayMs = 0;
  int errorCode = 0;
  // Absent text is passed to the callback as NULL.
  bool hasErrorText = false;
  std::string errorText;
};

struct DeviceFacts {
  bool notch = false;
  int notchWidth = 0;
  int notchHeight = 0;
  std::string appVersion = "1.0.0";
  std::string appBuild = "1";
  std::string obbPath = "";
  std::string androidId = "0000000000000000";
};

struct Config {
  AccountFacts account;
  Features features;
  LoginRehearsal login;
  int initCode = 0;
  int initDelayMs = 0;
  int logoutFrom = 0;
  int switchFrom = 1;
  int logoutDelayMs = 0;
  int bindingCode = 0;
  std::string bindingResult = "bound";
  int bindingDelayMs = 0;
  int commentCode = 0;
  int shareCode = 0;
  std::map<std::string, std::string> otherInfo;
  DeviceFacts device;
};

// Parses the text of "vroxcore.json". Keys of the wrong type keep their
// defaults; text that is not JSON gives the defaults and `error` says why.
Config ParseConfig(const std::string& text, std::string* error);

// Reads <rootFolder>/vroxcore.json; a missing file gives the defaults.
Config LoadConfig(const std::string& rootFolder, std::string* error);

}  // namespace vroxcore
