// The move: the checks, the copy through the save, then the kill.
#include "ops/move.h"

#include <cctype>

#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "ops/undo.h"
#include "platform/file.h"
#include "platform/hostpath.h"

namespace vx::ops {
namespace {

constexpr int kNetworkArea = 1;

// The area directory as one name: upper-cased, so two spellings of one DOS
// path compare equal.
std::string DirectoryKey(const AreaEntry& area) {
  std::string d = AreaDirectory(area);
  for (char& c : d) c = char(std::toupper(static_cast<unsigned char>(c)));
  return d;
}

// The first live record of the area that carries n, read under deny write.
std::optional<MsgHeader> LiveRecord(const std::string& ctl, int n, const Env& env) {
  HostFile f = HostFile::Open(ctl, Access::BinaryReadDenyWrite, env);
  std::optional<MsgHeader> found;
  FindLiveMessageFrom(f, int64_t(MsgHeader::kSize), [&](int64_t, std::span<const uint8_t, MsgHeader::kSize> rec) {
    const MsgHeader h = DecodeMsgHeader(rec);
    if (h.MsgNum != n) return false;
    found = h;
    return true;
  });
  return found;
}

// The files the kill will hold, tried now (exclusive, not created), so a
// board holding one refuses the move before anything is copied.
void TryKillFiles(const std::string& ctl, int n, const Env& env) {
  for (const std::string& path : {ctl, AreaPaths::OfMessageCtl(ctl).Mes(n)}) {
    HostFile f = HostFile::Open(path, Access::TextInputExclusive, env);
    f.Close();
  }
}

// The new message: the record's fields kept, the reply links dropped.
NewMessage CopyOf(const MsgHeader& h, std::vector<std::string> lines) {
  NewMessage m;
  m.header = h;
  m.header.Deleted = 0;
  m.header.Reply1 = m.header.Reply2 = m.header.Reply3 = 0;
  m.header.OrigMsg = 0;
  m.lines = std::move(lines);
  return m;
}

bool IsKilled(KillStatus s) {
  return s == KillStatus::Killed || s == KillStatus::TextFileGone || s == KillStatus::TextLeft;
}

}  // namespace

MoveResult MoveMessage(const std::vector<AreaEntry>& areas, int from, int to, int n, const Env& env,
                       const MoveOptions& options) {
  const AreaEntry& source = areas.at(size_t(from - 1));
  const AreaEntry& target = areas.at(size_t(to - 1));
  MoveResult r;
  if (from == to || DirectoryKey(source) == DirectoryKey(target)) {
    r.status = MoveStatus::SameArea;
    return r;
  }
  const int sourceType = AREATYPE(source.Directory), targetType = AREATYPE(target.Directory);
  if (sourceType != targetType && (sourceType == kNetworkArea || targetType == kNetworkArea)) {
    r.status = MoveStatus::OtherType;
    return r;
  }
  const std::string ctl = AreaDirectory(source, "\\message.ctl");
  const std::optional<MsgHeader> record = LiveRecord(ctl, n, env);
  if (!record) return r;
  r.record = *record;
  if (record->MsgFlags == 1) {
    r.status = MoveStatus::Sticky;
    return r;
  }
  TryKillFiles(ctl, n, env);
  NewMessage copy = CopyOf(*record, ReadMessageBlock(ctl, n, env));
  if (options.dryRun) {
    r.status = MoveStatus::Checked;
    return r;
  }
  const SaveResult saved = AppendMessage(AreaDirectory(target), copy, env);
  if (saved.status == SaveStatus::RefusedHiddenData) {
    r.status = MoveStatus::HiddenData;
    return r;
  }
  r.newNumber = saved.number;
  if (options.copied) options.copied(saved);
  r.status = MoveStatus::CopiedNotKilled;
  try {
    const KillOutcome killed = KillMessage(ctl, n, env);
    if (IsKilled(killed.status)) r.status = MoveStatus::Moved;
  } catch (const RuntimeError& e) {
    r.killError = e;
  }
  return r;
}

}  // namespace vx::ops
