#pragma once

// The background worker for legacy jobs (registered as "ThreadManager"):
// one thread takes the queued events in order and handles them by key.
//   "UpdateExtract"   logs its parameters and reports "UpdateDownload"
//   "UpdateDownload"  copies the URL in the first parameter to the file in
//                     the second, reporting "UpdateProgress" with the speed
//                     ("12.50 kb/s") as the percentage grows and
//                     "UpdateDownload" with the file name at 100 %
// The runtime's own hot update does not use it.
//
// Reports are handed to the main thread through a queue and delivered there
// in the next frame: first to the callback given with the last AddEvent,
// then to the message sink (the framework's messages). A downloaded file is
// written under a temporary name and renamed into place, and only into the
// persistent-data or temporary-cache folder.
//
// The worker sleeps until an event arrives; it stops when the component is
// destroyed (a running download is abandoned).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/component.h"
#include "engine/main_thread_queue.h"
#include "framework/base.h"

namespace Tarnwell {

struct ThreadEvent {
  std::string Key;
  std::vector<std::string> evParams;
};

struct NotiData {
  std::string evName;
  std::string evParam;
};

class ThreadManager : public Manager {
 public:
  using SyncEvent = std::function<void(const NotiData&)>;
  using MessageSink = std::function<void(const NotiData&)>;

  // Process-wide: where reports go after the callback (the framework's
  // message dispatch). Main thread.
  static void SetMessageSink(MessageSink sink);

  ThreadManager();
  ~ThreadManager() override;

  // Any thread. Queues the event and makes `callback` the receiver of reports.
  void AddEvent(ThreadEvent event, SyncEvent callback);

  // Delivers the reports queued so far; the frame loop calls it.
  void DeliverReports();

 protected:
  void OnAwake() override;
  void OnStart() override;
  void OnUpdate() override { DeliverReports(); }
  void OnDestroy() override;

 private:
  void ThreadLoop();
  void Handle(const ThreadEvent& event);
  void OnExtractFile(const std::vector<std::string>& params);
  void OnDownloadFile(const std::vector<std::string>& params);
  bool MayWrite(const std::string& file) const;
  void Report(std::string name, std::string param);
  void StopThread();

  std::thread thread;
  std::mutex m_lockObject;  // guards events, m_SyncEvent and m_stop
  std::condition_variable m_wake;
  std::deque<ThreadEvent> events;
  SyncEvent m_SyncEvent;
  engine::MainThreadQueue<NotiData> m_reports{"ThreadManager reports"};
  bool m_stop = false;
  std::atomic<bool> m_stopFlag{false};  // the same, for a running transfer

  // Worker thread only.
  std::chrono::steady_clock::time_point sw;
  std::string currDownFile;

  // Folders a download may write into; fixed before the thread starts.
  std::vector<std::string> m_writableFolders;
};

}  // namespace Tarnwell
