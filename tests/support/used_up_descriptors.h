#pragma once

// Uses up every file descriptor the process may open, for as long as it
// lives, so a server's next accept fails as it would at the system's limit.
// The soft limit is lowered first (so filling takes a few hundred opens, not
// a million) and put back afterwards.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace testsupport {

// The sanitizers' run-time checks open descriptors of their own (a pipe to
// test whether memory is readable), so under them a process without a free
// descriptor reports faults that are not there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kDescriptorsMayRunOut = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kDescriptorsMayRunOut = false;
#else
inline constexpr bool kDescriptorsMayRunOut = true;
#endif
#else
inline constexpr bool kDescriptorsMayRunOut = true;
#endif

class UsedUpDescriptors {
 public:
  UsedUpDescriptors() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 512);
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      held_.push_back(fd);
    }
  }
  ~UsedUpDescriptors() { Release(); }
  UsedUpDescriptors(const UsedUpDescriptors&) = delete;
  UsedUpDescriptors& operator=(const UsedUpDescriptors&) = delete;

  void Release() {
    for (const int fd : held_) ::close(fd);
    held_.clear();
    setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> held_;
};

}  // namespace testsupport
