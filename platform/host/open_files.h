// SPDX-License-Identifier: MIT
// The DOS handles of a layer's open files. DOS hands out 0 to 4 for the
// standard devices, so files get 5 and up, the lowest free one first.
#ifndef WUX_PLATFORM_HOST_OPEN_FILES_H
#define WUX_PLATFORM_HOST_OPEN_FILES_H

#include <stddef.h>

#include <memory>
#include <vector>

#include "../dos.h"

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

#endif
