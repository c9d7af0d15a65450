/*
 * Moves an SDK result from the calling thread to the run loop. Post copies the result into an
 * event and queues it; Operate later picks the receiver by the range of the event code, and Reset
 * returns the fields to their defaults.
 */
#include "sdk/sdk_sync_event.h"

#include "engine/log.h"
#include "sdk/account.h"
#include "sdk/sdk_center.h"

namespace Vrox {

void SDKSyncEvent::Post(std::optional<Error> error, int logoutFrom, int eventType) {
  engine::Log::Info("===-VROX.SDKSyncEvent Post logoutFrom = " + std::to_string(logoutFrom) +
                    " eventType = " + std::to_string(eventType));
  // Only the three fields that the account dispatch reads are filled in; the voice fields are left
  // as they are.
  auto event = Runloop::Create<SDKSyncEvent>();
  event->recycle = true;
  event->m_error = std::move(error);
  event->m_logoutFrom = logoutFrom;
  event->m_eventType = eventType;
  Runloop::Add(std::move(event));
}

void SDKSyncEvent::Operate() {
  engine::Log::Info("===-VROX.SDKSyncEvent Operate()");
  // Codes outside both ranges do nothing: 20 lies in the gap, and so does the 0 that Reset leaves.
  if (m_eventType >= DidLoginFinished && m_eventType <= DidShareFinished) {
    engine::Log::Info("===-VROX.SDKSyncEvent Operate-> Account.Operate logoutFrom = " + std::to_string(m_logoutFrom) +
                      " eventType = " + std::to_string(m_eventType));
    SDKCenter::GetAccount().Operate(m_error, m_logoutFrom, m_eventType);
  } else if (m_eventType >= DidJoinRoom && m_eventType <= DidStreamSpeechToText) {
    engine::Log::Info("===-VROX.SDKSyncEvent Operate-> GameVoice.Operate");
  }
}

void SDKSyncEvent::Reset() {
  m_error.reset();
  m_eventType = 0;
  m_logoutFrom = 0;
  m_completeCode = 0;
  m_roomName.clear();
  m_memberId = 0;
  m_filePath.clear();
  m_fileID.clear();
  m_erroCode = 0;
  m_result.clear();
}

}  // namespace Vrox
