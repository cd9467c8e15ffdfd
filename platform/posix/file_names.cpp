// SPDX-License-Identifier: MIT
// Delete and rename by DOS name.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include "../dos.h"
#include "../host/dos_names.h"
#include "errors.h"
#include "host_folder.h"
#include "form.h"
#include "syscalls.h"

// DosFixDeletableFiles could not even resolve its folder (memory short), so
// the folder carries no mark and a later delete could find it unfixed.
static bool fixFailed;

// True when the status of a file changed after `moment`.
static bool ChangedAfter(const struct stat& entry, const struct timespec& moment) {
  if (entry.st_ctim.tv_sec != moment.tv_sec) return entry.st_ctim.tv_sec > moment.tv_sec;
  return entry.st_ctim.tv_nsec > moment.tv_nsec;
}

// Whether the run may judge this file, when DosFixDeletableFiles has fixed
// the folder's deletable files: it stood there then under this name, and it
// is the same file, unchanged: the same inode on the folder's device and the
// very change time the snapshot found. A file rewritten or renamed since
// counts as new too, which errs on the safe side; so does one changed after
// the fix. The snapshot is taken by the first read of the folder after that
// call, if no other has come by now.
static bool MayJudge(HostFolder* folder, const DosKey& key, const struct stat& entry) {
  if (fixFailed) return FailForMemory();
  if (folder->deletable == Snapshot::kNone) return true;
  if (folder->deletable == Snapshot::kPending && !ReadFolder(folder, nullptr, nullptr)) return false;
  if (folder->deletable != Snapshot::kTaken) return FailForMemory();
  FileIdentity identity{static_cast<uint64_t>(entry.st_ino), entry.st_ctim};
  if (static_cast<uint64_t>(entry.st_dev) == folder->device &&
      InSnapshot(folder, key, identity) && !ChangedAfter(entry, folder->fixedAt))
    return true;
  return Fail(kDosSharingViolation);
}

static bool Delete(const char* name) {
  HostFile file;
  if (!LookUpFile(name, &file) || !file.found) return false;
  if (file.kind != EntryKind::kFile) return Fail(kDosAccessDenied);
  const char* hostName = file.hostName;
  // One status call of the entry itself gives both its identity and, for
  // a regular file, its mode. What stays open: another process may put a
  // new file under this name between this call and the unlink below; the
  // host has no unlink of "this inode only" to close that window.
  struct stat status;
  if (posixSyscalls.fstatat(file.folder->fd, hostName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) DropEntry(file.folder, file.key);
    return FailWithErrno();
  }
  if (!MayJudge(file.folder, file.key, status)) return false;
  // A file without its owner-write bit is read-only, and DOS refuses to
  // delete a read-only file, whoever runs the program. For a link this is
  // the mode of the file it points to (a second status call, following
  // it); only the link itself is deleted.
  if (S_ISLNK(status.st_mode) && posixSyscalls.fstatat(file.folder->fd, hostName, &status, 0) != 0)
    return FailWithErrno();
  if (!S_ISREG(status.st_mode) || (status.st_mode & S_IWUSR) == 0) return Fail(kDosAccessDenied);
  if (posixSyscalls.unlinkat(file.folder->fd, hostName, 0) != 0) {
    if (errno == ENOENT) DropEntry(file.folder, file.key);
    return FailWithErrno();
  }
  DropEntry(file.folder, file.key);
  return true;
}

bool DosDelete(const char* name) {
  return FailingOnNoMemory([&] { return Delete(name); });
}

