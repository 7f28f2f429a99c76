// Standard output through write(2), its first failure kept.
#include "platform/stdoutput.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx {
namespace {

constexpr size_t kBlock = size_t(1) << 16;

}  // namespace

// A terminal gets each line as it ends, as a reader at the terminal expects.
DescriptorOutput::DescriptorOutput(int fd) : fd_(fd), byLine_(isatty(fd) == 1) { buf_.reserve(kBlock); }

DescriptorOutput::~DescriptorOutput() { Drain(); }

std::string DescriptorOutput::Reason() const { return error_ ? std::strerror(error_) : ""; }

// Writes the buffer whole; false (and the reason kept) when the kernel
// refuses. What could not be written is dropped.
bool DescriptorOutput::Drain() {
  size_t put = 0;
  while (error_ == 0 && put < buf_.size()) {
    const ssize_t n = write(fd_, buf_.data() + put, buf_.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error_ = n < 0 ? errno : ENOSPC;
    else put += size_t(n);
  }
  buf_.clear();
  return error_ == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (error_) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return Drain() ? traits_type::not_eof(c) : traits_type::eof();
  const char ch = traits_type::to_char_type(c);
  buf_.push_back(ch);
  if ((buf_.size() >= kBlock || (byLine_ && ch == '\n')) && !Drain()) return traits_type::eof();
  return c;
}

std::streamsize DescriptorOutput::xsputn(const char* s, std::streamsize n) {
  if (error_) return 0;
  buf_.append(s, size_t(n));
  const bool lineEnded = byLine_ && std::memchr(s, '\n', size_t(n)) != nullptr;
  if ((buf_.size() >= kBlock || lineEnded) && !Drain()) return 0;
  return n;
}

int DescriptorOutput::sync() { return Drain() ? 0 : -1; }

void IgnoreBrokenPipeSignal() { signal(SIGPIPE, SIG_IGN); }

bool IsTerminal(int fd) { return isatty(fd) == 1; }

}  // namespace vx
