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

namespace vx {
class Env;
struct RuntimeError;
}  // namespace vx

namespace vx::util {

// The text of one message as a command found it.
struct MessageText {
  const MesBlock* block = nullptr;
  std::string problem;  // why there is no text ("" when there is)
};

// The texts of one area's messages, asked for in number order: each .MES
// file is read once (text input, deny write), when the first of its
// messages comes up, keeping each message's first block with every line cut
// to what read shows. A file that cannot be read is handed to onFailure once.
class AreaTexts {
 public:
  AreaTexts(std::string ctlFile, const Env& env, std::function<void(const RuntimeError&)> onFailure)
      : ctlFile_(std::move(ctlFile)), env_(env), onFailure_(std::move(onFailure)) {}
  // The text of message n, or why there is none. The block stays valid until
  // a message of another text file is asked for.
  MessageText Find(int n);

 private:
  void Load(int file, int n);
  std::string ctlFile_;
  const Env& env_;
  std::function<void(const RuntimeError&)> onFailure_;
  int loaded_ = -1;
  MesScan scan_;
  std::string problem_;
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
