// The headless program for screen tests.
#include "harness.h"

#include <cstdlib>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/error.h"
#include "startup/program.h"

namespace vx::test {

// Drives the program without a terminal and turns each way a run can stop into a return value and
// a few fields. A test queues keys first, then Run or Call lets the program take them until it
// ends, returns or throws ScriptExhausted for want of a key. The grid in con outlives the call, so
// Row, Slice and ScreenHas read what was drawn last. SmallHost supplies a host tree inside a
// TempDir that lives as long as it does.
TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vxtest-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Gives the owner's rights on the directory back first, since a test may have taken them away
  // and the removal would then fail. The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

namespace {
class RecordingJob : public PrinterJob {
 public:
  explicit RecordingJob(RecordingPrinter& p) : p_(p) {}
  void Write(std::string_view bytes) override {
    // Throws before appending, so a failed write leaves output as it was.
    if (p_.failWriteWith) throw RuntimeError(p_.failWriteWith);
    p_.output.append(bytes);
  }
  void Close() override {}
 private:
  RecordingPrinter& p_;
};
}  // namespace

// A title is recorded only once failOpenWith is passed, so titles lists just the jobs that opened.
// The job refers back to this printer, which must outlive it.
std::unique_ptr<PrinterJob> RecordingPrinter::Open(const PrintWait&, const std::string& title) {
  if (failOpenWith) throw RuntimeError(failOpenWith);
  titles.push_back(title);
  return std::make_unique<RecordingJob>(*this);
}

TestProgram::TestProgram(const Env& e)
    : env(e), con(backend), plat{env, clock, runner, printer}, vx(con, plat) {
  backend.onKey = [this](const Screen& s, const std::string&) {
    if (keepSnapshots) snapshots.push_back(s.Dump());
  };
}

bool TestProgram::Run(const std::string& commandTail) {
  try {
    ProgramEnd end = RunProgram(vx, commandTail);
    ended = true;
    endCleared = end.cleared;
    status = end.status;
    return true;
  } catch (const ScriptExhausted&) {
    return false;
  }
}

bool TestProgram::Call(const std::function<void(Session&)>& body) {
  try {
    try {
      body(vx);
    } catch (const RuntimeError& e) {
      // Reporting stays inside the outer try because it may itself end the program or run out of
      // keys; both are then handled as if body had done it.
      ReportError(vx, e);
    }
    return true;
  } catch (const ProgramEnd& end) {
    ended = true;
    endCleared = end.cleared;
    status = end.status;
    return true;
  } catch (const ScriptExhausted&) {
    return false;
  }
}

std::string TestProgram::Row(int row) const {
  std::string out;
  for (int c = 1; c <= Screen::kCols; ++c) {
    uint8_t ch = con.screen.CharAt(row, c);
    out += Cp437ToUtf8Glyphs(std::string(1, char(ch)));  // arrows and other glyphs below 32 too
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string TestProgram::Slice(int row, int col, int len) const {
  std::string out;
  // A slice that runs past the last column comes back shorter than len: on 80 columns, column 78
  // with len 5 gives 3 bytes.
  for (int c = col; c < col + len && c <= Screen::kCols; ++c) out += char(con.screen.CharAt(row, c));
  return out;
}

bool TestProgram::ScreenHas(const std::string& text) const {
  for (int r = 1; r <= Screen::kRows; ++r)
    if (Row(r).find(text) != std::string::npos) return true;
  return false;
}

// dir is declared before tree, so the directory exists when the tree is built in it and is removed
// only after the tree is gone.
SmallHost::SmallHost(int count, int16_t priorRead) : tree(dir.Path()) {
  tree.WriteDefaultGtCnf(area);
  tree.AddAreaLine("1", area, "General messages");
  tree.AddUser(mkhost::MakeUser("Ann Writer", 1000));
  tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  tree.CreateArea(area, 0);
  for (int n = 1; n <= count; ++n) {
    std::string num = std::to_string(n);
    tree.AddMessage(area, mkhost::MakeMsg(n, "Ann Writer", "Sam Sysop", "Message " + num),
                    {"Line 1 of " + num, "Line 2 of " + num, "Line 3 of " + num});
  }
  tree.AddPointer(area, mkhost::MakePointer(1001, priorRead));
  tree.AddPointer(area, mkhost::MakePointer(1000, 0));
}

}  // namespace vx::test
