// The vx-util serve child and the blocking NNTP client of the tests.
#include "nntp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace vx::test {

// Runs the real server as a child process and talks to it over a loopback socket. The child is
// given port 0, and the constructor learns the real port by polling the log for the listening
// line; a test passes it to NntpClient, which reads the greeting as it connects. ReadLine takes
// lines out of buf_ and calls Fill when it needs more, so Command and Block draw on one stream.
// After a command with a multi-line reply, call Block before the next Command, or leftover lines
// are taken for its reply.
ServeChild::ServeChild(const std::string& vxUtil, const Env& env, const std::filesystem::path& logFile,
                       const std::vector<std::string>& args)
    : log_(logFile) {
  std::vector<std::string> words = {vxUtil, "serve", "--listen", "127.0.0.1:0"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  // Pointers are taken only once words is complete, since a later insertion could move the
  // strings.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (const std::string& e : env.Entries()) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // O_TRUNC empties a log left by an earlier run, whose listening line would give a stale port.
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (posix_spawn(&pid_, vxUtil.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  if (pid_ < 0) return;
  const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
  // Tries 200 times, 25 ms apart, for about five seconds in all. If no line comes, port_ stays 0
  // while the child may still be running, and the destructor stops it.
  for (int i = 0; i < 200 && port_ == 0; ++i) {
    std::smatch m;
    const std::string log = Log();
    if (std::regex_search(log, m, listening)) port_ = std::stoi(m[1]);
    else std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

ServeChild::~ServeChild() {
  if (pid_ > 0) Stop();
}

int ServeChild::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Once the child is reaped its pid may be given to another process, so it is forgotten here
      // and a second Stop or the destructor sends no signal.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

std::string ServeChild::Log() const {
  std::ifstream in(log_, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

NntpClient::NntpClient(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return;
  }
  // A read that gets nothing for 30 seconds fails, so a silent server yields an empty line instead
  // of hanging the test.
  timeval tv{30, 0};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  greeting_ = Line();
}

NntpClient::~NntpClient() {
  if (fd_ >= 0) close(fd_);
}

bool NntpClient::Fill() {
  if (fd_ < 0) return false;
  // Drops the bytes already handed out, so an unfinished line moves to the front and the new chunk
  // joins it.
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[65536];
  const ssize_t n = read(fd_, chunk, sizeof chunk);
  if (n <= 0) return false;
  buf_.append(chunk, size_t(n));
  return true;
}

bool NntpClient::ReadLine(std::string& l) {
  for (;;) {
    const size_t lf = buf_.find('\n', pos_);
    if (lf != std::string::npos) {
      // With "ab\r\ncd" buffered, l becomes "ab", pos_ becomes 4, and "cd" waits for its own LF.
      l = buf_.substr(pos_, lf - pos_);
      pos_ = lf + 1;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      return true;
    }
    if (!Fill()) return false;
  }
}

std::string NntpClient::Line() {
  std::string l;
  return ReadLine(l) ? l : std::string();
}

std::string NntpClient::Command(const std::string& line) {
  if (fd_ < 0) return "";
  const std::string out = line + "\r\n";
  // MSG_NOSIGNAL makes a closed connection an error return; otherwise SIGPIPE could end the test
  // process.
  if (send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size())) return "";
  return Line();
}

std::vector<std::string> NntpClient::Block() {
  std::vector<std::string> lines;
  std::string l;
  // The end is tested before the dot is taken off, so "." ends the block while ".." becomes a text
  // line ".". A lost connection also ends it, with the lines read so far.
  while (ReadLine(l) && l != ".") {
    if (!l.empty() && l[0] == '.') l.erase(0, 1);
    lines.push_back(l);
  }
  return lines;
}

}  // namespace vx::test
