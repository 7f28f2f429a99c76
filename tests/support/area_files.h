// What the tests read and change in a host tree's message areas, written
// once: the records of message.ctl by index (record 0 is the area's header
// record), a record rewritten as the board would, the lines of a message's
// first block, the pointer records, a whole tree's bytes, a captured
// screen's rows, and the short retry of a held file for the tests that
// check a refusal.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder.h"
#include "console/screen.h"
#include "hostfiles/records.h"
#include "platform/env.h"

namespace vx::test {

// ---- message.ctl bytes ----

// How many whole records the bytes hold.
size_t RecordCount(std::string_view ctl);
// Record i of the bytes; a failure of the test (and an empty record) when
// the bytes hold no whole record i.
MsgHeader RecordAt(std::string_view ctl, size_t i);
// Every whole record of the bytes, record 0 first.
std::vector<MsgHeader> RecordsOf(std::string_view ctl);
// The bytes with record i replaced by h (the record must be there).
std::string WithRecord(std::string_view ctl, size_t i, const MsgHeader& h);

// ---- one area of a host tree (areaDir: its host directory, C:\GT\MSG1) ----

std::string CtlPath(std::string_view areaDir);            // its message.ctl
std::string MesPathOf(std::string_view areaDir, int n);   // message n's text file
std::string CtlBytes(const mkhost::HostTree& tree, std::string_view areaDir);
size_t RecordCount(const mkhost::HostTree& tree, std::string_view areaDir);
MsgHeader ReadRecord(const mkhost::HostTree& tree, std::string_view areaDir, size_t i);
// Rewrites record i as the board would (the whole file written again).
void WriteRecord(mkhost::HostTree& tree, std::string_view areaDir, size_t i, const MsgHeader& h);
void EditRecord(mkhost::HostTree& tree, std::string_view areaDir, size_t i,
                const std::function<void(MsgHeader&)>& edit);
// Every record after the header record through edit (with its index).
void EditRecords(mkhost::HostTree& tree, std::string_view areaDir,
                 const std::function<void(MsgHeader&, size_t)>& edit);
// The lines of the first block of message n in its text file (read whole
// through the tests' scan), or nullopt when the file holds none.
std::optional<std::vector<std::string>> ReadBlock(const mkhost::HostTree& tree,
                                                  std::string_view areaDir, int n);
// Record i of the area's user_msg.ctl.
UserMsgRecord ReadPointer(const mkhost::HostTree& tree, std::string_view areaDir, size_t i);

// ---- whole trees ----

// Every entry under root by its path: a file's bytes, a link's target
// ("-> target"), "<dir>" or "<other>"; two snapshots compare a tree before
// and after a run.
std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& root);

// ---- screens ----

// A row of a captured screen (CP437 bytes) with trailing blanks cut.
std::string RowOf(const Screen& s, int row);

// ---- held files ----

// The retry of a held file, in VX_LOCK_WAIT's form, for a test that holds a
// file and checks the refusal, not the wait: a tenth of the default second.
// PlatformFile.SharingModesBetweenTwoProcesses is the one test of the
// default wait.
inline constexpr const char* kShortLockWait = "0.1";
// env with that retry.
Env ShortLockWait(Env env);

}  // namespace vx::test
