// SPDX-License-Identifier: MIT
// Delete and rename by DOS name. Each name is checked against the real name
// Windows reports before Windows is asked to act on it: Windows would also
// take a name that only matches the generated short name of a long file.
#include "../dos.h"
#include "../host/dos_names.h"
#include "deletable_files.h"
#include "host_folder.h"
#include "errors.h"
#include "syscalls.h"

// With the last error set when it is not.
static bool IsVisibleFile(const HostFile& file) {
  if (!file.visible) return false;
  return (file.entry.attributes & kDosDirectory) == 0 || Fail(kDosAccessDenied);
}

bool DosDelete(const char* name) {
  return FailingOnNoMemory([&] {
    HostFile file;
    if (!LookUpFile(name, &file) || !IsVisibleFile(file) || !MayDelete(file)) return false;
    // Windows refuses to delete a read-only file, as DOS does.
    if (!win32Syscalls.DeleteFileA(RealPath(file).c_str())) return FailWithLastError();
    ForgetDeletable(file);
    return true;
  });
}

static bool RenameFile(const char* oldName, const char* newName) {
  HostFile from, to;
  if (!LookUpFile(oldName, &from) || !IsVisibleFile(from)) return false;
  // Anything Windows answers to under the new name blocks it, the short
  // name of a long file and a device too.
  if (!LookUpFile(newName, &to)) return false;
  if (to.taken) return Fail(kDosAccessDenied);
  // A mailer that keeps its names in lower case finds them so after a run.
  const std::string target = to.path.folder + KeepLetterCase(from.entry.realName, to.upperName);
  if (target.size() >= kDosNameCapacity) return Fail(kDosPathNotFound);
  // No MOVEFILE_REPLACE_EXISTING: an existing name makes it fail. No
  // MOVEFILE_COPY_ALLOWED either: as on DOS, a rename never crosses drives.
  return win32Syscalls.MoveFileExA(RealPath(from).c_str(), target.c_str(), 0) != FALSE ||
         FailWithLastError();
}

bool DosRename(const char* oldName, const char* newName) {
  return FailingOnNoMemory([&] { return RenameFile(oldName, newName); });
}
