// The record codecs. Each record type has one table of offset, width, type
// and member; decoding and encoding both walk that table, so a layout is
// written down exactly once. Numbers are little-endian.
#include "hostfiles/records.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <cstdlib>
#include <cstring>

namespace vx {
namespace {

// Raw covers text fields and runs of bytes: both are stored byte for byte.
enum class Kind { Byte, Int16, Int32, Raw };

// One field of a record: where it lies, how wide it is, how it is stored,
// and where its member sits in the decoded struct.
template <class R>
struct FieldSpec {
  size_t offset;
  size_t width;
  Kind kind;
  uint8_t* (*member)(R&);
  const uint8_t* (*constMember)(const R&);
  size_t memberSize;
};

// Address and size of a member, from its pointer-to-member.
template <auto M>
struct MemberOf;
template <class R, class T, T R::*M>
struct MemberOf<M> {
  using Record = R;
  static uint8_t* At(R& r) { return reinterpret_cast<uint8_t*>(&(r.*M)); }
  static const uint8_t* ConstAt(const R& r) { return reinterpret_cast<const uint8_t*>(&(r.*M)); }
  static constexpr size_t kSize = sizeof(T);
};

// A table row for member M.
template <auto M>
constexpr FieldSpec<typename MemberOf<M>::Record> F(size_t offset, size_t width, Kind kind) {
  return {offset, width, kind, &MemberOf<M>::At, &MemberOf<M>::ConstAt, MemberOf<M>::kSize};
}

// Checks that a table covers the record from 0 to size without gaps or
// overlaps and that every width fits its member; evaluated at compile time.
template <class R, size_t N>
constexpr bool TableCovers(const FieldSpec<R> (&t)[N], size_t size) {
  size_t next = 0;
  for (const auto& f : t) {
    if (f.offset != next || f.width != f.memberSize) return false;
    if (f.kind == Kind::Byte && f.width != 1) return false;
    if (f.kind == Kind::Int16 && f.width != 2) return false;
    if (f.kind == Kind::Int32 && f.width != 4) return false;
    next = f.offset + f.width;
  }
  return next == size;
}

constexpr FieldSpec<MsgHeader> kMsgHeaderTable[] = {
    F<&MsgHeader::Deleted>(kMsgDeletedAt, 1, Kind::Byte),
    F<&MsgHeader::MsgNum>(kMsgNumAt, 2, Kind::Int16),
    F<&MsgHeader::Sender>(3, 31, Kind::Raw),
    F<&MsgHeader::Addressee>(34, 31, Kind::Raw),
    F<&MsgHeader::Topic>(65, 31, Kind::Raw),
    F<&MsgHeader::Date>(96, 9, Kind::Raw),
    F<&MsgHeader::DestNet>(105, 2, Kind::Int16),
    F<&MsgHeader::MsgTime>(107, 6, Kind::Raw),
    F<&MsgHeader::Weekday>(113, 1, Kind::Byte),
    F<&MsgHeader::MsgFlags>(114, 1, Kind::Byte),
    F<&MsgHeader::Filler>(115, 1, Kind::Byte),
    F<&MsgHeader::DestNode>(116, 2, Kind::Int16),
    F<&MsgHeader::PermPvt>(118, 1, Kind::Byte),
    F<&MsgHeader::Rcvd>(119, 1, Kind::Byte),
    F<&MsgHeader::Reply1>(120, 2, Kind::Int16),
    F<&MsgHeader::Reply2>(122, 2, Kind::Int16),
    F<&MsgHeader::Reply3>(124, 2, Kind::Int16),
    F<&MsgHeader::OrigMsg>(126, 2, Kind::Int16),
};
static_assert(TableCovers(kMsgHeaderTable, MsgHeader::kSize));

constexpr FieldSpec<UserRecord> kUserRecordTable[] = {
    F<&UserRecord::Deleted>(0, 1, Kind::Byte),
    F<&UserRecord::Name>(kUserNameAt, 31, Kind::Raw),
    F<&UserRecord::FirstUseDate>(32, 9, Kind::Raw),
    F<&UserRecord::FirstUseTime>(41, 6, Kind::Raw),
    F<&UserRecord::LastUseDate>(47, 9, Kind::Raw),
    F<&UserRecord::LastUseTime>(56, 6, Kind::Raw),
    F<&UserRecord::Credits>(62, 2, Kind::Int16),
    F<&UserRecord::Charges>(64, 2, Kind::Int16),
    F<&UserRecord::TimesOn>(66, 2, Kind::Int16),
    F<&UserRecord::Banned>(68, 1, Kind::Byte),
    F<&UserRecord::Expert>(69, 1, Kind::Byte),
    F<&UserRecord::More>(70, 1, Kind::Byte),
    F<&UserRecord::Home>(71, 31, Kind::Raw),
    F<&UserRecord::Phone>(102, 11, Kind::Raw),
    F<&UserRecord::Password>(113, 21, Kind::Raw),
    F<&UserRecord::Privilege>(134, 1, Kind::Byte),
    F<&UserRecord::Calls>(135, 2, Kind::Int16),
    F<&UserRecord::AccumTime>(137, 2, Kind::Int16),
    F<&UserRecord::Protocol>(139, 1, Kind::Byte),
    F<&UserRecord::ScreenLg>(140, 2, Kind::Int16),
    F<&UserRecord::UploadsK>(142, 2, Kind::Int16),
    F<&UserRecord::UploadsFiles>(144, 2, Kind::Int16),
    F<&UserRecord::DnloadsK>(146, 2, Kind::Int16),
    F<&UserRecord::DnloadsFiles>(148, 2, Kind::Int16),
    F<&UserRecord::CallerNo>(150, 4, Kind::Int32),
    F<&UserRecord::HashCode>(154, 2, Kind::Int16),
    F<&UserRecord::CBHandle>(156, 10, Kind::Raw),
    F<&UserRecord::Filler>(166, 10, Kind::Raw),
};
static_assert(TableCovers(kUserRecordTable, UserRecord::kSize));

constexpr FieldSpec<UserMsgRecord> kUserMsgRecordTable[] = {
    F<&UserMsgRecord::Deleted>(0, 1, Kind::Byte),
    F<&UserMsgRecord::PriorRead>(1, 2, Kind::Int16),
    F<&UserMsgRecord::Highscan>(3, 2, Kind::Int16),
    F<&UserMsgRecord::CallerNo>(5, 4, Kind::Int32),
    F<&UserMsgRecord::HashCode>(kUserMsgHashCodeAt, 2, Kind::Int16),
    F<&UserMsgRecord::Banned>(11, 1, Kind::Byte),
    F<&UserMsgRecord::Marked1>(12, 2, Kind::Int16),
    F<&UserMsgRecord::Marked2>(14, 2, Kind::Int16),
};
static_assert(TableCovers(kUserMsgRecordTable, UserMsgRecord::kSize));

constexpr FieldSpec<UserMsgIndexRecord> kUserMsgIndexTable[] = {
    F<&UserMsgIndexRecord::HashDel>(0, 1, Kind::Byte),
    F<&UserMsgIndexRecord::Hreused>(1, 1, Kind::Byte),
    F<&UserMsgIndexRecord::Hcode>(2, 2, Kind::Int16),
    F<&UserMsgIndexRecord::Hptr>(4, 2, Kind::Int16),
};
static_assert(TableCovers(kUserMsgIndexTable, UserMsgIndexRecord::kSize));

// FilesPrivel and FileFiller are runs of one-byte numbers, copied as stored.
constexpr FieldSpec<FileRecord> kFileRecordTable[] = {
    F<&FileRecord::Deleted>(0, 1, Kind::Byte),
    F<&FileRecord::FileSpec>(1, 31, Kind::Raw),
    F<&FileRecord::FilePath>(32, 61, Kind::Raw),
    F<&FileRecord::FileSize>(93, 4, Kind::Int32),
    F<&FileRecord::FileDate1>(97, 1, Kind::Byte),
    F<&FileRecord::FileDate2>(98, 1, Kind::Byte),
    F<&FileRecord::FileYear>(99, 2, Kind::Int16),
    F<&FileRecord::FilesPrivel>(101, 8, Kind::Raw),
    F<&FileRecord::FileFiller>(109, 3, Kind::Raw),
};
static_assert(TableCovers(kFileRecordTable, FileRecord::kSize));

// Fills a record from its bytes, field by field.
template <class R, size_t N>
R DecodeWith(const FieldSpec<R> (&table)[N], const uint8_t* b) {
  R r{};
  for (const auto& f : table) {
    uint8_t* m = f.member(r);
    const uint8_t* p = b + f.offset;
    switch (f.kind) {
      case Kind::Byte: *m = p[0]; break;
      case Kind::Int16: {
        int16_t v = int16_t(uint16_t(p[0] | (p[1] << 8)));
        std::memcpy(m, &v, sizeof v);
        break;
      }
      case Kind::Int32: {
        int32_t v = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                            (uint32_t(p[3]) << 24));
        std::memcpy(m, &v, sizeof v);
        break;
      }
      case Kind::Raw: std::memcpy(m, p, f.width); break;
    }
  }
  return r;
}

// Writes a record's fields into its bytes (every byte of the record is a
// field, so nothing is left over).
template <class R, size_t N>
void EncodeWith(const FieldSpec<R> (&table)[N], const R& r, uint8_t* b) {
  for (const auto& f : table) {
    const uint8_t* m = f.constMember(r);
    uint8_t* p = b + f.offset;
    switch (f.kind) {
      case Kind::Byte: p[0] = m[0]; break;
      case Kind::Int16: {
        int16_t v;
        std::memcpy(&v, m, sizeof v);
        p[0] = uint8_t(uint16_t(v) & 0xFF);
        p[1] = uint8_t(uint16_t(v) >> 8);
        break;
      }
      case Kind::Int32: {
        int32_t v;
        std::memcpy(&v, m, sizeof v);
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
        break;
      }
      case Kind::Raw: std::memcpy(p, m, f.width); break;
    }
  }
}

}  // namespace

