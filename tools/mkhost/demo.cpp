// The demo host: a small, believable board whose areas, users and messages
// show every screen of the program at work (replies linked both ways, a
// killed message, a sticky one, ANSI colour, long texts, private mail, a
// network area, shifted numbering). Scale options add thousands of users and
// one very large area; those parts are built in memory and written at once.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder.h"
#include "hostfiles/mestext.h"
#include "ops/text.h"

namespace vx::mkhost {
namespace {

// One demo area: its GTMDIR.BBS line, where it lives and how it numbers.
struct DemoArea {
  std::string tag, dirField, description;
  std::string dir;  // host directory (the field without its type marker)
  int16_t numberBase = 0;
};

// One demo message before it is written: the record and its text.
struct DemoMsg {
  MsgHeader h;
  std::vector<std::string> text;
  bool withText = true;
};

const std::vector<std::string> kPeople = {"Ann Writer", "Bob Reader", "Carol Quill",
                                          "Dave Modem", "Eve Tinker", "Frank Baud"};

// Day of the week of a 20YY date, 1 = Sunday ... 7 = Saturday.
int WeekdayOf(int month, int day, int yy) {
  static constexpr int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = 2000 + yy - (month < 3 ? 1 : 0);
  return (y + y / 4 - y / 100 + y / 400 + t[month - 1] + day) % 7 + 1;
}

// A message dated "MM-DD-YY" with the weekday that date falls on; a reply's
// date field ends with a blank instead of the NUL.
MsgHeader Msg(int n, const std::string& from, const std::string& to, const std::string& topic,
              int month, int day, const std::string& time, bool reply = false) {
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-26%s", month, day, reply ? " " : "");
  return MakeMsg(n, from, to, topic, date, time, WeekdayOf(month, day, 26));
}

// The border line, the text and the closing lines of a message saved by
// this program.
std::vector<std::string> SavedHere(const std::vector<std::string>& lines) {
  return ops::SavedTextLines(lines, ops::kTitleLine);
}

// count numbered lines of a text (the long ones).
std::vector<std::string> NumberedLines(int count, const std::string& what) {
  std::vector<std::string> v;
  for (int i = 1; i <= count; ++i) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %03d", what.c_str(), i);
    v.push_back(buf);
  }
  return v;
}

// The areas of GTMDIR.BBS: every type marker, a tag starting with "*", a
// description over 57 characters and one area numbered from 100.
std::vector<DemoArea> Areas(const DemoOptions& opt) {
  std::vector<DemoArea> a = {
      {"GN", "C:\\GT\\MSG1", "General chat for all callers", "C:\\GT\\MSG1", 0},
      {"SY", "C:\\GT\\SYSOP", "Ask the sysop", "C:\\GT\\SYSOP", 0},
      {"NM", "~C:\\GT\\NETMAIL", "Net mail for all", "C:\\GT\\NETMAIL", 0},
      {"*P", "<C:\\GT\\PROGRAM", "Programmers' den (echo)", "C:\\GT\\PROGRAM", 0},
      {"FS", "$C:\\GT\\FORSALE", "Buy, sell and swap", "C:\\GT\\FORSALE", 0},
      {"HW", "^C:\\GT\\HARDWARE",
       "Hardware talk: modems, disks, video cards, printers and all that plugs in",
       "C:\\GT\\HARDWARE", 0},
      {"AR", "C:\\GT\\ARCHIVE", "Last year's messages (numbering goes on from 100)",
       "C:\\GT\\ARCHIVE", 100},
  };
  if (opt.bigAreaMessages > 0)
    a.push_back({"BG", "C:\\GT\\BIGAREA", "The busiest area on the board", "C:\\GT\\BIGAREA", 0});
  return a;
}

// Area 1: the messages a sysop meets every day.
std::vector<DemoMsg> GeneralMessages(const std::string& sysop) {
  std::vector<DemoMsg> m;
  auto add = [&](MsgHeader h, std::vector<std::string> text) { m.push_back({h, std::move(text)}); };
  MsgHeader h1 = Msg(1, "Ann Writer", "All", "Welcome to the new board", 12, 1, "20:15");
  h1.Reply1 = 2, h1.Reply2 = 4, h1.Reply3 = 12;
  add(h1, {"Hello everybody,", "", "the board is up again after the move. The new number",
           "works at 2400 and 9600 baud. Please say hello here.", "", "Ann"});
  MsgHeader h2 = Msg(2, "Bob Reader", "Ann Writer", "Re: Welcome to the new board", 12, 2,
                     "08:03", true);
  h2.OrigMsg = 1, h2.Rcvd = 33;
  add(h2, {"Hi Ann,", "glad to see it running. The 9600 line answers fine here.", "Bob"});
  add(Msg(3, "Carol Quill", "All", "Colour test", 12, 2, "19:40"),
      {"A little colour for the new board:",
       "\x1b[1;33mBright yellow\x1b[0m and back to normal.",
       "\x1b[1;31mRed \x1b[32mgreen \x1b[34mblue\x1b[0m",
       "\x1b[44;37m White on blue \x1b[0m",
       "\x1b[5mBlinking text\x1b[0m for the bold.",
       "A doubled bracket: \x1b[[1m is shown as written.",
       "\x1b[1;36mGr\x81\xe1" "e\x1b[0m aus K\x94ln: K\x84se, \x99l und \x9a" "bersee.",
       "\xc9\xcd\xcd\xcd\xbb \xda\xc4\xc4\xc4\xbf", "\xc8\xcd\xcd\xcd\xbc \xc0\xc4\xc4\xc4\xd9",
       "Carol"});
  MsgHeader h4 = Msg(4, sysop, "Ann Writer", "Re: Welcome to the new board", 12, 3, "07:30", true);
  h4.OrigMsg = 1, h4.Rcvd = 33;
  add(h4, SavedHere({"Thanks for the kind words, Ann.", "The old number stays up until New Year."}));
  MsgHeader h5 = Msg(5, "Dave Modem", sysop, "Question for the sysop", 12, 4, "22:10");
  h5.Reply1 = 14, h5.Rcvd = 33;
  add(h5, {"Could the file area get a section for terminal programs?", "Dave"});
  MsgHeader h6 = Msg(6, "Eve Tinker", "All", "Board rules - please read", 12, 5, "12:00");
  h6.MsgFlags = 1;
  add(h6, {"1. Be polite.", "2. No commercial posts outside the For Sale area.",
           "3. Real names only.", "Thanks, Eve (co-sysop)"});
  MsgHeader h7 = Msg(7, "Bob Reader", "All", "FREE MONEY!!!", 12, 6, "03:12");
  h7.Deleted = 1;
  m.push_back({h7, {}, false});
  MsgHeader h8 = Msg(8, "Ann Writer", sysop, "Private: my new password", 12, 7, "18:45");
  h8.PermPvt = 1;
  add(h8, {"Please reset my password, I have forgotten it again.", "Ann"});
  add(Msg(9, "Carol Quill", "All", "A long story", 12, 8, "21:30"),
      NumberedLines(40, "Chapter line"));
  MsgHeader h10 = Msg(10, "Dave Modem", "All", "Modem init log", 12, 9, "23:59");
  h10.Reply1 = 11;
  add(h10, NumberedLines(520, "ATZ OK  ATDT5550199 CONNECT 9600 line"));
  MsgHeader h11 = Msg(11, "Eve Tinker", "Dave Modem", "Re: Modem init log", 12, 10, "09:15", true);
  h11.OrigMsg = 10;
  add(h11, {"Dave, that log is far too long for the message reader!", "Eve"});
  MsgHeader h12 = Msg(12, "Frank Baud", "Ann Writer", "Re: Welcome to the new board", 12, 11,
                      "17:20", true);
  h12.OrigMsg = 1;
  add(h12, {"Hello from Frank, a new caller."});
  add(Msg(13, sysop, "All", "System maintenance Friday", 12, 12, "10:00"),
      SavedHere({"The board is down on Friday from 02:00 to 04:00."}));
  MsgHeader h14 = Msg(14, sysop, "Dave Modem", "Re: Question for the sysop", 12, 13, "11:11", true);
  h14.OrigMsg = 5;
  add(h14, SavedHere({"Good idea, Dave. The section is there now."}));
  add(Msg(15, "Frank Baud", sysop, "Upload ratio", 12, 14, "16:02"),
      {"What is the upload ratio on this board?", "Frank"});
  return m;
}

// A few messages for one of the other areas.
std::vector<DemoMsg> SmallAreaMessages(const DemoArea& a, int index, const std::string& sysop) {
  std::vector<DemoMsg> m;
  const int count = 3 + index % 3;
  for (int i = 1; i <= count; ++i) {
    const int n = a.numberBase + i;
    const std::string& from = kPeople[size_t(i + index) % kPeople.size()];
    const std::string to = i == 2 ? sysop : "All";
    MsgHeader h = Msg(n, from, to, a.description.substr(0, 20) + " #" + std::to_string(i), 11,
                      10 + i, "14:0" + std::to_string(i));
    if (a.dirField[0] == '~') h.DestNet = 100, h.DestNode = int16_t(40 + i);
    std::vector<std::string> text = {"Message " + std::to_string(n) + " of area " + a.tag + ".",
                                     "Written by " + from + "."};
    if (a.tag == "*P" && i == 1) text.push_back("Source: \x1b[[0m is an escape in C strings.");
    m.push_back({h, text});
  }
  return m;
}

// The text blocks of a list of messages, grouped by .MES file name.
void WriteMessages(HostTree& tree, const DemoArea& a, const std::vector<DemoMsg>& msgs) {
  std::string ctl;
  std::vector<std::pair<std::string, std::string>> files;  // name, CR LF text
  for (const DemoMsg& dm : msgs) {
    auto b = Encode(dm.h);
    ctl.append(reinterpret_cast<const char*>(b.data()), b.size());
    if (!dm.withText) continue;
    const std::string name = MesFileName(dm.h.MsgNum);
    if (files.empty() || files.back().first != name) files.push_back({name, ""});
    files.back().second += StartMarker(dm.h.MsgNum) + "\r\n";
    for (const std::string& l : dm.text) files.back().second += l + "\r\n";
  }
  tree.AppendBytes(a.dir + "\\message.ctl", ctl);
  // The GTMSGS directory is looked up once: thousands of new names would
  // each cost a scan of the directory otherwise.
  const std::filesystem::path gtmsgs = tree.Native(a.dir + "\\GTMSGS");
  for (const auto& [name, text] : files) {
    std::ofstream o(gtmsgs / name, std::ios::binary | std::ios::app);
    o.write(text.data(), std::streamsize(text.size()));
    if (!o) throw std::runtime_error("cannot write " + (gtmsgs / name).string());
  }
}

// The big area: count messages of three lines each, written file by file.
std::vector<DemoMsg> BigAreaMessages(int count, const std::string& sysop) {
  std::vector<DemoMsg> m;
  if (count > 32767) count = 32767;  // message numbers are 16-bit
  m.reserve(size_t(count));
  for (int n = 1; n <= count; ++n) {
    const std::string& from = kPeople[size_t(n) % kPeople.size()];
    MsgHeader h = Msg(n, from, n % 50 == 0 ? sysop : "All", "Busy topic " + std::to_string(n),
                      1 + n % 12, 1 + n % 28, "12:34");
    m.push_back({h, {"Message " + std::to_string(n) + " of the big area.", "Second line.",
                     "Third line."}});
  }
  return m;
}

// The record 0 of an area: the template of a new message.
MsgHeader AreaHeader(const DemoArea& a) {
  MsgHeader h;
  SetField(h.Sender, "");
  SetField(h.Addressee, "");
  SetField(h.Topic, "");
  SetField(h.Date, "");
  SetField(h.MsgTime, "");
  if (a.dirField[0] == '~') h.DestNet = 100;
  return h;
}

// Every user: the demo people, the scale users, the sysop last.
std::vector<UserRecord> Users(const DemoOptions& opt) {
  std::vector<UserRecord> u;
  int16_t hash = 11;
  for (const std::string& p : kPeople) u.push_back(MakeUser(p, hash++));
  u[1].Banned = 'Y';
  SetField(u[3].CBHandle, "MODEMAN");
  for (int i = 0; i < opt.extraUsers; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Caller %05d", i + 1);
    u.push_back(MakeUser(name, int16_t(2000 + i % 30000)));
  }
  UserRecord s = MakeUser(opt.sysopName, 1001, '0');
  SetField(s.Home, "The back room");
  u.push_back(s);
  return u;
}

// user.ctl, and in each area a pointer record and an index record per user.
void WriteUsersAndPointers(HostTree& tree, const std::vector<UserRecord>& users,
                           const std::vector<DemoArea>& areas) {
  std::string ctl;
  for (const UserRecord& u : users) {
    auto b = Encode(u);
    ctl.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  tree.WriteBytes(tree.GtPath() + "\\user.ctl", ctl);
  for (const DemoArea& a : areas) {
    std::string ptr, idx;
    for (size_t i = 0; i < users.size(); ++i) {
      auto p = Encode(MakePointer(users[i].HashCode, int16_t(a.numberBase + 1 + i % 3)));
      ptr.append(reinterpret_cast<const char*>(p.data()), p.size());
      UserMsgIndexRecord x{0, 0, users[i].HashCode, int16_t(i)};
      auto xb = Encode(x);
      idx.append(reinterpret_cast<const char*>(xb.data()), xb.size());
    }
    tree.WriteBytes(a.dir + "\\user_msg.ctl", ptr);
    tree.WriteBytes(a.dir + "\\user_msg.idx", idx);
  }
}

// files.ctl: named downloads first, then numbered ones up to count.
void WriteFiles(HostTree& tree, int count) {
  static const std::array<const char*, 12> kNames = {
      "TERM24.ZIP", "QEDIT.ARC", "PKTOOLS.ZIP", "CHESS3.ZIP", "NODEDIFF.A12", "BBSLIST.TXT",
      "VIRSCAN.ZIP", "DOSUTIL.ARC", "PAINTER.ZIP", "FONTS.LZH", "GAMES1.ZIP", "README.1ST"};
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    FileRecord r;
    SetField(r.FileSpec, i < int(kNames.size()) ? std::string(kNames[size_t(i)])
                                                : "FILE" + std::to_string(i + 1) + ".ZIP");
    SetField(r.FilePath, i % 2 ? "C:\\GT\\FILES\\UTILS\\" : "C:\\GT\\FILES\\");
    r.FileSize = 1024 * (i + 3) + 17 * i;
    r.FileDate1 = uint8_t(1 + i % 12);
    r.FileDate2 = uint8_t(1 + (i * 7) % 28);
    r.FileYear = int16_t(1988 + i % 8);
    r.FilesPrivel = {uint8_t(i % 3), 1, 2, 3, 4, 5, 6, 7};
    r.Deleted = i == 5 ? 1 : 0;
    auto b = Encode(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    // The download itself, of the size its record gives (holes, not data:
    // the demo only needs it there); a deleted record's file is gone.
    if (r.Deleted != 1) {
      const std::string file = FieldText(r.FilePath) + FieldText(r.FileSpec);
      tree.WriteBytes(file, "");
      std::filesystem::resize_file(tree.Native(file), std::uintmax_t(r.FileSize));
    }
  }
  tree.WriteBytes(tree.GtPath() + "\\files.ctl", bytes);
}

}  // namespace

void WriteDemoHost(const std::filesystem::path& root, const DemoOptions& opt) {
  HostTree tree(root);
  const std::vector<DemoArea> areas = Areas(opt);
  tree.WriteDefaultGtCnf(areas[0].dir);
  std::vector<std::string> lines;
  for (const DemoArea& a : areas) lines.push_back(a.tag + " " + a.dirField + "  " + a.description);
  tree.WriteGtmDirLines(lines);
  for (size_t i = 0; i < areas.size(); ++i) {
    const DemoArea& a = areas[i];
    tree.CreateArea(a.dir, a.numberBase, AreaHeader(a));
    if (i == 0) WriteMessages(tree, a, GeneralMessages(opt.sysopName));
    else if (a.tag == "BG") WriteMessages(tree, a, BigAreaMessages(opt.bigAreaMessages, opt.sysopName));
    else WriteMessages(tree, a, SmallAreaMessages(a, int(i), opt.sysopName));
  }
  WriteUsersAndPointers(tree, Users(opt), areas);
  WriteFiles(tree, opt.fileRecords);
  tree.WriteNodelist({";S Nodelist for Friday, December 18, 2026 -- Day number 352",
                      "Zone,1,North_Region,Millbrook_ON,Ann_Writer,1-555-555-0100,9600,CM,XA",
                      "Host,100,Lakeside_Net,Millbrook_ON,Dave_Modem,1-555-555-0110,9600,CM",
                      ",41,Quill_Corner,Millbrook_ON,Carol_Quill,1-555-555-0141,2400",
                      ",42,Tinker_Shop,Eastbay_ON,Eve_Tinker,1-555-555-0142,9600,XA",
                      ",43,Baud_Place,Eastbay_ON,Frank_Baud,1-555-555-0143,2400"});
}

}  // namespace vx::mkhost
