// SPDX-License-Identifier: MIT
// Open, create, read, write, seek and close with DOS handles; reads go
// through a read-ahead of each open file.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "../dos.h"
#include "../host/open_files.h"
#include "console.h"
#include "errors.h"
#include "form.h"
#include "host_folder.h"
#include "syscalls.h"

namespace {

struct OpenFile {
  int fd;
  ReadAhead ahead;
  // DosCreateNew made it, open for writing; otherwise opened for reading.
  bool forWriting;
};

OpenFiles<OpenFile> openFiles;

// The host's calls on an open file, for the writes, reads, seeks and closes
// of host/open_files.h.
struct PosixFile {
  static int64_t Write(OpenFile* file, const void* data, uint16_t count) {
    return posixSyscalls.write(file->fd, data, count);
  }
  static bool MoveTo(OpenFile* file, uint32_t offset) {
    return posixSyscalls.lseek(file->fd, offset, SEEK_SET) >= 0;
  }
  static int64_t Read(OpenFile* file, char* into, size_t count) {
    return posixSyscalls.read(file->fd, into, count);
  }
  static bool SizeOf(OpenFile* file, int64_t* size) {
    struct stat status;
    if (posixSyscalls.fstat(file->fd, &status) != 0) return false;
    *size = status.st_size;
    return true;
  }
  static bool Close(OpenFile* file) { return posixSyscalls.close(file->fd) == 0; }
  static bool FailWithHostError() { return FailWithErrno(); }
};

// The POSIX way to open only a regular file: the name examined, opened, and
// the open file checked to be the one examined, since between the two
// another process can put a device under the name, which is then opened but
// never read.
int OpenExaminedFile(int folderFd, const char* name) {
  struct stat found;
  if (posixSyscalls.fstatat(folderFd, name, &found, 0) != 0) return -1;
  if (!S_ISREG(found.st_mode)) {
    errno = EACCES;
    return -1;
  }
  // Never blocks, even if the entry has become a FIFO since it was examined.
  int fd = posixSyscalls.openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct stat status;
  if (posixSyscalls.fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_dev == found.st_dev && status.st_ino == found.st_ino)
    return fd;
  posixSyscalls.close(fd);
  errno = EACCES;
  return -1;
}

}  // namespace

static bool Open(const char* name, DosHandle* handle) {
  HostFile file;
  if (!LookUpFile(name, &file) || !file.found) return false;
  if (file.kind != EntryKind::kFile) return Fail(kDosAccessDenied);
  std::unique_ptr<OpenFile> open = NewOpenFile(&openFiles, OpenFile{-1, ReadAhead(), false});
  // Only a regular file, even if the entry has become a FIFO or a link to a
  // device since the folder was read.
  open->fd = OpenRegularFile(file.folder->fd, file.hostName);
  if (open->fd < 0 && errno == ENOSYS) open->fd = OpenExaminedFile(file.folder->fd, file.hostName);
  if (open->fd < 0) return FailWithErrno();
  int fd = open->fd;
  if (AddOpenFile(&openFiles, open, handle)) return true;
  posixSyscalls.close(fd);
  return Fail(kDosTooManyOpenFiles);
}

bool DosOpen(const char* name, uint8_t access, DosHandle* handle) {
  if (access != kDosOpenReadOnly) return Fail(kDosInvalidAccess);
  return FailingOnNoMemory([&] { return Open(name, handle); });
}

static bool CreateNew(const char* name, const char* caseOf, DosHandle* handle) {
  HostFile file;
  if (!LookUpFile(name, &file, true)) return false;
  // In any letter case: two host names for one DOS name would hide both.
  if (NameTaken(file.folder, file.key)) return Fail(kDosFileExists);
  char upperName[13], hostName[13];
  NameOf(file.key, upperName);
  HostFile model;
  if (caseOf != nullptr && LookUpFile(caseOf, &model) && model.found && model.folder == file.folder) {
    KeepLetterCase(model.hostName, upperName, hostName);
  } else {
    memcpy(hostName, upperName, sizeof hostName);
  }
  std::unique_ptr<OpenFile> open = NewOpenFile(&openFiles, OpenFile{-1, ReadAhead(), true});
  open->fd = posixSyscalls.openat(file.folder->fd, hostName,
                                  O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (open->fd < 0) return errno == EEXIST ? Fail(kDosFileExists) : FailWithErrno();
  RecordFile(file.folder, file.key, hostName);
  int fd = open->fd;
  if (AddOpenFile(&openFiles, open, handle)) return true;
  posixSyscalls.close(fd);
  posixSyscalls.unlinkat(file.folder->fd, hostName, 0);
  return Fail(kDosTooManyOpenFiles);
}

bool DosCreateNew(const char* name, const char* caseOf, DosHandle* handle) {
  return FailingOnNoMemory([&] { return CreateNew(name, caseOf, handle); });
}

bool DosWrite(DosHandle handle, const void* data, uint16_t count, uint16_t* written) {
  if (FileOf(openFiles, handle) == nullptr) return WriteConsole(handle, data, count, written);
  return WriteOpenFile<PosixFile>(openFiles, handle, data, count, written);
}

bool DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t* got) {
  return ReadOpenFile<PosixFile>(openFiles, handle, buffer, count, got);
}

bool DosSeek(DosHandle handle, int32_t offset, DosSeekOrigin origin, uint32_t* position) {
  return SeekOpenFile<PosixFile>(openFiles, handle, offset, origin, position);
}

bool DosClose(DosHandle handle) { return CloseOpenFile<PosixFile>(&openFiles, handle); }
