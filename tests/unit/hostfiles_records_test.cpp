// Record codecs against byte fixtures written by hand from the format tables:
// every field at its offset, numbers little-endian and signed, text fields
// with and without NUL. Each fixture is decoded, checked field by field, and
// encoded back byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hostfiles/fields.h"
#include "hostfiles/records.h"

namespace vx {
namespace {

using namespace std::string_literals;

// Bytes at an offset: hex pairs ("34 12") or raw text.
struct Patch {
  size_t offset;
  std::string bytes;
};

// "34 12 FE" -> the three bytes.
std::string Hex(const char* h) {
  std::string out;
  for (const char* p = h; *p;) {
    if (*p == ' ') { ++p; continue; }
    out.push_back(char(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

// Lays the patches out in order; they must cover the record exactly, so a
// miscounted fixture fails here rather than passing by accident.
template <size_t N>
std::array<uint8_t, N> Fixture(const std::vector<Patch>& patches) {
  std::array<uint8_t, N> b{};
  size_t next = 0;
  for (const Patch& p : patches) {
    EXPECT_EQ(p.offset, next) << "fixture gap or overlap at " << p.offset;
    for (size_t i = 0; i < p.bytes.size() && p.offset + i < N; ++i) b[p.offset + i] = uint8_t(p.bytes[i]);
    next = p.offset + p.bytes.size();
  }
  EXPECT_EQ(next, N) << "fixture does not end at the record size";
  return b;
}

std::string Blanks(size_t n) { return std::string(n, ' '); }

TEST(HostfilesRecords, MsgHeaderAtItsOffsets) {
  const auto b = Fixture<128>({
      {0, Hex("01")},                                      // Deleted
      {1, Hex("FE FF")},                                   // MsgNum -2
      {3, "Ann Writer\0"s + Blanks(20)},                   // Sender
      {34, "Abcdefghijklmnopqrstuvwxyz01234"},             // Addressee, 31 chars, no NUL
      {65, "Hello"s + std::string(25, '\0') + " "},        // Topic, NUL-padded variant
      {96, "12-20-26 "},                                   // Date of a reply: blank, no NUL
      {105, Hex("34 12")},                                 // DestNet 0x1234
      {107, "10:15\0"s},                                   // MsgTime
      {113, Hex("07")},                                    // Weekday
      {114, Hex("01")},                                    // MsgFlags sticky
      {115, Hex("AB")},                                    // Filler
      {116, Hex("00 80")},                                 // DestNode -32768
      {118, Hex("02")},                                    // PermPvt no-kill
      {119, Hex("21")},                                    // Rcvd "!"
      {120, Hex("FF 7F")},                                 // Reply1 32767
      {122, Hex("01 01")},                                 // Reply2 257
      {124, Hex("03 00")},                                 // Reply3
      {126, Hex("2A 00")},                                 // OrigMsg 42
  });
  MsgHeader h = DecodeMsgHeader(b);
  EXPECT_EQ(h.Deleted, 1);
  EXPECT_EQ(h.MsgNum, -2);
  EXPECT_EQ(FieldText(h.Sender), "Ann Writer");
  EXPECT_EQ(FieldText(h.Addressee), "Abcdefghijklmnopqrstuvwxyz01234");
  EXPECT_FALSE(FieldHasNul(h.Addressee));
  EXPECT_EQ(FieldText(h.Topic), "Hello");
  EXPECT_EQ(FieldText(h.Date), "12-20-26 ");
  EXPECT_EQ(h.DestNet, 0x1234);
  EXPECT_EQ(FieldText(h.MsgTime), "10:15");
  EXPECT_EQ(h.Weekday, 7);
  EXPECT_EQ(h.MsgFlags, 1);
  EXPECT_EQ(h.Filler, 0xAB);
  EXPECT_EQ(h.DestNode, -32768);
  EXPECT_EQ(h.PermPvt, 2);
  EXPECT_EQ(h.Rcvd, 33);
  EXPECT_EQ(h.Reply1, 32767);
  EXPECT_EQ(h.Reply2, 257);
  EXPECT_EQ(h.Reply3, 3);
  EXPECT_EQ(h.OrigMsg, 42);
  EXPECT_EQ(Encode(h), b);

  // The same record built field by field encodes to the same bytes.
  MsgHeader m;
  m.Deleted = 1;
  m.MsgNum = -2;
  SetField(m.Sender, "Ann Writer");
  SetField(m.Addressee, "Abcdefghijklmnopqrstuvwxyz01234");
  SetFieldNulPadded(m.Topic, "Hello");
  SetField(m.Date, "12-20-26 ");
  m.DestNet = 0x1234;
  SetField(m.MsgTime, "10:15");
  m.Weekday = 7, m.MsgFlags = 1, m.Filler = 0xAB, m.DestNode = -32768, m.PermPvt = 2, m.Rcvd = 33;
  m.Reply1 = 32767, m.Reply2 = 257, m.Reply3 = 3, m.OrigMsg = 42;
  EXPECT_EQ(Encode(m), b);
}

TEST(HostfilesRecords, UserRecordAtItsOffsets) {
  const auto b = Fixture<176>({
      {0, Hex("00")},                                       // Deleted
      {1, "Sam Sysop\0"s + Blanks(21)},                     // Name
      {32, "01-02-93\0"s},                                  // FirstUseDate
      {41, "08:30\0"s},                                     // FirstUseTime
      {47, "12-20-26\0"s},                                  // LastUseDate
      {56, "23:59\0"s},                                     // LastUseTime
      {62, Hex("64 00")},                                   // Credits 100
      {64, Hex("FF FF")},                                   // Charges -1
      {66, Hex("10 27")},                                   // TimesOn 10000
      {68, "N"},                                            // Banned
      {69, "Y"},                                            // Expert
      {70, "Y"},                                            // More
      {71, "The back room\0"s + Blanks(17)},                // Home
      {102, "555-0100\0  "s},                               // Phone
      {113, "SECRET\0"s + Blanks(14)},                      // Password
      {134, "0"},                                           // Privilege
      {135, Hex("E8 03")},                                  // Calls 1000
      {137, Hex("00 01")},                                  // AccumTime 256
      {139, "Z"},                                           // Protocol
      {140, Hex("18 00")},                                  // ScreenLg 24
      {142, Hex("01 00")},                                  // UploadsK
      {144, Hex("02 00")},                                  // UploadsFiles
      {146, Hex("03 00")},                                  // DnloadsK
      {148, Hex("04 00")},                                  // DnloadsFiles
      {150, Hex("60 79 FE FF")},                            // CallerNo -100000
      {154, Hex("E9 03")},                                  // HashCode 1001
      {156, "SAMMY\0    "s},                                // CBHandle
      {166, Hex("00 11 22 33 44 55 66 77 88 99")},          // Filler
  });
  UserRecord u = DecodeUserRecord(b);
  EXPECT_EQ(u.Deleted, 0);
  EXPECT_EQ(FieldText(u.Name), "Sam Sysop");
  EXPECT_EQ(FieldText(u.FirstUseDate), "01-02-93");
  EXPECT_EQ(FieldText(u.FirstUseTime), "08:30");
  EXPECT_EQ(FieldText(u.LastUseDate), "12-20-26");
  EXPECT_EQ(FieldText(u.LastUseTime), "23:59");
  EXPECT_EQ(u.Credits, 100);
  EXPECT_EQ(u.Charges, -1);
  EXPECT_EQ(u.TimesOn, 10000);
  EXPECT_EQ(u.Banned, 'N');
  EXPECT_EQ(u.Expert, 'Y');
  EXPECT_EQ(u.More, 'Y');
  EXPECT_EQ(FieldText(u.Home), "The back room");
  EXPECT_EQ(FieldText(u.Phone), "555-0100");
  EXPECT_EQ(FieldText(u.Password), "SECRET");
  EXPECT_EQ(u.Privilege, '0');
  EXPECT_EQ(u.Calls, 1000);
  EXPECT_EQ(u.AccumTime, 256);
  EXPECT_EQ(u.Protocol, 'Z');
  EXPECT_EQ(u.ScreenLg, 24);
  EXPECT_EQ(u.UploadsK, 1);
  EXPECT_EQ(u.UploadsFiles, 2);
  EXPECT_EQ(u.DnloadsK, 3);
  EXPECT_EQ(u.DnloadsFiles, 4);
  EXPECT_EQ(u.CallerNo, -100000);
  EXPECT_EQ(u.HashCode, 1001);
  EXPECT_EQ(FieldText(u.CBHandle), "SAMMY");
  EXPECT_EQ(FieldBytes(u.Filler), Hex("00 11 22 33 44 55 66 77 88 99"));
  EXPECT_EQ(Encode(u), b);
}

TEST(HostfilesRecords, UserMsgRecordAtItsOffsets) {
  // Deleted, PriorRead, Highscan, CallerNo, HashCode, Banned, Marked1, Marked2.
  const auto b = Fixture<16>({{0, Hex("01 34 12 FE FF 04 03 02 01 E9 03 59 05 00 FB FF")}});
  UserMsgRecord r = DecodeUserMsgRecord(b);
  EXPECT_EQ(r.Deleted, 1);
  EXPECT_EQ(r.PriorRead, 0x1234);
  EXPECT_EQ(r.Highscan, -2);
  EXPECT_EQ(r.CallerNo, 0x01020304);
  EXPECT_EQ(r.HashCode, 1001);
  EXPECT_EQ(r.Banned, 'Y');
  EXPECT_EQ(r.Marked1, 5);
  EXPECT_EQ(r.Marked2, -5);
  EXPECT_EQ(Encode(r), b);
}

// The pointer-file search over a run of records finds the first record whose
// HashCode matches at every place in runs of every length up to 40 records
// (the wide compare takes eight at a time, so this covers its edges), and
// never a record that holds the code's bytes anywhere but at offset 9.
TEST(HostfilesRecords, FindUserMsgHashCodeFirstMatchOnly) {
  const int16_t code = int16_t(0x1234);
  for (bool decoys : {false, true})
  for (size_t count = 0; count <= 40; ++count) {
    for (size_t match = 0; match <= count; ++match) {  // match == count: none
      std::vector<uint8_t> run;
      for (size_t i = 0; i < count; ++i) {
        UserMsgRecord r;
        r.HashCode = i == match || i == match + 3 ? code : int16_t(0x3412);
        if (decoys) {
          r.PriorRead = code;  // the code's bytes at offset 1,
          r.Marked1 = int16_t(0x3434);
        }
        auto b = Encode(r);
        if (decoys) b[8] = 0x34;  // and straddling the key: bytes 8-9 and 10-11 read 34 12
        run.insert(run.end(), b.begin(), b.end());
      }
      std::optional<size_t> at = FindUserMsgHashCode(run, code);
      if (match < count) {
        EXPECT_EQ(at, match * 16) << count << " records, match at " << match << ", decoys " << decoys;
      } else {
        EXPECT_EQ(at, std::nullopt) << count << " records, decoys " << decoys;
      }
    }
  }
  // A partial record at the end of the run is not looked at.
  std::vector<uint8_t> partial(16 + 11, 0);
  partial[16 + 9] = 0x34;
  partial[16 + 10] = 0x12;
  EXPECT_EQ(FindUserMsgHashCode(partial, code), std::nullopt);
}

TEST(HostfilesRecords, UserMsgIndexRecordAtItsOffsets) {
  // HashDel, Hreused, Hcode, Hptr.
  const auto b = Fixture<6>({{0, Hex("01 02 39 30 FF 7F")}});
  UserMsgIndexRecord r = DecodeUserMsgIndexRecord(b);
  EXPECT_EQ(r.HashDel, 1);
  EXPECT_EQ(r.Hreused, 2);
  EXPECT_EQ(r.Hcode, 12345);
  EXPECT_EQ(r.Hptr, 32767);
  EXPECT_EQ(Encode(r), b);
}

TEST(HostfilesRecords, FileRecordAtItsOffsets) {
  const auto b = Fixture<112>({
      {0, Hex("00")},                                       // Deleted
      {1, "TERM24.ZIP\0"s + Blanks(20)},                    // FileSpec
      {32, "C:\\GT\\FILES\\\0"s + Blanks(48)},              // FilePath
      {93, Hex("00 00 01 00")},                             // FileSize 65536
      {97, Hex("03")},                                      // FileDate first part
      {98, Hex("07")},                                      // FileDate second part
      {99, Hex("C9 07")},                                   // FileYear 1993
      {101, Hex("00 01 02 03 04 05 06 FF")},                // FilesPrivel
      {109, Hex("0A 0B 0C")},                               // FileFiller
  });
  FileRecord r = DecodeFileRecord(b);
  EXPECT_EQ(r.Deleted, 0);
  EXPECT_EQ(FieldText(r.FileSpec), "TERM24.ZIP");
  EXPECT_EQ(FieldText(r.FilePath), "C:\\GT\\FILES\\");
  EXPECT_EQ(r.FileSize, 65536);
  EXPECT_EQ(r.FileDate1, 3);
  EXPECT_EQ(r.FileDate2, 7);
  EXPECT_EQ(r.FileYear, 1993);
  EXPECT_EQ(r.FilesPrivel, (std::array<uint8_t, 8>{0, 1, 2, 3, 4, 5, 6, 255}));
  EXPECT_EQ(r.FileFiller, (std::array<uint8_t, 3>{10, 11, 12}));
  EXPECT_EQ(Encode(r), b);
}

// Text fields: the text, one NUL, blanks to the width; a text that fills the
// field keeps no NUL; a longer one is cut. Read up to the first NUL.
TEST(HostfilesFields, EncodeTable) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"", "\0     "s},
      {"ab", "ab\0   "s},
      {"abcde", "abcde\0"s},
      {"abcdef", "abcdef"},
      {"abcdefgh", "abcdef"},
      {"a b  ", "a b  \0"s},
  };
  for (const Case& c : cases) {
    TextField<6> f;
    f.fill('X');
    SetField(f, c.text);
    EXPECT_EQ(FieldBytes(f), c.bytes) << "text \"" << c.text << "\"";
  }
}

TEST(HostfilesFields, DecodeTable) {
  struct Case {
    std::string bytes, text, throughNul;
    bool hasNul;
  };
  const Case cases[] = {
      {"ab\0cd "s, "ab", "ab\0"s, true},
      {"abcdef", "abcdef", "abcdef", false},
      {"\0\0\0\0\0\0"s, "", "\0"s, true},
      {"abcde\0"s, "abcde", "abcde\0"s, true},
      {"  x   ", "  x   ", "  x   ", false},
  };
  for (const Case& c : cases) {
    TextField<6> f;
    std::copy(c.bytes.begin(), c.bytes.end(), f.begin());
    EXPECT_EQ(FieldText(f), c.text);
    EXPECT_EQ(FieldThroughNul(f), c.throughNul);
    EXPECT_EQ(FieldHasNul(f), c.hasNul);
  }
}

// The topic variant of header entry: NUL bytes up to width - 1, a blank last.
TEST(HostfilesFields, NulPaddedTopic) {
  TextField<8> f;
  SetFieldNulPadded(f, "Hi");
  EXPECT_EQ(FieldBytes(f), "Hi\0\0\0\0\0 "s);
  SetFieldNulPadded(f, "Too long a topic");
  EXPECT_EQ(FieldBytes(f), "Too lon ");
  EXPECT_EQ(FieldText(f), "Too lon ");
}

}  // namespace
}  // namespace vx
