// Record access to the host's files: one positioned read or write per
// record, and searches that read the file in large blocks so that a user.ctl
// of thousands of users costs a handful of system calls.
#include "hostfiles/recordfile.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "hostfiles/gtmdir.h"
#include "platform/cp437.h"

namespace vx {
namespace {

constexpr size_t kMinBlock = 512 * 1024;

// Reads one record of type R at offset (zeros past the end of the file).
template <class R, class Decode>
R ReadOne(const HostFile& f, int64_t offset, Decode decode) {
  std::array<uint8_t, R::kSize> b{};
  f.ReadAt(offset, b);
  return decode(std::span<const uint8_t, R::kSize>(b));
}

// Writes one record at offset with one positioned write.
template <class R>
void WriteOne(HostFile& f, int64_t offset, const R& r) {
  auto b = Encode(r);
  f.WriteAt(offset, b);
}

// True when the record's whole 31-byte Name, upper-cased in the PC character
// set (a-z and the accented letters with a capital), holds search. The
// name is upper-cased into a buffer on the stack: the search looks at every
// record of the file, so nothing is decoded or allocated per record.
bool NameHolds(std::span<const uint8_t, UserRecord::kSize> rec, std::string_view search) {
  std::span<const uint8_t, 31> name = PeekUserName(rec);
  char upper[31];
  UpperCp437Copy(name.data(), name.size(), upper);
  return std::string_view(upper, sizeof upper).find(search) != std::string_view::npos;
}

// Walks the file in blocks of at least 512 KiB (a whole number of records of
// size recSize, so none straddles two reads) and returns the file offset of
// the record that visitBlock finds: it gets each block's file offset and
// bytes and returns the offset of a record inside the block, or nullopt to
// go on. The length is taken once: records the board appends during the walk
// are not visited.
// A walk may start at any record boundary (start), for the screens that look
// at one part of a file (a page of the message list, a search from the
// message shown).
template <class VisitBlock>
std::optional<int64_t> ScanBlocksOf(const HostFile& f, size_t recSize, bool includePartial,
                                    VisitBlock&& visitBlock, int64_t start = 0) {
  if (recSize == 0) return std::nullopt;
  const int64_t length = f.Length();
  const int64_t rs = int64_t(recSize);
  const int64_t end = includePartial ? (length + rs - 1) / rs * rs : length / rs * rs;
  const int64_t block = int64_t((kMinBlock + recSize - 1) / recSize * recSize);
  start = std::max<int64_t>(0, start / rs * rs);
  const size_t bufSize = size_t(std::min(block, std::max<int64_t>(end - start, rs)));
  // Left uninitialised: every read fills what it covers (zeros past the end).
  std::unique_ptr<uint8_t[]> buf(new uint8_t[bufSize]);
  for (int64_t pos = start; pos < end; pos += block) {
    const int64_t n = std::min(block, end - pos);
    std::span<uint8_t> chunk(buf.get(), size_t(n));
    f.ReadAt(pos, chunk);
    if (std::optional<size_t> at = visitBlock(pos, std::span<const uint8_t>(chunk))) return pos + int64_t(*at);
  }
  return std::nullopt;
}

// ScanBlocksOf with a test per record: visit gets each record's file offset
// and bytes (a partial last record zero-filled when includePartial is set)
// and returns true to stop. A template, so the test is inlined into the loop.
template <class Visit>
std::optional<int64_t> ScanBlocks(const HostFile& f, size_t recSize, bool includePartial, Visit&& visit,
                                  int64_t start = 0) {
  return ScanBlocksOf(
      f, recSize, includePartial,
      [&](int64_t pos, std::span<const uint8_t> chunk) -> std::optional<size_t> {
        for (size_t at = 0; at + recSize <= chunk.size(); at += recSize)
          if (visit(pos + int64_t(at), chunk.subspan(at, recSize))) return at;
        return std::nullopt;
      },
      start);
}

// The whole message.ctl records before `before`, walked backward (the nearest
// first) in blocks of the same size as the forward walk; record 0 is not
// visited. visit returns true to stop.
template <class Visit>
void ScanMsgBlocksBack(const HostFile& f, int64_t before, Visit&& visit) {
  const int64_t rs = int64_t(MsgHeader::kSize);
  before = std::min(before, f.Length() / rs * rs) / rs * rs;
  const int64_t block = int64_t((kMinBlock + MsgHeader::kSize - 1) / MsgHeader::kSize * MsgHeader::kSize);
  std::vector<uint8_t> buf;
  for (int64_t stop = before; stop > rs;) {
    const int64_t pos = std::max(rs, stop - block);
    buf.resize(size_t(stop - pos));
    f.ReadAt(pos, buf);
    for (int64_t at = stop - pos - rs; at >= 0; at -= rs)
      if (visit(pos + at, std::span<const uint8_t>(buf).subspan(size_t(at), MsgHeader::kSize))) return;
    stop = pos;
  }
}

// A live record: not killed, and not the area's header record.
bool LiveAt(int64_t offset, std::span<const uint8_t> rec) {
  return offset >= int64_t(MsgHeader::kSize) && PeekMsgDeleted(rec.first<MsgHeader::kSize>()) != 1;
}

}  // namespace

MsgHeader ReadMsgHeader(const HostFile& f, int64_t offset) {
  return ReadOne<MsgHeader>(f, offset, DecodeMsgHeader);
}

void WriteMsgHeader(HostFile& f, int64_t offset, const MsgHeader& h) { WriteOne(f, offset, h); }

UserRecord ReadUserRecord(const HostFile& f, int64_t offset) {
  return ReadOne<UserRecord>(f, offset, DecodeUserRecord);
}

UserMsgRecord ReadUserMsgRecord(const HostFile& f, int64_t offset) {
  return ReadOne<UserMsgRecord>(f, offset, DecodeUserMsgRecord);
}

void WriteUserMsgRecord(HostFile& f, int64_t offset, const UserMsgRecord& r) { WriteOne(f, offset, r); }

UserMsgIndexRecord ReadUserMsgIndexRecord(const HostFile& f, int64_t offset) {
  return ReadOne<UserMsgIndexRecord>(f, offset, DecodeUserMsgIndexRecord);
}

FileRecord ReadFileRecord(const HostFile& f, int64_t offset) {
  return ReadOne<FileRecord>(f, offset, DecodeFileRecord);
}

std::vector<FileRecord> ReadFileRecords(const HostFile& f, size_t count) {
  std::vector<FileRecord> records;
  if (count == 0) return records;
  records.reserve(std::min<size_t>(count, size_t(f.Length()) / FileRecord::kSize));
  ScanBlocks(f, FileRecord::kSize, false, [&](int64_t, std::span<const uint8_t> rec) {
    records.push_back(DecodeFileRecord(rec.first<FileRecord::kSize>()));
    return records.size() >= count;
  });
  return records;
}

// Blocks are a whole number of records and at least 512 KiB, so no record
// straddles two reads. The length is taken once: records the board appends
// during the walk are not visited.
std::optional<int64_t> ScanRecords(const HostFile& f, size_t recSize, bool includePartial,
                                   const std::function<bool(int64_t, std::span<const uint8_t>)>& visit) {
  return ScanBlocks(f, recSize, includePartial, visit);
}

// The start-up search reads record 0 before it looks at the length, so an
// empty file still has one all-zero record tested (and an empty search text
// matches it); after that it goes on while the offset is below the length.
std::optional<int64_t> FindUserByName(const HostFile& userCtl, std::string_view name) {
  const std::string search = UpperCp437Text(RTrim(name));
  if (userCtl.Length() == 0) {
    std::array<uint8_t, UserRecord::kSize> zero{};
    return NameHolds(zero, search) ? std::optional<int64_t>(0) : std::nullopt;
  }
  return ScanBlocks(userCtl, UserRecord::kSize, true, [&](int64_t, std::span<const uint8_t> rec) {
    return NameHolds(rec.first<UserRecord::kSize>(), search);
  });
}

MessageCtlReader::MessageCtlReader(const HostFile& f, size_t blockBytes)
    : f_(f),
      length_(f.Length()),
      end_(length_ / int64_t(MsgHeader::kSize) * int64_t(MsgHeader::kSize)),
      blockBytes_(std::max(blockBytes, MsgHeader::kSize)) {}

// The buffer is never larger than the file's whole records, so reading a
// small area with a large block costs no large allocation.
std::optional<MsgHeader> MessageCtlReader::At(int64_t offset) {
  constexpr int64_t kRec = int64_t(MsgHeader::kSize);
  if (offset < 0 || offset + kRec > end_) return std::nullopt;
  if (start_ < 0 || offset < start_ || offset + kRec > start_ + int64_t(valid_)) {
    const size_t size = size_t(std::min<int64_t>(int64_t(blockBytes_), end_));
    if (!block_) block_.reset(new uint8_t[size]);
    const size_t want = size_t(std::min<int64_t>(int64_t(size), end_ - offset));
    start_ = offset;
    valid_ = f_.ReadSome(offset, std::span<uint8_t>(block_.get(), want));
    if (offset + kRec > start_ + int64_t(valid_)) return std::nullopt;
  }
  return DecodeMsgHeader(
      std::span<const uint8_t, MsgHeader::kSize>(block_.get() + (offset - start_), MsgHeader::kSize));
}

std::optional<int64_t> FindMessageRecord(const HostFile& messageCtl, int n, MsgHeader& found) {
  MessageCtlReader ctl(messageCtl, kMinBlock);
  for (int64_t at = MsgHeader::kSize; std::optional<MsgHeader> h = ctl.At(at); at += MsgHeader::kSize) {
    if (h->MsgNum != n) continue;
    found = *h;
    return at;
  }
  return std::nullopt;
}

// Deleted is not looked at: the first record with the user's HashCode is the
// user's, a partial last record included when its HashCode is stored. A
// record is the user's only when its HashCode is stored in the file: the
// zeros that fill a partial last record past the end, or the record read past
// the end of an empty file, match nobody, HashCode 0 included. The reader and
// the user view both search this way, and a match is always bytes the board
// wrote.
std::optional<int64_t> FindPointerRecord(const HostFile& userMsgCtl, int16_t hashCode,
                                         UserMsgRecord* found) {
  const int64_t length = userMsgCtl.Length();
  std::optional<int64_t> at =
      ScanBlocksOf(userMsgCtl, UserMsgRecord::kSize, true,
                   [&](int64_t, std::span<const uint8_t> block) -> std::optional<size_t> {
                     std::optional<size_t> rec = FindUserMsgHashCode(block, hashCode);
                     if (rec && found)
                       *found = DecodeUserMsgRecord(block.subspan(*rec).first<UserMsgRecord::kSize>());
                     return rec;
                   });
  // Only the last record can be partial, so a match whose key lies past the
  // end is the last record tested: there is none after it.
  if (at && *at + int64_t(kUserMsgHashCodeAt + 2) > length) return std::nullopt;
  return at;
}

void StoreUserMsgRecord(HostFile& f, int64_t offset, const UserMsgRecord& r) {
  auto b = Encode(r);
  const int64_t room = std::max<int64_t>(0, f.Length() - offset);
  f.WriteAt(offset, std::span<const uint8_t>(b).first(size_t(std::min<int64_t>(room, int64_t(b.size())))));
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

std::vector<MsgAt> LiveMessages(const HostFile& ctl, int64_t from, size_t count, bool backward) {
  std::vector<MsgAt> found;
  if (count == 0) return found;
  auto take = [&](int64_t offset, std::span<const uint8_t> rec) {
    if (!LiveAt(offset, rec)) return false;
    found.push_back({offset, DecodeMsgHeader(rec.first<MsgHeader::kSize>())});
    return found.size() >= count;
  };
  if (backward)
    ScanMsgBlocksBack(ctl, from, take);
  else
    ScanBlocks(ctl, MsgHeader::kSize, false, take, from);
  return found;
}

std::optional<int64_t> FindLiveMessageFrom(
    const HostFile& ctl, int64_t from,
    const std::function<bool(int64_t, std::span<const uint8_t, MsgHeader::kSize>)>& test) {
  return ScanBlocks(
      ctl, MsgHeader::kSize, false,
      [&](int64_t offset, std::span<const uint8_t> rec) {
        return LiveAt(offset, rec) && test(offset, rec.first<MsgHeader::kSize>());
      },
      from);
}

}  // namespace vx
