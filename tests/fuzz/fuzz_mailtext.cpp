// Mail text of an export on any bytes: header fields (a name, a subject)
// come out as printable ASCII, folded only onto lines that open with a
// blank, no line longer than 998 bytes; quoted-printable lines are at most
// 76 characters of printable ASCII, never open with "From ", and decode to
// the lines given; a body line in mboxrd form never opens with "From " and
// unquotes to itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "util/mailtext.h"

namespace {

// True when a header value is printable ASCII with folds "\n " only and
// lines of at most 998 bytes.
bool SafeHeaderValue(const std::string& v) {
  size_t lineLength = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    if (c == '\n') {
      if (i + 1 >= v.size() || v[i + 1] != ' ') return false;
      lineLength = 0;
      continue;
    }
    if (c < 0x20 || c > 0x7e) return false;
    if (++lineLength > 998) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lines a quoted-printable body decodes to (soft breaks joined).
std::vector<std::string> DecodeQp(const std::vector<std::string>& encoded) {
  std::vector<std::string> out;
  std::string cur;
  for (const std::string& l : encoded) {
    const bool soft = !l.empty() && l.back() == '=';
    const std::string_view body(l.data(), soft ? l.size() - 1 : l.size());
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '=') {
        FUZZ_CHECK(i + 2 < body.size());
        const int hi = HexValue(body[i + 1]), lo = HexValue(body[i + 2]);
        FUZZ_CHECK(hi >= 0 && lo >= 0);
        cur += char(hi * 16 + lo);
        i += 2;
      } else {
        cur += body[i];
      }
    }
    if (!soft) {
      out.push_back(cur);
      cur.clear();
    }
  }
  FUZZ_CHECK(cur.empty());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // A name or a subject is at most 31 stored characters, 93 bytes of UTF-8.
  const std::string_view field = in.substr(0, 93);
  FUZZ_CHECK(SafeHeaderValue(vx::util::MailboxField(field)));
  FUZZ_CHECK(SafeHeaderValue(vx::util::UnstructuredField(field)));
  FUZZ_CHECK(SafeHeaderValue(vx::util::MessageId(int(size % 70000) - 35000, field)));
  const std::string address = vx::util::AddressOf(field);
  FUZZ_CHECK(address.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.@") == std::string::npos);

  const std::vector<std::string> lines = vxfuzz::Lines(in);
  const std::vector<std::string> qp = vx::util::QuotedPrintable(lines);
  for (const std::string& l : qp) {
    FUZZ_CHECK(l.size() <= 76);
    FUZZ_CHECK(l.compare(0, 5, "From ") != 0);
    for (size_t i = 0; i < l.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(l[i]);
      FUZZ_CHECK((c >= 33 && c <= 126) || ((c == ' ' || c == '\t') && i + 1 < l.size()));
    }
  }
  FUZZ_CHECK(DecodeQp(qp) == lines);

  for (const std::string& l : lines) {
    std::string out;
    vx::util::AppendMboxrdLine(out, l);
    FUZZ_CHECK(!out.empty() && out.back() == '\n');
    out.pop_back();
    FUZZ_CHECK(out.compare(0, 5, "From ") != 0);
    size_t gt = 0;
    while (gt < out.size() && out[gt] == '>') ++gt;
    const bool quoted = gt > 0 && out.compare(gt, 5, "From ") == 0;
    FUZZ_CHECK((quoted ? out.substr(1) : out) == l);
  }
  return 0;
}
