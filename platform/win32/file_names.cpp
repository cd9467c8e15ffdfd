// SPDX-License-Identifier: MIT
// Delete and rename by DOS name. Each old name is checked against the real
// name Windows reports before Windows is asked to act on it: Windows would
// also take a name that only matches the generated short name of a long file.
//
// The new name of a rename is not looked up first: MoveFileExA without
// MOVEFILE_REPLACE_EXISTING refuses, by itself, every name it answers to (a
// real entry in any letter case, a folder, the short name of a long file:
// ERROR_ALREADY_EXISTS), and a look-up of a name that does not exist is what
// costs most beside it: Wine reads the whole folder for either, to rule out
// every letter case.
#include <string.h>

#include "../dos.h"
#include "../host/dos_names.h"
#include "deletable_files.h"
#include "errors.h"
#include "host_folder.h"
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

static bool RenameHostFile(const char* oldName, const char* newName) {
  HostFile from;
  if (!LookUpFile(oldName, &from) || !IsVisibleFile(from)) return false;
  if (strlen(newName) >= kDosNameCapacity) return Fail(kDosPathNotFound);
  const HostPath to = SplitHostPath(newName);
  // A name with a wildcard or a byte DOS forbids is no file's name.
  if (!IsShortName(to.name)) return Fail(kDosFileNotFound);
  // A mailer that keeps its names in lower case finds them so after a run.
  const std::string target = to.folder + KeepLetterCase(from.entry.realName, UpperDosName(to.name));
  if (target.size() >= kDosNameCapacity) return Fail(kDosPathNotFound);
  // A device answers to the name, though no entry of the folder has it.
  if (NamesDevice(target)) return Fail(kDosAccessDenied);
  // No MOVEFILE_REPLACE_EXISTING: an existing name makes it fail. No
  // MOVEFILE_COPY_ALLOWED either: as on DOS, a rename never crosses drives.
  if (win32Syscalls.MoveFileExA(RealPath(from).c_str(), target.c_str(), 0)) return true;
  const DWORD error = GetLastError();
  // "File not found" says the old file is gone; while it still stands, the
  // new name is what the move could not take. (The caller leaves a file it
  // believes gone unheld, and the sweep would delete it.)
  if (error == ERROR_FILE_NOT_FOUND) {
    HostFile again;
    if (LookUpFile(oldName, &again) && again.visible) return Fail(kDosAccessDenied);
  }
  return FailWithWin32Error(error);
}

bool DosRename(const char* oldName, const char* newName) {
  return FailingOnNoMemory([&] { return RenameHostFile(oldName, newName); });
}
