// File library view: files.ctl one record at a time with its record number.
// The records are loaded once when the view opens (a library of any size; the
// table grows with the file, 112 bytes a record), so no key ever opens
// files.ctl: the board may hold it while the view waits and shows. Records
// are drawn over the previous one, as the view has always done.
#include <string>
#include <string_view>
#include <vector>

#include "console/input.h"
#include "console/keys.h"
#include "console/numbers.h"
#include "frame/end.h"
#include "frame/helpers.h"
#include "hostfiles/recordfile.h"
#include "platform/error.h"
#include "platform/file.h"
#include "views/views.h"

namespace vx {
namespace {

constexpr int64_t kFileRec = int64_t(FileRecord::kSize);
constexpr int64_t kFirstShown = 2;  // record 1 is never shown

// files.ctl in the host directory.
std::string FilesCtlPath(const std::string& dir) { return dir + "\\files.ctl"; }

// The length of files.ctl, in its own record-mode open.
int64_t FilesCtlLength(Session& vx, const std::string& path) {
  HostFile f = HostFile::Open(path, Access::RecordReadDenyWrite, vx.env);
  return f.Length();
}

// Table entry n as the view shows it: records 1 to N - 1 as loaded; any other
// number is the all-zero record (the last record N is not loaded).
FileRecord FileRecordAt(const std::vector<FileRecord>& table, int64_t n) {
  if (n < 1 || n > int64_t(table.size())) return FileRecord{};
  return table[size_t(n - 1)];
}

// A date byte with two digits: "0#" below 10, "##" above.
void PrintDateByte(Session& vx, uint8_t b) { vx.scr.PrintUsing(b < 10 ? "0#" : "##", b); }

// The byte after the "    Deleted:" label, padded so a shorter value
// leaves nothing of a longer one behind.
void PrintDeleted(Session& vx, uint8_t deleted) {
  std::string text = PlainNumber(deleted);
  text.resize(5, ' ');
  views::LabelAt(vx, 3, 15, text);
}

// Rows 3 to 9 and the File# of one record; row 8 is blanked first, the
// other fields are drawn over what the previous record left.
void DrawFileRecord(Session& vx, const FileRecord& r, int64_t n) {
  Screen& s = vx.scr;
  PrintDeleted(vx, r.Deleted);
  s.Locate(4, 15);
  PadField(vx, std::string_view(r.FileSpec.data(), r.FileSpec.size()));
  s.Locate(4, 60);
  s.PrintUsing("#####", double(n));
  s.Locate(5, 15);
  PadField(vx, std::string_view(r.FilePath.data(), r.FilePath.size()));
  s.Locate(6, 15);
  s.PrintUsing("#########", r.FileSize);
  s.Locate(7, 15);
  PrintDateByte(vx, r.FileDate1);
  s.Print("-");
  s.Locate(7, 18);
  PrintDateByte(vx, r.FileDate2);
  s.Print("-");
  views::LabelAt(vx, 7, 21, std::to_string(r.FileYear));
  views::LabelAt(vx, 8, 15, std::string(60, ' '));
  s.Locate(8, 15);
  for (uint8_t b : r.FilesPrivel) s.PrintNum(b);
  s.Locate(9, 15);
  for (uint8_t b : r.FileFiller) s.PrintNum(b);
}

// Row 24: the keys, and the cursor after "File#: ".
void DrawFilePrompt(Session& vx) {
  vx.scr.Locate(24, 1);
  vx.scr.Print("Cursor keys: ");
  vx.scr.PutChar(views::kArrowUp);
  vx.scr.Print(" ");
  vx.scr.PutChar(views::kArrowDown);
  vx.scr.Print(" Home  End    Q)uit    File#: ");
  vx.scr.ShowCursor(true);
}

// Stepping wraps: below the first shown record to the last, past the last
// to the first. A library of one record or none has no record to step to
// and stays on the all-zero record 2.
int64_t WrapStep(int64_t n, int64_t count) {
  if (n < kFirstShown) n = count - 1;
  if (n > count - 1) n = kFirstShown;
  if (n < 1) n = kFirstShown;
  return n;
}

// A typed number is clamped into the shown range instead of wrapping.
int64_t ClampTyped(int64_t n, int64_t count) {
  if (n > count - 1) n = count - 1;
  if (n < kFirstShown) n = kFirstShown;
  return n;
}

// The keys F1 shows in the file library view.
const KeyHelp kFileLibKeys{"File Library keys",
                           {"Up, Down     The next or the previous record (wrapping around)",
                            "Home, End    The first or the last record",
                            "0-9          Type a record number and Enter to go to it",
                            "Q            Back to the main menu"}};

// The record number typed after the prompt: the first digit is in hand;
// afterwards up to four typed characters are erased on the input row.
int64_t TypedRecord(Session& vx, const std::string& digit) {
  vx.scr.Print(digit);
  KeyHelpScope help(vx.con, &kFileLibKeys);
  FieldOptions opt;
  opt.stayOnRow = true;
  std::string rest = ReadField(vx.con, opt);
  int64_t n = WholeNumber(TextToNumber(digit + rest));
  vx.scr.Locate(std::nullopt, vx.scr.Col() - 4);
  vx.scr.Print("    ");
  return n;
}

// The next record number for a key; false when the key leaves the view.
bool FileKey(Session& vx, const std::string& key, int64_t& n, int64_t count) {
  if (key == "Q" || key == "q") return false;
  if (keys::IsSpecial(key)) {
    switch (keys::ScanOf(key)) {
      case keys::kUp: n = WrapStep(n + 1, count); break;
      case keys::kDown: n = WrapStep(n - 1, count); break;
      case keys::kHome: n = WrapStep(kFirstShown, count); break;
      case keys::kEnd: n = WrapStep(count - 1, count); break;
      default: break;
    }
  } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
    n = ClampTyped(TypedRecord(vx, key), count);
  }
  return true;
}

// The labels of rows 3 to 9 and "File#".
void DrawFileLabels(Session& vx) {
  static constexpr const char* kLabels[] = {"    Deleted:", "   FileSpec:", "   FilePath:",
                                            "   FileSize:", "   FileDate:", "FilesPrivel:",
                                            " FileFiller:"};
  int row = 3;
  for (const char* label : kLabels) views::LabelAt(vx, row++, 1, label);
  views::LabelAt(vx, 4, 50, "File#");
}

// Row 1 and the labels, then the load.
void DisplayFieldsBody(Session& vx, const std::string& dir) {
  const std::string path = FilesCtlPath(dir);
  int64_t count = FilesCtlLength(vx, path) / kFileRec;
  vx.scr.Locate(1, 1);
  vx.scr.Print("Reading from: " + path + "  Files =" + PlainNumber(double(count)));
  DrawFileLabels(vx);
  FC002ReadDB(vx, dir);
}

}  // namespace

