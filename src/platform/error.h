// Run-time failures carry the system's error numbers (53 file not found,
// 70 permission denied, 76 path not found, ...). Platform calls map errno and
// lock refusals onto them in one table.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vx {

namespace err {
constexpr int kIllegalFunction = 5;
constexpr int kOverflow = 6;
constexpr int kOutOfMemory = 7;
constexpr int kSubscript = 9;
constexpr int kOutOfString = 14;
constexpr int kDeviceTimeout = 24;
constexpr int kDeviceFault = 25;
constexpr int kOutOfPaper = 27;
constexpr int kBadFileName = 52;
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kDeviceIO = 57;
constexpr int kFileExists = 58;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kBadRecord = 63;
constexpr int kBadName = 64;
constexpr int kTooManyFiles = 67;
constexpr int kDeviceUnavailable = 68;
constexpr int kPermission = 70;
constexpr int kDiskNotReady = 71;
constexpr int kMediaError = 72;
constexpr int kAccess = 75;
constexpr int kPathNotFound = 76;
constexpr int kProgram = 255;
}  // namespace err

struct RuntimeError : std::runtime_error {
  explicit RuntimeError(int n, const std::string& what = {})
      : std::runtime_error(what.empty() ? "error " + std::to_string(n) : what), code(n) {}
  int code;
  // The file or directory the failure concerns, where there is one: the DOS
  // path as the host knows it, the Linux path it was mapped to, and the
  // system's reason ("No such file or directory", "held by another program").
  std::string hostPath;
  std::string nativePath;
  std::string reason;
};

// Fills in the file a failure concerns where the layer that raised it could
// not know it (the DOS path is known above the open that mapped it); values
// already set stay.
void NoteFile(RuntimeError& e, std::string_view hostPath, std::string_view nativePath = {});
// A failure concerning the Linux path nativePath, for the reason given.
[[noreturn]] void ThrowFileError(int code, const std::string& nativePath, const std::string& reason,
                                 const std::string& what);

// One line naming what failed: "DOS = Linux: reason" (parts that are not
// known are left out); "" when the failure names no file.
std::string FailureLine(const RuntimeError& e);

// The system's error number for an errno value (the one mapping table).
int ErrnoToError(int e);
// Throws the error for errno value e; what, when given, is the Linux path the
// failure concerns, and the system's text for e is its reason.
[[noreturn]] void ThrowErrno(int e, const std::string& what = {});

}  // namespace vx
