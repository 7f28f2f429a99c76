// vx-util post: one new message appended to an area through the screens'
// own save (the number fixed under the exclusive open of message.ctl, the
// record flushed before its text block, the block as the screen writes it).
// The header is filled as the entry form fills it (posting.h), the
// destination only in a network area.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>

#include "hostfiles/fields.h"
#include "hostfiles/recordfile.h"
#include "ops/header.h"
#include "ops/save.h"
#include "ops/text.h"
#include "platform/cp437.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/textfile.h"
#include "util/area_read.h"
#include "util/json.h"
#include "util/options.h"
#include "util/posting.h"
#include "util/util.h"

namespace vx::util {
namespace {

// A text larger than this is refused before anything is read into a message:
// far beyond any message a board shows, and the save keeps the text in memory.
constexpr size_t kMaxTextBytes = size_t(16) << 20;

struct PostOptions {
  std::string area;
  std::optional<std::string> to, subject, from, user;
  std::optional<int> net, node;
  bool priv = false, noKill = false, sticky = false, cp437 = false, json = false;
  std::string file;  // "" or "-": standard input
};

// The command line after "post".
PostOptions ParsePost(const Args& args) {
  PostOptions o;
  CommandLine()
      .Text("--to", o.to)
      .Text("--subject", o.subject)
      .Text("--from", o.from)
      .Text("--user", o.user)
      .Number("--net", -32768, 32767, "number", o.net)
      .Number("--node", -32768, 32767, "number", o.node)
      .Flag({"--private"}, o.priv)
      .Flag({"--no-kill"}, o.noKill)
      .Flag({"--sticky"}, o.sticky)
      .Flag({"--cp437"}, o.cp437)
      .Flag({"--json"}, o.json)
      .Required("area", o.area)
      .Optional(o.file)
      .Read(args);
  if (!o.to) throw UsageError("no --to given");
  if (!o.subject) throw UsageError("no --subject given");
  if (o.priv && o.noKill) throw UsageError("--private and --no-kill exclude each other");
  if (o.net.has_value() != o.node.has_value()) throw UsageError("--net and --node go together");
  return o;
}

// A header field from the command line as CP437: converted from UTF-8 unless
// --cp437, and refused when it holds a control character, which the entry
// form never stores (the board would send it to its callers as it is).
std::string HeaderText(const std::string& arg, bool cp437, const char* what) {
  std::string text = cp437 ? arg : Utf8ToCp437Text(arg);
  for (char c : text)
    if (uint8_t(c) < 32 || uint8_t(c) == 127)
      throw UsageError(std::string(what) + " holds a control character");
  return text;
}

// The text's bytes from FILE or standard input, whole, within the limit.
std::string ReadInput(const PostOptions& opt, Io& io) {
  std::ifstream file;
  std::istream* in = &io.in;
  if (!opt.file.empty() && opt.file != "-") {
    errno = 0;
    file.open(opt.file, std::ios::binary);
    if (!file) {
      const int e = errno ? errno : ENOENT;
      ThrowFileError(ErrnoToError(e), opt.file, std::strerror(e), opt.file);
    }
    in = &file;
  }
  std::string bytes;
  char buf[1 << 16];
  while (in->read(buf, sizeof buf) || in->gcount() > 0) {
    bytes.append(buf, size_t(in->gcount()));
    if (bytes.size() > kMaxTextBytes) throw UsageError("the text is larger than 16 MiB");
  }
  if (in->bad()) throw UsageError("the text could not be read");
  return bytes;
}

// The text's lines (LF or CR LF ends; a last line without an end counts),
// CP437. A NUL would cut the line for every reader and a byte 26 ends the
// text file for every reader, so either refuses the text.
std::vector<std::string> TextLines(std::string bytes, bool cp437) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\0' && bytes[i] != kEndMark) continue;
    size_t line = 1;
    for (size_t j = 0; j < i; ++j) line += bytes[j] == '\n';
    throw UsageError(std::string(bytes[i] == '\0' ? "a NUL byte" : "a byte 26 (Ctrl-Z)") +
                     " in line " + std::to_string(line) +
                     " of the text: it would cut the text for every reader");
  }
  if (!cp437 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(cp437 ? std::string(line) : Utf8ToCp437Text(line));
    pos = end + 1;
  }
  return lines;
}