MsgHeader DecodeMsgHeader(std::span<const uint8_t, MsgHeader::kSize> b) {
  return DecodeWith(kMsgHeaderTable, b.data());
}
void EncodeMsgHeader(const MsgHeader& r, std::span<uint8_t, MsgHeader::kSize> b) {
  EncodeWith(kMsgHeaderTable, r, b.data());
}
UserRecord DecodeUserRecord(std::span<const uint8_t, UserRecord::kSize> b) {
  return DecodeWith(kUserRecordTable, b.data());
}
void EncodeUserRecord(const UserRecord& r, std::span<uint8_t, UserRecord::kSize> b) {
  EncodeWith(kUserRecordTable, r, b.data());
}
UserMsgRecord DecodeUserMsgRecord(std::span<const uint8_t, UserMsgRecord::kSize> b) {
  return DecodeWith(kUserMsgRecordTable, b.data());
}
void EncodeUserMsgRecord(const UserMsgRecord& r, std::span<uint8_t, UserMsgRecord::kSize> b) {
  EncodeWith(kUserMsgRecordTable, r, b.data());
}
UserMsgIndexRecord DecodeUserMsgIndexRecord(std::span<const uint8_t, UserMsgIndexRecord::kSize> b) {
  return DecodeWith(kUserMsgIndexTable, b.data());
}
void EncodeUserMsgIndexRecord(const UserMsgIndexRecord& r,
                              std::span<uint8_t, UserMsgIndexRecord::kSize> b) {
  EncodeWith(kUserMsgIndexTable, r, b.data());
}
FileRecord DecodeFileRecord(std::span<const uint8_t, FileRecord::kSize> b) {
  return DecodeWith(kFileRecordTable, b.data());
}
void EncodeFileRecord(const FileRecord& r, std::span<uint8_t, FileRecord::kSize> b) {
  EncodeWith(kFileRecordTable, r, b.data());
}

