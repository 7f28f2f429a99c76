// The reader at scale: one step (Enter to the next message) through the whole
// headless program, the pointer search and store against the literal
// one-record-per-read loop, and one step of the header scan and of the
// message control maintenance view. Trees are built before any timing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console/keys.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/recordfile.h"
#include "reader/reader.h"
#include "scale_host.h"
#include "views/views.h"

namespace vx::bench {
namespace {

// The number on row 4 of the reader's screen (columns 11-15), 0 when none.
int ShownNumber(const Screen& s) {
  const std::string t = s.RowText(4).substr(10, 5);
  return std::atoi(t.c_str());
}

// The state start-up leaves for the sysop, for the procedures called alone.
void AsSysop(Session& vx, const Env&) {
  vx.UserName = kSysop;
  vx.CurrentUser = mkhost::MakeUser(kSysop, kSysopHash, '0');
  vx.MaintenanceMode = false;
  AreaEntry e;
  ParseAreaLine(std::string("1 ") + kAreaDir + " General messages", e);
  vx.areas = {e};
}

// Main menu 1, area 1, file menu 1: the reader opens at the sysop's pointer;
// then Enter steps to the next message (Home after the last one). Every
// step opens message.ctl, the .MES file and user_msg.ctl once each.
void ReaderSteps(benchmark::State& st, const TreeShape& shape) {
  ScaleHost& h = HostFor(shape);
  test::TestProgram p(h.MakeEnv());
  KeyDriver d(st, p, {"1", "1", "\r", "1"}, [&] {
    if (ShownNumber(p.con.screen) >= shape.messages) return keys::Special(keys::kHome);
    return std::string("\r");
  });
  d.Run([&] { p.Run(std::string("/n:") + kSysop); });
}

void BM_ReaderStep(benchmark::State& st) {
  TreeShape shape;
  shape.messages = int(st.range(0));
  shape.users = int(st.range(1));
  ReaderSteps(st, shape);
}
BENCHMARK(BM_ReaderStep)
    ->ArgNames({"messages", "users"})
    ->ArgsProduct({{10, 1000, 32767}, {10, 30000}})
    ->Unit(benchmark::kMicrosecond);

// The same step on a tree whose names are all in lower case on disk, while
// the program names them in upper case ("GTMSGS", "00012.MES"): every open
// maps its path without regard to case.
void BM_ReaderStepLowerCase(benchmark::State& st) {
  TreeShape shape;
  shape.messages = 32767;
  shape.users = 30000;
  shape.lowerCase = true;
  ReaderSteps(st, shape);
}
BENCHMARK(BM_ReaderStepLowerCase)->Unit(benchmark::kMicrosecond);

// The pointer store as the reader calls it on every step (open exclusive,
// search, one record written, close).
void BM_UpDate(benchmark::State& st) {
  TreeShape shape;
  shape.users = int(st.range(0));
  ScaleHost& h = HostFor(shape);
  test::TestProgram p(h.MakeEnv());
  AsSysop(p.vx, p.env);
  for (auto _ : st) UpDate(p.vx, 5, kCtlFile);
}
BENCHMARK(BM_UpDate)->ArgName("users")->Arg(10)->Arg(30000)->Unit(benchmark::kMicrosecond);

// The same store with the literal search: one 16-byte read per record.
void BM_UpDateLiteral(benchmark::State& st) {
  TreeShape shape;
  shape.users = int(st.range(0));
  ScaleHost& h = HostFor(shape);
  const Env env = h.MakeEnv();
  for (auto _ : st) {
    bool ok = LiteralUpDate(env, kSysopHash, 5);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_UpDateLiteral)->ArgName("users")->Arg(10)->Arg(30000)->Unit(benchmark::kMicrosecond);

// One search for the sysop's record (last of the file) under an open that
// stays open; counts the read calls of one search.
template <bool kLiteral>
void PointerSearch(benchmark::State& st) {
  TreeShape shape;
  shape.users = int(st.range(0));
  ScaleHost& h = HostFor(shape);
  HostFile f = HostFile::Open(kUserMsgCtl, Access::BinaryReadWriteExclusive, h.MakeEnv());
  auto search = [&] {
    return kLiteral ? LiteralFindPointer(f, kSysopHash) : FindPointerRecord(f, kSysopHash);
  };
  const IoCounts before = SampleIo();
  std::optional<int64_t> at = search();
  const IoCounts io = IoBetween(before, SampleIo());
  if (!at || *at != int64_t(16) * (shape.users - 1)) {
    st.SkipWithError("the sysop's record was not found last");
    return;
  }
  for (auto _ : st) benchmark::DoNotOptimize(search());
  st.counters["reads"] = double(io.syscr);
}
void BM_PointerSearch(benchmark::State& st) { PointerSearch<false>(st); }
void BM_PointerSearchLiteral(benchmark::State& st) { PointerSearch<true>(st); }
BENCHMARK(BM_PointerSearch)->ArgName("users")->Arg(10)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerSearchLiteral)
    ->ArgName("users")
    ->Arg(10)
    ->Arg(30000)
    ->Unit(benchmark::kMicrosecond);

// Alternating Up and Down, starting with Up.
std::function<std::string()> UpDown() {
  auto up = std::make_shared<bool>(false);
  return [up] {
    *up = !*up;
    return keys::Special(*up ? keys::kUp : keys::kDown);
  };
}

// The header scan started at message 16000 of the 32,767-message area;
// one step is Up or Down to the neighbouring record and its header drawn.
void BM_ScanStep(benchmark::State& st) {
  TreeShape shape;
  shape.messages = 32767;
  shape.users = 30000;
  ScaleHost& h = HostFor(shape);
  test::TestProgram p(h.MakeEnv());
  KeyDriver d(st, p, {"1", "6", "0", "0", "0", "\r"}, UpDown());
  d.Run([&] {
    p.Call([&](Session& vx) {
      AsSysop(vx, p.env);
      ScanHeaders(vx, kCtlFile);
    });
  });
}
BENCHMARK(BM_ScanStep)->Unit(benchmark::kMicrosecond);

// The message control maintenance view at message 16000 of the same area;
// one step is Up or Down: open exclusive, one record read, close, 20 rows.
void BM_MaintStep(benchmark::State& st) {
  TreeShape shape;
  shape.messages = 32767;
  shape.users = 30000;
  ScaleHost& h = HostFor(shape);
  test::TestProgram p(h.MakeEnv());
  KeyDriver d(st, p, {"1", "6", "0", "0", "0", "\r"}, UpDown());
  d.Run([&] {
    p.Call([&](Session& vx) {
      AsSysop(vx, p.env);
      MessageCTLmaint(vx, kAreaDir);
    });
  });
}
BENCHMARK(BM_MaintStep)->Unit(benchmark::kMicrosecond);

// The message list opened on the 32,767-message area at message 16000 (the
// page read backward and forward from it) and at the last message; one
// iteration is the whole L: the page read, drawn, and Esc taken.
void BM_ListOpen(benchmark::State& st) {
  TreeShape shape;
  shape.messages = 32767;
  shape.users = 30000;
  ScaleHost& h = HostFor(shape);
  test::TestProgram p(h.MakeEnv());
  const int64_t at = MsgOffset(st.range(0), 0);
  for (auto _ : st) {
    p.backend.Push("\x1b");
    p.Call([&](Session& vx) {
      AsSysop(vx, p.env);
      benchmark::DoNotOptimize(MessageList(vx, kCtlFile, at, "General messages"));
    });
  }
}
BENCHMARK(BM_ListOpen)->ArgName("at")->Arg(16000)->Arg(32767)->Unit(benchmark::kMicrosecond);

// A page step of the list in the same area: PgDn and PgUp in turn from
// message 16000, each reading message.ctl from the selection on.
void BM_ListStep(benchmark::State& st) {
  TreeShape shape;
  shape.messages = 32767;
  shape.users = 30000;
  ScaleHost& h = HostFor(shape);
  test::TestProgram p(h.MakeEnv());
  auto down = std::make_shared<bool>(false);
  KeyDriver d(st, p, {}, [down] {
    *down = !*down;
    return keys::Special(*down ? keys::kPgDn : keys::kPgUp);
  });
  d.Run([&] {
    p.Call([&](Session& vx) {
      AsSysop(vx, p.env);
      MessageList(vx, kCtlFile, MsgOffset(16000, 0), "General messages");
    });
  });
}
BENCHMARK(BM_ListStep)->Unit(benchmark::kMicrosecond);

// F's search through all 32,767 messages (headers and ten-line texts) for a
// text none holds. mes_read_ratio: the bytes read from the .MES files over
// their size (1: each file read once).
void BM_FindNone(benchmark::State& st) {
  TreeShape shape;
  shape.messages = 32767;
  shape.users = 30000;
  ScaleHost& h = HostFor(shape);
  const Env env = h.MakeEnv();
  const std::filesystem::path gtmsgs = h.Tree().Native(std::string(kAreaDir) + "\\GTMSGS");
  const std::filesystem::path ctl = h.Tree().Native(kCtlFile);
  long long mesBytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(gtmsgs)) mesBytes += (long long)e.file_size();
  const IoCounts before = SampleIo();
  if (FindMessageText(env, kCtlFile, 128, "no such text anywhere")) {
    st.SkipWithError("the search found a message");
    return;
  }
  const IoCounts io = IoBetween(before, SampleIo());
  for (auto _ : st) benchmark::DoNotOptimize(FindMessageText(env, kCtlFile, 128, "no such text anywhere"));
  st.counters["mes_read_ratio"] =
      double(io.rchar - (long long)std::filesystem::file_size(ctl)) / double(mesBytes);
  st.counters["reads"] = double(io.syscr);
}
BENCHMARK(BM_FindNone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx::bench

BENCHMARK_MAIN();