// The user the message is posted as, as start-up finds a user: the first
// record whose name contains the given one, or, without --user, the first
// live user with privilege "0" (the sysop). Empty when there is none.
struct Poster {
  std::string name;
  bool sysop = false;
};
std::optional<Poster> FindPoster(const Host& host, const std::optional<std::string>& user) {
  HostFile f = HostFile::Open(host.paths.GTPATH + "\\user.ctl", Access::TextInputDenyWrite, host.env);
  if (user) {
    const std::string name = ops::ProperName(*user);
    std::optional<int64_t> at = FindUserByName(f, name);
    if (!at) return std::nullopt;
    return Poster{name, ReadUserRecord(f, *at).Privilege == '0'};
  }
  std::optional<Poster> found;
  ScanRecords(f, UserRecord::kSize, false, [&](int64_t, std::span<const uint8_t> bytes) {
    const UserRecord u = DecodeUserRecord(bytes.first<UserRecord::kSize>());
    if (u.Deleted == 1 || u.Privilege != '0') return false;
    found = Poster{RTrim(FieldText(u.Name)), true};
    return true;
  });
  return found;
}

// The sender and the right to set the sticky flag, from --from, --user and
// user.ctl (read only when needed).
std::string SenderOf(const Host& host, const PostOptions& opt) {
  if (opt.from && !opt.user && !opt.sticky)
    return ops::ProperName(HeaderText(*opt.from, opt.cp437, "--from"));
  const std::optional<std::string> user =
      opt.user ? std::optional<std::string>(HeaderText(*opt.user, opt.cp437, "--user")) : std::nullopt;
  const std::optional<Poster> poster = FindPoster(host, user);
  if (!poster && user) throw UsageError("no user '" + *opt.user + "' in user.ctl");
  if (opt.sticky && !(poster && poster->sysop))
    throw UsageError("--sticky needs a user with privilege 0 (the sysop)");
  if (opt.from) return ops::ProperName(HeaderText(*opt.from, opt.cp437, "--from"));
  if (!poster) throw UsageError("no --from given and no user with privilege 0 in user.ctl");
  return poster->name;
}

}  // namespace

MsgHeader ReadTemplate(const AreaFiles& area, const Env& env) {
  HostFile f = OpenCtlToRead(area.ctlFile, env);
  if (f.Length() < int64_t(MsgHeader::kSize))
    throw RuntimeError(err::kBadRecord, "message.ctl has no area header record");
  return ReadMsgHeader(f, 0);
}

MsgHeader NewMessageHeader(MsgHeader h, const std::string& sender, const std::string& to,
                           const std::string& subject, const DateTime& now) {
  // A new message is live whatever record 0's Deleted byte holds: a
  // template marked killed (the screens' entry copies it; check warns of it)
  // would otherwise save the message killed behind a number.
  h.Deleted = 0;
  SetField(h.Sender, RTrim(sender));
  SetField(h.Addressee, RTrim(ops::ProperName(to)));
  SetFieldNulPadded(h.Topic, subject);
  const ops::Stamp stamp = ops::StampOf(now);
  SetField(h.Date, stamp.date);
  SetField(h.MsgTime, stamp.time);
  h.Weekday = stamp.weekday;
  return h;
}

int RunPost(const Args& args, const Env& env, Io& io) {
  const PostOptions opt = ParsePost(args);
  const std::string to = HeaderText(*opt.to, opt.cp437, "--to");
  const std::string subject = HeaderText(*opt.subject, opt.cp437, "--subject");
  if (RTrim(to).empty()) throw UsageError("--to is empty");
  const Host host = LoadHost(env);
  const AreaFiles area = AreaNamed(host, opt.area);
  if (opt.net && area.type != 1)
    throw UsageError("--net and --node are for network areas; area " + std::to_string(area.number) +
                     " is not one");
  const std::string sender = SenderOf(host, opt);
  const std::vector<std::string> text = TextLines(ReadInput(opt, io), opt.cp437);

  ops::NewMessage msg;
  msg.header = NewMessageHeader(ReadTemplate(area, env), sender, to, subject, NowOf(io));
  MsgHeader& h = msg.header;
  if (opt.priv) h.PermPvt = 1;
  if (opt.noKill) h.PermPvt = 2;
  if (opt.sticky) h.MsgFlags = 1;
  if (opt.net) {
    h.DestNet = int16_t(*opt.net);
    h.DestNode = int16_t(*opt.node);
  }
  msg.lines = ops::SavedTextLines(text, ops::kTitleLine);

  const ops::SaveResult r = ops::AppendMessage(area.directory, msg, env);
  if (r.status == ops::SaveStatus::RefusedHiddenData) {
    io.err << "vx-util post: not saved: " << Shown(r.mesHostPath)
           << " holds text after its end mark (Ctrl-Z), where a new message would stay hidden;"
              " vx-util check names it\n";
    return kExitFindings;
  }
  if (opt.json) {
    JsonObject o;
    o.Int("area", area.number).Int("number", r.number);
    io.out << o.Line();
  } else {
    io.out << r.number << '\n';
  }
  if (r.markersNeutralised > 0)
    io.err << "vx-util post: " << r.markersNeutralised
           << " line(s) starting with Ctrl-X \"SOM\" saved with a blank in its place\n";
  return kExitOk;
}

}  // namespace vx::util
