// SPDX-License-Identifier: MIT
// The whole program, with Ctrl-C pressed at one moment of its run: linked
// with `ld --wrap` around one DOS service, so that right after that service's
// first call that succeeded the key comes, as a user's key would (DOS calls
// INT 23h; DOSBox gives a test no way to press it). BREAK_AFTER_RENAME: in
// the protect pass, right after the first file is held; otherwise in the
// sweep, right after the first delete.
#include "../../../platform/dos.h"

static bool pressed;

static void PressBreakOnce(bool succeeded) {
  if (!succeeded || pressed) return;
  pressed = true;
  asm volatile("int $0x23" : : : "memory");
}

#ifdef BREAK_AFTER_RENAME
extern "C" bool __real__Z9DosRenamePKcS0_(const char* oldName, const char* newName);
extern "C" bool __wrap__Z9DosRenamePKcS0_(const char* oldName, const char* newName) {
  bool renamed = __real__Z9DosRenamePKcS0_(oldName, newName);
  PressBreakOnce(renamed);
  return renamed;
}
#else
extern "C" bool __real__Z9DosDeletePKc(const char* name);
extern "C" bool __wrap__Z9DosDeletePKc(const char* name) {
  bool deleted = __real__Z9DosDeletePKc(name);
  PressBreakOnce(deleted);
  return deleted;
}
#endif
