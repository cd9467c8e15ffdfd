// Open, read, seek and close with DOS handles; reads go through a
// read-ahead of each open file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "../dos.h"
#include "../host/read_ahead.h"
#include "errors.h"
#include "host_folder.h"
#include "syscalls.h"

namespace {

// DOS hands out 0 to 4 for the standard devices.
enum : DosHandle { kFirstFileHandle = 5 };

struct OpenFile {
  int fd;
  ReadAhead ahead;
};

std::vector<std::unique_ptr<OpenFile>> openFiles;

OpenFile* FileOf(DosHandle handle) {
  if (handle < kFirstFileHandle || size_t(handle - kFirstFileHandle) >= openFiles.size()) return nullptr;
  return openFiles[handle - kFirstFileHandle].get();
}

bool MoveTo(void* file, uint32_t offset) {
  return posixSyscalls.lseek(static_cast<OpenFile*>(file)->fd, offset, SEEK_SET) >= 0;
}

int64_t ReadHost(void* file, char* into, size_t count) {
  return posixSyscalls.read(static_cast<OpenFile*>(file)->fd, into, count);
}

}  // namespace

bool DosOpen(const char* name, uint8_t access, DosHandle* handle) {
  if (access != kDosOpenReadOnly) return Fail(12);  // invalid access code
  HostFile file;
  if (!LookUpFile(name, &file) || file.entry == nullptr) return false;
  if (file.entry->kind != EntryKind::kFile) return Fail(kDosAccessDenied);
  // Never blocks, even if the entry has become a FIFO since the folder was read.
  int fd = posixSyscalls.openat(file.folder->fd, file.entry->hostName,
                                O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return FailWithErrno();
  struct stat status;
  if (posixSyscalls.fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    posixSyscalls.close(fd);
    return Fail(kDosAccessDenied);
  }
  size_t slot = 0;
  while (slot < openFiles.size() && openFiles[slot]) ++slot;
  if (slot + kFirstFileHandle > 0xFFFF) {
    posixSyscalls.close(fd);
    return Fail(4);  // too many open files
  }
  if (slot == openFiles.size()) openFiles.emplace_back();
  openFiles[slot].reset(new OpenFile{fd, ReadAhead()});
  *handle = static_cast<DosHandle>(slot + kFirstFileHandle);
  return true;
}

bool DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t* got) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(6);  // invalid handle
  HostReader host{MoveTo, ReadHost, file};
  return ReadAheadRead(&file->ahead, host, static_cast<char*>(buffer), count, got) ||
         FailWithErrno();
}

bool DosSeek(DosHandle handle, int32_t offset, DosSeekOrigin origin, uint32_t* position) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(6);  // invalid handle
  int64_t base = 0;
  if (origin == kDosFromCurrent) {
    base = file->ahead.position;
  } else if (origin == kDosFromEnd) {
    struct stat status;
    if (posixSyscalls.fstat(file->fd, &status) != 0) return FailWithErrno();
    base = status.st_size;
  } else if (origin != kDosFromStart) {
    return Fail(1);  // invalid function
  }
  int64_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFLL) return Fail(25);  // seek error
  file->ahead.position = static_cast<uint32_t>(target);
  *position = file->ahead.position;
  return true;
}

bool DosClose(DosHandle handle) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(6);  // invalid handle
  int result = posixSyscalls.close(file->fd);
  openFiles[handle - kFirstFileHandle].reset();
  // After close, the descriptor is gone whatever close returned.
  return result == 0 || FailWithErrno();
}
