// SPDX-License-Identifier: MIT
// Critical errors fail the call that met them, silently, as every other
// failure of a file operation does.
#include "../dos.h"

extern "C" void wuxCriticalErrorHandler();

enum : uint8_t { kCriticalErrorInterrupt = 0x24 };

// 30h: DOS 3.1 was the first to let a critical error handler answer "fail".
static bool CanAnswerFail() {
  uint16_t ax = 0x3000;
  asm volatile("int $0x21" : "+a"(ax) : : "ebx", "ecx", "memory");
  uint8_t major = ax & 0xFF, minor = ax >> 8;
  return major > 3 || (major == 3 && minor >= 10);
}

// On an older DOS, DOS keeps asking: ignoring the error could pass a failed
// read or delete off as done.
extern "C" void wuxInstallCriticalErrorHandler() {
  if (!CanAnswerFail()) return;
  uint16_t ax = 0x2500 | kCriticalErrorInterrupt;
  // DS is the program's segment, which holds the handler. DOS puts the
  // original vector back from the program segment prefix when it ends.
  asm volatile("int $0x21"
               : "+a"(ax)
               : "d"(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&wuxCriticalErrorHandler)))
               : "memory");
}
