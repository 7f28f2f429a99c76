// The article form of one message: the header fields and the body that
// vx-util export writes into an mbox and vx-util serve sends a newsreader.
// Both build it here, so a message reads alike in a mail reader and in a
// newsreader: the same names, Date, Message-ID, References, UTF-8 text and
// X-Veltrix fields.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostfiles/mesfile.h"
#include "hostfiles/records.h"
#include "platform/localtime.h"

namespace vx::util {

// The text of one message as a command found it.
struct MessageText {
  const MesBlock* block = nullptr;
  std::string problem;  // why there is no text ("" when there is)
};

// The OrigMsg of the record that carries a number, for References; empty
// when the caller knows no such record (or the reader may not see it).
using OrigMsgOf = std::function<std::optional<int>(int number)>;

struct Article {
  // The header fields, each line ended by "\n" (a field's continuation
  // lines start with a blank), without the empty line after them.
  std::string head;
  // The body lines as sent: UTF-8, quoted-printable when a line is longer
  // than 8bit transfer allows, without line ends or any quoting of a
  // transport.
  std::vector<std::string> body;
  // When the message was written (the caller's "now" when its date cannot be
  // read).
  Instant at;
};

// The article of record h of the area with tag `tag`. duplicate tells
// records apart that share a number (0 for the first); now stands in for an
// unreadable date; origOf follows the reply chain for In-Reply-To and
// References.
Article MessageArticle(const std::string& tag, const MsgHeader& h, const MessageText& text,
                       int duplicate, Instant now, const OrigMsgOf& origOf);

}  // namespace vx::util
