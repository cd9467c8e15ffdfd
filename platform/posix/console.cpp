// SPDX-License-Identifier: MIT
// Console output on file descriptor 1. Written straight through to a
// terminal, so a sysop watching sees each line as it comes; to a pipe or a
// file, gathered into one buffer and written in large blocks, so that a
// report of tens of thousands of lines costs a few system calls rather than
// three per line. The program ignores failed and short writes anyway; a
// block that cannot be written is dropped the same way.
#include <unistd.h>

#include "../dos.h"
#include "console.h"
#include "errors.h"
#include "syscalls.h"

namespace {

enum : size_t { kBufferBytes = 64 * 1024 };

char pending[kBufferBytes];
size_t pendingBytes;
enum class Mode { kUnknown, kThrough, kGathered } mode = Mode::kUnknown;

// One attempt per block: a short or failed write ends it, as a DOS write to
// a full disk would end that text.
void WriteOut(int fd, const char* data, size_t count) {
  while (count > 0) {
    ssize_t done = posixSyscalls.write(fd, data, count);
    if (done <= 0) return;
    data += done;
    count -= static_cast<size_t>(done);
  }
}

}  // namespace

void FlushConsole() {
  if (pendingBytes == 0) return;
  WriteOut(kDosStandardOutput, pending, pendingBytes);
  pendingBytes = 0;
}

bool DosWrite(DosHandle handle, const void* data, uint16_t count, uint16_t* written) {
  if (handle != kDosStandardOutput && handle != 2) return Fail(kDosInvalidHandle);
  if (mode == Mode::kUnknown)
    mode = posixSyscalls.isatty(kDosStandardOutput) ? Mode::kThrough : Mode::kGathered;
  if (handle != kDosStandardOutput || mode == Mode::kThrough) {
    FlushConsole();  // keeps the order of everything written
    // One write: a short or failed one is the caller's to ignore. A closed
    // pipe makes this fail rather than end the program (SIGPIPE is ignored).
    ssize_t done = posixSyscalls.write(handle, data, count);
    if (done < 0) return FailWithErrno();
    *written = static_cast<uint16_t>(done);
    return true;
  }
  const char* bytes = static_cast<const char*>(data);
  size_t left = count;
  while (left > 0) {
    if (pendingBytes == kBufferBytes) FlushConsole();
    size_t take = kBufferBytes - pendingBytes;
    if (take > left) take = left;
    for (size_t i = 0; i < take; ++i) pending[pendingBytes + i] = bytes[i];
    pendingBytes += take;
    bytes += take;
    left -= take;
  }
  *written = count;
  return true;
}
