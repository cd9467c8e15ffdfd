// SPDX-License-Identifier: MIT
// Console output on file descriptor 1: straight through to a terminal, so
// a sysop sees each line as it comes; to a pipe or a file, in large blocks.
// While interrupts are held, a write never waits where an interrupt could
// not end the wait (the handlers restart a write the signal caught before it
// wrote anything): the console waits for room itself then. The hold itself
// begins and ends here too, since what was gathered must be written first.
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "../dos.h"
#include "console.h"
#include "errors.h"
#include "interrupts.h"
#include "syscalls.h"

namespace {

enum : size_t { kBufferBytes = 64 * 1024 };

char pending[kBufferBytes];
size_t pendingBytes;
enum class Mode { kUnknown, kThrough, kGathered } mode = Mode::kUnknown;

// How a write to an output can wait, as far as the hold must know: a file
// or a disk never waits for a reader; a pipe or a socket that takes bytes at
// all takes PIPE_BUF of them without waiting, while a longer write may wait
// midway; a terminal or another device waits while its output is stopped.
enum class Kind { kUnknown, kNeverWaits, kTakesPipeBuf, kDevice } outputKind = Kind::kUnknown;

Kind OutputKind() {
  struct stat status;
  if (outputKind == Kind::kUnknown) {
    bool known = posixSyscalls.fstat(kDosStandardOutput, &status) == 0;
    outputKind = known && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode))     ? Kind::kNeverWaits
                 : known && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) ? Kind::kTakesPipeBuf
                                                                                   : Kind::kDevice;
  }
  return outputKind;
}

// -1, as for a failed write, when a held interrupt has come and standard
// output would make the write wait.
ssize_t WriteOnce(const char* data, size_t count) {
  if (HoldingInterrupts()) {
    Kind kind = OutputKind();
    if (kind != Kind::kNeverWaits && !AwaitOutputRoom(kDosStandardOutput)) {
      errno = EINTR;
      return -1;
    }
    if (kind == Kind::kTakesPipeBuf && count > PIPE_BUF) count = PIPE_BUF;
  }
  return posixSyscalls.write(kDosStandardOutput, data, count);
}

// A failed or empty write ends the block, as a full disk would on DOS.
void WriteOut(const char* data, size_t count) {
  while (count > 0) {
    ssize_t done = WriteOnce(data, count);
    if (done <= 0) return;
    data += done;
    count -= static_cast<size_t>(done);
  }
}

}  // namespace

void FlushConsole() {
  if (pendingBytes == 0) return;
  WriteOut(pending, pendingBytes);
  pendingBytes = 0;
}

bool WriteConsole(DosHandle handle, const void* data, uint16_t count, uint16_t* written) {
  if (handle != kDosStandardOutput) return Fail(kDosInvalidHandle);
  if (mode == Mode::kUnknown)
    mode = posixSyscalls.isatty(kDosStandardOutput) ? Mode::kThrough : Mode::kGathered;
  if (mode == Mode::kThrough) {
    FlushConsole();  // keeps the order of everything written
    // A short or failed write is the caller's to ignore.
    ssize_t done = WriteOnce(static_cast<const char*>(data), count);
    if (done < 0) return FailWithErrno();
    *written = static_cast<uint16_t>(done);
    return true;
  }
  for (size_t done = 0; done < count;) {
    if (pendingBytes == kBufferBytes) FlushConsole();
    size_t take = std::min<size_t>(kBufferBytes - pendingBytes, count - done);
    memcpy(pending + pendingBytes, static_cast<const char*>(data) + done, take);
    pendingBytes += take;
    done += take;
  }
  *written = count;
  return true;
}

void DosHoldInterrupts(bool hold) {
  if (hold == HoldingInterrupts()) return;
  // A signal may end the program as soon as the hold ends: what it wrote
  // must be out by then.
  FlushConsole();
  HoldSignals(hold);
}
