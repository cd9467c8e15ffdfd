// SPDX-License-Identifier: MIT
// Open, create, read, write, seek and close with DOS handles; reads go
// through a read-ahead of each open file.
#include <memory>
#include <string>
#include <vector>

#include "../dos.h"
#include "../host/dos_names.h"
#include "../host/open_files.h"
#include "console.h"
#include "errors.h"
#include "host_folder.h"
#include "syscalls.h"

namespace {

struct OpenInputFile {
  HANDLE file;
  ReadAhead ahead;
  // DosCreateNew made it, open for writing; otherwise opened for reading.
  bool forWriting;
};

OpenFiles<OpenInputFile> openFiles;

// The host's calls on an open file, for the writes, reads, seeks and closes
// of host/open_files.h.
struct Win32File {
  static int64_t Write(OpenInputFile* file, const void* data, uint16_t count) {
    DWORD done = 0;
    if (!win32Syscalls.WriteFile(file->file, data, count, &done, nullptr)) return -1;
    return done;
  }
  static bool MoveTo(OpenInputFile* file, uint32_t offset) {
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD low = win32Syscalls.SetFilePointer(file->file, static_cast<LONG>(offset), &high, FILE_BEGIN);
    return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
  }
  static int64_t Read(OpenInputFile* file, char* into, size_t count) {
    DWORD got = 0;
    if (!win32Syscalls.ReadFile(file->file, into, static_cast<DWORD>(count), &got, nullptr)) return -1;
    return got;
  }
  static bool SizeOf(OpenInputFile* file, int64_t* size) {
    LARGE_INTEGER host;
    if (!win32Syscalls.GetFileSizeEx(file->file, &host)) return false;
    *size = host.QuadPart;
    return true;
  }
  static bool Close(OpenInputFile* file) { return win32Syscalls.CloseHandle(file->file) != FALSE; }
  static bool FailWithHostError() { return FailWithLastError(); }
};

}  // namespace

static bool OpenFile(const char* name, uint8_t access, DosHandle* handle) {
  if (access != kDosOpenReadOnly) return Fail(kDosInvalidAccess);
  HostFile found;
  if (!LookUpFile(name, &found) || !found.visible) return false;
  if ((found.entry.attributes & kDosDirectory) != 0) return Fail(kDosAccessDenied);
  std::unique_ptr<OpenInputFile> open =
      NewOpenFile(&openFiles, OpenInputFile{INVALID_HANDLE_VALUE, ReadAhead(), false});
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
  open->file = file;
  if (AddOpenFile(&openFiles, open, handle)) return true;
  win32Syscalls.CloseHandle(file);
  return Fail(kDosTooManyOpenFiles);
}

bool DosOpen(const char* name, uint8_t access, DosHandle* handle) {
  return FailingOnNoMemory([&] { return OpenFile(name, access, handle); });
}

static bool CreateNew(const char* name, const char* caseOf, DosHandle* handle) {
  HostFile file;
  if (!LookUpFile(name, &file)) return false;
  if (file.visible) return Fail(kDosFileExists);
  HostFile model;
  std::string hostName = file.upperName;
  if (caseOf != nullptr && LookUpFile(caseOf, &model) && model.visible &&
      EqualIgnoringCase(model.path.folder, file.path.folder))
    hostName = KeepLetterCase(model.entry.realName, file.upperName);
  const std::string target = file.path.folder + hostName;
  if (target.size() >= kDosNameCapacity) return Fail(kDosPathNotFound);
  // A device answers to the name, as if it stood there.
  if (NamesDevice(target)) return Fail(kDosFileExists);
  std::unique_ptr<OpenInputFile> open =
      NewOpenFile(&openFiles, OpenInputFile{INVALID_HANDLE_VALUE, ReadAhead(), true});
  // CREATE_NEW refuses every name that stands, in any letter case.
  HANDLE created = win32Syscalls.CreateFileA(target.c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder of that name makes it fail with "access denied".
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
        win32Syscalls.GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES)
      return Fail(kDosFileExists);
    return FailWithWin32Error(error);
  }
  open->file = created;
  if (AddOpenFile(&openFiles, open, handle)) return true;
  win32Syscalls.CloseHandle(created);
  win32Syscalls.DeleteFileA(target.c_str());
  return Fail(kDosTooManyOpenFiles);
}

bool DosCreateNew(const char* name, const char* caseOf, DosHandle* handle) {
  return FailingOnNoMemory([&] { return CreateNew(name, caseOf, handle); });
}

bool DosWrite(DosHandle handle, const void* data, uint16_t count, uint16_t* written) {
  if (FileOf(openFiles, handle) == nullptr) return WriteConsole(handle, data, count, written);
  return WriteOpenFile<Win32File>(openFiles, handle, data, count, written);
}

bool DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t* got) {
  return ReadOpenFile<Win32File>(openFiles, handle, buffer, count, got);
}

bool DosSeek(DosHandle handle, int32_t offset, DosSeekOrigin origin, uint32_t* position) {
  return SeekOpenFile<Win32File>(openFiles, handle, offset, origin, position);
}

bool DosClose(DosHandle handle) { return CloseOpenFile<Win32File>(&openFiles, handle); }
