// The one-byte record changes, checked against the message's number under
// the exclusive open.
#include "ops/flags.h"

#include <optional>

#include "hostfiles/recordfile.h"
#include "platform/file.h"

namespace vx::ops {
namespace {

constexpr int64_t kRec = int64_t(MsgHeader::kSize);

}  // namespace

// The offset is only a first guess: the record there is used if it carries msgNum, otherwise the
// number is searched for. On NotFound, change is not called and nothing is written.
RecordChange ChangeMessageRecord(std::string_view ctlHostPath, int64_t offset, int16_t msgNum,
                                 const std::function<void(MsgHeader&)>& change, const Env& env,
                                 MsgHeader* written) {
  HostFile f = HostFile::Open(ctlHostPath, Access::BinaryReadWriteExclusive, env);
  MsgHeader rec;
  RecordChange how = RecordChange::Changed;
  // The whole record must fit: offset 256 needs a length of at least 384.
  const bool inFile = offset >= 0 && offset + kRec <= f.Length();
  if (inFile) rec = ReadMsgHeader(f, offset);
  if (!inFile || rec.MsgNum != msgNum) {
    std::optional<int64_t> at = FindMessageRecord(f, msgNum, rec);
    if (!at) return RecordChange::NotFound;
    how = *at == offset ? RecordChange::Changed : RecordChange::Followed;
    offset = *at;
  }
  change(rec);
  // All 128 bytes go back; fields that change left alone return as read.
  WriteMsgHeader(f, offset, rec);
  if (written) *written = rec;
  return how;
}

}  // namespace vx::ops
