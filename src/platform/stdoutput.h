// Standard output of a scripting program: a stream buffer that writes a
// descriptor in blocks (a terminal a line at a time) and keeps the reason of
// its first failed write (a full disk, a size limit, a closed pipe), so the
// program can say why its output was lost. After a failure nothing more is
// written.
#pragma once

#include <streambuf>
#include <string>

namespace vx {

class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd);
  ~DescriptorOutput() override;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;
  // The errno value of the first failed write; 0 while none failed.
  int Error() const { return error_; }
  // The system's text for it ("" while none failed).
  std::string Reason() const;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool Drain();
  int fd_;
  bool byLine_;  // written at every line end (a terminal)
  int error_ = 0;
  std::string buf_;
};

// A write to a pipe whose reader has gone fails with EPIPE instead of
// ending the program with SIGPIPE, so the program reports it like any
// other failed write. Set once at the start of the program.
void IgnoreBrokenPipeSignal();
// True when the descriptor is a terminal.
bool IsTerminal(int fd);

}  // namespace vx
