// The message text: the header rows captured into nnnnn.TMP, the external
// editor run on it, and the cleaning afterwards (^Z bytes, the header rows,
// the editor's backup copies).
#include <optional>
#include <vector>

#include "console/numbers.h"
#include "entry/entry.h"
#include "frame/end.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/gtmdir.h"
#include "ops/text.h"
#include "platform/command.h"
#include "platform/dirops.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/hostpath.h"
#include "platform/textfile.h"

namespace vx {
namespace {

constexpr int kCapturedLines = 5;  // screen rows 4 to 8
constexpr int kTmpNameTries = 20;  // programs entering in one area at once

// A draft left by an earlier entry of this number (a save that failed, the
// program ended at the prompt) holds text nobody saved: it is kept under the
// first free name nnnnn.T01 .. nnnnn.T99 beside it, never emptied. Returns
// the kept name ("" when there was nothing to keep). A link at the draft's
// name is refused, never followed or removed.
std::string KeepEarlierDraft(Session& vx, const Draft& draft) {
  const std::string path = draft.Path();
  const std::string native = MapHostPath(path, vx.env);
  const FileKind kind = KindOfFile(native);
  if (kind == FileKind::Missing) return {};
  if (kind == FileKind::Link || kind == FileKind::Other)
    throw RuntimeError(err::kAccess, "not a plain file, not followed: " + native);
  if (kind == FileKind::EmptyFile) {
    KillFile(path, vx.env);
    return {};
  }
  for (int k = 1; k <= 99; ++k) {
    const std::string kept = draft.area.KeptDraft(draft.number, k);
    try {
      RenameFile(path, kept, vx.env);
      return kept;
    } catch (const RuntimeError& e) {
      if (e.code != err::kFileExists) throw;
    }
  }
  throw RuntimeError(err::kFileExists, "every kept name of " + native + " is taken");
}

// Screen rows 4 to 8, read back cell by cell, then the border line, into a
// draft made afresh (a file or link already at the name is never written
// through). Every cell below code 32 is written as a blank: a NUL (the cell
// after a field shown up to its NUL) is a line end to editors, and a CR or
// LF that a board user put into a topic would split the capture, so the
// strip of five lines would leave header pieces in the text and a byte 24
// "SOM" there would forge a start marker. The capture is always five lines of
// 79 characters and the border.
void WriteCaptureLines(Session& vx, TextWriter& w) {
  for (int r = 4; r <= 8; ++r) {
    std::string line;
    for (int c = 1; c <= 79; ++c) {
      uint8_t ch = vx.scr.CharAt(r, c);
      line += ch < 32 ? ' ' : char(ch);
    }
    w.WriteLine(line);
  }
  w.WriteLine(ops::BorderLine());
}

// The capture, then the draft's first lines (a quoted original) below it.
void WriteHeaderCapture(Session& vx, const std::string& path, const std::vector<std::string>& below) {
  TextWriter w = TextWriter::Open(path, Access::TextOutputNew, vx.env);
  WriteCaptureLines(vx, w);
  for (const std::string& line : below) w.WriteLine(line);
  w.Close();
}

// Runs the editor on the file; in a UTF-8 locale the editor sees UTF-8 and
// the text comes back as CP437.
void RunEditor(Session& vx, const std::string& path, int line) {
  std::string native = MapHostPath(path, vx.env);
  const std::string copy = NativeDirectoryOf(native) + "/tempfile.vx";
  bool utf8 = LocaleIsUtf8(vx.env);
  if (utf8) FileCp437ToUtf8(native, copy);
  Command editor = EditorCommand(vx.env, native, line);
  int status = RunExternal(vx, editor);
  if (utf8) FileUtf8ToCp437(native, copy);
  // A shell that cannot find the editor answers 127; say so before the save
  // prompt instead of silently offering the bare header for saving.
  if (status == 127) vx.scr.PrintLn("Editor \"" + editor.program + "\" could not be started");
}

// Deletes the editor's backup copies ("*.~*") in the GTMSGS directory. An
// editor that keeps no backups leaves nothing to delete, and that is fine:
// the message goes on to the save prompt.
void KillBackups(Session& vx, const Draft& draft) {
  const std::string pattern = draft.area.InGtmsgs("*.~*");
  try {
    KillPattern(pattern, vx.env);
  } catch (const RuntimeError& e) {
    if (e.code != err::kFileNotFound) throw;
  }
}

// The strip module's report: its procedure name and the error number.
[[noreturn]] void StripReport(Session& vx, const std::string& procName, const RuntimeError& e) {
  vx.scr.PrintLn(procName + PlainNumber(e.code));
  EndProgram(vx, e);
}

// Every byte 26 becomes byte 0, each one reported with the running count.
void ReplaceCtrlZ(Session& vx, const std::string& path) {
  HostFile f = HostFile::Open(path, Access::BinaryReadWriteExclusive, vx.env);
  const int64_t length = f.Length();
  std::vector<uint8_t> block(64 * 1024);
  int count = 0;
  for (int64_t at = 0; at < length; at += int64_t(block.size())) {
    size_t got = f.ReadSome(at, block);
    for (size_t i = 0; i < got; ++i) {
      if (block[i] != uint8_t(kEndMark)) continue;
      const uint8_t nul = 0;
      f.WriteAt(at + int64_t(i), std::span(&nul, 1));
      vx.scr.PrintLn("Replaced" + PlainNumber(++count) + "character(s)!");
    }
    if (got == 0) break;
  }
  f.Close();
}

// Every line of the file.
std::vector<std::string> AllLines(Session& vx, const std::string& path) {
  TextReader in = TextReader::Open(path, Access::TextInputExclusive, vx.env);
  std::vector<std::string> lines;
  while (!in.Eof()) lines.push_back(in.ReadLine());
  in.Close();
  return lines;
}

// The file's lines after the first five (the captured header rows).
std::vector<std::string> LinesAfterHeader(Session& vx, const std::string& path) {
  TextReader in = TextReader::Open(path, Access::TextInputExclusive, vx.env);
  std::vector<std::string> kept;
  for (int n = 1; !in.Eof(); ++n) {
    std::string line = in.ReadLine();
    if (n > kCapturedLines) kept.push_back(std::move(line));
  }
  in.Close();
  return kept;
}

}  // namespace

// "Y" on the new-message form or "S" on the reply form: the temporary file
// of the message in its area's GTMSGS directory.
void CreateMsgTmp(Session& vx, EntryState& st, const std::string& areaIndex,
                  const std::vector<std::string>& quote) {
  vx.ModName = "CreateMsgTmp";
  const AreaPaths area = AreaPaths::Of(entry::AreaAt(vx, areaIndex));
  int n = entry::TargetHeader(st).MsgNum;
  // The temporary text is named after the message number. Another running
  // program entering a message in this area may be working on that name;
  // the next free one is taken then (the save numbers the message itself).
  // The claim on a name is held on message.ctl for the whole entry.
  const std::string ctl = MapHostPath(area.MessageCtl(), vx.env);
  Draft draft{area, n};
  std::optional<WorkFileClaim> claim;
  for (int k = 0; k < kTmpNameTries && !claim; ++k) {
    draft.number = n + k;
    claim = WorkFileClaim::TryClaim(ctl, uint16_t(n + k));
  }
  if (!claim) throw RuntimeError(err::kPermission, "every temporary text name is in use");
  if (st.ReplyMode) ReplyRefLine(vx, area);
  TransferHdr(vx, st, draft, quote);
}

// Header capture (with the draft's first lines below it), editor, cleaning,
// then the save prompt. The editor opens on the first line after the draft.
void TransferHdr(Session& vx, EntryState& st, const Draft& draft, const std::vector<std::string>& quote) {
  vx.ModName = "TransferHdr";
  const std::string path = draft.Path();
  const std::string kept = KeepEarlierDraft(vx, draft);
  WriteHeaderCapture(vx, path, quote);
  vx.scr.Clear();
  RunEditor(vx, path, kCapturedLines + 2 + int(quote.size()));
  if (!kept.empty()) vx.scr.PrintLn("An earlier unsaved text is kept in " + kept);
  StripZ(vx, path);
  StripHdr(vx, draft);
  KillBackups(vx, draft);
  SaveTheMessage(vx, st, draft);
}

// H or M at the save prompt: the editor once more on the text kept so far
// (the tag lines already taken off). With the header, the form's rows as
// they stand now are captured above the text again, in place of the first
// capture's border line, and stripped again afterwards; without it the
// editor opens on the text as it is, on the line below the border.
void EditTextAgain(Session& vx, const Draft& draft, bool withHeader) {
  vx.ModName = "TransferHdr";
  const std::string path = draft.Path();
  if (withHeader) {
    std::vector<std::string> lines = AllLines(vx, path);
    const size_t from = !lines.empty() && lines.front() == ops::BorderLine() ? 1 : 0;
    ReplaceThroughCopy(path, draft.area.InGtmsgs("tempfile.vx"), vx.env, [&](TextWriter& w) {
      WriteCaptureLines(vx, w);
      for (size_t i = from; i < lines.size(); ++i) w.WriteLine(lines[i]);
    });
  }
  vx.scr.Clear();
  RunEditor(vx, path, withHeader ? kCapturedLines + 2 : 2);
  StripZ(vx, path);
  if (withHeader) StripHdr(vx, draft);
  KillBackups(vx, draft);
}

// ^Z would end the text for every line reader of the host; NUL does not.
void StripZ(Session& vx, const std::string& path) {
  const std::string procName = "StripZ";
  try {
    ReplaceCtrlZ(vx, path);
  } catch (const RuntimeError& e) {
    StripReport(vx, procName, e);
  }
}

// Drops the five captured header rows; the border line stays as the first
// line of the text. The kept lines go through "tempfile.vx", which is renamed
// over the file, so the text is never without a file holding it.
void StripHdr(Session& vx, const Draft& draft) {
  const std::string procName = "StripHdr";
  try {
    const std::string path = draft.Path();
    const std::string dir = draft.area.Gtmsgs();
    vx.scr.PrintLn(path);
    vx.scr.PrintLn(dir);
    std::vector<std::string> kept = LinesAfterHeader(vx, path);
    ReplaceThroughCopy(path, draft.area.InGtmsgs("tempfile.vx"), vx.env, [&](TextWriter& w) {
      for (const std::string& line : kept) w.WriteLine(line);
    });
  } catch (const RuntimeError& e) {
    StripReport(vx, procName, e);
  }
}

}  // namespace vx
