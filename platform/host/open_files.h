// SPDX-License-Identifier: MIT
// The DOS handles of a layer's open files, and the reads, seeks and closes
// of them through their read-ahead. DOS hands out 0 to 4 for the standard
// devices, so files get 5 and up, the lowest free one first.
#ifndef WUX_PLATFORM_HOST_OPEN_FILES_H
#define WUX_PLATFORM_HOST_OPEN_FILES_H

#include <stddef.h>

#include <memory>
#include <utility>
#include <vector>

#include "../dos.h"
#include "last_error.h"
#include "read_ahead.h"

template <typename File>
struct OpenFiles {
  enum : DosHandle { kFirstHandle = 5 };
  std::vector<std::unique_ptr<File>> slots;
};

// Null for a handle that names no open file.
template <typename File>
File* FileOf(const OpenFiles<File>& open, DosHandle handle) {
  if (handle < OpenFiles<File>::kFirstHandle) return nullptr;
  size_t slot = handle - OpenFiles<File>::kFirstHandle;
  return slot < open.slots.size() ? open.slots[slot].get() : nullptr;
}

// The memory for one more open file, asked for before the host opens it, so
// that a shortage leaves nothing open: its record, and room for its slot,
// so that AddOpenFile asks for none.
template <typename File>
std::unique_ptr<File> NewOpenFile(OpenFiles<File>* open, File&& file) {
  std::unique_ptr<File> made(new File(std::move(file)));
  open->slots.reserve(open->slots.size() + 1);
  return made;
}

// False, with `file` left to the caller, when every handle is in use.
template <typename File>
bool AddOpenFile(OpenFiles<File>* open, std::unique_ptr<File>& file, DosHandle* handle) {
  size_t slot = 0;
  while (slot < open->slots.size() && open->slots[slot]) ++slot;
  if (slot + OpenFiles<File>::kFirstHandle > 0xFFFF) return false;
  if (slot == open->slots.size()) open->slots.emplace_back();
  open->slots[slot] = std::move(file);
  *handle = static_cast<DosHandle>(slot + OpenFiles<File>::kFirstHandle);
  return true;
}

template <typename File>
void RemoveOpenFile(OpenFiles<File>* open, DosHandle handle) {
  open->slots[handle - OpenFiles<File>::kFirstHandle].reset();
}

// DosWrite, DosRead, DosSeek and DosClose over a layer's open files. `File`
// has its `ahead` and `forWriting`; `Host` gives the layer's own calls on
// one:
//   static int64_t Write(File*, const void* data, uint16_t count);  // -1 on failure
//   static bool MoveTo(File*, uint32_t offset);
//   static int64_t Read(File*, char* into, size_t count);  // -1 on failure
//   static bool SizeOf(File*, int64_t* size);
//   static bool Close(File*);
//   static bool FailWithHostError();  // the DOS error of the call that failed
template <typename Host, typename File>
bool WriteOpenFile(const OpenFiles<File>& open, DosHandle handle, const void* data, uint16_t count,
                   uint16_t* written) {
  File* file = FileOf(open, handle);
  if (file == nullptr) return Fail(kDosInvalidHandle);
  if (!file->forWriting) return Fail(kDosAccessDenied);
  int64_t done = Host::Write(file, data, count);
  if (done < 0) return Host::FailWithHostError();
  *written = static_cast<uint16_t>(done);
  return true;
}

template <typename Host, typename File>
bool ReadOpenFile(const OpenFiles<File>& open, DosHandle handle, void* buffer, uint16_t count,
                  uint16_t* got) {
  File* file = FileOf(open, handle);
  if (file == nullptr) return Fail(kDosInvalidHandle);
  HostReader host{
      [](void* at, uint32_t offset) { return Host::MoveTo(static_cast<File*>(at), offset); },
      [](void* at, char* into, size_t size) { return Host::Read(static_cast<File*>(at), into, size); },
      file};
  uint16_t error = ReadAheadRead(&file->ahead, host, static_cast<char*>(buffer), count, got);
  if (error == kReadAheadHostFailed) return Host::FailWithHostError();
  return error == 0 || Fail(error);
}

template <typename Host, typename File>
bool SeekOpenFile(const OpenFiles<File>& open, DosHandle handle, int32_t offset, DosSeekOrigin origin,
                  uint32_t* position) {
  File* file = FileOf(open, handle);
  if (file == nullptr) return Fail(kDosInvalidHandle);
  int64_t size = 0;
  if (origin == kDosFromEnd && !Host::SizeOf(file, &size)) return Host::FailWithHostError();
  uint16_t error = ReadAheadSeek(&file->ahead, offset, origin, size, position);
  return error == 0 || Fail(error);
}

template <typename Host, typename File>
bool CloseOpenFile(OpenFiles<File>* open, DosHandle handle) {
  File* file = FileOf(*open, handle);
  if (file == nullptr) return Fail(kDosInvalidHandle);
  // After the host's close the handle is gone, whatever the close returned.
  const bool closed = Host::Close(file) || Host::FailWithHostError();
  RemoveOpenFile(open, handle);
  return closed;
}

#endif
