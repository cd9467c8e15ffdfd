// SPDX-License-Identifier: MIT
#include "host_folder.h"

#include <string.h>

#include "../dos.h"
#include "../host/dos_names.h"
#include "errors.h"
#include "syscalls.h"

HostPath SplitHostPath(std::string_view path) {
  // A drive's colon counts here: `C:X.WUX` is X.WUX in drive C's current folder.
  size_t start = NameStartOf(path);
  return HostPath{std::string(path.substr(0, start)), std::string(path.substr(start))};
}

uint8_t DosAttributesOf(DWORD win32Attributes) {
  return static_cast<uint8_t>(win32Attributes &
                              (kDosReadOnly | kDosHidden | kDosSystem | kDosDirectory | kDosArchive));
}

bool AllowedBy(uint8_t mask, uint8_t attributes) {
  const uint8_t onRequest = kDosHidden | kDosSystem | kDosDirectory;
  return (attributes & onRequest & ~mask) == 0;
}

static bool ToHostEntry(const WIN32_FIND_DATAA& found, HostEntry* entry) {
  // `.`, `..`, long names and names DOS forbids: no DOS name reaches them.
  if (!IsShortName(found.cFileName)) return false;
  entry->realName = found.cFileName;
  entry->attributes = DosAttributesOf(found.dwFileAttributes);
  // DOS has no size beyond 4 GB; such a file shows the most it can.
  entry->size = found.nFileSizeHigh != 0 ? 0xFFFFFFFFu : found.nFileSizeLow;
  entry->created = found.ftCreationTime;
  entry->lastWritten = found.ftLastWriteTime;
  entry->reparsePoint = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return true;
}

bool LookUpFile(std::string_view dosName, HostFile* file) {
  file->visible = file->answeredByOther = false;
  if (dosName.size() >= kDosNameCapacity) return Fail(kDosPathNotFound);
  file->path = SplitHostPath(dosName);
  // A name with a wildcard or a byte DOS forbids is no file's name.
  if (!IsShortName(file->path.name)) return Fail(kDosFileNotFound);
  file->upperName = UpperDosName(file->path.name);

  const std::string name(dosName);
  WIN32_FIND_DATAA found;
  HANDLE search = win32Syscalls.FindFirstFileA(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    FailWithWin32Error(error == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : error);
    return true;
  }
  win32Syscalls.FindClose(search);
  // Without wildcards Windows reports one entry; it is this file only when
  // its real name is the name asked for, not a short name Windows made up
  // for a long one (`*.WUX` must never reach `bundle.wux.tmp`).
  file->visible =
      ToHostEntry(found, &file->entry) && EqualIgnoringCase(file->entry.realName, file->path.name);
  file->answeredByOther = !file->visible;
  if (!file->visible) Fail(kDosFileNotFound);
  return true;
}

std::string RealPath(const HostFile& file) { return file.path.folder + file.entry.realName; }

bool ListFolder(const std::string& folder, std::vector<HostEntry>* entries) {
  // Every entry, filtered afterwards by the DOS rules: Windows' own matching
  // differs from DOS' (`A*B.WUX`, `*`, generated short names).
  const std::string everything = folder + "*";
  if (everything.size() >= kDosNameCapacity) return Fail(kDosPathNotFound);
  WIN32_FIND_DATAA found;
  HANDLE search = win32Syscalls.FindFirstFileA(everything.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return FailWithLastError();
  entries->clear();
  do {
    HostEntry entry;
    if (ToHostEntry(found, &entry)) entries->push_back(std::move(entry));
  } while (win32Syscalls.FindNextFileA(search, &found));
  win32Syscalls.FindClose(search);
  return true;
}

bool InformationByHandle(const char* path, DWORD flags, HandleInformation* information) {
  memset(information, 0, sizeof *information);
  HANDLE handle = win32Syscalls.CreateFileA(path, FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = win32Syscalls.GetFileInformationByHandle(handle, &information->file);
  const DWORD error = GetLastError();
  if (known) {
    information->index =
        (uint64_t{information->file.nFileIndexHigh} << 32) | information->file.nFileIndexLow;
    IO_STATUS_BLOCK status;
    FILE_BASIC_INFORMATION basic;
    if (win32Syscalls.NtQueryInformationFile(handle, &status, &basic, sizeof basic,
                                             FileBasicInformation) >= 0) {
      information->changeKnown = true;
      information->changed = static_cast<uint64_t>(basic.ChangeTime.QuadPart);
    }
  }
  win32Syscalls.CloseHandle(handle);
  if (!known) SetLastError(error);
  return known;
}

static uint64_t ValueOf(const FILETIME& time) {
  return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

FileIdentity IdentityOf(const HostEntry& listed, uint64_t index, uint64_t changed) {
  return {ValueOf(listed.created), ValueOf(listed.lastWritten), listed.size, index, changed, 0};
}

FileIdentity IdentityOf(const HandleInformation& handle) {
  const BY_HANDLE_FILE_INFORMATION& file = handle.file;
  return {ValueOf(file.ftCreationTime),
          ValueOf(file.ftLastWriteTime),
          (uint64_t{file.nFileSizeHigh} << 32) | file.nFileSizeLow,
          handle.index,
          handle.changeKnown ? handle.changed : 0,
          file.dwVolumeSerialNumber};
}

bool SameFile(const FileIdentity& recorded, const FileIdentity& now) {
  // A file system or a folder read that keeps no index, change time or
  // volume leaves only the stamps to tell.
  auto known = [](uint64_t recordedField, uint64_t nowField) {
    return recordedField == 0 || recordedField == nowField;
  };
  return recorded.created == now.created && recorded.lastWritten == now.lastWritten &&
         recorded.size == now.size && known(recorded.index, now.index) &&
         known(recorded.changed, now.changed) && known(recorded.volume, now.volume);
}

// Whether Windows takes `path` for a device (CON, NUL, COM1 and the like, in
// any folder, with an extension too where the Windows version says so): its
// full form is then `\\.\` and the device. Windows tells it from the name
// alone, without a look at the folder; a name it cannot expand is taken too.
bool NamesDevice(const std::string& path) {
  char full[kDosNameCapacity];
  DWORD length = win32Syscalls.GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0) return true;
  return length < sizeof full && strncmp(full, "\\\\.\\", 4) == 0;
}
