// Open, read, seek and close with DOS handles. Each open file has a buffer
// of its own, so a caller that reads a few bytes at a time and moves back
// costs about one system call per buffer, while it sees exact DOS read and
// seek behaviour.
#include <string.h>

#include <memory>
#include <vector>

#include "../dos.h"
#include "host_folder.h"
#include "errors.h"
#include "syscalls.h"

namespace {

enum : size_t { kBufferBytes = 64 * 1024 };
// DOS hands out 0 to 4 for the standard devices.
enum : DosHandle { kFirstFileHandle = 5 };

struct OpenInputFile {
  HANDLE file;
  uint32_t position;     // where the program stands
  uint32_t bufferStart;  // file offset of buffer[0]
  size_t buffered;       // valid bytes in buffer
  int64_t hostPosition;  // where the Windows file pointer stands, or -1 when unknown
  std::vector<char> buffer;
};

std::vector<std::unique_ptr<OpenInputFile>> openFiles;

OpenInputFile* FileOf(DosHandle handle) {
  if (handle < kFirstFileHandle || size_t(handle - kFirstFileHandle) >= openFiles.size()) return nullptr;
  return openFiles[handle - kFirstFileHandle].get();
}

bool MoveHostPointer(OpenInputFile* file, uint32_t position) {
  LONG high = 0;
  SetLastError(NO_ERROR);
  DWORD low = win32Syscalls.SetFilePointer(file->file, static_cast<LONG>(position), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    file->hostPosition = -1;
    return false;
  }
  file->hostPosition = position;
  return true;
}

bool Refill(OpenInputFile* file) {
  if (file->hostPosition != static_cast<int64_t>(file->position) &&
      !MoveHostPointer(file, file->position))
    return false;
  DWORD got = 0;
  if (!win32Syscalls.ReadFile(file->file, file->buffer.data(), static_cast<DWORD>(file->buffer.size()),
                              &got, nullptr)) {
    file->hostPosition = -1;
    file->buffered = 0;
    return false;
  }
  file->bufferStart = file->position;
  file->buffered = got;
  file->hostPosition += got;
  return true;
}

}  // namespace

bool DosOpen(const char* name, uint8_t access, DosHandle* handle) {
  if (access != kDosOpenReadOnly) return Fail(12);  // invalid access code
  HostFile found;
  if (!LookUpFile(name, &found) || !found.visible) return false;
  if ((found.entry.attributes & kDosDirectory) != 0) return Fail(kDosAccessDenied);
  // Others may go on reading and writing the file, as they may under DOS.
  HANDLE file = win32Syscalls.CreateFileA(RealPath(found).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailWithLastError();
  // Only a disk file: a read from a console or a pipe could block.
  if (win32Syscalls.GetFileType(file) != FILE_TYPE_DISK) {
    win32Syscalls.CloseHandle(file);
    return Fail(kDosAccessDenied);
  }
  size_t slot = 0;
  while (slot < openFiles.size() && openFiles[slot]) ++slot;
  if (slot + kFirstFileHandle > 0xFFFF) {
    win32Syscalls.CloseHandle(file);
    return Fail(4);  // too many open files
  }
  if (slot == openFiles.size()) openFiles.emplace_back();
  openFiles[slot].reset(new OpenInputFile{file, 0, 0, 0, 0, std::vector<char>(kBufferBytes)});
  *handle = static_cast<DosHandle>(slot + kFirstFileHandle);
  return true;
}

bool DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t* got) {
  OpenInputFile* file = FileOf(handle);
  if (file == nullptr) return Fail(6);  // invalid handle
  char* target = static_cast<char*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    bool inBuffer = file->position >= file->bufferStart &&
                    file->position < file->bufferStart + file->buffered;
    if (!inBuffer) {
      if (!Refill(file)) {
        if (done == 0) return FailWithLastError();
        break;
      }
      if (file->buffered == 0) break;  // the end of the file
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
  OpenInputFile* file = FileOf(handle);
  if (file == nullptr) return Fail(6);  // invalid handle
  int64_t base = 0;
  if (origin == kDosFromCurrent) {
    base = file->position;
  } else if (origin == kDosFromEnd) {
    LARGE_INTEGER size;
    if (!win32Syscalls.GetFileSizeEx(file->file, &size)) return FailWithLastError();
    base = size.QuadPart;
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
  OpenInputFile* file = FileOf(handle);
  if (file == nullptr) return Fail(6);  // invalid handle
  BOOL closed = win32Syscalls.CloseHandle(file->file);
  openFiles[handle - kFirstFileHandle].reset();
  // After CloseHandle the handle is gone whatever it returned.
  return closed != FALSE || FailWithLastError();
}
