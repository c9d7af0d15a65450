/*
 * Times a non-blocking TCP connect on its own thread and publishes the result through atomics. The
 * constructor starts Run, which parses the address, begins the connect and polls in short slices
 * until it completes, fails, times out or is told to stop. Its exits go through Finish, and the
 * destructor joins the thread before the members it uses go away.
 */
#include "engine/ping.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace engine {
namespace {

// The destructor's stop request is noticed within one slice.
constexpr int kPollSliceMs = 20;

class SocketFd {
 public:
  explicit SocketFd(int fd) : m_fd(fd) {}
  ~SocketFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

struct AddressInfo {
  addrinfo* list = nullptr;
  ~AddressInfo() {
    if (list != nullptr) ::freeaddrinfo(list);
  }
};

bool ResolveNumeric(const std::string& address, int port, AddressInfo& out) {
  if (port <= 0 || port > 65535 || address.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Parsing only: a name lookup could block where the stop flag is not seen.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  const std::string service = std::to_string(port);
  return ::getaddrinfo(address.c_str(), service.c_str(), &hints, &out.list) == 0 && out.list != nullptr;
}

// Poll also reports a failed connect as ready; this error tells the two apart, 0 meaning
// connected.
int ConnectError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

}  // namespace

Ping::Ping(std::string address, int port, std::chrono::milliseconds limit)
    : m_address(std::move(address)), m_port(port) {
  m_thread = std::thread([this, limit] { Run(limit); });
}

Ping::~Ping() {
  m_stop.store(true, std::memory_order_release);
  if (m_thread.joinable()) m_thread.join();
}

void Ping::Finish(int milliseconds) {
  // The time goes first, so a reader that sees `m_done` set also sees the result.
  m_timeMs.store(milliseconds, std::memory_order_release);
  m_done.store(true, std::memory_order_release);
}

void Ping::Run(std::chrono::milliseconds limit) {
  AddressInfo resolved;
  if (!ResolveNumeric(m_address, m_port, resolved)) return Finish(-1);
  const addrinfo* target = resolved.list;
  SocketFd socket(::socket(target->ai_family, target->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, target->ai_protocol));
  if (socket.get() < 0) return Finish(-1);

  const auto started = std::chrono::steady_clock::now();
  if (::connect(socket.get(), target->ai_addr, target->ai_addrlen) == 0) return Finish(0);
  if (errno != EINPROGRESS) return Finish(-1);

  while (!m_stop.load(std::memory_order_acquire)) {
    pollfd waiting{socket.get(), POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, kPollSliceMs);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // A signal's interruption is no failure; the loop goes on to the time check.
    if (ready < 0 && errno != EINTR) return Finish(-1);
    if (ready > 0) {
      if (ConnectError(socket.get()) != 0) return Finish(-1);
      return Finish(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    }
    // Tested after readiness and once per slice, so a limit of 50 ms ends at about 60.
    if (elapsed >= limit) return Finish(-1);
  }
  Finish(-1);
}

}  // namespace engine
