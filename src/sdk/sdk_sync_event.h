#pragma once

// Carries one native callback over to the main thread: built on whatever
// thread the library calls back on, queued on the run loop, and dispatched to
// the account there.

#include <optional>
#include <string>

#include "scripthost/runloop.h"
#include "sdk/error.h"

namespace Vrox {

class SDKSyncEvent : public RunloopObserver {
 public:
  static constexpr int DidLoginFinished = 10;
  static constexpr int DidLoginCancel = 11;
  static constexpr int DidLogoutFinished = 12;
  static constexpr int DidBindingFinished = 13;
  static constexpr int DidInitFinished = 14;
  static constexpr int DidCommentFinished = 15;
  static constexpr int DidShareFinished = 16;
  static constexpr int DidJoinRoom = 30;
  static constexpr int DidStatusUpdate = 31;
  static constexpr int DidQuitRoom = 32;
  static constexpr int DidUpdloadFile = 33;
  static constexpr int DidDownloadFile = 34;
  static constexpr int DidPlayRecordedFile = 35;
  static constexpr int DidApplyMessageKey = 36;
  static constexpr int DidSpeechToText = 37;
  static constexpr int DidStreamSpeechToText = 38;

  SDKSyncEvent() { recycle = true; }

  // Any thread: logs and queues the event on the run loop (dropped once the
  // run loop is gone).
  static void Post(std::optional<Error> error, int logoutFrom, int eventType);

  // Main thread, from the run loop.
  void Operate() override;
  void Reset() override;

  std::optional<Error> m_error;
  int m_eventType = 0;
  int m_logoutFrom = 0;
  // Voice events (30 to 38); nothing in the runtime posts them.
  int m_completeCode = 0;
  std::string m_roomName;
  int m_memberId = 0;
  std::string m_filePath;
  std::string m_fileID;
  int m_erroCode = 0;
  std::string m_result;
};

}  // namespace Vrox
