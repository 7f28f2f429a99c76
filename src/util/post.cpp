// vx-util post: appends one message to an area through the operations
// layer's save, the save the screens run: the number fixed under the
// exclusive open of message.ctl, the record (record 0 as the template) and
// the block the screen's save writes for the same header and text (the
// border line, the text, an empty line and the title line), with the same
// locks and the same order on the disk.
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>

#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "ops/save.h"
#include "ops/text.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "util/area_read.h"
#include "util/json.h"
#include "util/util.h"

namespace vx::util {
namespace {

struct PostOptions {
  std::string area, to, subject, from, user, file;
  bool haveTo = false, haveSubject = false, isPrivate = false, sticky = false, cp437 = false,
       json = false;
  std::optional<int> net, node;
};

// The command line after "post".
PostOptions ParsePost(const Args& args) {
  PostOptions o;
  bool haveArea = false, haveFile = false;
  auto value = [&](size_t& i, const std::string& a) -> const std::string& {
    if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
    return args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--to") {
      o.to = value(i, a);
      o.haveTo = true;
    } else if (a == "--subject") {
      o.subject = value(i, a);
      o.haveSubject = true;
    } else if (a == "--from") {
      o.from = value(i, a);
    } else if (a == "--user") {
      o.user = value(i, a);
    } else if (a == "--net" || a == "--node") {
      (a == "--net" ? o.net : o.node) = ParseNumberArg(value(i, a), -32768, 32767, "number for " + a);
    } else if (a == "--private") {
      o.isPrivate = true;
    } else if (a == "--sticky") {
      o.sticky = true;
    } else if (a == "--cp437") {
      o.cp437 = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
      throw UsageError("unknown option '" + a + "'");
    } else if (!haveArea) {
      o.area = a;
      haveArea = true;
    } else if (!haveFile) {
      o.file = a;
      haveFile = true;
    } else {
      throw UsageError("unexpected argument '" + a + "'");
    }
  }
  if (!haveArea) throw UsageError("no area given");
  if (!o.haveTo || o.to.empty()) throw UsageError("--to NAME is needed");
  if (!o.haveSubject) throw UsageError("--subject TEXT is needed");
  if (o.net.has_value() != o.node.has_value()) throw UsageError("--net and --node go together");
  return o;
}

// A text given on the command line or in the input, as stored: UTF-8
// converted (a character without a CP437 code becomes "?", a glyph of a
// control code its stand-in), or the bytes as they are with --cp437.
std::string Stored(const std::string& text, bool cp437) {
  return cp437 ? text : Utf8ToCp437Text(text);
}

// The text's lines: LF or CR LF ends a line, a last line without an end
// still counts. A NUL or byte 26 would cut the text for every reader.
std::vector<std::string> TextLines(const std::string& text, bool cp437) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0' || text[i] == '\x1a')
      throw UsageError(std::string("the text holds a ") + (text[i] ? "byte 26 (Ctrl-Z)" : "NUL byte") +
                       " at byte " + std::to_string(i) + ", which would cut it for every reader");
  }
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    std::string line = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Stored(line, cp437));
    if (lf == std::string::npos) break;
    at = lf + 1;
  }
  return lines;
}

// The text from FILE or standard input.
std::string ReadText(const PostOptions& o, Io& io) {
  if (o.file.empty() || o.file == "-") return std::string(std::istreambuf_iterator<char>(io.in), {});
  std::ifstream f(o.file, std::ios::binary);
  if (!f) throw UsageError("cannot read " + o.file);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The sender: --from, else --user, else the first user whose Privilege is
// "0" (the sysop), as user.ctl holds it.
std::string Sender(const PostOptions& o, const Host& host) {
  if (!o.from.empty()) return ops::ProperName(Stored(o.from, o.cp437));
  if (!o.user.empty()) return ops::ProperName(Stored(o.user, o.cp437));
  HostFile users = OpenCtlToRead(host.paths.GTPATH + "\\user.ctl", host.env);
  std::string name;
  ScanRecords(users, UserRecord::kSize, false, [&](int64_t, std::span<const uint8_t> rec) {
    const UserRecord u = DecodeUserRecord(rec.first<UserRecord::kSize>());
    if (u.Privilege != '0') return false;
    name = FieldText(u.Name);
    return true;
  });
  if (name.empty()) throw UsageError("no --from given and user.ctl holds no user with privilege 0");
  return name;
}

// "MM-DD-YY", "HH:MM" and the Weekday byte (1 Sunday .. 7 Saturday).
void Stamp(MsgHeader& h) {
  SystemClock clock;
  const DateTime now = clock.Now();
  auto two = [](int v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); };
  SetField(h.Date, two(now.month) + "-" + two(now.day) + "-" + two(now.year % 100));
  SetField(h.MsgTime, two(now.hour) + ":" + two(now.minute));
  h.Weekday = uint8_t(now.dayOfWeek + 1);
}

}  // namespace

int RunPost(const Args& args, const Env& env, Io& io) {
  const PostOptions opt = ParsePost(args);
  const Host host = LoadHost(env);
  const AreaFiles area = AreaFilesOf(host, ResolveArea(host, opt.area));
  if (opt.net && area.type != 1) throw UsageError("--net and --node are for network areas only");
  const std::vector<std::string> text = TextLines(ReadText(opt, io), opt.cp437);

  // Record 0 of the area is the template, as for the entry form.
  ops::NewMessage m;
  {
    HostFile ctl = OpenCtlToRead(area.ctlFile, env);  // 53 when missing; never created
    m.header = ReadMsgHeader(ctl, 0);
  }
  m.header.Deleted = 0;
  SetField(m.header.Sender, Sender(opt, host));
  SetField(m.header.Addressee, ops::ProperName(Stored(opt.to, opt.cp437)));
  SetFieldNulPadded(m.header.Topic, Stored(opt.subject, opt.cp437));  // cut to 30 as the form does
  Stamp(m.header);
  m.header.MsgFlags = opt.sticky ? 1 : 0;
  m.header.PermPvt = opt.isPrivate ? 1 : 0;
  m.header.Rcvd = 0;
  m.header.Reply1 = m.header.Reply2 = m.header.Reply3 = 0;
  m.header.OrigMsg = 0;
  m.header.DestNet = area.type == 1 ? int16_t(opt.net.value_or(0)) : int16_t(0);
  m.header.DestNode = area.type == 1 ? int16_t(opt.node.value_or(0)) : int16_t(0);
  m.lines = ops::SavedTextLines(text, ops::kTitleLine);

  const ops::SaveResult r = ops::AppendMessage(area.directory, m, env);
  if (r.status == ops::SaveStatus::RefusedHiddenData) {
    io.err << "vx-util post: " << r.mesHostPath
           << " holds text after its end mark (Ctrl-Z); nothing was written\n";
    return kExitFindings;
  }
  if (r.markersNeutralised > 0)
    io.err << "vx-util post: " << r.markersNeutralised
           << " line(s) beginning like a message marker saved with a blank for the Ctrl-X\n";
  if (opt.json) {
    JsonObject o;
    o.Int("area", area.number).Int("number", r.number);
    io.out << o.Text() << '\n';
  } else {
    io.out << r.number << '\n';
  }
  return kExitOk;
}

}  // namespace vx::util
