// The host's fixed-length records. Each format is encoded and decoded in one
// place (records.cpp) from one table of offset, width and type; no screen
// computes an offset or a field layout of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "hostfiles/fields.h"

namespace vx {

// message.ctl: 128-byte records; record 0 is the area header record.
struct MsgHeader {
  static constexpr size_t kSize = 128;
  uint8_t Deleted = 0;      // 0 live, 1 killed
  int16_t MsgNum = 0;       // record 0: NumberBase
  TextField<31> Sender{};
  TextField<31> Addressee{};
  TextField<31> Topic{};
  TextField<9> Date{};      // "MM-DD-YY" + NUL or blank
  int16_t DestNet = 0;
  TextField<6> MsgTime{};   // "HH:MM" + NUL
  uint8_t Weekday = 0;      // 1 Sunday .. 7 Saturday, 0 not set
  uint8_t MsgFlags = 0;     // 1 sticky
  uint8_t Filler = 0;
  int16_t DestNode = 0;
  uint8_t PermPvt = 0;      // 0 none, 1 private, 2 no-kill
  uint8_t Rcvd = 0;         // 33 received
  int16_t Reply1 = 0, Reply2 = 0, Reply3 = 0;
  int16_t OrigMsg = 0;
  bool operator==(const MsgHeader&) const = default;
};

// user.ctl: 176-byte records.
struct UserRecord {
  static constexpr size_t kSize = 176;
  uint8_t Deleted = 0;
  TextField<31> Name{};
  TextField<9> FirstUseDate{};
  TextField<6> FirstUseTime{};
  TextField<9> LastUseDate{};
  TextField<6> LastUseTime{};
  int16_t Credits = 0, Charges = 0, TimesOn = 0;
  uint8_t Banned = 0, Expert = 0, More = 0;
  TextField<31> Home{};
  TextField<11> Phone{};
  TextField<21> Password{};
  uint8_t Privilege = 0;
  int16_t Calls = 0, AccumTime = 0;
  uint8_t Protocol = 0;
  int16_t ScreenLg = 0;
  int16_t UploadsK = 0, UploadsFiles = 0, DnloadsK = 0, DnloadsFiles = 0;
  int32_t CallerNo = 0;
  int16_t HashCode = 0;
  TextField<10> CBHandle{};
  TextField<10> Filler{};
  bool operator==(const UserRecord&) const = default;
};

// user_msg.ctl: 16-byte last-read pointer records.
struct UserMsgRecord {
  static constexpr size_t kSize = 16;
  uint8_t Deleted = 0;
  int16_t PriorRead = 0;
  int16_t Highscan = 0;
  int32_t CallerNo = 0;
  int16_t HashCode = 0;
  uint8_t Banned = 0;
  int16_t Marked1 = 0, Marked2 = 0;
  bool operator==(const UserMsgRecord&) const = default;
};

// user_msg.idx: 6-byte records kept by the host.
struct UserMsgIndexRecord {
  static constexpr size_t kSize = 6;
  uint8_t HashDel = 0;
  uint8_t Hreused = 0;
  int16_t Hcode = 0;
  int16_t Hptr = 0;
  bool operator==(const UserMsgIndexRecord&) const = default;
};

// files.ctl: 112-byte records, numbered from 1 by the file library view.
struct FileRecord {
  static constexpr size_t kSize = 112;
  uint8_t Deleted = 0;
  TextField<31> FileSpec{};
  TextField<61> FilePath{};
  int32_t FileSize = 0;
  uint8_t FileDate1 = 0, FileDate2 = 0;
  int16_t FileYear = 0;
  std::array<uint8_t, 8> FilesPrivel{};
  std::array<uint8_t, 3> FileFiller{};
  bool operator==(const FileRecord&) const = default;
};

// Key fields read straight from encoded bytes, for searches that look at
// every record of a file and need one field of it, not the whole record.
// Inline, so a search over thousands of records runs as one tight loop; the
// field tables in records.cpp place these fields at these same constants.
inline constexpr size_t kMsgDeletedAt = 0;
inline constexpr size_t kMsgNumAt = 1;
inline uint8_t PeekMsgDeleted(std::span<const uint8_t, MsgHeader::kSize> b) { return b[kMsgDeletedAt]; }
inline int16_t PeekMsgNum(std::span<const uint8_t, MsgHeader::kSize> b) {
  return int16_t(uint16_t(b[kMsgNumAt]) | uint16_t(b[kMsgNumAt + 1]) << 8);
}
inline constexpr size_t kUserMsgHashCodeAt = 9;
inline constexpr size_t kUserNameAt = 1;
inline int16_t PeekUserMsgHashCode(std::span<const uint8_t, UserMsgRecord::kSize> b) {
  return int16_t(uint16_t(b[kUserMsgHashCodeAt]) | uint16_t(b[kUserMsgHashCodeAt + 1]) << 8);
}
// The offset of the first record in a run of whole user_msg.ctl records
// whose HashCode is code (the search of every area's pointer file).
std::optional<size_t> FindUserMsgHashCode(std::span<const uint8_t> records, int16_t code);
inline std::span<const uint8_t, 31> PeekUserName(std::span<const uint8_t, UserRecord::kSize> b) {
  return b.subspan<kUserNameAt, 31>();
}

// "Sunday" .. "Saturday" for a stored Weekday of 1 to 7, nullptr otherwise.
const char* WeekdayName(int weekday);

// Decoders take exactly kSize bytes; encoders write exactly kSize bytes.
MsgHeader DecodeMsgHeader(std::span<const uint8_t, MsgHeader::kSize> b);
void EncodeMsgHeader(const MsgHeader& r, std::span<uint8_t, MsgHeader::kSize> b);
UserRecord DecodeUserRecord(std::span<const uint8_t, UserRecord::kSize> b);
void EncodeUserRecord(const UserRecord& r, std::span<uint8_t, UserRecord::kSize> b);
UserMsgRecord DecodeUserMsgRecord(std::span<const uint8_t, UserMsgRecord::kSize> b);
void EncodeUserMsgRecord(const UserMsgRecord& r, std::span<uint8_t, UserMsgRecord::kSize> b);
UserMsgIndexRecord DecodeUserMsgIndexRecord(std::span<const uint8_t, UserMsgIndexRecord::kSize> b);
void EncodeUserMsgIndexRecord(const UserMsgIndexRecord& r,
                              std::span<uint8_t, UserMsgIndexRecord::kSize> b);
FileRecord DecodeFileRecord(std::span<const uint8_t, FileRecord::kSize> b);
void EncodeFileRecord(const FileRecord& r, std::span<uint8_t, FileRecord::kSize> b);

// Convenience: the encoded bytes of a record.
std::array<uint8_t, MsgHeader::kSize> Encode(const MsgHeader& r);
std::array<uint8_t, UserRecord::kSize> Encode(const UserRecord& r);
std::array<uint8_t, UserMsgRecord::kSize> Encode(const UserMsgRecord& r);
std::array<uint8_t, UserMsgIndexRecord::kSize> Encode(const UserMsgIndexRecord& r);
std::array<uint8_t, FileRecord::kSize> Encode(const FileRecord& r);

}  // namespace vx
