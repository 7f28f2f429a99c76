// Host trees at scale for the benchmarks, the literal one-record-per-read
// searches they are measured against, a read/write counter from the kernel's
// per-process I/O figures, and a driver that turns the keys handed to a
// headless program into benchmark iterations.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builder.h"
#include "harness.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "platform/file.h"

namespace vx::bench {

constexpr int16_t kSysopHash = 1001;
constexpr const char* kSysop = "Sam Sysop";
constexpr const char* kAreaDir = "C:\\GT\\MSG1";
constexpr const char* kCtlFile = "C:\\GT\\MSG1\\message.ctl";
constexpr const char* kUserMsgCtl = "C:\\GT\\MSG1\\user_msg.ctl";
constexpr const char* kUserCtl = "C:\\GT\\user.ctl";

// The bytes of an encoded record appended to a string.
template <size_t N>
void Put(std::string& out, const std::array<uint8_t, N>& rec) {
  out.append(reinterpret_cast<const char*>(rec.data()), N);
}

// Line k of the text of message n: about 60 characters that differ from
// message to message, as real texts do.
inline std::string TextLine(int n, int k) {
  static const char* const kWords[] = {"modem", "board", "upload", "caller", "sysop",
                                       "baud",  "node",  "archive", "echo",  "door"};
  std::string line = "Line " + std::to_string(k) + " of message " + std::to_string(n) + ":";
  for (int w = 0; line.size() < 56; ++w) line += std::string(" ") + kWords[size_t(n + k + w) % 10];
  return line;
}

inline std::vector<std::string> TextOf(int n, int lines) {
  std::vector<std::string> v;
  for (int k = 1; k <= lines; ++k) v.push_back(TextLine(n, k));
  return v;
}

// What a scale tree holds: one area at C:\GT\MSG1 (NumberBase 0) of
// `messages` messages with `textLines` lines each, from Ann Writer to
// `addressee`; user.ctl and the area's user_msg.ctl of `users` users with
// the sysop (hash 1001) last, his pointer at `pointer`.
struct TreeShape {
  int messages = 10;
  int users = 10;
  int textLines = 10;
  int pointer = 1;
  std::string addressee = "All";
  bool lowerCase = false;  // every name on disk in lower case, as DOS emulators keep trees
};

// A scale tree in a temporary directory, written at once from memory (the
// builder's per-record appends would take minutes at 32,767 messages).
class ScaleHost {
 public:
  explicit ScaleHost(const TreeShape& shape) : shape_(shape), tree_(dir_.Path()) {
    tree_.WriteDefaultGtCnf(kAreaDir);
    tree_.AddAreaLine("1", kAreaDir, "General messages");
    tree_.CreateArea(kAreaDir, 0);
    WriteUsers();
    WriteMessages();
    if (shape.lowerCase) LowerCaseNames();
  }
  const mkhost::HostTree& Tree() const { return tree_; }
  mkhost::HostTree& Tree() { return tree_; }
  Env MakeEnv() const { return tree_.MakeEnv(); }
  const TreeShape& Shape() const { return shape_; }

 private:
  // Renames every file and directory of the tree to its lower-case name,
  // the deepest first.
  void LowerCaseNames() {
    std::vector<std::filesystem::path> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Path())) all.push_back(e.path());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const auto& p : all) {
      std::string name = p.filename().string();
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (name != p.filename().string()) std::filesystem::rename(p, p.parent_path() / name);
    }
  }

  // user.ctl and user_msg.ctl: users - 1 callers, then the sysop.
  void WriteUsers() {
    std::string users, pointers;
    for (int i = 0; i + 1 < shape_.users; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Caller %05d", i + 1);
      const int16_t hash = int16_t(2000 + i % 30000);
      Put(users, Encode(mkhost::MakeUser(name, hash)));
      Put(pointers, Encode(mkhost::MakePointer(hash, 0)));
    }
    Put(users, Encode(mkhost::MakeUser(kSysop, kSysopHash, '0')));
    Put(pointers, Encode(mkhost::MakePointer(kSysopHash, int16_t(shape_.pointer))));
    tree_.WriteBytes(kUserCtl, users);
    tree_.WriteBytes(std::string(kAreaDir) + "\\user_msg.ctl", pointers);
  }

  // message.ctl records and the .MES files, ten blocks a file.
  void WriteMessages() {
    std::string ctl;
    std::map<std::string, std::string> files;
    for (int n = 1; n <= shape_.messages; ++n) {
      Put(ctl, Encode(mkhost::MakeMsg(n, "Ann Writer", shape_.addressee,
                                      "Topic of message " + std::to_string(n))));
      std::string& f = files[MesFileName(n)];
      f += StartMarker(n) + "\r\n";
      for (const std::string& l : TextOf(n, shape_.textLines)) f += l + "\r\n";
    }
    tree_.AppendBytes(kCtlFile, ctl);
    const std::filesystem::path gtmsgs = tree_.Native(std::string(kAreaDir) + "\\GTMSGS");
    for (const auto& [name, text] : files) {
      std::ofstream o(gtmsgs / name, std::ios::binary | std::ios::trunc);
      o.write(text.data(), std::streamsize(text.size()));
      if (!o) std::abort();
    }
  }

  TreeShape shape_;
  test::TempDir dir_;
  mkhost::HostTree tree_;
};

