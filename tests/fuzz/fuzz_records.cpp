// Every record codec on any bytes: decoding and encoding again gives the
// same bytes back (no field is lost, clipped or normalised on a rewrite), and
// the decoded record survives the round trip unchanged. Each record type
// takes its bytes from the input, zero-padded. The pointer-file search finds
// in the input (as a run of user_msg.ctl records) the record a one-by-one
// walk finds, for the HashCode the first two bytes give.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz_check.h"
#include "hostfiles/records.h"

namespace {

template <typename R, typename Decode, typename EncodeFn>
void RoundTrip(const uint8_t* data, size_t size, Decode decode, EncodeFn encode) {
  std::array<uint8_t, R::kSize> in{};
  std::copy_n(data, std::min(size, R::kSize), in.begin());
  const R r = decode(std::span<const uint8_t, R::kSize>(in));
  std::array<uint8_t, R::kSize> out{};
  out.fill(0xA5);  // so a byte the encoder forgets to write shows
  encode(r, std::span<uint8_t, R::kSize>(out));
  FUZZ_CHECK(out == in);
  FUZZ_CHECK(vx::Encode(r) == in);
  FUZZ_CHECK(decode(std::span<const uint8_t, R::kSize>(out)) == r);
}

void PointerSearch(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int16_t code = int16_t(uint16_t(data[0]) | uint16_t(data[1]) << 8);
  const std::span<const uint8_t> run(data + 2, size - 2);
  std::optional<size_t> walk;
  for (size_t at = 0; at + vx::UserMsgRecord::kSize <= run.size(); at += vx::UserMsgRecord::kSize) {
    if (vx::DecodeUserMsgRecord(run.subspan(at).first<vx::UserMsgRecord::kSize>()).HashCode == code) {
      walk = at;
      break;
    }
  }
  FUZZ_CHECK(vx::FindUserMsgHashCode(run, code) == walk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RoundTrip<vx::MsgHeader>(data, size, vx::DecodeMsgHeader, vx::EncodeMsgHeader);
  RoundTrip<vx::UserRecord>(data, size, vx::DecodeUserRecord, vx::EncodeUserRecord);
  RoundTrip<vx::UserMsgRecord>(data, size, vx::DecodeUserMsgRecord, vx::EncodeUserMsgRecord);
  RoundTrip<vx::UserMsgIndexRecord>(data, size, vx::DecodeUserMsgIndexRecord,
                                    vx::EncodeUserMsgIndexRecord);
  RoundTrip<vx::FileRecord>(data, size, vx::DecodeFileRecord, vx::EncodeFileRecord);
  PointerSearch(data, size);
  return 0;
}
