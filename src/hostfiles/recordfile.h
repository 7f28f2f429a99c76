// Reading and writing the host's record files: one positioned read per
// record, searches in blocks of 512 KiB or more.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "hostfiles/records.h"
#include "platform/file.h"

namespace vx {

MsgHeader ReadMsgHeader(const HostFile& f, int64_t offset);
void WriteMsgHeader(HostFile& f, int64_t offset, const MsgHeader& h);
UserRecord ReadUserRecord(const HostFile& f, int64_t offset);
UserMsgRecord ReadUserMsgRecord(const HostFile& f, int64_t offset);
void WriteUserMsgRecord(HostFile& f, int64_t offset, const UserMsgRecord& r);
UserMsgIndexRecord ReadUserMsgIndexRecord(const HostFile& f, int64_t offset);
FileRecord ReadFileRecord(const HostFile& f, int64_t offset);
// The first count records of files.ctl (fewer when the file holds fewer whole
// records), read in large blocks.
std::vector<FileRecord> ReadFileRecords(const HostFile& f, size_t count);

// Walks the records of size recSize from offset 0 in blocks; the visitor gets
// each record's offset and bytes (a partial last record is zero-filled when
// includePartial is set) and returns true to stop. Returns the offset where it
// stopped, or nullopt when the walk reached the end.
std::optional<int64_t> ScanRecords(const HostFile& f, size_t recSize, bool includePartial,
                                   const std::function<bool(int64_t, std::span<const uint8_t>)>& visit);

// message.ctl read record by record through one block buffer, the one way
// the programs read runs of its records: a record that lies wholly in the
// block read last comes from it, any other brings in the block that starts
// at its offset (blockBytes long, or up to the last whole record). The
// length is taken once, when the reader is made: records the board appends
// later are not read through it, and a file cut while it is read ends where
// the read found its end.
class MessageCtlReader {
 public:
  MessageCtlReader(const HostFile& f, size_t blockBytes);
  // The whole record at offset; nullopt when there is none there (before the
  // file, past its last whole record, or past the end a read found).
  std::optional<MsgHeader> At(int64_t offset);
  // The file's length when the reader was made, and the end of its last
  // whole record then.
  int64_t Length() const { return length_; }
  int64_t End() const { return end_; }

 private:
  const HostFile& f_;
  int64_t length_;
  int64_t end_;
  size_t blockBytes_;
  std::unique_ptr<uint8_t[]> block_;  // made on the first read
  int64_t start_ = -1;                // the file offset of block_[0]
  size_t valid_ = 0;                  // the bytes the last read gave
};

// The first whole message.ctl record from record 1 on whose MsgNum is n,
// searched in large blocks (record 0 is the area's header, and the partial
// tail of a file is not a record). Returns its offset and decodes it into found.
std::optional<int64_t> FindMessageRecord(const HostFile& messageCtl, int n, MsgHeader& found);
// The first user.ctl record whose Name, upper-cased, contains search
// (upper-cased, trailing blanks removed); both are upper-cased in the PC
// character set, so "jürgen" finds "JÜRGEN". Every record is tested, a
// partial last one too. Returns its offset.
std::optional<int64_t> FindUserByName(const HostFile& userCtl, std::string_view name);
// The first user_msg.ctl record whose HashCode matches; returns its offset
// and, when found is given, decodes the record into it from the block the
// search read (a partial last record zero-filled, as a record read fills it).
// A record matches only when its HashCode is stored in the file: an empty
// file, or a last record cut before its HashCode, holds no record for anyone.
std::optional<int64_t> FindPointerRecord(const HostFile& userMsgCtl, int16_t hashCode,
                                         UserMsgRecord* found = nullptr);
// Writes a pointer record back at offset without lengthening the file: of a
// partial last record only the bytes the file holds are written, so no write
// of a pointer ever adds a record.
void StoreUserMsgRecord(HostFile& f, int64_t offset, const UserMsgRecord& r);

// A message.ctl record and its offset.
struct MsgAt {
  int64_t offset = 0;
  MsgHeader header;
};
// Up to count live records of message.ctl (not killed; record 0 and the
// partial tail of a file are no records), read in blocks: forward from the
// record at offset from on, or backward from the record before from, the
// nearest first.
std::vector<MsgAt> LiveMessages(const HostFile& messageCtl, int64_t from, size_t count, bool backward);
// The offset of the first live record from offset from on whose bytes pass
// test, read in blocks; nullopt when none does.
std::optional<int64_t> FindLiveMessageFrom(
    const HostFile& messageCtl, int64_t from,
    const std::function<bool(int64_t, std::span<const uint8_t, MsgHeader::kSize>)>& test);

// message.ctl summary: NumberBase, first and last message numbers. last is
// read at 128 x (count - 1), which is -128 for an empty file (error 63).
struct AreaSummary {
  int16_t numberBase = 0;
  int16_t first = 0;
  int16_t last = 0;
  int64_t length = 0;
};
AreaSummary ReadAreaSummary(const HostFile& messageCtl);
inline int64_t MsgOffset(int64_t number, int64_t numberBase) { return 128 * (number - numberBase); }

}  // namespace vx
