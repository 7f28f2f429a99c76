// What a network service of the programs needs from Linux: a listening TCP
// socket, non-blocking reads and writes of its connections, waiting on many
// descriptors at once (poll), a wake-up other threads can ring, the stop
// signals (SIGTERM, SIGINT, SIGHUP) turned into a readable descriptor, and a
// monotonic clock for idle times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx {

// A listening TCP socket on one address (IPv4 or IPv6), non-blocking.
class TcpListener {
 public:
  // Binds HOST:PORT (a numeric address or a name the resolver knows; port 0
  // takes a free one). Empty, with why in error, when it cannot.
  static std::optional<TcpListener> Open(const std::string& host, int port, std::string& error);
  TcpListener(TcpListener&& o) noexcept : fd_(o.fd_), address_(std::move(o.address_)), loopback_(o.loopback_) {
    o.fd_ = -1;
  }
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  int Fd() const { return fd_; }
  // The bound address as "127.0.0.1:1119" or "[::1]:1119" (the port found
  // when 0 was asked for).
  const std::string& Address() const { return address_; }
  // True for an address of the loopback network (127.0.0.0/8, ::1).
  bool Loopback() const { return loopback_; }

  struct Accepted {
    int fd;            // non-blocking, close-on-exec
    std::string peer;  // "127.0.0.1:50312"
  };
  // One waiting connection, or empty when none is waiting (or accept failed
  // for a reason that concerns only that connection).
  std::optional<Accepted> Accept();

 private:
  TcpListener(int fd, std::string address, bool loopback)
      : fd_(fd), address_(std::move(address)), loopback_(loopback) {}
  int fd_;
  std::string address_;
  bool loopback_;
};

// A non-blocking read or write of a connection: bytes moved (> 0), or why
// none were.
enum class SocketStatus { Moved, WouldBlock, Closed, Failed };
struct SocketResult {
  SocketStatus status;
  size_t bytes = 0;
};
SocketResult ReadSocket(int fd, char* buf, size_t size);
// Never raises SIGPIPE: a peer that has gone gives Closed.
SocketResult WriteSocket(int fd, const char* data, size_t size);
void CloseSocket(int fd);

// One descriptor to wait on and what came of it.
struct PollEntry {
  int fd = -1;
  bool wantRead = false, wantWrite = false;
  bool readable = false, writable = false, broken = false;  // broken: hang-up or error
};
// Waits until one of the entries is ready or timeoutMs passed (-1: no limit);
// a signal's interruption counts as a return with nothing ready.
void PollAll(std::vector<PollEntry>& entries, int timeoutMs);

// A descriptor that becomes readable when another thread calls Ring.
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  int Fd() const { return fd_; }
  void Ring();
  // Takes the rings so far (the descriptor is not readable until the next).
  void Drain();

 private:
  int fd_;
};

// SIGTERM, SIGINT and SIGHUP caught for the object's life: each makes Fd()
// readable, and Raised() names the first one. The previous handlers come
// back when it goes.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  int Fd() const;
  // The name of the first stop signal ("SIGTERM"), or empty.
  std::optional<std::string> Raised();
};
// Keeps the stop signals away from the calling thread (a worker), so they
// reach the thread that waits on StopSignals::Fd().
void BlockStopSignalsInThisThread();

// Milliseconds of a clock that never goes back.
int64_t MonotonicMs();

}  // namespace vx
