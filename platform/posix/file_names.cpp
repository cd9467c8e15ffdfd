// SPDX-License-Identifier: MIT
// Delete and rename by DOS name.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../dos.h"
#include "../host/dos_names.h"
#include "deletable_files.h"
#include "errors.h"
#include "form.h"
#include "host_folder.h"
#include "syscalls.h"

static bool Delete(const char* name) {
  HostFile file;
  if (!LookUpFile(name, &file) || !file.found) return false;
  if (file.kind != EntryKind::kFile) return Fail(kDosAccessDenied);
  const char* hostName = file.hostName;
  // One status call of the entry itself gives its identity and mode. (Another
  // process may still put a new file under the name before the unlink: the
  // host has no unlink of "this inode only".)
  struct stat status;
  if (posixSyscalls.fstatat(file.folder->fd, hostName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) file.folder->index.Erase(file.key);
    return FailWithErrno();
  }
  if (!MayDelete(file.folder, file.key, status)) return false;
  // Without its owner-write bit a file is read-only, which DOS never
  // deletes; for a link, the mode of the file it points to.
  if (S_ISLNK(status.st_mode) && posixSyscalls.fstatat(file.folder->fd, hostName, &status, 0) != 0)
    return FailWithErrno();
  if (!S_ISREG(status.st_mode) || (status.st_mode & S_IWUSR) == 0) return Fail(kDosAccessDenied);
  if (posixSyscalls.unlinkat(file.folder->fd, hostName, 0) != 0) {
    if (errno == ENOENT) file.folder->index.Erase(file.key);
    return FailWithErrno();
  }
  file.folder->index.Erase(file.key);
  return true;
}

bool DosDelete(const char* name) {
  return FailingOnNoMemory([&] { return Delete(name); });
}

// A rename through a hard link cut off after the link leaves both names on
// one inode: the old name goes, as the rename would have left it.
static bool FinishLinkedRename(const HostFile& from, const HostFile& to) {
  const FolderEntry* target = VisibleEntry(to.folder, to.key);
  if (target == nullptr || target->kind != EntryKind::kFile) return false;
  if (from.folder == to.folder && from.key == to.key) return false;
  char newHostName[13];
  HostNameOf(*target, newHostName);
  struct stat old, now;
  if (posixSyscalls.fstatat(from.folder->fd, from.hostName, &old, AT_SYMLINK_NOFOLLOW) != 0 ||
      posixSyscalls.fstatat(to.folder->fd, newHostName, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      old.st_dev != now.st_dev || old.st_ino != now.st_ino ||
      posixSyscalls.unlinkat(from.folder->fd, from.hostName, 0) != 0)
    return false;
  from.folder->index.Erase(from.key);
  return true;
}

// The POSIX way to rename without replacing: a hard link, then the unlink.
// Without hard links either (FUSE FAT, some network mounts) the rename
// fails: a check before a plain rename would still replace a file a mailer
// queues in between. A failed hold is doubt, so the run deletes nothing; a
// failed restore leaves the held file, which the next run keeps.
static bool RenameByLink(int oldFd, const char* oldName, int newFd, const char* newName) {
  if (posixSyscalls.linkat(oldFd, oldName, newFd, newName, 0) != 0) return false;
  if (posixSyscalls.unlinkat(oldFd, oldName, 0) == 0) return true;
  // Gone all the same (an unlink sent twice): the new name is the only one.
  if (errno == ENOENT) return true;
  // Leave the old name as it was rather than two names for one file.
  int unlinkError = errno;
  posixSyscalls.unlinkat(newFd, newName, 0);
  errno = unlinkError;
  return false;
}

static bool Rename(const char* oldName, const char* newName) {
  HostFile from, to;
  if (!LookUpFile(oldName, &from) || !from.found) return false;
  if (from.kind != EntryKind::kFile) return Fail(kDosAccessDenied);
  // Any entry of the new name, in any letter case and of any kind, blocks it,
  // unless it is the old file itself, left by a cut-off fallback rename.
  if (!LookUpFile(newName, &to, true)) return false;
  if (NameTaken(to.folder, to.key)) {
    if (FinishLinkedRename(from, to)) return true;
    return Fail(kDosAccessDenied);
  }
  // So that a Unix mailer that looks its files up by exact name finds them.
  char upperName[13], newHostName[13];
  NameOf(to.key, upperName);
  KeepLetterCase(from.hostName, upperName, newHostName);
  const int oldFd = from.folder->fd, newFd = to.folder->fd;
  bool renamed = RenameNoReplace(oldFd, from.hostName, newFd, newHostName) ||
                 (errno == ENOSYS && RenameByLink(oldFd, from.hostName, newFd, newHostName));
  if (!renamed) {
    if (errno == ENOENT) from.folder->index.Erase(from.key);
    return FailWithErrno();
  }
  from.folder->index.Erase(from.key);
  RecordFile(to.folder, to.key, newHostName);
  return true;
}

bool DosRename(const char* oldName, const char* newName) {
  return FailingOnNoMemory([&] { return Rename(oldName, newName); });
}
