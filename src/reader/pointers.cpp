// Last-read pointers: the user's PriorRead in the area's user_msg.ctl, found
// by the user's HashCode (first match wins) and written back in place.
#include <limits>
#include <optional>
#include <string>

#include "console/numbers.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/recordfile.h"
#include "platform/error.h"
#include "reader/reader.h"

namespace vx {

namespace {

// user_msg.ctl lies beside message.ctl, in the same area directory.
std::string UserMsgPath(const std::string& ctlFile) {
  return AreaPaths::OfMessageCtl(ctlFile).UserMsgCtl();
}

// The stored pointer is a 16-bit number; a value outside that range cannot be
// written and is an overflow, as a whole-number conversion of it would be.
int16_t PointerValue(double number) {
  long long whole = WholeNumber(number);
  if (whole < std::numeric_limits<int16_t>::min() || whole > std::numeric_limits<int16_t>::max())
    throw RuntimeError(err::kOverflow);
  return int16_t(whole);
}

// Writes the new PriorRead into the user's record under the one exclusive
// open; false when the file holds no record for the user. The file is closed
// on return, before any message or key wait.
bool StorePointer(Session& vx, const std::string& ctlFile, int16_t value) {
  HostFile f = HostFile::Open(UserMsgPath(ctlFile), Access::BinaryReadWriteExclusive, vx.env);
  UserMsgRecord rec;
  std::optional<int64_t> at = FindPointerRecord(f, vx.CurrentUser.HashCode, &rec);
  if (!at) return false;
  rec.PriorRead = value;
  StoreUserMsgRecord(f, *at, rec);
  return true;
}

}  // namespace

// Reads the user's pointer in the area of ctlFile and the record count of
// user_msg.ctl; a user without a record ends the program through error 255.
void GetPriorRead(Session& vx, const std::string& ctlFile, int& pointer, double& count) {
  vx.ModName = "GetPriorRead";
  HostFile f = HostFile::Open(UserMsgPath(ctlFile), Access::BinaryReadWriteExclusive, vx.env);
  count = double(f.Length() / int64_t(UserMsgRecord::kSize));
  UserMsgRecord rec;
  std::optional<int64_t> at = FindPointerRecord(f, vx.CurrentUser.HashCode, &rec);
  if (!at) {
    f.Close();
    vx.scr.PrintLn("Report PriorRead Failure");
    throw RuntimeError(err::kProgram);
  }
  pointer = rec.PriorRead;
}

// Stores number as the user's pointer, except in maintenance mode, where the
// operator browses without moving the user's place.
void UpDate(Session& vx, double number, const std::string& ctlFile) {
  vx.ModName = "UpDate";
  if (vx.MaintenanceMode) return;
  if (StorePointer(vx, ctlFile, PointerValue(number))) return;
  vx.scr.PrintLn("Report Update Failure");
  PressAnyKey(vx);
}

}  // namespace vx
