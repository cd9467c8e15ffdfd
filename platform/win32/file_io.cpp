// Open, read, seek and close with DOS handles; reads go through a
// read-ahead of each open file.
#include <memory>
#include <vector>

#include "../dos.h"
#include "../host/read_ahead.h"
#include "host_folder.h"
#include "errors.h"
#include "syscalls.h"

namespace {

// DOS hands out 0 to 4 for the standard devices.
enum : DosHandle { kFirstFileHandle = 5 };

struct OpenInputFile {
  HANDLE file;
  ReadAhead ahead;
};

std::vector<std::unique_ptr<OpenInputFile>> openFiles;

OpenInputFile* FileOf(DosHandle handle) {
  if (handle < kFirstFileHandle || size_t(handle - kFirstFileHandle) >= openFiles.size()) return nullptr;
  return openFiles[handle - kFirstFileHandle].get();
}

bool MoveTo(void* file, uint32_t offset) {
  LONG high = 0;
  SetLastError(NO_ERROR);
  DWORD low = win32Syscalls.SetFilePointer(static_cast<OpenInputFile*>(file)->file,
                                           static_cast<LONG>(offset), &high, FILE_BEGIN);
  return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

int64_t ReadHost(void* file, char* into, size_t count) {
  DWORD got = 0;
  if (!win32Syscalls.ReadFile(static_cast<OpenInputFile*>(file)->file, into,
                              static_cast<DWORD>(count), &got, nullptr))
    return -1;
  return got;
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
  openFiles[slot].reset(new OpenInputFile{file, ReadAhead()});
  *handle = static_cast<DosHandle>(slot + kFirstFileHandle);
  return true;
}

bool DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t* got) {
  OpenInputFile* file = FileOf(handle);
  if (file == nullptr) return Fail(6);  // invalid handle
  HostReader host{MoveTo, ReadHost, file};
  return ReadAheadRead(&file->ahead, host, static_cast<char*>(buffer), count, got) ||
         FailWithLastError();
}

bool DosSeek(DosHandle handle, int32_t offset, DosSeekOrigin origin, uint32_t* position) {
  OpenInputFile* file = FileOf(handle);
  if (file == nullptr) return Fail(6);  // invalid handle
  int64_t base = 0;
  if (origin == kDosFromCurrent) {
    base = file->ahead.position;
  } else if (origin == kDosFromEnd) {
    LARGE_INTEGER size;
    if (!win32Syscalls.GetFileSizeEx(file->file, &size)) return FailWithLastError();
    base = size.QuadPart;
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
  OpenInputFile* file = FileOf(handle);
  if (file == nullptr) return Fail(6);  // invalid handle
  BOOL closed = win32Syscalls.CloseHandle(file->file);
  openFiles[handle - kFirstFileHandle].reset();
  // After CloseHandle the handle is gone whatever it returned.
  return closed != FALSE || FailWithLastError();
}
