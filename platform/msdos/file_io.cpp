// SPDX-License-Identifier: MIT
// Open, read, move the file pointer and close, on DOS handles.
#include "../dos.h"
#include "errors.h"
#include "plain_names.h"

bool DosOpen(const char* name, uint8_t access, DosHandle* handle) {
  // One file, named exactly: DOSBox on a FAT image would open the first
  // match of a wildcard.
  if (!IsPlainName(name)) return false;
  uint16_t ax = 0x3D00 | access;
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "d"(name) : "memory");
  if (Failed(failed, ax)) return false;
  *handle = ax;
  return true;
}

bool DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t* got) {
  uint16_t ax = 0x3F00;
  bool failed;
  // DOS fills DS:DX; "memory" keeps the compiler from trusting what it knew
  // about the buffer before.
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(ax)
               : "b"(handle), "c"(count), "d"(buffer)
               : "memory");
  if (Failed(failed, ax)) return false;
  *got = ax;
  return true;
}

bool DosSeek(DosHandle handle, int32_t offset, DosSeekOrigin origin, uint32_t* position) {
  uint16_t ax = 0x4200 | origin;
  uint16_t dx = static_cast<uint32_t>(offset) & 0xFFFF;
  uint16_t cx = static_cast<uint32_t>(offset) >> 16;
  bool failed;
  // The offset goes in CX:DX; the new position comes back in DX:AX.
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+d"(dx) : "b"(handle), "c"(cx));
  if (Failed(failed, ax)) return false;
  *position = static_cast<uint32_t>(dx) << 16 | ax;
  return true;
}

bool DosClose(DosHandle handle) {
  uint16_t ax = 0x3E00;
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "b"(handle));
  return !Failed(failed, ax);
}
