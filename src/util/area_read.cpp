// One message area read for vx-util: records in blocks, the note on lines
// cut, plain text, and the fields every command prints alike.
#include "util/area_read.h"

#include <algorithm>
#include <charconv>

#include "hostfiles/gtmdir.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "ops/text.h"
#include "platform/error.h"
#include "platform/file.h"

namespace vx::util {
namespace {

constexpr size_t kCtlBlock = 16 << 20;  // a multiple of the record size

}  // namespace

AreaFiles AreaFilesOf(const Host& host, int number) {
  AreaFiles a;
  a.number = number;
  a.entry = &host.areas.at(size_t(number - 1));
  a.tag = RTrim(a.entry->Tag);
  a.paths = AreaPaths::Of(*a.entry);
  a.directory = a.paths.Directory();
  a.ctlFile = a.paths.MessageCtl();
  a.type = AREATYPE(a.entry->Directory);
  return a;
}

AreaFiles AreaNamed(const Host& host, std::string_view arg) {
  return AreaFilesOf(host, ResolveArea(host, arg));
}

// The text-input mode opens read-only with deny write and, unlike the
// byte-addressed modes, never creates a missing file: vx-util leaves the
// host's directories as it found them.
HostFile OpenCtlToRead(std::string_view ctlFile, const Env& env) {
  return HostFile::Open(ctlFile, Access::TextInputDenyWrite, env);
}

// The records are read in blocks of up to 16 MiB, so a whole area of 32,767
// messages (4 MiB) is one read call and the board is kept from writing for
// no longer than that one read.
AreaRecords ReadAreaRecords(std::string_view ctlFile, const Env& env) {
  HostFile f = OpenCtlToRead(ctlFile, env);
  AreaRecords r;
  {
    MessageCtlReader ctl(f, kCtlBlock);
    r.length = ctl.Length();
    r.messages.reserve(size_t(std::max<int64_t>(ctl.End() / int64_t(MsgHeader::kSize) - 1, 0)));
    for (int64_t at = 0; std::optional<MsgHeader> h = ctl.At(at); at += int64_t(MsgHeader::kSize)) {
      if (at == 0)
        r.header = *h;
      else
        r.messages.push_back(*h);
    }
  }
  f.Close();
  return r;
}

LoadedArea::LoadedArea(const Env& env, std::string_view arg)
    : host(LoadHost(env)), area(AreaNamed(host, arg)), records(ReadAreaRecords(area.ctlFile, env)) {}

void CutLines::Add(int number, const MesLine& line) {
  if (!line.Cut()) return;
  if (count_++ == 0) {
    first_ = number;
    firstLength_ = line.length;
  }
}

std::string CutLines::Note() const {
  const std::string limit = std::to_string(kShownLineBytes);
  if (count_ == 0) return "";
  if (count_ == 1)
    return "line " + std::to_string(first_) + " is " + std::to_string(firstLength_) +
           " bytes, cut to its first " + limit;
  return std::to_string(count_) + " lines are longer than " + limit + " bytes, cut to their first " +
         limit + " (the first: line " + std::to_string(first_) + ", " +
         std::to_string(firstLength_) + " bytes)";
}

std::string FlagLetters(const MsgHeader& h) {
  std::string f;
  if (IsKilled(h)) f += 'K';
  if (h.MsgFlags == 1) f += 'S';
  if (h.PermPvt == 1) f += 'P';
  if (h.PermPvt == 2) f += 'N';
  if (h.Rcvd == 33 || h.Rcvd == 1) f += 'R';
  return f.empty() ? "-" : f;
}

std::vector<int64_t> ReplyLinks(const MsgHeader& h) {
  std::vector<int64_t> v;
  for (int16_t r : {h.Reply1, h.Reply2, h.Reply3})
    if (r != 0) v.push_back(r);
  return v;
}

void AddMessageFields(JsonObject& o, const MsgHeader& h) {
  o.Int("number", h.MsgNum)
      .Bool("killed", IsKilled(h))
      .Bool("sticky", h.MsgFlags == 1)
      .Int("private", h.PermPvt)
      .Bool("received", h.Rcvd == 33 || h.Rcvd == 1)
      .Str("sender", PlainFieldText(h.Sender))
      .Str("addressee", PlainFieldText(h.Addressee))
      .Str("topic", PlainFieldText(h.Topic))
      .Str("date", RTrim(PlainFieldText(h.Date)))
      .Str("time", RTrim(PlainFieldText(h.MsgTime)))
      .Int("weekday", h.Weekday)
      .Int("orig", h.OrigMsg)
      .IntArray("replies", ReplyLinks(h));
}

int ParseNumberArg(std::string_view text, int lo, int hi, std::string_view what) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end || value < lo || value > hi)
    throw UsageError("bad " + std::string(what) + " '" + std::string(text) + "' (a number from " +
                     std::to_string(lo) + " to " + std::to_string(hi) + ")");
  return value;
}

}  // namespace vx::util