// True when both names are one host entry twice: hard links to the same
// inode. A process killed between the link and the unlink of the fallback
// rename leaves just that.
static bool SameHostEntry(int oldFd, const char* oldName, int newFd, const char* newName) {
  struct stat oldStatus, newStatus;
  if (posixSyscalls.fstatat(oldFd, oldName, &oldStatus, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (posixSyscalls.fstatat(newFd, newName, &newStatus, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return oldStatus.st_dev == newStatus.st_dev && oldStatus.st_ino == newStatus.st_ino;
}

// A rename through a hard link that was cut off after the link: the old
// name goes, and the file stands under the new name alone, as the rename
// would have left it. Nothing is replaced, since both names are one file.
static bool FinishLinkedRename(const HostFile& from, const HostFile& to) {
  const FolderEntry* target = VisibleEntry(to.folder, to.key);
  if (target == nullptr || target->kind != EntryKind::kFile) return false;
  char newHostName[13];
  HostNameOf(*target, newHostName);
  if (from.folder == to.folder && from.key == to.key) return false;
  if (!SameHostEntry(from.folder->fd, from.hostName, to.folder->fd, newHostName)) return false;
  if (posixSyscalls.unlinkat(from.folder->fd, from.hostName, 0) != 0) return false;
  DropEntry(from.folder, from.key);
  return true;
}

static bool Rename(const char* oldName, const char* newName) {
  HostFile from, to;
  if (!LookUpFile(oldName, &from) || !from.found) return false;
  if (from.kind != EntryKind::kFile) return Fail(kDosAccessDenied);
  // Any entry of the new name, in any letter case and of any kind, blocks it,
  // unless it is the old file itself, left by a cut-off fallback rename.
  if (!LookUpFile(newName, &to, LookUp::kNameOnly)) return false;
  if (NameTaken(to.folder, to.key)) {
    if (FinishLinkedRename(from, to)) return true;
    return Fail(kDosAccessDenied);
  }
  // A Unix mailer that looks its files up by exact name still finds them.
  char upperName[13], newHostName[13];
  NameOf(to.key, upperName);
  KeepLetterCase(from.hostName, upperName, newHostName);
  if (!RenameNoReplace(from.folder->fd, from.hostName, to.folder->fd, newHostName)) {
    if (errno == ENOENT) DropEntry(from.folder, from.key);
    return FailWithErrno();
  }
  DropEntry(from.folder, from.key);
  RecordFile(to.folder, to.key, newHostName);
  return true;
}

bool DosRename(const char* oldName, const char* newName) {
  return FailingOnNoMemory([&] { return Rename(oldName, newName); });
}

// Where the file system has no hard links either (FUSE FAT, some FUSE and
// network mounts, shared folders of virtual machines), there is no way to
// rename without replacing: a check for the new name right before a plain
// rename still replaces a file that another process makes in between, such
// as a mailer queueing the name that a held file goes back to. So the rename
// fails there, with the link's error. A failed hold is doubt, so a run then
// deletes nothing; and a restore can meet this only after its hold got
// through on the same file system, and failing leaves the held file, which
// the next run keeps, rather than a queued file replaced.
bool RenameByLink(int oldFd, const char* oldName, int newFd, const char* newName) {
  if (posixSyscalls.linkat(oldFd, oldName, newFd, newName, 0) != 0) return false;
  if (posixSyscalls.unlinkat(oldFd, oldName, 0) == 0) return true;
  // The old name gone all the same (a network file system that sent the
  // unlink twice answers the second one so): the new name is the file's
  // only one now, and must stay.
  if (errno == ENOENT) return true;
  // Leave the old name as it was rather than two names for one file.
  int unlinkError = errno;
  posixSyscalls.unlinkat(newFd, newName, 0);
  errno = unlinkError;
  return false;
}

// False only when memory is short.
static bool FixDeletableFiles(const char* folder) {
  DosPath path = SplitDosPath(folder);
  if (!path.valid) return true;
  HostFolder* host = ResolveFolder(path.name.empty() ? path.folder : std::string_view(folder), path.rooted);
  if (host == nullptr) return true;  // no such folder: nothing there to delete
  // Until the snapshot is read, and when it cannot be, DosDelete deletes
  // nothing there.
  host->deletable = Snapshot::kFailed;
  host->deletableFiles.clear();
  struct stat status;
  if (posixSyscalls.fstat(host->fd, &status) != 0) return true;
  if (posixSyscalls.clock_gettime(CLOCK_REALTIME, &host->fixedAt) != 0) return true;
  host->device = static_cast<uint64_t>(status.st_dev);
  host->deletable = Snapshot::kPending;
  return true;
}

void DosFixDeletableFiles(const char* folder) {
  // Without memory to resolve the folder, it carries no mark, and no delete
  // at all is judged.
  if (!FailingOnNoMemory([&] { return FixDeletableFiles(folder); })) fixFailed = true;
}
