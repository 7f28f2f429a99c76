// vx-util serve for tests and benchmarks: the real program started as a
// child on a free port of 127.0.0.1 and stopped by its pid, and a plain
// blocking NNTP client that sends command lines and reads replies.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/env.h"

namespace vx::test {

class ServeChild {
 public:
  // Starts `vxUtil serve --listen 127.0.0.1:0 ARGS...` with env; its
  // standard error goes to logFile. Waits for its listening line.
  ServeChild(const std::string& vxUtil, const Env& env, const std::filesystem::path& logFile,
             const std::vector<std::string>& args = {});
  ~ServeChild();
  ServeChild(const ServeChild&) = delete;
  ServeChild& operator=(const ServeChild&) = delete;

  bool Started() const { return port_ > 0; }
  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // SIGTERM, then waits up to ten seconds; the exit status, or -1 when it
  // had to be killed or ended by a signal.
  int Stop();
  // Its standard error so far.
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path log_;
};

class NntpClient {
 public:
  explicit NntpClient(int port);
  ~NntpClient();
  NntpClient(const NntpClient&) = delete;
  NntpClient& operator=(const NntpClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  const std::string& Greeting() const { return greeting_; }
  // Sends the line (CR LF added) and returns the reply line without its
  // CR LF; "" when the connection is gone.
  std::string Command(const std::string& line);
  // The lines of a multi-line reply up to its "." line, dot-stuffing taken
  // off, without line ends.
  std::vector<std::string> Block();
  // One line without its CR LF; "" at the end of the connection.
  std::string Line();

 private:
  bool Fill();
  bool ReadLine(std::string& line);
  int fd_ = -1;
  std::string greeting_;
  std::string buf_;
  size_t pos_ = 0;
};

}  // namespace vx::test