std::array<uint8_t, MsgHeader::kSize> Encode(const MsgHeader& r) {
  std::array<uint8_t, MsgHeader::kSize> b{};
  EncodeMsgHeader(r, b);
  return b;
}
std::array<uint8_t, UserRecord::kSize> Encode(const UserRecord& r) {
  std::array<uint8_t, UserRecord::kSize> b{};
  EncodeUserRecord(r, b);
  return b;
}
std::array<uint8_t, UserMsgRecord::kSize> Encode(const UserMsgRecord& r) {
  std::array<uint8_t, UserMsgRecord::kSize> b{};
  EncodeUserMsgRecord(r, b);
  return b;
}
std::array<uint8_t, UserMsgIndexRecord::kSize> Encode(const UserMsgIndexRecord& r) {
  std::array<uint8_t, UserMsgIndexRecord::kSize> b{};
  EncodeUserMsgIndexRecord(r, b);
  return b;
}
std::array<uint8_t, FileRecord::kSize> Encode(const FileRecord& r) {
  std::array<uint8_t, FileRecord::kSize> b{};
  EncodeFileRecord(r, b);
  return b;
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
// Eight records to a test with 32-byte compares, on processors that have
// them: read from one byte into each record, the HashCode (bytes 9-10) is the
// 16-bit lane 4 of its half. Returns where the records with no match end (a
// multiple of 128, or less when the run has fewer records left).
__attribute__((target("avx2"))) size_t SkipUnmatchedWide(std::span<const uint8_t> records,
                                                         int16_t code) {
  static_assert(kUserMsgHashCodeAt == 9 && UserMsgRecord::kSize == 16);
  const __m256i want = _mm256_set1_epi16(code);
  const uint8_t* p = records.data() + 1;
  size_t at = 0;
  for (; at + 129 <= records.size(); at += 128) {
    const __m256i* q = reinterpret_cast<const __m256i*>(p + at);
    const __m256i a = _mm256_cmpeq_epi16(_mm256_loadu_si256(q), want);
    const __m256i b = _mm256_cmpeq_epi16(_mm256_loadu_si256(q + 1), want);
    const __m256i c = _mm256_cmpeq_epi16(_mm256_loadu_si256(q + 2), want);
    const __m256i d = _mm256_cmpeq_epi16(_mm256_loadu_si256(q + 3), want);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    if (uint32_t(_mm256_movemask_epi8(any)) & 0x03000300u) break;
  }
  return at;
}
}  // namespace
#endif

// The records with no match are passed over eight at a time where the
// processor allows it, else four to a test (one branch per 64 bytes); the
// rest of the run one record at a time.
std::optional<size_t> FindUserMsgHashCode(std::span<const uint8_t> records, int16_t code) {
  constexpr size_t kRec = UserMsgRecord::kSize;
  // 1 or 0, so four tests combine without a branch between them.
  auto holds = [&](size_t at) -> unsigned {
    return PeekUserMsgHashCode(records.subspan(at).first<kRec>()) == code;
  };
  const size_t whole = records.size() / kRec * kRec;
  size_t at = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) at = SkipUnmatchedWide(records.first(whole), code);
#endif
  for (; at + 4 * kRec <= whole; at += 4 * kRec)
    if (holds(at) | holds(at + kRec) | holds(at + 2 * kRec) | holds(at + 3 * kRec)) break;
  for (; at < whole; at += kRec)
    if (holds(at)) return at;
  return std::nullopt;
}

const char* WeekdayName(int weekday) {
  static constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  return weekday >= 1 && weekday <= 7 ? kDays[weekday - 1] : nullptr;
}

}  // namespace vx