// Prints a field up to its first NUL; a shorter text is padded with blanks
// to 30 columns, a longer one printed whole.
void PadField(Session& vx, std::string_view field) {
  size_t nul = field.find('\0');
  std::string_view text = field.substr(0, nul == std::string_view::npos ? field.size() : nul);
  views::PutBytes(vx, text);
  if (text.size() < 30) vx.scr.Print(std::string(30 - text.size(), ' '));
}

// Loads records 1 to N - 1 into the table in one open of files.ctl (closed
// before anything waits for a key), prints the load summary on rows 15 to
// 17, and shows the records.
void FC002ReadDB(Session& vx, const std::string& dir) {
  vx.ModName = "FC002, ReadDB";
  std::vector<FileRecord> table;
  int64_t length = 0;
  {
    HostFile f = HostFile::Open(FilesCtlPath(dir), Access::RecordReadDenyWrite, vx.env);
    length = f.Length();
    const int64_t count = length / kFileRec;
    if (count > 1) table = ReadFileRecords(f, size_t(count - 1));
  }
  const int64_t count = length / kFileRec;
  views::LabelAt(vx, 15, 1, "NumOFFiles =" + PlainNumber(double(count)));
  views::LabelAt(vx, 16, 1, " files.ctl =" + PlainNumber(double(length)));
  views::LabelAt(vx, 17, 1, " rec length=" + PlainNumber(double(kFileRec)));
  FC002PrintFields(vx, table, count);
}

// Shows record n, starting at 2, and steps by the keys until Q, which
// leaves with the screen cleared in 7 on 0 for the main menu.
void FC002PrintFields(Session& vx, const std::vector<FileRecord>& table, int64_t count) {
  vx.ModName = "FC002, PrintFields";
  int64_t n = kFirstShown;
  for (;;) {
    DrawFileRecord(vx, FileRecordAt(table, n), n);
    DrawFilePrompt(vx);
    if (!FileKey(vx, WaitKey(vx, kFileLibKeys), n, count)) break;
  }
  vx.scr.SetColor(7, 0);
  vx.scr.Clear();
}

// The view's entry; its own handler reports the procedure entered last with
// the error number between two empty lines and ends the program.
void FC002DisplayFields(Session& vx, const std::string& dir) {
  vx.ModName = "FC002, DisplayFields";
  try {
    DisplayFieldsBody(vx, dir);
  } catch (const RuntimeError& e) {
    views::ModuleReport(vx, e);
  }
}

}  // namespace vx
