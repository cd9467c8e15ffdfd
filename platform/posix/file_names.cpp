// Delete and rename by DOS name.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../dos.h"
#include "../host/dos_names.h"
#include "errors.h"
#include "host_folder.h"
#include "rename.h"
#include "syscalls.h"

bool DosDelete(const char* name) {
  HostFile file;
  if (!LookUpFile(name, &file) || file.entry == nullptr) return false;
  if (file.entry->kind != EntryKind::kFile) return Fail(kDosAccessDenied);
  const std::string hostName(file.entry->hostName);
  // A file without its owner-write bit is read-only, and DOS refuses to
  // delete a read-only file, whoever runs the program. For a link this is
  // the mode of the file it points to; only the link itself is deleted.
  struct stat status;
  if (posixSyscalls.fstatat(file.folder->fd, hostName.c_str(), &status, 0) != 0) return FailWithErrno();
  if (!S_ISREG(status.st_mode) || (status.st_mode & S_IWUSR) == 0) return Fail(kDosAccessDenied);
  if (posixSyscalls.unlinkat(file.folder->fd, hostName.c_str(), 0) != 0) {
    if (errno == ENOENT) ForgetEntry(file.folder, file.upperName.view());
    return FailWithErrno();
  }
  ForgetEntry(file.folder, file.upperName.view());
  return true;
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
static bool FinishLinkedRename(const HostFile& from, const std::string& oldHostName,
                               const HostFile& to) {
  const FolderEntry* target = VisibleEntry(to.folder, to.upperName.view());
  if (target == nullptr || target->kind != EntryKind::kFile) return false;
  const std::string newHostName(target->hostName);
  if (from.folder == to.folder && from.upperName.view() == to.upperName.view()) return false;
  if (!SameHostEntry(from.folder->fd, oldHostName.c_str(), to.folder->fd, newHostName.c_str()))
    return false;
  if (posixSyscalls.unlinkat(from.folder->fd, oldHostName.c_str(), 0) != 0) return false;
  ForgetEntry(from.folder, from.upperName.view());
  return true;
}

bool DosRename(const char* oldName, const char* newName) {
  HostFile from, to;
  if (!LookUpFile(oldName, &from) || from.entry == nullptr) return false;
  if (from.entry->kind != EntryKind::kFile) return Fail(kDosAccessDenied);
  const std::string oldHostName(from.entry->hostName);
  // Any entry of the new name, in any letter case and of any kind, blocks it,
  // unless it is the old file itself, left by a cut-off fallback rename.
  if (!LookUpFile(newName, &to)) return false;
  if (NameTaken(to.folder, to.upperName.view())) {
    if (FinishLinkedRename(from, oldHostName, to)) return true;
    return Fail(kDosAccessDenied);
  }
  // A Unix mailer that looks its files up by exact name still finds them.
  const std::string newHostName = KeepLetterCase(oldHostName, to.upperName.view());
  if (!RenameNoReplace(from.folder->fd, oldHostName.c_str(), to.folder->fd, newHostName.c_str())) {
    if (errno == ENOENT) ForgetEntry(from.folder, from.upperName.view());
    return FailWithErrno();
  }
  ForgetEntry(from.folder, from.upperName.view());
  RecordEntry(to.folder, to.upperName.view(), newHostName, EntryKind::kFile);
  return true;
}

void DosFixDeletableFiles(const char*) {}