// One tree per shape, built on first use and kept for the whole run, so the
// repeated runs of a benchmark never time or repeat the building.
inline ScaleHost& HostFor(const TreeShape& shape) {
  static std::map<std::string, std::unique_ptr<ScaleHost>> hosts;
  const std::string key = std::to_string(shape.messages) + "/" + std::to_string(shape.users) + "/" +
                          std::to_string(shape.textLines) + "/" + std::to_string(shape.pointer) +
                          "/" + shape.addressee + (shape.lowerCase ? "/lower" : "");
  auto& h = hosts[key];
  if (!h) h = std::make_unique<ScaleHost>(shape);
  return *h;
}

// ---- the literal searches: one positioned read of one record at a time ----

// The pointer search as the loop reads literally: from offset 0, one 16-byte
// read per record until the HashCode matches or the offset reaches the end.
inline std::optional<int64_t> LiteralFindPointer(const HostFile& f, int16_t hash) {
  const int64_t length = f.Length();
  for (int64_t at = 0; at < length; at += int64_t(UserMsgRecord::kSize))
    if (ReadUserMsgRecord(f, at).HashCode == hash) return at;
  return std::nullopt;
}

// The pointer store with the literal search: the same exclusive open, search,
// one write of the record, close.
inline bool LiteralUpDate(const Env& env, int16_t hash, int16_t value) {
  HostFile f = HostFile::Open(kUserMsgCtl, Access::BinaryReadWriteExclusive, env);
  std::optional<int64_t> at = LiteralFindPointer(f, hash);
  if (!at) return false;
  UserMsgRecord rec = ReadUserMsgRecord(f, *at);
  rec.PriorRead = value;
  WriteUserMsgRecord(f, *at, rec);
  return true;
}

// The start-up user search read literally: record 0, then one 176-byte read
// per record while the offset stays below the length; the upper-cased whole
// Name field must contain the upper-cased name.
inline std::optional<int64_t> LiteralFindUser(const HostFile& f, const std::string& name) {
  auto upper = [](std::string& s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  };
  std::string search = name;
  upper(search);
  const int64_t length = f.Length();
  std::string stored;
  for (int64_t at = 0;; at += int64_t(UserRecord::kSize)) {
    const UserRecord u = ReadUserRecord(f, at);
    stored.assign(reinterpret_cast<const char*>(u.Name.data()), u.Name.size());
    upper(stored);
    if (stored.find(search) != std::string::npos) return at;
    if (at + int64_t(UserRecord::kSize) >= length) return std::nullopt;
  }
}

// ---- read and write system calls, from /proc/self/io ----

struct IoCounts {
  long long syscr = 0, syscw = 0, rchar = 0, wchar = 0;
};

// The process's I/O counters now. Taking them costs reads of its own; Cost()
// says how many, so callers subtract it.
inline IoCounts SampleIo() {
  IoCounts c;
  int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return c;
  char buf[512];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return c;
  buf[n] = 0;
  std::sscanf(buf, "rchar: %lld\nwchar: %lld\nsyscr: %lld\nsyscw: %lld", &c.rchar, &c.wchar,
              &c.syscr, &c.syscw);
  return c;
}

// The counters' difference b - a, less what one sample costs.
inline IoCounts IoBetween(const IoCounts& a, const IoCounts& b) {
  static const IoCounts cost = [] {
    IoCounts x = SampleIo(), y = SampleIo();
    return IoCounts{y.syscr - x.syscr, y.syscw - x.syscw, y.rchar - x.rchar, y.wchar - x.wchar};
  }();
  return IoCounts{b.syscr - a.syscr - cost.syscr, b.syscw - a.syscw - cost.syscw,
                  b.rchar - a.rchar - cost.rchar, b.wchar - a.wchar - cost.wchar};
}

// ---- keys as iterations ----

// Plays a headless program: the setup keys are handed out untimed; from then
// on every key handed out is one iteration, so one iteration is exactly what
// the program does between two key waits. Reads and writes are counted over
// the timed keys.
class KeyDriver {
 public:
  KeyDriver(benchmark::State& st, test::TestProgram& p, std::vector<std::string> setup,
            std::function<std::string()> next)
      : st_(st), p_(p), setup_(setup.size()), next_(std::move(next)) {
    for (const std::string& k : setup) p.backend.Push(k);
    if (setup.empty()) p.backend.Push(next_());
    p.backend.onKey = [this](const Screen&, const std::string&) { OnKey(); };
  }

  // True when the benchmark loop ran to its end.
  bool Finished() const { return finished_; }
  // Reads and writes per timed key.
  double ReadsPerKey() const { return keys_ ? double(io_.syscr) / double(keys_) : 0; }
  double WritesPerKey() const { return keys_ ? double(io_.syscw) / double(keys_) : 0; }

  // Runs the body and reports the counters, or the failure.
  void Run(const std::function<void()>& body) {
    body();
    if (!finished_) {
      st_.SkipWithError(("the program stopped before the loop ended:\n" + p_.Dump()).c_str());
      return;
    }
    st_.counters["reads/key"] = ReadsPerKey();
    st_.counters["writes/key"] = WritesPerKey();
  }

 private:
  void OnKey() {
    if (handed_++ < setup_) {
      if (handed_ == setup_) p_.backend.Push(next_());
      return;
    }
    if (finished_) return;
    if (!started_) {
      started_ = true;
      start_ = SampleIo();
    }
    if (st_.KeepRunning()) {
      ++keys_;
      p_.backend.Push(next_());
      return;
    }
    io_ = IoBetween(start_, SampleIo());
    finished_ = true;
  }

  benchmark::State& st_;
  test::TestProgram& p_;
  size_t setup_;
  size_t handed_ = 0;
  std::function<std::string()> next_;
  bool started_ = false, finished_ = false;
  long long keys_ = 0;
  IoCounts start_, io_;
};

}  // namespace vx::bench
