// Find a text (F in the reader): forward from the message after the one
// shown, through each live message's sender, addressee, topic and text, with
// letter case ignored as the name search ignores it. message.ctl is walked in
// blocks, and each .MES file is read once however many of its messages the
// search looks at.
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/input.h"
#include "console/screen.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/fields.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "platform/cp437.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/plaintext.h"
#include "reader/reader.h"
#include "frame/helpers.h"

namespace vx {

namespace {

// Of a text line, the search looks at this many bytes (the rest of a longer
// line is not searched; see docs/decisions.md).
constexpr size_t kLineBytes = 64 * 1024;

// True when the field's text up to its NUL, upper-cased, holds upper.
template <size_t N>
bool FieldHolds(const TextField<N>& f, std::string_view upper) {
  return UpperCp437Text(FieldText(f)).find(upper) != std::string::npos;
}

// The text of one .MES file as the search reads it: the file last read, kept
// until a message of another file is looked at.
class TextCache {
 public:
  TextCache(const Env& env, const std::string& ctlFile) : env_(env), ctlFile_(ctlFile) {}

  // True when the text the reader shows for n holds upper.
  bool Holds(int n, std::string_view upper) {
    if (!HasTextFile(n)) return false;
    Load(n);
    const MesBlock* b = scan_.BlockOf(n);
    if (!b) return false;
    for (const MesLine& line : b->lines)
      if (UpperCp437Text(PlainCp437Line(line.text)).find(upper) != std::string::npos) return true;
    return false;
  }

 private:
  // Reads n's file unless it is the one read last; a missing file holds no
  // text (the reader says so when the message is shown).
  void Load(int n) {
    const int file = FileNumber(n);
    if (file == file_) return;
    file_ = file;
    try {
      scan_ = ScanMesFile(AreaPaths::OfMessageCtl(ctlFile_).Mes(n), file, env_, kLineBytes);
    } catch (const RuntimeError& e) {
      if (e.code != err::kFileNotFound) throw;
      scan_ = MesScan{};
    }
  }

  const Env& env_;
  const std::string& ctlFile_;
  int file_ = -1;
  MesScan scan_;
};

// Row 25 cleared, the cursor at its start.
void ClearCommandRow(Session& vx) {
  vx.scr.Locate(25, 1, true);
  vx.scr.Print(std::string(79, ' '));
  vx.scr.Locate(25, 1, true);
}

}  // namespace

bool HeaderHolds(const MsgHeader& h, std::string_view upper) {
  return FieldHolds(h.Sender, upper) || FieldHolds(h.Addressee, upper) || FieldHolds(h.Topic, upper);
}

std::optional<int> FindMessageText(const Env& env, const std::string& ctlFile, int64_t from,
                                   std::string_view text) {
  const std::string upper = UpperCp437Text(text);
  TextCache texts(env, ctlFile);
  HostFile f = HostFile::Open(ctlFile, Access::BinaryReadDenyWrite, env);
  int number = 0;
  std::optional<int64_t> at =
      FindLiveMessageFrom(f, from, [&](int64_t, std::span<const uint8_t, MsgHeader::kSize> rec) {
        const MsgHeader h = DecodeMsgHeader(rec);
        number = h.MsgNum;
        return HeaderHolds(h, upper) || texts.Holds(h.MsgNum, upper);
      });
  if (!at) return std::nullopt;
  return number;
}

bool AskSearchText(Session& vx, std::string& lastText) {
  ClearCommandRow(vx);
  std::string typed = ReadLine(vx.con, "Find: ", true);
  if (!typed.empty()) lastText = typed;
  return !lastText.empty();
}

void ShowNotFound(Session& vx) {
  vx.con.Beep();
  ClearCommandRow(vx);
  vx.scr.Print("Not found");
  WaitKey(vx);
}

std::optional<int> FindText(Session& vx, const std::string& ctlFile, int64_t shownOffset,
                            std::string& lastText) {
  if (!AskSearchText(vx, lastText)) return std::nullopt;
  std::optional<int> found =
      FindMessageText(vx.env, ctlFile, shownOffset + int64_t(MsgHeader::kSize), lastText);
  if (!found) ShowNotFound(vx);
  return found;
}

}  // namespace vx
