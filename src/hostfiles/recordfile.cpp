// Record access to the host's files: one positioned read or write per
// record, and searches that read the file in large blocks so that a user.ctl
// of thousands of users costs a handful of system calls.
#include "hostfiles/recordfile.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "hostfiles/gtmdir.h"

namespace vx {
namespace {

constexpr size_t kMinBlock = 64 * 1024;

// Reads one record of type R at offset (zeros past the end of the file).
template <class R, class Decode>
R ReadOne(const HostFile& f, int64_t offset, Decode decode) {
  std::array<uint8_t, R::kSize> b{};
  f.ReadAt(offset, b);
  return decode(std::span<const uint8_t, R::kSize>(b));
}

// ASCII upper case, as the host compares names (other bytes unchanged).
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return u;
}

// True when the record's whole 31-byte Name, upper-cased, holds search.
bool NameHolds(std::span<const uint8_t> rec, const std::string& search) {
  UserRecord u = DecodeUserRecord(rec.first<UserRecord::kSize>());
  return Upper(FieldBytes(u.Name)).find(search) != std::string::npos;
}

}  // namespace

MsgHeader ReadMsgHeader(const HostFile& f, int64_t offset) {
  return ReadOne<MsgHeader>(f, offset, DecodeMsgHeader);
}

void WriteMsgHeader(HostFile& f, int64_t offset, const MsgHeader& h) {
  auto b = Encode(h);
  f.WriteAt(offset, b);
}

UserRecord ReadUserRecord(const HostFile& f, int64_t offset) {
  return ReadOne<UserRecord>(f, offset, DecodeUserRecord);
}

UserMsgRecord ReadUserMsgRecord(const HostFile& f, int64_t offset) {
  return ReadOne<UserMsgRecord>(f, offset, DecodeUserMsgRecord);
}

void WriteUserMsgRecord(HostFile& f, int64_t offset, const UserMsgRecord& r) {
  auto b = Encode(r);
  f.WriteAt(offset, b);
}

UserMsgIndexRecord ReadUserMsgIndexRecord(const HostFile& f, int64_t offset) {
  return ReadOne<UserMsgIndexRecord>(f, offset, DecodeUserMsgIndexRecord);
}

FileRecord ReadFileRecord(const HostFile& f, int64_t offset) {
  return ReadOne<FileRecord>(f, offset, DecodeFileRecord);
}

// Blocks are a whole number of records and at least 64 KiB, so no record
// straddles two reads. The length is taken once: records the board appends
// during the walk are not visited.
std::optional<int64_t> ScanRecords(const HostFile& f, size_t recSize, bool includePartial,
                                   const std::function<bool(int64_t, std::span<const uint8_t>)>& visit) {
  if (recSize == 0) return std::nullopt;
  const int64_t length = f.Length();
  const int64_t rs = int64_t(recSize);
  const int64_t end = includePartial ? (length + rs - 1) / rs * rs : length / rs * rs;
  const int64_t block = int64_t((kMinBlock + recSize - 1) / recSize * recSize);
  std::vector<uint8_t> buf(size_t(std::min(block, std::max<int64_t>(end, rs))));
  for (int64_t pos = 0; pos < end; pos += block) {
    const int64_t n = std::min(block, end - pos);
    std::span<uint8_t> chunk(buf.data(), size_t(n));
    f.ReadAt(pos, chunk);  // the part past the end of the file reads as zeros
    for (int64_t at = 0; at < n; at += rs)
      if (visit(pos + at, chunk.subspan(size_t(at), recSize))) return pos + at;
  }
  return std::nullopt;
}

// The start-up search reads record 0 before it looks at the length, so an
// empty file still has one all-zero record tested (and an empty search text
// matches it); after that it goes on while the offset is below the length.
std::optional<int64_t> FindUserByName(const HostFile& userCtl, std::string_view name) {
  const std::string search = Upper(RTrim(name));
  if (userCtl.Length() == 0) {
    std::array<uint8_t, UserRecord::kSize> zero{};
    return NameHolds(zero, search) ? std::optional<int64_t>(0) : std::nullopt;
  }
  return ScanRecords(userCtl, UserRecord::kSize, true,
                     [&](int64_t, std::span<const uint8_t> rec) { return NameHolds(rec, search); });
}

// Deleted is not looked at: the first record with the user's HashCode is the
// user's, a partial last record (zero-filled) included.
std::optional<int64_t> FindPointerRecord(const HostFile& userMsgCtl, int16_t hashCode) {
  return ScanRecords(userMsgCtl, UserMsgRecord::kSize, true,
                     [&](int64_t, std::span<const uint8_t> rec) {
                       return DecodeUserMsgRecord(rec.first<UserMsgRecord::kSize>()).HashCode ==
                              hashCode;
                     });
}

// The last message is read at 128 x (count - 1); for a file shorter than one
// record that offset is negative and the read fails with error 63, as the
// host's own reader does.
AreaSummary ReadAreaSummary(const HostFile& messageCtl) {
  AreaSummary s;
  s.length = messageCtl.Length();
  s.numberBase = ReadMsgHeader(messageCtl, 0).MsgNum;
  s.first = ReadMsgHeader(messageCtl, MsgHeader::kSize).MsgNum;
  s.last = ReadMsgHeader(messageCtl, int64_t(MsgHeader::kSize) * (s.length / 128 - 1)).MsgNum;
  return s;
}

}  // namespace vx
