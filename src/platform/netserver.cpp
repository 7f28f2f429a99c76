// Sockets, poll, the wake-up and the stop signals for a network service.
#include "platform/netserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx {
namespace {

constexpr int kBacklog = 128;

// "1.2.3.4:5" or "[::1]:5" for a socket address; loopback set for 127/8 and ::1.
std::string AddressText(const sockaddr_storage& a, bool* loopback = nullptr) {
  // The "?" stays for an address of another family, which comes out as "?:0".
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  bool lo = false;
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    port = ntohs(v4->sin_port);
    lo = (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  } else if (a.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    port = ntohs(v6->sin6_port);
    lo = IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    if (loopback) *loopback = lo;
    return "[" + std::string(host) + "]:" + std::to_string(port);
  }
  if (loopback) *loopback = lo;
  return std::string(host) + ":" + std::to_string(port);
}

// The write end of the stop signals' pipe, for the handler (a signal
// handler can reach nothing else).
volatile sig_atomic_t gStopPipe = -1;
volatile sig_atomic_t gStopSignal = 0;
int gStopRead = -1;
// The actions in force before StopSignals took over, in the order of kStopSignals, so that its
// destructor can put each one back.
struct sigaction gSaved[3];
constexpr int kStopSignals[3] = {SIGTERM, SIGINT, SIGHUP};

void OnStopSignal(int sig) {
  // The handler can run between a system call and the interrupted code's look at errno, so write
  // must not leave its own value there.
  const int saved = errno;
  // The first signal wins: a SIGINT that follows a SIGTERM is still reported as SIGTERM. It is
  // stored before the byte is written, so whoever wakes on the pipe finds it set.
  if (gStopSignal == 0) gStopSignal = sig;
  const char byte = 1;
  if (gStopPipe >= 0) (void)!write(gStopPipe, &byte, 1);
  errno = saved;
}

}  // namespace

// Tries the addresses the host resolves to in order and returns a listener on the first that can
// be bound. error holds the last failure and may be filled even on success, so it means something
// only when nothing is returned.
std::optional<TcpListener> TcpListener::Open(const std::string& host, int port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = gai_strerror(rc);
    return std::nullopt;
  }
  error = "no address";
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // An IPv6 socket kept to IPv6 leaves the same port free for a separate IPv4 listener.
    if (ai->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, kBacklog) != 0) {
      error = std::strerror(errno);
      close(fd);
      continue;
    }
    // The address is read back from the socket because port 0 lets the kernel choose; the text
    // then shows the port really bound.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    bool loopback = false;
    std::string address = AddressText(bound, &loopback);
    freeaddrinfo(found);
    return TcpListener(fd, std::move(address), loopback);
  }
  freeaddrinfo(found);
  return std::nullopt;
}

TcpListener::~TcpListener() {
  if (fd_ >= 0) close(fd_);
}

std::optional<TcpListener::Accepted> TcpListener::Accept() {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  const int fd = accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // The listening socket does not block, so nothing is returned both when no connection waits and
  // when accept4 fails.
  if (fd < 0) return std::nullopt;
  // Replies go out as they are made: a short reply never waits for the
  // client's acknowledgement of the one before.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return Accepted{fd, AddressText(peer)};
}

// Makes one successful read at most, repeating only when a signal interrupts it. size must be
// above 0, since a read of no bytes returns 0 and would be taken for the peer's close.
SocketResult ReadSocket(int fd, char* buf, size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buf, size);
    if (n > 0) return {SocketStatus::Moved, size_t(n)};
    if (n == 0) return {SocketStatus::Closed};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {SocketStatus::WouldBlock};
    return {errno == ECONNRESET ? SocketStatus::Closed : SocketStatus::Failed};
  }
}

SocketResult WriteSocket(int fd, const char* data, size_t size) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that would
    // end the process. The count may be less than size; the caller sends the rest.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n >= 0) return {SocketStatus::Moved, size_t(n)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {SocketStatus::WouldBlock};
    return {errno == EPIPE || errno == ECONNRESET ? SocketStatus::Closed : SocketStatus::Failed};
  }
}

void CloseSocket(int fd) {
  if (fd >= 0) close(fd);
}

void PollAll(std::vector<PollEntry>& entries, int timeoutMs) {
  std::vector<pollfd> fds(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    fds[i].fd = entries[i].fd;
    fds[i].events = short((entries[i].wantRead ? POLLIN : 0) | (entries[i].wantWrite ? POLLOUT : 0));
  }
  const int rc = poll(fds.data(), fds.size(), timeoutMs);
  for (size_t i = 0; i < entries.size(); ++i) {
    // After a timeout or a failed poll, an interrupted one included, every flag is cleared, so no
    // entry keeps its state from an earlier round.
    const short r = rc > 0 ? fds[i].revents : 0;
    entries[i].readable = (r & POLLIN) != 0;
    entries[i].writable = (r & POLLOUT) != 0;
    // poll reports these conditions unasked, so broken can be set on an entry that wants neither
    // reading nor writing.
    entries[i].broken = (r & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  }
}

Wakeup::Wakeup() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
Wakeup::~Wakeup() {
  if (fd_ >= 0) close(fd_);
}
void Wakeup::Ring() {
  // An eventfd takes exactly eight bytes and adds the value to its counter.
  const uint64_t one = 1;
  (void)!write(fd_, &one, sizeof one);
}
void Wakeup::Drain() {
  // One read takes the whole count: three rings before a drain give 3 and leave 0. With nothing
  // rung it returns at once, as the descriptor does not block.
  uint64_t n = 0;
  (void)!read(fd_, &n, sizeof n);
}

StopSignals::StopSignals() {
  int p[2];
  // Without a pipe no handler is installed, and the signals keep the actions they had.
  if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) return;
  gStopRead = p[0];
  // The pipe and the cleared signal must be in place before sigaction below, as a signal may
  // arrive as soon as a handler is installed.
  gStopPipe = p[1];
  gStopSignal = 0;
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &sa, &gSaved[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &gSaved[i], nullptr);
  const int wr = gStopPipe;
  // The handler's descriptor is withdrawn before it is closed, so that a handler still running
  // cannot pick up a number the system may have given to another file.
  gStopPipe = -1;
  if (wr >= 0) close(wr);
  if (gStopRead >= 0) close(gStopRead);
  gStopRead = -1;
}

int StopSignals::Fd() const { return gStopRead; }

std::optional<std::string> StopSignals::Raised() {
  char buf[64];
  // The pipe is emptied before the signal is read: one that arrives later leaves its byte there
  // and wakes the next poll. The signal itself is not cleared, so later calls report it again.
  while (gStopRead >= 0 && read(gStopRead, buf, sizeof buf) > 0) {
  }
  const int sig = gStopSignal;
  if (sig == 0) return std::nullopt;
  return sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
}

void BlockStopSignalsInThisThread() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kStopSignals) sigaddset(&set, s);
  // The mask covers the calling thread and the threads it starts afterwards, which inherit it. A
  // stop signal sent to the process then goes to a thread that has not blocked it.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Fractions of a millisecond are cut off: 2 s and 345678901 ns give 2345.
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace vx
