// Last-read pointers: the user's PriorRead in the area's user_msg.ctl, found
// by the user's HashCode (first match wins) and written back in place. The
// place found is kept in the session and used again only while the file and
// its directory carry the stamps the program last saw (docs/decisions.md,
// "The pointer record's place").
#include <limits>
#include <optional>
#include <string>

#include "console/numbers.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/recordfile.h"
#include "platform/error.h"
#include "platform/filestamp.h"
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

// The directory part of a Linux path ("." for a bare name).
std::string DirectoryOf(const std::string& native) {
  const size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

// Whether the file system of device dev shows every change in the stamps,
// asked once per device in a session.
bool Restamps(PointerPlaces& places, uint64_t dev) {
  auto [it, fresh] = places.restamps.try_emplace(dev, false);
  if (fresh) it->second = ChangesAlwaysRestamp(dev);
  return it->second;
}

// The user's record in the open user_msg.ctl, read into rec. The place kept
// from the last call is used when the file, as the lock found it, and its
// directory carry the stamps they had right after that call: nothing has
// changed the file since, so the record there is still the first with the
// user's HashCode. Otherwise the file is searched from the start, and the
// place found is kept only where the file system shows every change.
std::optional<int64_t> LocatePointer(Session& vx, const HostFile& f, UserMsgRecord& rec) {
  PointerPlaces& places = vx.pointerPlaces;
  const int16_t hash = vx.CurrentUser.HashCode;
  const std::optional<FileStamp>& now = f.LockStamp();
  auto kept = places.byFile.find(f.NativePath());
  if (kept != places.byFile.end()) {
    const PointerPlace place = kept->second;
    places.byFile.erase(kept);
    if (now && place.hashCode == hash && place.file == *now &&
        PathStamp(DirectoryOf(f.NativePath())) == place.dir) {
      rec = ReadUserMsgRecord(f, place.offset);
      if (rec.HashCode == hash) {
        places.byFile.emplace(f.NativePath(), place);
        return place.offset;
      }
    }
  }
  std::optional<int64_t> at = FindPointerRecord(f, hash, &rec);
  if (at && now && Restamps(places, now->dev)) {
    // The directory's stamp is taken while this open still holds the file:
    // a replacement of the file from now on changes it.
    if (std::optional<FileStamp> dir = PathStamp(DirectoryOf(f.NativePath())))
      places.byFile.emplace(f.NativePath(), PointerPlace{hash, *at, *now, *dir});
  }
  return at;
}

// Writes the new PriorRead into the user's record under the one exclusive
// open; false when the file holds no record for the user. The place kept
// takes the file's stamp after the write, which is also the look at the
// status that makes the file system stamp the next change anew. The file is
// closed on return, before any message or key wait.
bool StorePointer(Session& vx, const std::string& ctlFile, int16_t value) {
  HostFile f = HostFile::Open(UserMsgPath(ctlFile), Access::BinaryReadWriteExclusive, vx.env);
  UserMsgRecord rec;
  std::optional<int64_t> at = LocatePointer(vx, f, rec);
  if (!at) return false;
  rec.PriorRead = value;
  auto place = vx.pointerPlaces.byFile.extract(f.NativePath());
  StoreUserMsgRecord(f, *at, rec);
  if (place) {
    place.mapped().file = f.Stamp();
    vx.pointerPlaces.byFile.insert(std::move(place));
  }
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
  std::optional<int64_t> at = LocatePointer(vx, f, rec);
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
