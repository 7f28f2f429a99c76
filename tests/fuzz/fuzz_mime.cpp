// vx-util import's mail readers on any bytes: an input split into messages
// never yields more bytes than it holds, and every reader of a message (its
// fields, the first text part through any multipart, addresses, encoded
// words, dates, message ids) ends without a fault; message ids are printable
// ASCII. Quoted-printable and
// the stored-text field (X-Veltrix-Raw) that the export writes decode back to
// the lines given.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/charset.h"
#include "util/mailtext.h"
#include "util/mbox.h"
#include "util/mime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  vx::Cp437Converter conv;

  size_t total = 0;
  for (const vx::util::MailEntry& e : vx::util::SplitMailInput(in)) {
    total += e.bytes.size();
    const vx::util::MailPart part = vx::util::ParseMailPart(e.bytes);
    if (auto text = vx::util::FirstTextPart(part)) {
      int lost = 0;
      vx::util::ToCp437(text->charset.substr(0, 40), text->bytes, conv, lost);
    }
    for (const auto& [name, value] : part.header.fields) {
      int lost = 0;
      vx::util::DecodeHeaderText(value, conv, lost);
      vx::util::ParseMailbox(value);
      for (const std::string& id : vx::util::MessageIdsOf(value))
        for (char c : id) FUZZ_CHECK(c > ' ' && c < 127);
      vx::util::ParseMailDate(value);
    }
  }
  FUZZ_CHECK(total <= in.size());

  const std::vector<std::string> lines = vxfuzz::Lines(in);
  std::string joined, crlf;
  for (const std::string& l : lines) joined += l + "\n", crlf += l + "\r\n";
  std::string qp;
  for (const std::string& l : vx::util::QuotedPrintable(lines)) qp += l + "\n";
  FUZZ_CHECK(vx::util::DecodeQuotedPrintable(qp) == joined);
  FUZZ_CHECK(vx::util::DecodeBase64(vx::util::RawTextField(lines)) == crlf);
  return 0;
}
