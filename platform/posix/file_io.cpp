// Open, read, seek and close with DOS handles. Each open file has a buffer
// of its own, so a caller that reads a few bytes at a time and moves back
// costs about one system call per buffer, while it sees exact DOS read and
// seek behaviour.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "../dos.h"
#include "errors.h"
#include "host_folder.h"
#include "syscalls.h"

namespace {

enum : size_t {
  kBufferBytes = 64 * 1024,
  // What a refill keeps of the bytes before it: more than one 256-byte block
  // of the flow-file reader, which is the most it ever moves back.
  kKeptBytes = 4 * 1024,
};
// DOS hands out 0 to 4 for the standard devices.
enum : DosHandle { kFirstFileHandle = 5 };

struct OpenFile {
  int fd;
  uint32_t position;     // where the program stands
  uint32_t bufferStart;  // file offset of buffer[0]
  size_t buffered;       // valid bytes in buffer
  off_t hostPosition;    // where the host file offset stands, or -1 when unknown
  int64_t endSeen;       // where the last short read found the end, or -1
  std::vector<char> buffer;
};

std::vector<std::unique_ptr<OpenFile>> openFiles;

OpenFile* FileOf(DosHandle handle) {
  if (handle < kFirstFileHandle || size_t(handle - kFirstFileHandle) >= openFiles.size()) return nullptr;
  return openFiles[handle - kFirstFileHandle].get();
}

// Reads the next block at the program's position. When that position is the
// end of what the buffer holds, the last bytes of the buffer stay in front of
// the new ones, so the reader's move back by the bytes of a line that it did
// not consume lands in the buffer: no seek and no second read, also at the
// end of the file, where the read finds nothing. Returns the bytes read, or
// -1 when the read fails.
ssize_t Refill(OpenFile* file) {
  if (file->hostPosition != static_cast<off_t>(file->position)) {
    if (posixSyscalls.lseek(file->fd, file->position, SEEK_SET) < 0) {
      file->hostPosition = -1;
      return -1;
    }
    file->hostPosition = file->position;
  }
  size_t keep = 0;
  if (file->buffered > 0 && file->position == file->bufferStart + file->buffered) {
    keep = file->buffered < kKeptBytes ? file->buffered : kKeptBytes;
    memmove(file->buffer.data(), file->buffer.data() + file->buffered - keep, keep);
  }
  ssize_t got = posixSyscalls.read(file->fd, file->buffer.data() + keep, file->buffer.size() - keep);
  if (got < 0) {
    file->hostPosition = -1;
    file->buffered = 0;
    return -1;
  }
  file->bufferStart = file->position - static_cast<uint32_t>(keep);
  file->buffered = keep + static_cast<size_t>(got);
  file->hostPosition += got;
  // A regular file reads short only at its end.
  int64_t end = static_cast<int64_t>(file->bufferStart) + static_cast<int64_t>(file->buffered);
  if (static_cast<size_t>(got) < file->buffer.size() - keep) {
    file->endSeen = end;
  } else if (file->endSeen <= end) {
    file->endSeen = -1;
  }
  return got;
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
  openFiles[slot].reset(new OpenFile{fd, 0, 0, 0, 0, -1, std::vector<char>(kBufferBytes)});
  *handle = static_cast<DosHandle>(slot + kFirstFileHandle);
  return true;
}

bool DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t* got) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(6);  // invalid handle
  char* target = static_cast<char*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    bool inBuffer = file->position >= file->bufferStart &&
                    file->position < file->bufferStart + file->buffered;
    if (!inBuffer) {
      // A read that has bytes already and meets the end of the file where
      // the last read found it ends there, as DOS ends it, without asking
      // the host again. A read that starts there does ask, so that AtEnd
      // sees a file that has grown since.
      if (done > 0 && file->endSeen == static_cast<int64_t>(file->position)) break;
      ssize_t got = Refill(file);
      if (got < 0) {
        if (done == 0) return FailWithErrno();
        break;
      }
      if (got == 0) break;  // the end of the file
    }
    size_t offset = file->position - file->bufferStart;
    size_t take = file->buffered - offset;
    if (take > static_cast<size_t>(count - done)) take = count - done;
    memcpy(target + done, file->buffer.data() + offset, take);
    done = static_cast<uint16_t>(done + take);
    file->position += static_cast<uint32_t>(take);
  }
  *got = done;
  return true;
}

bool DosSeek(DosHandle handle, int32_t offset, DosSeekOrigin origin, uint32_t* position) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(6);  // invalid handle
  int64_t base = 0;
  if (origin == kDosFromCurrent) {
    base = file->position;
  } else if (origin == kDosFromEnd) {
    struct stat status;
    if (posixSyscalls.fstat(file->fd, &status) != 0) return FailWithErrno();
    base = status.st_size;
  } else if (origin != kDosFromStart) {
    return Fail(1);  // invalid function
  }
  int64_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFLL) return Fail(25);  // seek error
  file->position = static_cast<uint32_t>(target);
  *position = file->position;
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
