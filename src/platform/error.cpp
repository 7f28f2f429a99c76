// The one table from errno values to the system's error numbers.
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace vx {

namespace {

struct ErrnoRow {
  int errnoValue;
  int error;
};

// errno values the host files meet, and the number each one reports. Lock
// refusals arrive as EAGAIN or EACCES and both mean "held by someone else".
constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, err::kFileNotFound},       {ENOTDIR, err::kPathNotFound},
    {ELOOP, err::kPathNotFound},        {EACCES, err::kPermission},
    {EPERM, err::kPermission},          {EROFS, err::kPermission},
    {EAGAIN, err::kPermission},         {ETXTBSY, err::kPermission},
    {EBUSY, err::kPermission},          {ENOSPC, err::kDiskFull},
    {EDQUOT, err::kDiskFull},           {EFBIG, err::kDiskFull},
    {EMFILE, err::kTooManyFiles},       {ENFILE, err::kTooManyFiles},
    {ENAMETOOLONG, err::kBadName},      {EISDIR, err::kAccess},
    {EIO, err::kDeviceIO},              {EEXIST, err::kFileExists},
    {ENOTEMPTY, err::kAccess},          {EXDEV, err::kAccess},
    {ENXIO, err::kDeviceUnavailable},   {ENODEV, err::kDeviceUnavailable},
    {ENOMEM, err::kOutOfMemory},        {EBADF, err::kBadFileName},
    {ETIMEDOUT, err::kDeviceTimeout},   {ENOMEDIUM, err::kDiskNotReady},
};

}  // namespace

// Looks the errno value up in the table; anything unknown is an access error.
int ErrnoToError(int e) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.errnoValue == e) return row.error;
  }
  return err::kAccess;
}

// Throws the mapped error, keeping the operating system's text for tests and
// diagnostics.
void ThrowErrno(int e, const std::string& what) {
  std::string text = "error " + std::to_string(ErrnoToError(e)) + " (" + std::strerror(e) + ")";
  if (!what.empty()) text = what + ": " + text;
  RuntimeError err(ErrnoToError(e), text);
  err.nativePath = what;
  err.reason = std::strerror(e);
  throw err;
}

void ThrowFileError(int code, const std::string& nativePath, const std::string& reason,
                    const std::string& what) {
  RuntimeError err(code, what);
  err.nativePath = nativePath;
  err.reason = reason;
  throw err;
}

void NoteFile(RuntimeError& e, std::string_view hostPath, std::string_view nativePath) {
  if (e.hostPath.empty()) e.hostPath = hostPath;
  if (e.nativePath.empty()) e.nativePath = nativePath;
}

std::string FailureLine(const RuntimeError& e) {
  std::string line = e.hostPath;
  if (!e.nativePath.empty()) line += (line.empty() ? "" : " = ") + e.nativePath;
  if (line.empty()) return {};
  if (!e.reason.empty()) line += ": " + e.reason;
  return line;
}

}  // namespace vx
