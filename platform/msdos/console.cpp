// SPDX-License-Identifier: MIT
#include "../dos.h"
#include "errors.h"

bool DosWrite(DosHandle handle, const void* data, uint16_t count, uint16_t* written) {
  uint16_t ax = 0x4000;
  bool failed;
  // DOS reads the bytes from DS:DX; "memory" makes them stored beforehand.
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "b"(handle), "c"(count), "d"(data) : "memory");
  if (Failed(failed, ax)) return false;
  *written = ax;
  return true;
}
