// The host-tree builder: plain buffered writes of files the program later
// opens with its own access modes. Records go through the same codecs the
// program reads with, so a fixture is exactly what the host would hold.
#include "builder.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "hostfiles/mestext.h"

namespace vx::mkhost {
namespace fs = std::filesystem;

namespace {

// The bytes of an encoded record as a string, for appending.
template <size_t N>
std::string Bytes(const std::array<uint8_t, N>& a) {
  // The length is passed as N, so zero bytes inside a record are kept; building the string from
  // the pointer alone would stop at the first one.
  return std::string(reinterpret_cast<const char*>(a.data()), N);
}

// Lines joined with CR LF after each.
std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string s;
  // The last line gets its CR LF too, so a later append starts on a fresh line. An empty list
  // gives an empty string.
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Writes (or appends) bytes to a native file, creating its directory.
void PutFile(const fs::path& p, std::string_view bytes, bool append) {
  // A bare file name has an empty parent path, which create_directories must not be given.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  // Binary mode keeps CR LF pairs and record bytes from being translated on Windows. Both modes
  // create a missing file, so the first append needs no setup.
  std::ofstream o(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  o.write(bytes.data(), std::streamsize(bytes.size()));
  if (!o) throw std::runtime_error("cannot write " + p.string());
}

// The entry of dir whose name equals name ignoring case, or dir/name.
fs::path MatchComponent(const fs::path& dir, const std::string& name) {
  fs::path exact = dir / name;
  std::error_code ec;
  // An exact spelling wins over a match by case. Under a directory that doesn't exist yet, the
  // name is kept as given, so new entries get the caller's spelling.
  if (fs::exists(exact, ec) || !fs::is_directory(dir, ec)) return exact;
  auto lower = [](std::string s) {
    // Taking unsigned char matters: tolower on a negative char, such as a code page letter, is
    // undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (lower(e.path().filename().string()) == lower(name)) return e.path();
  return exact;
}

}  // namespace

MsgHeader MakeMsg(int number, std::string_view sender, std::string_view addressee,
                  std::string_view topic, std::string_view date, std::string_view time,
                  int weekday) {
  MsgHeader h;
  h.MsgNum = int16_t(number);
  SetField(h.Sender, sender);
  SetField(h.Addressee, addressee);
  SetField(h.Topic, topic);
  SetField(h.Date, date);
  SetField(h.MsgTime, time);
  h.Weekday = uint8_t(weekday);
  return h;
}

UserRecord MakeUser(std::string_view name, int16_t hashCode, char privilege) {
  UserRecord u;
  SetField(u.Name, name);
  SetField(u.FirstUseDate, "03-14-25");
  SetField(u.FirstUseTime, "19:42");
  SetField(u.LastUseDate, "12-20-26");
  SetField(u.LastUseTime, "21:05");
  u.Credits = 100;
  u.TimesOn = 12;
  u.Banned = 'N';
  u.Expert = 'Y';
  u.More = 'Y';
  SetField(u.Home, "Millbrook, Ontario");
  SetField(u.Phone, "555-0142");
  SetField(u.Password, "LETMEIN");
  // The character code is stored, not the digit: '1' becomes 49.
  u.Privilege = uint8_t(privilege);
  u.Calls = 12;
  u.AccumTime = 340;
  u.Protocol = 'Z';
  u.ScreenLg = 24;
  u.CallerNo = hashCode;
  u.HashCode = hashCode;
  SetField(u.CBHandle, "");
  SetField(u.Filler, "");
  return u;
}

// Sets both CallerNo and HashCode to the hash, as MakeUser does, so a pointer and its user carry
// the same key.
UserMsgRecord MakePointer(int16_t hashCode, int16_t priorRead) {
  UserMsgRecord r;
  r.PriorRead = priorRead;
  r.Highscan = priorRead;
  r.CallerNo = hashCode;
  r.HashCode = hashCode;
  return r;
}

HostTree::HostTree(fs::path root) : root_(std::move(root)) {
  // Uses the member because the parameter has already been moved from.
  fs::create_directories(root_ / "GT");
}

// Drive C: is the root; a path without a drive is native. Components are
// matched against existing entries ignoring case, as the program does.
fs::path HostTree::Native(std::string_view hostPath) const {
  std::string p(hostPath);
  fs::path out;
  if (p.size() >= 2 && p[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(p[0])) != 'C')
      throw std::runtime_error("only drive C: is mapped: " + p);
    out = root_;
    p.erase(0, 2);
  } else if (!p.empty() && (p[0] == '/' || p[0] == '\\')) {
    out = "/";
  }
  std::replace(p.begin(), p.end(), '\\', '/');
  std::stringstream parts(p);
  // Empty parts from leading or doubled separators are skipped. The first part of a relative path
  // is taken as it stands; matching by case starts with the second.
  for (std::string c; std::getline(parts, c, '/');)
    if (!c.empty()) out = out.empty() ? fs::path(c) : MatchComponent(out, c);
  return out;
}

Env HostTree::MakeEnv() const {
  Env env;
  env.Set("GTPATH", GtPath());
  env.Set("STPATH", GtPath());
  // Made absolute so that the mapping doesn't depend on the directory the program is started from.
  env.Set("VX_DRIVE_C", fs::absolute(root_).string());
  return env;
}

void HostTree::WriteGtCnf(const std::vector<std::string>& lines) {
  PutFile(Native(GtPath() + "\\GT.CNF"), CrLfLines(lines), false);
}

void HostTree::WriteDefaultGtCnf(std::string_view mpDir) {
  WriteGtCnf({"DP=C:\\GT\\DOORS", "TP=C:\\GT\\TEXT", "UP=C:\\GT\\UPLOAD", "SP=C:\\GT\\SCRIPT",
              "CP=C:\\GT\\CAPTURE", "LO=C:\\GT\\LOGS", "MP=" + std::string(mpDir),
              "DD=C:\\GT\\DNLOAD", "SM=C:\\GT\\SMAIL", "BB=C:\\GT\\BULLETIN"});
}

void HostTree::WriteGtmDirLines(const std::vector<std::string>& lines) {
  PutFile(Native(GtPath() + "\\GTMDIR.BBS"), CrLfLines(lines), false);
}

void HostTree::AddAreaLine(std::string_view tag, std::string_view dirField,
                           std::string_view description) {
  std::string line = std::string(tag) + " " + std::string(dirField) + " " + std::string(description);
  PutFile(Native(GtPath() + "\\GTMDIR.BBS"), line + "\r\n", true);
}

void HostTree::AddUser(const UserRecord& u) {
  // Records lie in the order of the calls, so the first user added to a new tree is at position 0.
  PutFile(Native(GtPath() + "\\user.ctl"), Bytes(Encode(u)), true);
}

// Call this before adding to the area: it empties message.ctl and both user_msg files. Text files
// already in GTMSGS are left alone, and later messages would be appended to them.
void HostTree::CreateArea(std::string_view hostDir, int16_t numberBase, const MsgHeader& header) {
  const std::string dir(hostDir);
  fs::create_directories(Native(dir) / "GTMSGS");
  MsgHeader h = header;
  // The base replaces whatever number the header came with. With a base of 100, the demo's first
  // message there is 101.
  h.MsgNum = numberBase;
  PutFile(Native(dir + "\\message.ctl"), Bytes(Encode(h)), false);
  PutFile(Native(dir + "\\user_msg.ctl"), "", false);
  PutFile(Native(dir + "\\user_msg.idx"), "", false);
}

void HostTree::AddMessage(std::string_view hostDir, const MsgHeader& h,
                          const std::vector<std::string>& text, bool writeText) {
  const std::string dir(hostDir);
  PutFile(Native(dir + "\\message.ctl"), Bytes(Encode(h)), true);
  // Leaves a record with no text block at all, whereas an empty text still gets its marker line.
  if (!writeText) return;
  std::vector<std::string> block{StartMarker(h.MsgNum)};
  block.insert(block.end(), text.begin(), text.end());
  // Appended, because messages whose numbers give the same file name share one file.
  PutFile(Native(dir + "\\GTMSGS\\" + MesFileName(h.MsgNum)), CrLfLines(block), true);
}

void HostTree::AddPointer(std::string_view hostDir, const UserMsgRecord& r) {
  // The index file isn't touched; a matching entry needs its own AddIndex call.
  PutFile(Native(std::string(hostDir) + "\\user_msg.ctl"), Bytes(Encode(r)), true);
}

void HostTree::AddIndex(std::string_view hostDir, const UserMsgIndexRecord& r) {
  PutFile(Native(std::string(hostDir) + "\\user_msg.idx"), Bytes(Encode(r)), true);
}

void HostTree::AddFile(const FileRecord& r) {
  PutFile(Native(GtPath() + "\\files.ctl"), Bytes(Encode(r)), true);
}

void HostTree::WriteNodelist(const std::vector<std::string>& lines) {
  PutFile(Native(GtPath() + "\\nodelist.bbs"), CrLfLines(lines), false);
}

void HostTree::WriteBytes(std::string_view hostPath, std::string_view bytes) {
  PutFile(Native(hostPath), bytes, false);
}

void HostTree::AppendBytes(std::string_view hostPath, std::string_view bytes) {
  PutFile(Native(hostPath), bytes, true);
}

std::string HostTree::ReadBytes(std::string_view hostPath) const {
  std::ifstream i(Native(hostPath), std::ios::binary);
  if (!i) throw std::runtime_error("cannot read " + std::string(hostPath));
  std::ostringstream s;
  // An empty file sets the fail state of s, but str() still returns an empty string, so only a
  // failed open throws.
  s << i.rdbuf();
  return s.str();
}

}  // namespace vx::mkhost
